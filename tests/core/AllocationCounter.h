// Counts heap allocations made by the calling thread: the test executable replaces the
// global operator new and (outside sanitizer builds, whose runtimes own malloc) malloc.
#pragma once

#include <cstddef>

namespace vantor::test
{
std::size_t allocationsOnThisThread() noexcept;
bool countsMalloc() noexcept;
} // namespace vantor::test
