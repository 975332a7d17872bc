// The files on disk are exactly their byte tables: checked against an encoding written from the
// tables, not from the production structs.
#include "PeerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace peerstest;
using vantor::Peers;


// Ticks once and drops any command the tick hands over; the default view is an empty PeerView.
void tickOnce (Peers& peers, int group, const vantor::PeerView& view = {})
{
    peers.tick (group, view, [] (const Peers::Command&) {});
}

TEST (PeerLayout, DirectoryNamesFollowRootAndGroup)
{
    // With an empty root the directory lands under /tmp, named with the effective user id and then
    // the group. With a root it is the root plus "-" and the group, the same rule
    // TempRoot::directory follows.
    EXPECT_EQ (Peers::directoryFor ("", 3), "/tmp/vantormap-v5-" + std::to_string (::geteuid()) + "-3");
    EXPECT_EQ (Peers::directoryFor ("/some/base", 12), "/some/base-12");
}

TEST (PeerLayout, PublishedViewFileIsTheByteTable)
{
    TempRoot temp;
    FakeClock::set (5000);
    // Created with true, this instance publishes its view file on the tick below.
    Peers peers (firstId, true, temp.root(), FakeClock::read);

    vantor::PeerView view;
    std::snprintf (view.name, sizeof (view.name), "Reverb A");
    view.colour = 0xFF3C8DD2;
    for (int k = 0; k < vantor::numPeerValues; ++k)
        view.values[k] = (float) k / 52.0f;
    view.level = 200;

    ViewRecord expected;
    std::copy_n ("Reverb A", 8, expected.name.begin());
    expected.colour = 0xFF3C8DD2;
    for (std::size_t k = 0; k < expected.values.size(); ++k)
        expected.values[k] = (float) k / 52.0f;
    expected.level = 200;

    tickOnce (peers, 3, view);
    const auto path = temp.directory (3) + "/v-" + firstId;
    // The first write carries sequence 2 and a stamp of 5000. FakeClock steps by 0 here, so every
    // read of the clock returns 5000.
    expected.sequence = 2;
    expected.stamp = 5000;
    EXPECT_EQ (readFile (path), encodeView (expected));
    // modeOf keeps the file type bits: the view is a regular file of mode 0600 inside a directory
    // of mode 0700.
    EXPECT_EQ (modeOf (path), S_IFREG | 0600);
    EXPECT_EQ (modeOf (temp.directory (3)), S_IFDIR | 0700);

    // Rewritten in place on the next write period, never before it.
    FakeClock::set (5064);
    tickOnce (peers, 3, view);
    // At 5064, 64 ms after the write, the file is unchanged. At 5065 it is rewritten with stamp
    // 5065, and the sequence moves from 2 to 4.
    EXPECT_EQ (readFile (path), encodeView (expected));
    FakeClock::set (5065);
    tickOnce (peers, 3, view);
    expected.sequence = 4;
    expected.stamp = 5065;
    EXPECT_EQ (readFile (path), encodeView (expected));
}

TEST (PeerLayout, ReadsAViewEncodedFromTheByteTable)
{
    TempRoot temp;
    FakeClock::set (9000);
    Peers reader (firstId, false, temp.root(), FakeClock::read);
    // The first tick, at 9000, runs before the file exists; the tick 100 ms later is the one that
    // finds it.
    tickOnce (reader, 1);

    auto record = recordNamed (std::string (64, 'x') + "Y", 8990); // 65 bytes: no terminator in the file
    record.colour = 0xFF112233;
    record.values[0] = 1.0f;
    // As floats, -0.0f and 0.0f compare equal, so the values are compared with memcmp on their
    // bits, which keeps the sign.
    record.values[52] = -0.0f;
    record.level = 255;
    writeFile (temp.directory (1) + "/v-" + secondId, encodeView (record));

    FakeClock::set (9100);
    tickOnce (reader, 1);
    ASSERT_EQ (reader.remotes.count (secondId), 1u);
    const auto& remote = reader.remotes.at (secondId);
    // The stamp comes from the file (8990), not from the reader's clock.
    EXPECT_EQ (remote.stamp, 8990u);
    EXPECT_EQ (std::string (remote.view.name), std::string (64, 'x'));
    // The 65th name byte, 'Y' in the file, comes back as the terminator, so the name reads as 64
    // x's.
    EXPECT_EQ (remote.view.name[64], 0);
    EXPECT_EQ (remote.view.colour, 0xFF112233u);
    EXPECT_EQ (remote.view.level, 255);
    for (std::size_t k = 0; k < record.values.size(); ++k)
        EXPECT_EQ (std::memcmp (&remote.view.values[k], &record.values[k], 4), 0) << "value " << k;
}

TEST (PeerLayout, CommandFileIsTheByteTableUnderItsFinalName)
{
    TempRoot temp;
    FakeClock::set (20000);
    Peers sender (secondId, false, temp.root(), FakeClock::read);
    tickOnce (sender, 2);
    writeFile (temp.directory (2) + "/v-" + firstId, encodeView (recordNamed ("target", 20000)));
    FakeClock::set (20100);
    tickOnce (sender, 2);
    ASSERT_EQ (sender.remotes.count (firstId), 1u);

    // The third command, a SetValue of kind 0, gets serial 3 and the clock value 20123 as its
    // stamp.
    EXPECT_TRUE (sender.command (firstId, Peers::Command::undo()));
    EXPECT_TRUE (sender.command (firstId, Peers::Command::redo()));
    FakeClock::set (20123);
    EXPECT_TRUE (sender.command (firstId, Peers::Command::setValue (17, 0.625f)));

    // The name is c-, then the target id, the sender id and the serial.
    const auto path = temp.directory (2) + "/c-" + firstId + "-" + secondId + "-3";
    EXPECT_EQ (readFile (path), encodeMessage (20123, 3, 0, 17, 0.625f));
    EXPECT_EQ (modeOf (path), S_IFREG | 0600);

    const auto names = listDirectory (temp.directory (2));
    // No name with a 't' prefix is left over, and each of the three commands left exactly one c
    // file.
    EXPECT_EQ (std::count_if (names.begin(), names.end(), [] (const std::string& n) { return n[0] == 't'; }), 0);
    EXPECT_EQ (std::count_if (names.begin(), names.end(), [] (const std::string& n) { return n[0] == 'c'; }), 3);
}
} // namespace
