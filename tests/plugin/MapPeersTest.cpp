// Vantor Map instances in their group, on real files under this test's own peer root: views
// published and seen, remote edits as named undo steps, undo and redo, private group 0.
#include "MapAgentClient.h"
#include "ProcessorHarness.h"
#include "core/Clock.h"
#include "ui/ProcessorBase.h"

#include <gtest/gtest.h>

using namespace testing_support;
using Command = vantor::Peers::Command;

namespace
{
// Each group has its own directory under the peer root, named "group-" plus the group number;
// group 5 is peerRoot/group-5.
juce::File groupDirectory (int group)
{
    return peerRoot().getChildFile ("group-" + juce::String (group));
}

// The view file is "v-" plus the instance id, inside the directory of the group the instance is in
// now. After mapGroup changes, this returns the path in the new group.
juce::File viewFile (juce::AudioProcessor& processor)
{
    return groupDirectory (base (processor).mapGroup).getChildFile ("v-" + base (processor).instanceId);
}

bool sees (juce::AudioProcessor& observer, juce::AudioProcessor& other)
{
    // The observer sees the other instance when its peers' remotes hold exactly one entry under
    // the other's id.
    return base (observer).peers->remotes.count (base (other).instanceId.toStdString()) == 1;
}

// Whether `observer` has scanned its group since `time`: its copy of `other`'s view (rewritten
// every 65 ms) is from a write made after it.
bool scannedSince (juce::AudioProcessor& observer, juce::AudioProcessor& other, std::uint64_t time)
{
    const auto& remotes = base (observer).peers->remotes;
    const auto it = remotes.find (base (other).instanceId.toStdString());
    // An instance the observer does not know at all counts as not scanned.
    return it != remotes.end() && it->second.stamp > time;
}

// No command file addressed to `target` is waiting in its group directory.
bool takenAllCommands (juce::AudioProcessor& target)
{
    // Command files for a target are named "c-" plus its id plus "-". Only the top level of its
    // group directory is searched, and any match means a command is still waiting.
    const auto prefix = "c-" + base (target).instanceId + "-";
    for (const auto& file : groupDirectory (base (target).mapGroup).findChildFiles (juce::File::findFiles, false))
        if (file.getFileName().startsWith (prefix))
            return false;
    return true;
}

std::unique_ptr<juce::AudioProcessor> mapInGroup (int group)
{
    auto processor = createProcessor();
    // The group is set right after creation. Later assignments move the instance, as the
    // group-change test shows.
    base (*processor).mapGroup = group;
    return processor;
}

// Sends once `from` sees `to`, and returns when `to` has taken the command from its directory,
// so that a check that nothing changed is made after the command arrived.
void send (juce::AudioProcessor& from, juce::AudioProcessor& to, Command command)
{
    // A failed ASSERT here returns from send only; the calling test goes on to its next step.
    ASSERT_TRUE (pumpUntil ([&] { return sees (from, to); }));
    ASSERT_TRUE (base (from).peers->command (base (to).instanceId.toStdString(), command));
    // Waiting until the file is gone lets the caller check the outcome after b has taken the
    // command, not before.
    ASSERT_TRUE (pumpUntil ([&] { return takenAllCommands (to); }));
}
} // namespace

TEST (MapPeers, ANewMapPublishesItsViewInGroupOne)
{
    auto map = createProcessor();
    // A new instance starts in group 1.
    EXPECT_EQ (base (*map).mapGroup.load(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return viewFile (*map).existsAsFile(); }));
    // The published view file is 304 bytes.
    EXPECT_EQ (viewFile (*map).getSize(), 304);
    EXPECT_EQ (juce::String::fromUTF8 (base (*map).ownView.name), "Map " + base (*map).instanceId.getLastCharacters (4));

    base (*map).setMapName ("Reverb A");
    // The new name reaches ownView only after pumping, so the test polls instead of reading at
    // once.
    EXPECT_TRUE (pumpUntil ([&] { return juce::String::fromUTF8 (base (*map).ownView.name) == "Reverb A"; }));
    // ownView.colour is the entry at index mapColour in this eight-entry palette.
    EXPECT_EQ (base (*map).ownView.colour, std::vector<juce::uint32> ({ 0xFFA18CEF, 0xFFFFAE71, 0xFF53D9EB, 0xFFEF91BB, 0xFFA5E27C, 0xFFEDD172, 0xFF849EFF, 0xFFFA8686 })[(size_t) base (*map).mapColour.load()]);
}

