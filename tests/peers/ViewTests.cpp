// Reading other maps' view files: which are stored as remotes, which are skipped, which removed,
// and that skipping costs no descriptor.
#include "PeerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace peerstest;
using vantor::Peers;

// The reader's own id, which differs from peerId. peerId is sixteen lowercase hex digits, the form
// a view file name must carry after "v-", as NamesWithoutAValidIdAreLeftAlone shows.
const std::string readerId = "aaaaaaaaaaaaaaaa";
const std::string peerId = "0123456789abcdef";
// Fake clock value in milliseconds. The stale cases read "1000 ms old" for a stamp of now − 1000.
// It is large enough that now − 5000 and now − 1001 stay positive.
constexpr std::uint64_t now = 500000;

// Each test gets a fresh temporary root and a reader that has already opened and scanned once,
// with no view file present.
struct ViewReader : ::testing::Test
{
    TempRoot temp;
    std::unique_ptr<Peers> reader;

    void SetUp() override
    {
        restart();
        // Opening the reader 5000 ms before `now` is meant to leave the first `scan()` in each
        // test at a time when a scan is due.
        scan (now - 5000);
        ASSERT_TRUE (reader->isOpen());
    }

    // A new reader, whose first tick opens and scans at once.
    void restart() { reader = std::make_unique<Peers> (readerId, false, temp.root(), FakeClock::read); }

    // View files live in the temporary root's directory 1. Every path in these tests is built
    // here.
    std::string path (const std::string& name) const { return temp.directory (1) + "/" + name; }

    // One tick at a clock value where a scan is due.
    void scan (std::uint64_t time = now)
    {
        FakeClock::set (time);
        // The command callback throws every command away. These tests look only at `remotes` and
        // at the files on disk.
        reader->tick (1, {}, [] (const Peers::Command&) {});
    }

    // Counts entries under `id` in `remotes`, so the tests compare the result with 0 or 1.
    std::size_t stored (const std::string& id) const { return reader->remotes.count (id); }

    // A refused view file made by `make` is never stored, nor removed even when long stale.
    void expectSkippedAndLeftInPlace (const std::function<void (const std::string&)>& make)
    {
        // Every refused kind is made under a valid view name, so the refusal can only come from
        // the file itself.
        const auto p = path ("v-" + peerId);
        make (p);
        scan();
        // With `make` writing a stamp of `now`, the file's stamp is 5000 ms old by this second
        // scan, well past the 1000 ms limit the stale cases show.
        EXPECT_TRUE (reader->remotes.empty());
        EXPECT_TRUE (exists (p));
        scan (now + 5000); // long stale by its stamp: still nothing is removed
        EXPECT_TRUE (exists (p));
        // remove_all, not unlink, because `make` may have created a directory.
        std::filesystem::remove_all (p);
        // A fresh reader keeps each case from seeing the previous one's state.
        restart();
    }
};

