// The group directory: which ones are refused, what open and close leave behind, group changes,
// and a directory removed or swapped under a running network.
#include "PeerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace peerstest;
using vantor::Peers;


// Ticks with no values and a handler that ignores commands, so only opening, scanning and
// publishing are exercised.
void tickOnce (Peers& peers, int group)
{
    peers.tick (group, {}, [] (const Peers::Command&) {});
}

struct RefusedDirectory
{
    const char* what;
    std::function<void (const TempRoot&, const std::string& path)> make;
};

void makeDirectory (const std::string& path, mode_t mode)
{
    // The mode passed to mkdir is reduced by the umask, so the chmod afterwards is what sets the
    // exact group and other bits each case needs.
    ASSERT_EQ (::mkdir (path.c_str(), 0700), 0);
    ASSERT_EQ (::chmod (path.c_str(), mode), 0);
}

// Nothing is created in or through a refused directory, and the attempt is repeated a second later.
void expectRefusedThenRetried (const std::function<void (const TempRoot&, const std::string& path)>& make)
{
    TempRoot temp;
    const auto path = temp.directory (4);
    make (temp, path);
    const auto before = listDirectory (temp.base());

    // The failed attempt is stamped at 50000 ms, which fixes the retry time checked below.
    FakeClock::set (50000);
    Peers peers (firstId, true, temp.root(), FakeClock::read);
    tickOnce (peers, 4);
    EXPECT_FALSE (peers.isOpen());
    // The base listing is unchanged, so nothing was created beside the refused path either.
    EXPECT_EQ (listDirectory (temp.base()), before);
    EXPECT_TRUE (listDirectory (temp.base() + "/elsewhere").empty());
    EXPECT_TRUE (listDirectory (path).empty());

    // Once the path is fixed, the next attempt comes 1000 ms after the failed one.
    std::filesystem::remove_all (path);
    // 999 ms after the failure no retry happens and the path is not recreated; at 51000, exactly
    // 1000 ms later, the instance opens and publishes its view file.
    FakeClock::set (50999);
    tickOnce (peers, 4);
    EXPECT_FALSE (peers.isOpen());
    EXPECT_FALSE (exists (path));
    FakeClock::set (51000);
    tickOnce (peers, 4);
    EXPECT_TRUE (peers.isOpen());
    EXPECT_TRUE (exists (path + "/v-" + firstId));
}

TEST (PeerDirectory, RefusedDirectoriesAreNeverUsedAndRetriedEverySecond)
{
    const RefusedDirectory cases[] = {
        { "symbolic link to a valid directory",
          [] (const TempRoot& temp, const std::string& path) {
              // The link's target is a directory with the accepted mode 0700, so only the link
              // itself is the reason for refusal.
              makeDirectory (temp.base() + "/elsewhere", 0700);
              ASSERT_EQ (::symlink ((temp.base() + "/elsewhere").c_str(), path.c_str()), 0);
          } },
        { "mode 0755", [] (const TempRoot&, const std::string& path) { makeDirectory (path, 0755); } },
        { "mode 0710", [] (const TempRoot&, const std::string& path) { makeDirectory (path, 0710); } },
        { "mode 0701", [] (const TempRoot&, const std::string& path) { makeDirectory (path, 0701); } },
        { "a regular file", [] (const TempRoot&, const std::string& path) { writeFile (path, {}); } },
    };
    for (const auto& refused : cases)
    {
        SCOPED_TRACE (refused.what);
        expectRefusedThenRetried (refused.make);
    }
}

TEST (PeerDirectory, DirectoryOfAnotherUserIsNeverUsedAndRetriedEverySecond)
{
    PEERS_TEST_NEEDS_ANOTHER_USER();
    expectRefusedThenRetried ([] (const TempRoot& temp, const std::string& path) {
        // The base is opened to 0733 so the spare user can create the directory in it, then closed
        // again to 0700, leaving a correctly moded directory owned by someone else.
        ASSERT_EQ (::chmod (temp.base().c_str(), 0733), 0);
        ASSERT_TRUE (runAsUser (spareUser, [&] { return ::mkdir (path.c_str(), 0700) == 0; }));
        ASSERT_EQ (::chmod (temp.base().c_str(), 0700), 0);
    });
}