TEST (MapPeers, TwoMapsOfAGroupSeeEachOtherAndOthersDoNot)
{
    auto a = mapInGroup (5), b = mapInGroup (5), c = mapInGroup (6);
    EXPECT_TRUE (pumpUntil ([&] { return sees (*a, *b) && sees (*b, *a); }));
    ASSERT_TRUE (pumpUntil ([&] { return viewFile (*c).existsAsFile(); }));
    const auto published = vantor::nowMs();
    // Waiting for both a and b to scan after c's file exists makes the two checks below real
    // results. Without it, "not seen" could mean only that no scan had happened yet.
    ASSERT_TRUE (pumpUntil ([&] { return scannedSince (*a, *b, published) && scannedSince (*b, *a, published); }));
    EXPECT_FALSE (sees (*a, *c));
    EXPECT_FALSE (sees (*c, *a));
    // a's remotes hold b alone: neither itself nor c, which is in group 6.
    EXPECT_EQ (base (*a).peers->remotes.size(), 1u);

    // Values published are the parameters' normalised values in peer order (1 is width).
    setPlain (*b, "width", 0.5f);
    EXPECT_TRUE (pumpUntil ([&] {
        const auto& remotes = base (*a).peers->remotes;
        const auto it = remotes.find (base (*b).instanceId.toStdString());
        // Width spans 0 to 2, so plain 0.5 is published as 0.5 / 2 = 0.25.
        return it != remotes.end() && std::abs (it->second.view.values[1] - 0.25f) < 1e-6f;
    }));
}

TEST (MapPeers, ARemoteEditIsANamedUndoStepThatUndoAndRedoFollow)
{
    auto a = mapInGroup (7), b = mapInGroup (7);
    auto& gain = parameter (*b, "eq3_gain");
    const float before = gain.getValue();

    // The index is 3 + 7·2 + 1 = 18. It skips the peer values 0 to 2 (pan, width and mono, as used
    // below), then two bands of seven, landing on slot 1 of the third band.
    send (*a, *b, Command::setValue (3 + 7 * 2 + 1, 0.9f)); // eq3_gain
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (gain.getValue() - 0.9f) < 1e-6f; }));
    // A remote edit becomes an undo step on b, named after the parameter.
    EXPECT_EQ (base (*b).undoManager.getUndoDescription(), "EQ 3 Gain");

    // Undo and redo arrive as commands and act on b's own undo manager.
    send (*a, *b, Command::undo());
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (gain.getValue() - before) < 1e-6f; }));
    send (*a, *b, Command::redo());
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (gain.getValue() - 0.9f) < 1e-6f; }));

    // Out-of-range values clamp; the same value again leaves no undo step.
    send (*a, *b, Command::setValue (0, 1.7f)); // pan
    // Pan's normalised range ends at 1, so 1.7 is clamped to 1.0.
    ASSERT_TRUE (pumpUntil ([&] { return parameter (*b, "pan").getValue() == 1.0f; }));
    base (*b).undoManager.undo();
    // Undoing the clamped pan step leaves the gain step as the next undo, which shows the clamp
    // was one step. The redo then puts pan back to 1.0.
    EXPECT_EQ (base (*b).undoManager.getUndoDescription(), "EQ 3 Gain");
    base (*b).undoManager.redo();
    send (*a, *b, Command::setValue (0, 1.0f));
    base (*b).undoManager.undo();
    // Pan plain 0 is normalised 0.5 on its -1 to 1 range. If resending 1.0 had left a step, this
    // undo would only return to 1.0.
    EXPECT_EQ (parameter (*b, "pan").getValue(), 0.5f) << "a command that changed nothing left an undo step";
}

TEST (MapPeers, ARemoteEditReachesTheAudio)
{
    auto a = mapInGroup (8), b = mapInGroup (8);
    // The processor is prepared before the command, so the blocks below run with mono already on.
    b->prepareToPlay (48000.0, 512);
    send (*a, *b, Command::setValue (2, 1.0f)); // mono
    ASSERT_TRUE (pumpUntil ([&] { return parameter (*b, "mono").getValue() == 1.0f; }));

    auto buffer = makeSignal (2, 4800);
    processInBlocks (*b, buffer, 512);
    // At 48 kHz a 15 ms ramp lasts 720 samples, so by sample 1000 both channels must be equal.
    for (int i = 1000; i < 4800; ++i) // after the 15 ms ramp
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
}

