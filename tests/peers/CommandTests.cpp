// Commands: which files addressed to an instance reach its handler and in what order, what the
// sender writes and when it refuses, and the removal of other instances' leftovers.
#include "PeerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace peerstest;
using vantor::Peers;

const std::string& targetId = firstId;
const std::string& senderId = secondId;
constexpr std::uint64_t now = 800000;

std::string commandName (const std::string& target, const std::string& sender, std::uint64_t serial, char prefix = 'c')
{
    return std::string (1, prefix) + "-" + target + "-" + sender + "-" + std::to_string (serial);
}

struct CommandTarget : ::testing::Test
{
    TempRoot temp;
    std::unique_ptr<Peers> target;
    std::vector<Peers::Command> handled;

    void SetUp() override
    {
        restart (true);
        ASSERT_TRUE (target->isOpen());
    }

    // A new target whose next tick scans at once (the directory stays).
    void restart (bool publishes)
    {
        target.reset();
        target = std::make_unique<Peers> (targetId, publishes, temp.root(), FakeClock::read);
        FakeClock::set (now - 5000);
        scan (now - 5000);
    }

    std::string path (const std::string& name) const { return temp.directory (1) + "/" + name; }

    void scan (std::uint64_t time = now)
    {
        FakeClock::set (time);
        handled.clear();
        target->tick (1, {}, [this] (const Peers::Command& command) { handled.push_back (command); });
    }

    // A command file made by `make` reaches the handler or not, and is removed or not, for a
    // target that publishes and for one that only reads.
    void expectCommandFile (const std::function<void (const std::string&)>& make, bool isHandled, bool isRemoved)
    {
        for (const bool publishes : { true, false })
        {
            restart (publishes);
            const auto p = path (commandName (targetId, senderId, 1));
            make (p);
            scan();
            EXPECT_EQ (handled.size(), isHandled ? 1u : 0u);
            EXPECT_EQ (! exists (p), isRemoved);
            std::filesystem::remove_all (p);
        }
    }
};

