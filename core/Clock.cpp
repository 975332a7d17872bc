/*
 * Reads the steady clock and returns its time since epoch in whole milliseconds.
 */
#include "core/Clock.h"

#include <chrono>

namespace vantor
{
std::uint64_t nowMs() noexcept
{
    using namespace std::chrono;
    return (std::uint64_t) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
} // namespace vantor