TEST (MapPeers, CommandsForAParameterTheUserIsDraggingWaitForTheDragToEnd)
{
    auto a = mapInGroup (9), b = mapInGroup (9);
    auto& width = parameter (*b, "width");
    auto& undo = base (*b).undoManager;

    base (*b).parameters.copyState();
    // The user's drag gets its own transaction, so it stays a separate undo step from the remote
    // edit.
    undo.beginNewTransaction ("drag");
    width.beginChangeGesture();
    width.setValueNotifyingHost (0.3f);
    send (*a, *b, Command::setValue (1, 0.9f));
    // send returns once b has taken the command file, yet width keeps the dragged 0.3: the command
    // is held while the gesture is open.
    EXPECT_FLOAT_EQ (width.getValue(), 0.3f);
    width.setValueNotifyingHost (0.2f);
    width.endChangeGesture();
    base (*b).parameters.copyState();

    // Only after endChangeGesture does the held 0.9 arrive.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (width.getValue() - 0.9f) < 1e-6f; }));
    EXPECT_EQ (undo.getUndoDescription(), "Width");
    undo.undo();
    // The first undo goes back to where the drag ended (0.2). The second goes back to width's
    // start, normalised 0.5 (plain 1 on 0 to 2).
    EXPECT_FLOAT_EQ (width.getValue(), 0.2f); // the user's drag is one step of its own
    undo.undo();
    EXPECT_FLOAT_EQ (width.getValue(), 0.5f);
}

TEST (MapPeers, ANonFiniteValueAppliedDirectlyIsIgnored)
{
    auto map = createProcessor();
    const float before = parameter (*map, "pan").getValue();
    // applyCommand is called directly here, with no command files. NaN and infinity must leave
    // both the value and the undo history unchanged.
    base (*map).applyCommand (Command::setValue (0, std::numeric_limits<float>::quiet_NaN()));
    base (*map).applyCommand (Command::setValue (0, std::numeric_limits<float>::infinity()));
    EXPECT_EQ (parameter (*map, "pan").getValue(), before);
    EXPECT_FALSE (base (*map).undoManager.canUndo());
}

TEST (MapPeers, GroupZeroIsPrivateAndAGroupChangeMovesTheInstance)
{
    auto map = mapInGroup (2);
    const auto fileInTwo = viewFile (*map);
    ASSERT_TRUE (pumpUntil ([&] { return fileInTwo.existsAsFile(); }));

    base (*map).mapGroup = 0;
    // In group 0 the view file is removed, the remotes are cleared and no group-0 directory is
    // ever created.
    EXPECT_TRUE (pumpUntil ([&] { return ! fileInTwo.exists(); }));
    EXPECT_TRUE (base (*map).peers->remotes.empty());
    EXPECT_FALSE (groupDirectory (0).exists());

    base (*map).mapGroup = 3;
    // Moving to group 3 publishes there, and nothing comes back in group 2.
    EXPECT_TRUE (pumpUntil ([&] { return viewFile (*map).existsAsFile(); }));
    EXPECT_FALSE (fileInTwo.exists());

    // Destroying the instance removes its view file, leaving group 3 with no files.
    map.reset();
    EXPECT_EQ (groupDirectory (3).getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (MapPeers, AMapInAnotherProcessIsSeenAndCommanded)
{
    // The other instance runs in a separate process under the test's peer root, in group 11.
    MapAgent other (peerRoot().getChildFile ("group").getFullPathName().toStdString(), 11);
    ASSERT_EQ (other.id.size(), 16u);
    auto local = mapInGroup (11);
    // Each step pairs a command with the key and value answers the other process must report: the
    // value, its undo name and its mono output.
    playScript (base (*local), other, {
        { Command::setValue (2, 1.0f), { { "value mono", "1" }, { "undo", "Mono" }, { "mono-out", "1" } } },
        { Command::undo(), { { "value mono", "0" }, { "mono-out", "0" } } },
    });
}
