/*
 * Counts heap allocations per thread: replaced operator new and, outside sanitizer builds,
 * replaced malloc, calloc and realloc bump a thread-local counter before allocating. The C
 * replacements forward to glibc's internal entry points. Every delete form frees with free,
 * matching new's use of malloc.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// thread_local, so allocations on other threads leave this thread's count alone.
thread_local std::size_t allocations = 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizer runtimes intercept malloc themselves, so only operator new is counted there.
#define VANTOR_COUNT_MALLOC 0
#else
#define VANTOR_COUNT_MALLOC 1
// glibc's internal allocators, so the replacements forward without calling themselves.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

extern "C" void* malloc (std::size_t size)
{
    ++allocations;
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    ++allocations;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    ++allocations;
    return __libc_realloc (p, size);
}
#endif

void* operator new (std::size_t size)
{
    ++allocations;
    // A zero size is raised to 1 so new still returns a distinct non-null pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace vantor::test
{
std::size_t allocationsOnThisThread() noexcept
{
    return allocations;
}

bool countsMalloc() noexcept
{
    return VANTOR_COUNT_MALLOC != 0;
}
} // namespace vantor::test