TEST_F (CommandTarget, InvalidCommandFilesAreDeletedWithoutEffect)
{
    const auto outside = temp.base() + "/outside-command";
    writeFile (outside, encodeMessage (now, 1, 0, 5, 0.5f));
    const auto message = [] (std::uint64_t stamp, std::uint8_t kind, std::uint8_t index, float value) {
        return [=] (const std::string& p) { writeFile (p, encodeMessage (stamp, 1, kind, index, value)); };
    };

    const struct
    {
        const char* what;
        std::function<void (const std::string&)> make;
        bool handled;
        bool removed;
    } cases[] = {
        { "valid SetValue", message (now, 0, 5, 0.5f), true, true },
        { "2000 ms old", message (now - 2000, 0, 5, 0.5f), true, true },
        { "out-of-range value, left to the target to clamp", message (now, 0, 5, 1.7f), true, true },
        { "index 52", message (now, 0, 52, 0.5f), true, true },
        { "Redo", message (now, 2, 0, 0.0f), true, true },
        { "2001 ms old", message (now - 2001, 0, 5, 0.5f), false, true },
        { "1 ms in the future", message (now + 1, 0, 5, 0.5f), false, true },
        { "index 53", message (now, 0, 53, 0.5f), false, true },
        { "kind 3", message (now, 3, 0, 0.0f), false, true },
        { "NaN value", message (now, 0, 5, std::nanf ("")), false, true },
        { "infinite value", message (now, 0, 5, std::numeric_limits<float>::infinity()), false, true },
        { "23 bytes", [] (const std::string& p) { const auto b = encodeMessage (now, 1, 0, 5, 0.5f); writeFile (p, Bytes (b.begin(), b.end() - 1)); }, false, true },
        { "25 bytes", [] (const std::string& p) { auto b = encodeMessage (now, 1, 0, 5, 0.5f); b.push_back (0); writeFile (p, b); }, false, true },
        { "mode 0644", [] (const std::string& p) { writeFile (p, encodeMessage (now, 1, 0, 5, 0.5f), 0644); }, false, true },
        { "FIFO", [] (const std::string& p) { ASSERT_EQ (::mkfifo (p.c_str(), 0600), 0); }, false, true },
        { "directory", [] (const std::string& p) { ASSERT_EQ (::mkdir (p.c_str(), 0700), 0); }, false, false },
        { "symbolic link to a valid command", [&] (const std::string& p) { ASSERT_EQ (::symlink (outside.c_str(), p.c_str()), 0); }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectCommandFile (c.make, c.handled, c.removed);
    }
    EXPECT_EQ (readFile (outside), encodeMessage (now, 1, 0, 5, 0.5f));
}

TEST_F (CommandTarget, CommandFileOfAnotherUserIsDeletedWithoutEffect)
{
    PEERS_TEST_NEEDS_ANOTHER_USER();
    const auto anotherUsers = [] (const std::string& p) {
        writeFile (p, encodeMessage (now, 1, 0, 5, 0.5f));
        ASSERT_EQ (::chown (p.c_str(), spareUser, spareUser), 0);
    };
    expectCommandFile (anotherUsers, false, true);
}

TEST_F (CommandTarget, CommandsAreHandledInStampThenSerialOrder)
{
    const struct
    {
        std::string sender;
        std::uint64_t stamp;
        std::uint64_t serial;
        std::uint8_t index; // identifies the message
    } files[] = {
        { senderId, now - 500, 9, 1 }, { thirdId, now - 600, 40, 0 }, { senderId, now - 100, 7, 4 },
        { thirdId, now - 100, 2, 3 },   { senderId, now - 300, 8, 2 },
    };
    for (const auto& f : files)
        writeFile (path (commandName (targetId, f.sender, f.serial)), encodeMessage (f.stamp, f.serial, 0, f.index, 0.5f));

    scan();
    ASSERT_EQ (handled.size(), 5u);
    for (std::size_t k = 0; k < handled.size(); ++k)
        EXPECT_EQ (handled[k].index, k);
    EXPECT_TRUE (listDirectory (temp.directory (1)).size() == 1u); // only the target's own view file
}

// The clock is read when a message is read, not only once at the start of the scan, so a
// command renamed into place just after the scan began is not dropped as one from the future.
TEST_F (CommandTarget, StampIsComparedWithTheClockWhenTheMessageIsRead)
{
    restart (false); // no view write: the scan's clock read is the tick's only one before the message
    writeFile (path (commandName (targetId, senderId, 1)), encodeMessage (now + 5, 1, 0, 5, 0.5f));
    FakeClock::set (now, 10); // the tick reads `now`, the message reader `now + 10`
    handled.clear();
    target->tick (1, {}, [this] (const Peers::Command& command) { handled.push_back (command); });
    EXPECT_EQ (handled.size(), 1u);

    writeFile (path (commandName (targetId, senderId, 2)), encodeMessage (now + 200, 2, 0, 5, 0.5f));
    FakeClock::set (now + 100, 10);
    handled.clear();
    target->tick (1, {}, [this] (const Peers::Command& command) { handled.push_back (command); });
    EXPECT_TRUE (handled.empty());
    EXPECT_FALSE (exists (path (commandName (targetId, senderId, 2))));
}

TEST_F (CommandTarget, SenderRefusesTargetsItDoesNotSee)
{
    Peers sender (senderId, false, temp.root(), FakeClock::read);
    EXPECT_FALSE (sender.command (targetId, {})); // closed
    scan (now);
    sender.tick (1, {}, [] (const Peers::Command&) {});
    ASSERT_EQ (sender.remotes.count (targetId), 1u);

    for (const std::string& unseen : { thirdId, std::string ("../../x"), std::string ("v-../../x"), std::string() })
        EXPECT_FALSE (sender.command (unseen, {}));
    EXPECT_EQ (listDirectory (temp.directory (1)), std::vector<std::string> { "v-" + targetId });

    // Refusals for unseen targets did not advance the serial; a failed create does.
    writeFile (path (commandName (targetId, senderId, 1, 't')), {});
    EXPECT_FALSE (sender.command (targetId, Peers::Command::undo()));
    EXPECT_TRUE (sender.command (targetId, Peers::Command::undo()));
    EXPECT_TRUE (exists (path (commandName (targetId, senderId, 1, 't'))));
    EXPECT_FALSE (exists (path (commandName (targetId, senderId, 1))));
    EXPECT_TRUE (exists (path (commandName (targetId, senderId, 2))));

    scan (now + 100);
    ASSERT_EQ (handled.size(), 1u);
    EXPECT_EQ (handled[0].kind, Peers::Command::Undo);
    EXPECT_FALSE (exists (path ("v-" + senderId))); // a send never publishes
}

TEST_F (CommandTarget, OldLeftoversOfOthersAreRemovedYoungOnesKept)
{
    const auto outside = temp.base() + "/outside-leftover";
    writeFile (outside, encodeMessage (now, 1, 0, 5, 0.5f));
    setAgeSeconds (outside, 60);
    const auto longName = commandName (targetId, senderId, 1) + std::string (81 - commandName (targetId, senderId, 1).size(), '9');
    ASSERT_EQ (longName.size(), 81u);

    const struct
    {
        std::string name;
        long age;
        bool removed;
    } cases[] = {
        { commandName (thirdId, senderId, 1), 9, false },
        { commandName (thirdId, senderId, 2), 11, true },
        { commandName (thirdId, senderId, 3, 't'), 9, false },
        { commandName (thirdId, senderId, 4, 't'), 11, true },
        { commandName (targetId, senderId, 5, 't'), 11, true },
        { "c-", 60, true },
        { "t-anything", 60, true },
        { "c-link", 60, true },
        { longName, 60, false },
        { "c-" + thirdId + "-" + senderId + "-" + std::string (45, '1'), 60, false }, // 81 characters, someone else's
        { "x-" + thirdId, 60, false },
    };
    for (const auto& c : cases)
    {
        if (c.name == "c-link")
            ASSERT_EQ (::symlink (outside.c_str(), path (c.name).c_str()), 0);
        else
            writeFile (path (c.name), encodeMessage (now, 1, 0, 5, 0.5f));
        setAgeSeconds (path (c.name), c.age);
    }

    scan();
    EXPECT_TRUE (handled.empty());
    for (const auto& c : cases)
        EXPECT_EQ (! exists (path (c.name)), c.removed) << c.name;
    EXPECT_EQ (readFile (outside), encodeMessage (now, 1, 0, 5, 0.5f));
}

// Exactly 10 s old survives: set and scanned within one wall-clock second (retried otherwise).
TEST_F (CommandTarget, LeftoverOfExactlyTenSecondsSurvives)
{
    const auto p = path (commandName (thirdId, senderId, 1));
    writeFile (p, encodeMessage (now, 1, 0, 5, 0.5f));
    for (std::uint64_t attempt = 0;; ++attempt)
    {
        const auto second = std::time (nullptr);
        setAgeSeconds (p, 10);
        scan (now + 100 * attempt);
        if (std::time (nullptr) == second)
            break;
    }
    EXPECT_TRUE (exists (p));
}

// A leftover first found young is not looked at on every scan, yet it is removed on the first
// scan after it turned 11 s old, and never before.
TEST_F (CommandTarget, LeftoverFoundYoungIsRemovedOnceOld)
{
    const auto p = path (commandName (thirdId, senderId, 1));
    writeFile (p, encodeMessage (now, 1, 0, 5, 0.5f));
    setAgeSeconds (p, 9);
    struct stat status {};
    ASSERT_EQ (::lstat (p.c_str(), &status), 0);

    auto time = now;
    for (int attempt = 0; attempt < 40 && exists (p); ++attempt)
    {
        const auto ageBefore = std::time (nullptr) - status.st_mtime;
        scan (time += 100);
        const auto ageAfter = std::time (nullptr) - status.st_mtime;
        if (exists (p))
            EXPECT_LE (ageBefore, 10);
        else
            EXPECT_GE (ageAfter, 11);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    EXPECT_FALSE (exists (p));
}
} // namespace
