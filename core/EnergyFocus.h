// Sound source finding in a smoothed analysis grid: one or two sources (left and right of a
// split column), and the main source followed with hysteresis so the picture does not flip
// between two sources of similar strength. Message thread only.
#pragma once

#include "core/Analyzer.h"

#include <array>
#include <cstdint>

namespace vantor
{
struct EnergyFocus
{
    float x = 0.0f;      // energy-weighted column of the source's window, 0 (left) to 32 (right)
    float y = 0.0f;      // energy-weighted band of the window, 0 to 39
    float energy = 0.0f; // sum of the source's columns over all bands
    float peak = 0.0f;   // largest cell of the source's columns
    std::int32_t firstColumn = 0;
    std::int32_t lastColumn = 0;
};

// The tracking state a plot keeps, and the update it runs on every tick.
struct SourceTracker
{
    AnalysisGrid smoothed {};
    std::array<float, analysisPositions> columnProfile {};
    std::array<EnergyFocus, 2> sources {}; // 0 is always the left region, 1 the right one
    std::int32_t sourceCount = 0;
    std::int32_t primaryIndex = 0;
    float trackedPosition = -1.0f;       // x of the followed source at the last tick, -1 for none
    std::uint64_t pendingSwitchTime = 0; // when a switch to the other source became pending, 0 for none

    // `copy` and `copyStamp` are the processor's analysis copy; `nowMs` the clock of the
    // stamps; `smoothing` the fraction of the way the smoothed grid moves per tick. A copy
    // whose stamp is 0, in the future or 750 ms old counts as silence.
    void update (const AnalysisGrid& copy, std::uint64_t copyStamp, std::uint64_t nowMs, float smoothing) noexcept;

private:
    void smooth (const AnalysisGrid& copy, bool fresh, float smoothing) noexcept;
    void clear() noexcept;
    int findSplit (float total) const noexcept;
    EnergyFocus describeRegion (int firstColumn, int lastColumn) const noexcept;
    void choosePrimary (std::uint64_t nowMs) noexcept;
};
} // namespace vantor