TEST (PeerDirectory, BadIdsOpenNothing)
{
    // Each id has 15 or 17 characters, an uppercase or non-hex character, a path separator or
    // traversal, a newline, or is empty.
    for (const std::string badId : { "0123456789abcde", "0123456789abcdef0", "0123456789ABCDEF", "0123456789abcdeg",
                                     "v-../../x", "../../../../tmp/x", "0123456789abcde/", "", "0123456789abcd\n" })
    {
        SCOPED_TRACE (badId);
        TempRoot temp;
        // Both a publishing and a read-only instance must refuse the id, before and after a tick.
        for (const bool publishes : { true, false })
        {
            Peers peers (badId, publishes, temp.root());
            EXPECT_FALSE (peers.open());
            tickOnce (peers, 1);
            EXPECT_FALSE (peers.isOpen());
        }
        // Neither instance created any group directory under the base.
        EXPECT_TRUE (listDirectory (temp.base()).empty());
    }
}

TEST (PeerDirectory, NothingOpensBeforeAPositiveGroup)
{
    TempRoot temp;
    Peers peers (firstId, true, temp.root());
    EXPECT_FALSE (peers.open());
    // A negative group leaves the instance closed, as does the group-less state before any tick.
    tickOnce (peers, -3);
    EXPECT_FALSE (peers.open());
    EXPECT_TRUE (listDirectory (temp.base()).empty());
}

TEST (PeerDirectory, SecondInstanceWithTheSameIdIsRefused)
{
    TempRoot temp;
    Peers first (firstId, true, temp.root());
    Peers second (firstId, true, temp.root());
    // The first instance opens group 1; the second with the same id ticks after it and must stay
    // closed.
    tickOnce (first, 1);
    tickOnce (second, 1);
    EXPECT_TRUE (first.isOpen());
    EXPECT_FALSE (second.isOpen());
    // Only one view file exists, so the refused instance wrote nothing.
    EXPECT_EQ (listDirectory (temp.directory (1)), std::vector<std::string> { "v-" + firstId });
}

// Two maps of one group, `peers` seeing `other`.
struct TwoMaps : ::testing::Test
{
    TempRoot temp;
    Peers other { secondId, true, temp.root(), FakeClock::read };
    Peers peers { firstId, true, temp.root(), FakeClock::read };

    // The other instance ticks first so its view file is already in the directory when `peers`
    // scans and records it as a remote.
    void meet (int group)
    {
        FakeClock::set (70000);
        tickOnce (other, group);
        tickOnce (peers, group);
        ASSERT_EQ (peers.remotes.count (secondId), 1u);
        ASSERT_TRUE (peers.isOpenFor (group));
    }
};

TEST_F (TwoMaps, CloseRemovesTheViewFileAndForgetsRemotes)
{
    meet (1);
    peers.close();
    EXPECT_TRUE (peers.remotes.empty());
    EXPECT_FALSE (peers.isOpen());
    EXPECT_EQ (listDirectory (temp.directory (1)), std::vector<std::string> { "v-" + secondId });
    // Closing an already closed instance is expected to be harmless.
    peers.close(); // already closed
    EXPECT_FALSE (peers.isOpen());
}

