// A tick with nothing due makes no system call. Shown in a child process whose every system
// call but exit is fatal (seccomp): it survives 1000 idle ticks, and dies on one that scans.
#include "PeerTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace peerstest;
using vantor::Peers;

constexpr std::uint64_t start = 2'000'000;

// From here on, any system call but exit kills the process with SIGSYS.
bool forbidSystemCalls()
{
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 2, 0),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };
    return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs `ticks` ticks of an open map (with one remote) at the given clock values in a child under
// the filter; returns the child's wait status.
int ticksInChild (const std::string& root, int group, std::uint64_t firstTime, std::uint64_t stepPerTick, int ticks)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        Peers peers (firstId, true, root, FakeClock::read);
        vantor::PeerView view;
        int handled = 0;
        auto handler = [&handled] (const Peers::Command&) { ++handled; };
        FakeClock::set (start);
        peers.tick (group, view, handler);
        if (group > 0 && peers.remotes.count (secondId) != 1)
            ::_exit (3);

        if (! forbidSystemCalls())
            ::_exit (2);
        for (int i = 0; i < ticks; ++i)
        {
            FakeClock::set (firstTime + stepPerTick * (std::uint64_t) i);
            view.values[0] = (float) (i % 2);
            peers.tick (group, view, handler);
        }
        ::syscall (SYS_exit_group, 0);
    }
    int status = 0;
    ::waitpid (child, &status, 0);
    ::unlink ((Peers::directoryFor (root, group) + "/v-" + firstId).c_str()); // left by the child's exit
    return status;
}

bool exitedCleanly (int status) { return WIFEXITED (status) && WEXITSTATUS (status) == 0; }
bool killedBySystemCall (int status) { return WIFSIGNALED (status) && WTERMSIG (status) == SIGSYS; }

struct QuietTick : ::testing::Test
{
    TempRoot temp;
    Peers other { secondId, true, temp.root(), FakeClock::read };

    void SetUp() override
    {
        FakeClock::set (start);
        other.tick (1, {}, [] (const Peers::Command&) {});
    }
};

TEST_F (QuietTick, TicksBetweenWritesAndScansMakeNoSystemCall)
{
    EXPECT_TRUE (exitedCleanly (ticksInChild (temp.root(), 1, start, 0, 1000)));
    EXPECT_TRUE (exitedCleanly (ticksInChild (temp.root(), 1, start + 1, 1, 64)));
}

// Publishing is a write into shared memory: no system call either.
TEST_F (QuietTick, PublishingMakesNoSystemCall)
{
    EXPECT_TRUE (exitedCleanly (ticksInChild (temp.root(), 1, start + 65, 0, 1)));
}

TEST_F (QuietTick, PrivateGroupMakesNoSystemCall)
{
    EXPECT_TRUE (exitedCleanly (ticksInChild (temp.root(), 0, start, 10'000, 1000)));
}

// The filter does catch the system calls of a scan.
TEST_F (QuietTick, ScanIsCaught)
{
    EXPECT_TRUE (killedBySystemCall (ticksInChild (temp.root(), 1, start + 85, 0, 1)));
}
} // namespace
