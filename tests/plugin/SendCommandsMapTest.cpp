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
    MapAgent map (peerRoot().getChildFile ("group").getFullPathName().toStdString(), 4);
    ASSERT_EQ (map.id.size(), 16u);
    auto send = createProcessor();
    auto& sender = base (*send);
    sender.mapGroup = 4;
    playScript (sender, map, {
        { Command::setValue (1, 0.0f), { { "value width", "0" }, { "undo", "Width" }, { "mono-out", "1" } } },
        { Command::undo(), { { "value width", "0.5" }, { "mono-out", "0" } } },
        { Command::redo(), { { "value width", "0" } } },
    });

    // The Send's copy of the Map's view follows: width is peer value 1.
    EXPECT_TRUE (pumpUntil ([&] { return sender.peers->remotes.at (map.id).view.values[1] == 0.0f; }));
}
