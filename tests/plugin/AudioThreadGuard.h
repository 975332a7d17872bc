// Proof that code meant for the audio thread allocates nothing, takes no lock and makes no
// system call: allocations and mutex locks are counted while a probe is armed, and system
// calls are refused outright in a child process under a seccomp filter.
#pragma once

#include <functional>

namespace testing_support
{
struct AudioThreadCounts
{
    long allocations = 0;
    long locks = 0;
};

// Runs `work` on this thread and counts the allocations and mutex locks it makes.
AudioThreadCounts countAllocationsAndLocks (const std::function<void()>& work);

// Runs `work` in a forked child whose only permitted system calls are exit and reading the
// clock. Returns true when the child finished `work`; any other system call kills it.
bool runsWithoutSystemCalls (const std::function<void()>& work);
} // namespace testing_support