TEST_F (TwoMaps, GroupChangesMoveTheInstanceAndGroupZeroIsPrivate)
{
    meet (2);
    // Group 0 closes the instance: its view file leaves group 2, its remotes are forgotten and no
    // directory is made for group 0.
    tickOnce (peers, 0);
    EXPECT_FALSE (exists (temp.directory (2) + "/v-" + firstId));
    EXPECT_TRUE (peers.remotes.empty());
    EXPECT_FALSE (peers.isOpen());
    EXPECT_FALSE (exists (temp.directory (0)));

    // Back in group 2 the other instance's view file is still there, so it becomes a remote again.
    tickOnce (peers, 2);
    EXPECT_TRUE (exists (temp.directory (2) + "/v-" + firstId));
    EXPECT_EQ (peers.remotes.count (secondId), 1u);

    // Moving to group 5 removes the view file from group 2 and publishes in 5, where nobody else
    // is, so remotes stay empty.
    tickOnce (peers, 5);
    EXPECT_FALSE (exists (temp.directory (2) + "/v-" + firstId));
    EXPECT_TRUE (exists (temp.directory (5) + "/v-" + firstId));
    EXPECT_TRUE (peers.remotes.empty());
    EXPECT_TRUE (peers.isOpenFor (5));
    EXPECT_FALSE (peers.isOpenFor (2));
}

// A removed directory is noticed on the next scan by its link count; the network closes and
// recreates it on the next tick.
TEST_F (TwoMaps, RemovedDirectoryIsReopened)
{
    meet (1);
    std::filesystem::remove_all (temp.directory (1));
    // 85 ms after meeting, this tick is expected to notice the removal and close.
    FakeClock::set (70085);
    tickOnce (peers, 1);
    EXPECT_FALSE (peers.isOpen());
    // The following tick reopens and recreates the directory with a fresh view file.
    FakeClock::set (70100);
    tickOnce (peers, 1);
    EXPECT_TRUE (peers.isOpen());
    EXPECT_TRUE (exists (temp.directory (1) + "/v-" + firstId));
}

// A directory replaced by a link to somewhere else after open is never followed: the network
// keeps working in the directory it checked, and old command files at the link's target survive.
TEST_F (TwoMaps, SwappedDirectoryIsNeverFollowed)
{
    meet (1);
    const auto victim = temp.base() + "/victim";
    makeDirectory (victim, 0700);
    const std::vector<std::string> victimFiles { "c-" + secondId + "-" + firstId + "-1", "t-" + secondId + "-" + firstId + "-2",
                                                 "c-" + firstId + "-" + secondId + "-3", "v-" + thirdId };
    for (const auto& name : victimFiles)
    {
        // View-named files get a view record, the rest a message; all are aged 60 s so age alone
        // would not keep them from removal as leftovers.
        writeFile (victim + "/" + name, name[0] == 'v' ? encodeView (recordNamed ("x", 70000)) : encodeMessage (70000, 1, 0, 0, 0.5f));
        setAgeSeconds (victim + "/" + name, 60);
    }
    // The checked directory is moved aside and a link to the victim put at its old path.
    ASSERT_EQ (::rename (temp.directory (1).c_str(), (temp.base() + "/moved").c_str()), 0);
    ASSERT_EQ (::symlink (victim.c_str(), temp.directory (1).c_str()), 0);

    int handled = 0;
    FakeClock::set (70085);
    peers.tick (1, {}, [&] (const Peers::Command&) { ++handled; });
    EXPECT_TRUE (peers.isOpen());
    EXPECT_EQ (handled, 0);
    EXPECT_EQ (peers.remotes.count (thirdId), 0u);
    // The other instance's view file is still found, in the moved directory.
    EXPECT_EQ (peers.remotes.count (secondId), 1u); // read from the moved directory
    // All four victim files survive, including the command addressed to `peers`, which was neither
    // handled nor removed.
    EXPECT_EQ (listDirectory (victim), (std::vector<std::string> { victimFiles[2], victimFiles[0], victimFiles[1], victimFiles[3] }));
    EXPECT_TRUE (exists (temp.base() + "/moved/v-" + firstId));

    // Closing removes the view file from the moved directory and leaves the victim's four files
    // untouched.
    peers.close();
    EXPECT_FALSE (exists (temp.base() + "/moved/v-" + firstId));
    EXPECT_EQ (listDirectory (victim).size(), 4u);
}
} // namespace