// Only values from −0 to 1 are accepted. Anything below zero, including the smallest negative
// subnormal, is refused, as are values just above one, NaN and both infinities. The smallest
// positive subnormal is accepted.
TEST_F (ViewReader, OnlyNormalisedValuesAreStored)
{
    const struct
    {
        float value;
        bool stored;
    } cases[] = {
        { 1.5f, false }, { -0.25f, false }, { std::nanf (""), false }, { std::numeric_limits<float>::infinity(), false },
        { -std::numeric_limits<float>::infinity(), false }, { 1.0000001f, false }, { -std::numeric_limits<float>::denorm_min(), false },
        { -0.0f, true }, { 0.0f, true }, { 1.0f, true }, { std::numeric_limits<float>::denorm_min(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        auto record = recordNamed ("values", now);
        // Only this one slot differs from the record recordNamed builds, so the outcome depends on
        // the case's value alone.
        record.values[17] = c.value;
        writeFile (path ("v-" + peerId), encodeView (record));
        scan();
        EXPECT_EQ (stored (peerId), c.stored ? 1u : 0u);
        // A file refused for its values is still left on disk.
        EXPECT_TRUE (exists (path ("v-" + peerId)));
        // Restart so that a remote stored by one case cannot make the next case's count 1.
        restart();
        ::unlink (path ("v-" + peerId).c_str());
    }
}

// A stamp exactly 1000 ms old is still fresh, and 1001 ms old is stale. A stale file is removed
// only when nobody else holds its lock. Future stamps, sequence 0 and the odd sequence 7 are not
// stored, and their files stay.
TEST_F (ViewReader, StaleFilesAreRemovedOnlyWhenTheirLockIsFree)
{
    const struct
    {
        const char* what;
        std::uint64_t sequence;
        std::uint64_t stamp;
        bool locked;
        bool stored;
        bool kept;
    } cases[] = {
        { "1000 ms old", 2, now - 1000, false, true, true },
        { "1001 ms old, unlocked", 2, now - 1001, false, false, false },
        { "1001 ms old, locked by a live owner", 2, now - 1001, true, false, true },
        { "from the future", 2, now + 1, false, false, true },
        { "never written, stale", 0, 1, false, false, true },
        { "writer died mid-write, stale", 7, 1, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto record = recordNamed ("stale", c.stamp);
        record.sequence = c.sequence;
        writeFile (path ("v-" + peerId), encodeView (record));
        // A second descriptor is opened in every case, so the locked and unlocked cases differ
        // only by the flock. flock locks belong to an open file description, so the reader's own
        // lock attempt conflicts with this one.
        const int owner = ::open (path ("v-" + peerId).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE (owner, 0);
        if (c.locked)
        {
            ASSERT_EQ (::flock (owner, LOCK_EX | LOCK_NB), 0);
        }

        // A single scan at `now` decides both storage and removal.
        scan();
        EXPECT_EQ (stored (peerId), c.stored ? 1u : 0u);
        EXPECT_EQ (exists (path ("v-" + peerId)), c.kept);

        ::close (owner);
        ::unlink (path ("v-" + peerId).c_str());
        // Closing `owner` first releases the lock, and the restart drops any remote left from this
        // case.
        restart();
    }
}

// Links, FIFOs, directories, wrong sizes and group- or world-readable modes are all refused. None
// of them is stored or removed.
TEST_F (ViewReader, RefusedFilesAreSkippedAndLeftInPlace)
{
    const auto valid = encodeView (recordNamed ("refused", now));
    // The case names show a valid view is 304 bytes, so these are 303 and 305 bytes.
    const Bytes shorter (valid.begin(), valid.end() - 1);
    auto longer = valid;
    longer.push_back (0);
    const auto outside = temp.base() + "/outside-view";
    writeFile (outside, valid);

    const struct
    {
        const char* what;
        std::function<void (const std::string&)> make;
    } cases[] = {
        { "symbolic link to a valid view", [&] (const std::string& p) { ASSERT_EQ (::symlink (outside.c_str(), p.c_str()), 0); } },
        { "FIFO", [] (const std::string& p) { ASSERT_EQ (::mkfifo (p.c_str(), 0600), 0); } },
        { "directory", [] (const std::string& p) { ASSERT_EQ (::mkdir (p.c_str(), 0700), 0); } },
        { "303 bytes", [&] (const std::string& p) { writeFile (p, shorter); } },
        { "305 bytes", [&] (const std::string& p) { writeFile (p, longer); } },
        { "mode 0640", [&] (const std::string& p) { writeFile (p, valid, 0640); } },
        { "mode 0604", [&] (const std::string& p) { writeFile (p, valid, 0604); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectSkippedAndLeftInPlace (c.make);
    }
    EXPECT_EQ (readFile (outside), valid);
}

// A valid view whose owner is another user is refused like the other kinds. chown needs
// privileges, and spareUser serves as both uid and gid.
TEST_F (ViewReader, FileOfAnotherUserIsSkippedAndLeftInPlace)
{
    PEERS_TEST_NEEDS_ANOTHER_USER();
    expectSkippedAndLeftInPlace ([] (const std::string& p) {
        writeFile (p, encodeView (recordNamed ("refused", now)));
        // The file is written by this process and then handed to the spare user, so only ownership
        // differs from a valid view.
        ASSERT_EQ (::chown (p.c_str(), spareUser, spareUser), 0);
    });
}

// Rejected names include uppercase digits, a non-hex digit, 15 and 17 digits, dots, a tab, another
// prefix and a missing dash. Even when old by mtime and stamp, such files are not read and not
// deleted.
TEST_F (ViewReader, NamesWithoutAValidIdAreLeftAlone)
{
    const auto valid = encodeView (recordNamed ("named", now));
    const std::vector<std::string> names { "v-0123456789ABCDEF", "v-0123456789abcdeg", "v-0123456789abcde", "v-0123456789abcdef0",
                                           "v-..............ab", "v-0123456789abcd\t.", "w-0123456789abcdef", "v0123456789abcdef" };
    for (const auto& name : names)
    {
        writeFile (path (name), valid);
        // The files are made 60 seconds old on disk, so any age check by mtime would also find
        // them stale.
        setAgeSeconds (path (name), 60);
    }
    // At now + 5000 every stamp of `now` is long stale, yet nothing may be removed.
    scan (now + 5000);
    EXPECT_TRUE (reader->remotes.empty());
    for (const auto& name : names)
        EXPECT_TRUE (exists (path (name))) << name;
}

TEST_F (ViewReader, OwnViewFileIsNotARemote)
{
    // A second Peers with peerId shares the same root, so it writes its own view where the reader
    // looks.
    Peers map (peerId, true, temp.root(), FakeClock::read);
    scan();
    // This tick runs at `now`, and the map writes its view here. Its own file must not appear in
    // its own remotes.
    map.tick (1, {}, [] (const Peers::Command&) {});
    EXPECT_TRUE (map.remotes.empty());
    scan (now + 100);
    // The reader's next scan does store it, so the file itself was valid.
    EXPECT_EQ (stored (peerId), 1u);
}

// A remote is forgotten, and its mapping released, once its stamp is more than a second old,
// whether or not its file is still there to be read.
TEST_F (ViewReader, SilentMapsAreForgottenAfterOneSecond)
{
    writeFile (path ("v-" + peerId), encodeView (recordNamed ("gone", now)));
    // Baseline count of mappings of files under the temporary base, taken before the reader maps
    // the view.
    const int mappings = countMappingsOf (temp.base());
    scan();
    ASSERT_EQ (stored (peerId), 1u);
    EXPECT_EQ (countMappingsOf (temp.base()), mappings + 1); // kept while the remote is known
    ::unlink (path ("v-" + peerId).c_str());

    // Exactly 1000 ms after its stamp the remote is still kept, even though its file is gone.
    scan (now + 1000);
    EXPECT_EQ (stored (peerId), 1u);
    FakeClock::set (now + 1001); // no scan due yet: forgetting does not wait for one
    reader->tick (1, {}, [] (const Peers::Command&) {});
    EXPECT_TRUE (reader->remotes.empty());
    EXPECT_EQ (countMappingsOf (temp.base()), mappings);
}

// A remote's file stays mapped between scans; a file replaced under the same name is read anew,
// and one rewritten in place shows its new content.
TEST_F (ViewReader, ReplacedOrRewrittenViewFilesAreReadAnew)
{
    const auto p = path ("v-" + peerId);
    writeFile (p, encodeView (recordNamed ("first", now)));
    scan();
    ASSERT_EQ (stored (peerId), 1u);
    // `view.name` holds the name passed to recordNamed, read from the mapped file.
    EXPECT_STREQ (reader->remotes.at (peerId).view.name, "first");

    ::unlink (p.c_str());
    // The file is unlinked first, so this write makes a new file under the old name. The reader
    // must notice this and map it anew.
    writeFile (p, encodeView (recordNamed ("second", now + 100)));
    scan (now + 100);
    EXPECT_STREQ (reader->remotes.at (peerId).view.name, "second");

    const auto third = encodeView (recordNamed ("third", now + 200));
    // Opened without O_TRUNC and written at offset 0, so the same file changes in place. A mapping
    // of it shows the new bytes.
    const int fd = ::open (p.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ (::pwrite (fd, third.data(), third.size(), 0), (ssize_t) third.size());
    ::close (fd);
    scan (now + 200);
    EXPECT_STREQ (reader->remotes.at (peerId).view.name, "third");
    // The stamp is read from the rewritten bytes too, not only the name.
    EXPECT_EQ (reader->remotes.at (peerId).stamp, now + 200);
}

// Files skipped on every scan must not cost a descriptor or a mapping each time.
TEST_F (ViewReader, DescriptorsStayStableOverManyScans)
{
    // Builds "v-" plus fourteen zeros plus k as two hex digits. For example, k = 10 gives
    // "v-000000000000000a". Up to 256 files get distinct valid names.
    auto id = [] (int k) { return "v-00000000000000" + std::string (1, "0123456789abcdef"[k / 16]) + "0123456789abcdef"[k % 16]; };
    int k = 0;
    auto valid = recordNamed ("many", now);
    // Each call takes the next k, so every record lands in a file of its own.
    auto write = [&] (ViewRecord record, mode_t mode = 0600) { writeFile (path (id (k++)), encodeView (record), mode); };

    // The other nine files are each skipped on every scan, one per kind that earlier tests show is
    // refused.
    write (valid);                       // stored
    auto unwritten = valid; unwritten.sequence = 0; write (unwritten);
    auto torn = valid; torn.sequence = 3; write (torn);
    auto nan = valid; nan.values[3] = std::nanf (""); write (nan);
    auto future = valid; future.stamp = ~0ull; write (future);
    write (valid, 0644);
    auto stale = valid; stale.stamp = 1; write (stale);
    // Holding the lock on the stale file (id 6) keeps it from being removed, so it stays skipped
    // on every scan.
    const int staleOwner = ::open (path (id (k - 1)).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ (::flock (staleOwner, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ (::mkfifo (path (id (k++)).c_str(), 0600), 0);
    ASSERT_EQ (::mkdir (path (id (k++)).c_str(), 0700), 0);
    writeFile (path (id (k++)), Bytes (303, 0));

    // One scan runs before the baseline, so the descriptors and mapping kept for the stored remote
    // are already counted.
    scan();
    const int descriptorsBefore = countOpenDescriptors();
    const int mappingsBefore = countMappingsOf (temp.base());
    for (int i = 1; i <= 1000; ++i)
    {
        auto current = valid;
        // Stamps step 85 ms at a time, 85 000 ms over the loop. Each scan runs at the file's own
        // stamp, so the stored remote never goes stale.
        current.stamp = now + 85 * (std::uint64_t) i;
        // Replaced, not rewritten, so the reader must drop the old mapping and open a new one 1000
        // times. A leak would show in the counts below.
        std::filesystem::remove (path (id (0)));
        writeFile (path (id (0)), encodeView (current));
        scan (current.stamp);
    }
    EXPECT_EQ (countOpenDescriptors(), descriptorsBefore);
    EXPECT_EQ (countMappingsOf (temp.base()), mappingsBefore);
    EXPECT_EQ (reader->remotes.size(), 1u);
    // Nothing was deleted: 10 files were made (ids 0 to 9), and all 10 are still there.
    EXPECT_EQ (listDirectory (temp.directory (1)).size(), (std::size_t) k);
    ::close (staleOwner);
}
} // namespace
