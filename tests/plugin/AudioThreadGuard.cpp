/*
 * Counts heap allocations and mutex locks made on the calling thread by replacing operator new,
 * malloc, calloc, realloc and pthread_mutex_lock for the whole process. Counters are thread_local
 * and grow only while `armed` is set, which countAllocationsAndLocks does around its work.
 * runsWithoutSystemCalls forks and installs a seccomp filter in the child. The child's exit status
 * then tells the parent whether the work made a forbidden call.
 */
#include "AudioThreadGuard.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <new>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// thread_local, so other threads' allocations and locks while the probe is armed are not counted.
thread_local bool armed = false;
thread_local long allocations = 0;
thread_local long locks = 0;

void noteAllocation()
{
    if (armed)
        ++allocations;
}
} // namespace

extern "C"
{
// glibc's own allocator entry points. Calling them reaches the real allocator without re-entering
// the replaced malloc below.
extern void* __libc_malloc (size_t);
extern void* __libc_calloc (size_t, size_t);
extern void* __libc_realloc (void*, size_t);
}

// Every allocation of the test process passes through these replacements, each counted once.
void* operator new (std::size_t size)
{
    noteAllocation();
    // A size of 0 is asked as 1 so that new still returns a distinct non-null pointer.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
// Freeing is not counted. Every replaced allocation comes from the libc allocator, so std::free
// releases it.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

extern "C"
{

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}
void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}
// A realloc counts as one allocation whatever its size or pointer, like malloc and calloc.
void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the next definition after this one, the library's real lock. The static
    // lookup happens once.
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (armed)
        ++locks;
    return next (mutex);
}
}

namespace testing_support
{
AudioThreadCounts countAllocationsAndLocks (const std::function<void()>& work)
{
    // Resets before arming, so each call reports only its own work's counts.
    allocations = 0;
    locks = 0;
    armed = true;
    work();
    armed = false;
    return { allocations, locks };
}

namespace
{
// Kills the process on any system call but exit and the clock reads, which the analyzer's
// stamps make and which the vDSO answers without entering the kernel where the clock allows.
bool allowOnlyExitAndClock()
{
    // Loads the system call number. exit jumps 3 ahead, clock_gettime jumps 2 and gettimeofday
    // jumps 1, all landing on ALLOW. Any other number falls through to KILL_PROCESS.
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 3, 0),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_clock_gettime, 2, 0),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_gettimeofday, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };
    // PR_SET_NO_NEW_PRIVS comes first because the kernel refuses a filter from an unprivileged
    // process without it.
    return prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
           && prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
} // namespace

bool runsWithoutSystemCalls (const std::function<void()>& work)
{
    // The work runs in a child, so a seccomp kill ends only the child.
    const pid_t child = fork();
    if (child == 0)
    {
        if (! allowOnlyExitAndClock())
            syscall (SYS_exit, 2);
        work();
        syscall (SYS_exit, 0); // exit_group is not permitted
    }

    int status = 0;
    waitpid (child, &status, 0);
    // A child killed by the filter ends by a signal, not an exit, so WIFEXITED is false and this
    // returns false.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace testing_support
