// End to end across processes: a Vantor Send in this process commands a Vantor Map running in
// another process; the change reaches the Map's parameters, its undo history and its audio.
#include "MapAgentClient.h"
#include "ProcessorHarness.h"
#include "ui/ProcessorBase.h"

#include <gtest/gtest.h>

using namespace testing_support;
using Command = vantor::Peers::Command;

TEST (SendCommandsMap, SetUndoAndRedoReachTheMapInAnotherProcess)
{
    const auto root = peerRoot().getChildFile ("group").getFullPathName().toStdString();
    MapAgent map (root, 4);
    ASSERT_EQ (map.id.size(), 16u);

    auto send = createProcessor();
    auto& sender = dynamic_cast<vantor::ProcessorBase&> (*send);
    sender.mapGroup = 4;
    for (int i = 0; i < 200 && sender.peers->remotes.count (map.id) == 0; ++i)
        pumpMessages (10);
    ASSERT_EQ (sender.peers->remotes.count (map.id), 1u);

    ASSERT_TRUE (sender.peers->command (map.id, Command::setValue (1, 0.0f))); // width 0
    EXPECT_TRUE (eventually (map, "value width", "0"));
    EXPECT_EQ (map.ask ("undo"), "Width");
    EXPECT_EQ (map.ask ("mono-out"), "1");

    ASSERT_TRUE (sender.peers->command (map.id, Command::undo()));
    EXPECT_TRUE (eventually (map, "value width", "0.5"));
    EXPECT_EQ (map.ask ("mono-out"), "0");

    ASSERT_TRUE (sender.peers->command (map.id, Command::redo()));
    EXPECT_TRUE (eventually (map, "value width", "0"));

    // The Send's copy of the Map's view follows: width is peer value 1.
    for (int i = 0; i < 100 && sender.peers->remotes.at (map.id).view.values[1] != 0.0f; ++i)
        pumpMessages (10);
    EXPECT_EQ (sender.peers->remotes.at (map.id).view.values[1], 0.0f);
}
