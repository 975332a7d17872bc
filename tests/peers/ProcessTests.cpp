// Several real processes sharing one group directory: complete copies under a writer that never
// pauses, instances that die or stop, and commands from several senders.
#include "PeerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace peerstest;
using vantor::Peers;
using SteadyClock = std::chrono::steady_clock;

const std::string agent = PEERS_AGENT;
const std::string observerId = "aaaaaaaaaaaaaaaa";

struct ReadTally
{
    long complete = 0;
    long failed = 0;
    long mixed = 0;
    std::set<std::uint64_t> stamps;
};

// Reads the wire for `duration`; every successful copy must carry a single write's counter.
ReadTally readContinuously (const Peers::Wire& wire, std::chrono::milliseconds duration)
{
    ReadTally tally;
    const auto end = SteadyClock::now() + duration;
    while (SteadyClock::now() < end)
        for (int burst = 0; burst < 256; ++burst)
        {
            Peers::Remote remote;
            if (! wire.read (remote))
                ++tally.failed;
            else if (! carriesOneCounter (remote))
                ++tally.mixed;
            else
            {
                ++tally.complete;
                tally.stamps.insert (remote.stamp);
            }
        }
    return tally;
}

TEST (PeerProcesses, ReadsAcrossProcessesAreNeverTorn)
{
    TempRoot temp;
    const std::string writerId = "0000000000000001";
    ChildProcess writer ({ agent, "writer", temp.root(), "1", writerId, "2600" });
    ASSERT_EQ (writer.readLine (5000), std::optional<std::string> ("writing"));

    const int fd = ::open ((temp.directory (1) + "/v-" + writerId).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    void* bytes = ::mmap (nullptr, Peers::Wire::size, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE (bytes, MAP_FAILED);

    const auto tally = readContinuously (Peers::Wire (bytes), std::chrono::milliseconds (2000));
    ::munmap (bytes, Peers::Wire::size);
    ::close (fd);

    const auto written = writer.readLine (5000);
    EXPECT_EQ (WEXITSTATUS (writer.wait()), 0);
    std::printf ("complete %ld, refused %ld, distinct writes seen %zu, writes made %s\n", tally.complete, tally.failed,
                 tally.stamps.size(), written.value_or ("?").c_str());
    EXPECT_EQ (tally.mixed, 0);
    EXPECT_GT (tally.complete, 1000);
    EXPECT_GT (tally.failed, 0);            // reads did collide with writes...
    EXPECT_GT (tally.stamps.size(), 10u);   // ...and saw the writer move on between them
}

// The same within one process: under ThreadSanitizer this also shows that the reader's loads
// are atomic like the writer's stores.
TEST (PeerProcesses, ReadsAcrossThreadsAreNeverTorn)
{
    void* bytes = ::mmap (nullptr, Peers::Wire::size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (bytes, MAP_FAILED);
    Peers::Wire wire (bytes);
    wire.write (viewCarrying (1), 1);

    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (std::uint32_t k = 2; ! stop; ++k)
            wire.write (viewCarrying (k), k);
    });
    const auto tally = readContinuously (wire, std::chrono::milliseconds (300));
    stop = true;
    writer.join();
    ::munmap (bytes, Peers::Wire::size);

    EXPECT_EQ (tally.mixed, 0);
    EXPECT_GT (tally.complete, 100);
}

std::uint64_t stampInFile (const std::string& path)
{
    const auto bytes = readFile (path);
    return bytes.size() == Peers::Wire::size ? decodeView (bytes).stamp : 0;
}

// A map agent in its own process and an observer in this one that has seen it.
struct WatchedMap : ::testing::Test
{
    TempRoot temp;
    const std::string mapId = "0000000000000002";
    const std::string file = temp.directory (1) + "/v-" + mapId;
    ChildProcess map { { agent, "map", temp.root(), "1", mapId } };
    Peers observer { observerId, false, temp.root() };

    void SetUp() override
    {
        ASSERT_EQ (map.readLine (5000), std::optional<std::string> ("open"));
        ASSERT_TRUE (observeUntil (true, 10000));
    }

    bool observeUntil (bool listed, int timeoutMs)
    {
        return tickUntil (observer, 1, [&] { return (observer.remotes.count (mapId) > 0) == listed; }, timeoutMs);
    }

    bool observeUntilFileRemoved (int timeoutMs)
    {
        return tickUntil (observer, 1, [&] { return ! exists (file); }, timeoutMs);
    }
};

// A map whose process is killed leaves its view file, locked by nobody; the others drop it about
// a second after its last write and remove the file.
TEST_F (WatchedMap, KilledInstanceIsDroppedAndItsFileRemoved)
{
    map.signal (SIGKILL);
    map.wait();
    const auto lastWrite = stampInFile (file);
    ASSERT_TRUE (exists (file));

    ASSERT_TRUE (observeUntil (false, 10000));
    const auto dropped = vantor::nowMs();
    EXPECT_GT (dropped - lastWrite, 1000u);
    EXPECT_LT (dropped - lastWrite, 1400u);
    EXPECT_TRUE (observeUntilFileRemoved (5000));
}

// A map that is alive but silent (stopped) keeps its lock: it is dropped from the remotes, yet
// its file is never removed, and it comes back when it resumes.
TEST_F (WatchedMap, SilentLiveInstanceKeepsItsFile)
{
    map.signal (SIGSTOP);
    ASSERT_TRUE (observeUntil (false, 10000));
    EXPECT_FALSE (observeUntilFileRemoved (1000));

    map.signal (SIGCONT);
    EXPECT_TRUE (observeUntil (true, 10000));
}

// Three senders in three processes send 30 commands each; the target applies every one, and
// each sender's in the order it sent them.
TEST (PeerProcesses, CommandsOfSeveralSendersArriveInOrder)
{
    TempRoot temp;
    const std::string targetId = "0000000000000004";
    ChildProcess target ({ agent, "map", temp.root(), "1", targetId });
    ASSERT_EQ (target.readLine (5000), std::optional<std::string> ("open"));

    constexpr int perSender = 30;
    std::vector<std::unique_ptr<ChildProcess>> senders;
    for (int s = 0; s < 3; ++s)
        senders.push_back (std::make_unique<ChildProcess> (std::vector<std::string> {
            agent, "send", temp.root(), "1", "000000000000001" + std::to_string (s), targetId, std::to_string (10 + s), std::to_string (perSender) }));

    std::map<int, std::vector<int>> applied;
    for (int line = 0; line < 3 * perSender; ++line)
    {
        const auto text = target.readLine (5000);
        ASSERT_TRUE (text.has_value()) << "after " << line << " commands";
        int index = 0;
        double value = 0;
        ASSERT_EQ (std::sscanf (text->c_str(), "applied %d %lf", &index, &value), 2) << *text;
        applied[index].push_back ((int) std::lround (value * 1000.0));
    }

    for (auto& sender : senders)
    {
        const int status = sender->wait();
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }

    std::vector<int> expected (perSender);
    for (int k = 0; k < perSender; ++k)
        expected[(std::size_t) k] = k + 1;
    for (int index : { 10, 11, 12 })
        EXPECT_EQ (applied[index], expected) << "sender with index " << index;
}
} // namespace
