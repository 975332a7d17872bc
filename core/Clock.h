// The one clock of the peer network and the analyzer: milliseconds of the machine-wide
// monotonic clock, comparable across processes.
#pragma once

#include <cstdint>

namespace vantor
{
std::uint64_t nowMs() noexcept;
}
