/*
 * Finds one or two sound sources in the analysis grid and chooses which one to follow. update
 * first moves the smoothed grid toward the copy, or toward zero when the copy is stale. It then
 * sums each column into columnProfile and splits the columns at a valley between two peaks if
 * there is one. describeRegion gives each side its energy, peak and centre. choosePrimary picks
 * the source to follow, and that source's x becomes trackedPosition. smoothed, trackedPosition and
 * pendingSwitchTime carry over between ticks, so nowMs must come from one clock and must not go
 * backwards.
 */
#include "core/EnergyFocus.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
namespace
{
constexpr std::uint64_t freshForMs = 750;
constexpr float silentCell = 5.0e-8f;
constexpr float neighbourWeight = 0.45f;
constexpr int minimumSeparation = 6;
constexpr float minimumSecondPeak = 0.075f;
constexpr float deepestValley = 0.62f;
constexpr float minimumSideShare = 0.06f;
constexpr float switchRatio = 1.25f;
constexpr std::uint64_t switchAfterMs = 259;
constexpr int windowHalfBands = 2;

using Spread = std::array<float, analysisPositions>;

float cell (const AnalysisGrid& grid, int band, int column) noexcept
{
    return grid[(size_t) (band * analysisPositions + column)];
}

// First index of the largest (or smallest) value in [first, last]; the lowest index wins ties.
template <typename Compare>
int firstExtreme (const Spread& values, int first, int last, Compare better) noexcept
{
    int best = first;
    for (int i = first + 1; i <= last; ++i)
        if (better (values[(size_t) i], values[(size_t) best]))
            best = i;
    return best;
}
} // namespace

void SourceTracker::update (const AnalysisGrid& copy, std::uint64_t copyStamp, std::uint64_t nowMs, float smoothing) noexcept
{
    // With now 10000, a stamp of 9300 is fresh (700 < 750) and a stamp of 9250 is not. The stamp
    // <= now test stops the unsigned difference from wrapping.
    const bool fresh = copyStamp >= 1 && copyStamp <= nowMs && nowMs - copyStamp < freshForMs;
    // A stale copy decays the grid toward zero instead of freezing it, so a stopped signal ends in
    // clear().
    smooth (copy, fresh, smoothing);

    float total = 0.0f;
    float largest = 0.0f;
    columnProfile.fill (0.0f);
    for (int band = 0; band < analysisBands; ++band)
        for (int column = 0; column < analysisPositions; ++column)
        {
            const float v = cell (smoothed, band, column);
            columnProfile[(size_t) column] += v;
            largest = std::max (largest, v);
        }
    for (float v : smoothed)
        total += v;
    // clear() sets trackedPosition back to -1, so the next loud tick picks its source by energy.
    if (largest <= silentCell)
    {
        clear();
        return;
    }

    const int split = findSplit (total);
    sources = {};
    if (split < 0)
    {
        sourceCount = 1;
        sources[0] = describeRegion (0, analysisPositions - 1);
    }
    else
    {
        sourceCount = 2;
        sources[0] = describeRegion (0, split);
        sources[1] = describeRegion (split + 1, analysisPositions - 1);
    }
    choosePrimary (nowMs);
    // This x is the reference for choosePrimary's "closer" test on the next tick.
    trackedPosition = sources[(size_t) primaryIndex].x;
}

void SourceTracker::smooth (const AnalysisGrid& copy, bool fresh, float smoothing) noexcept
{
    for (size_t i = 0; i < smoothed.size(); ++i)
    {
        const float target = fresh ? copy[i] : 0.0f;
        // With smoothing 0.25 and a target of 1, a cell at 0 goes to 0.25, then 0.4375. With
        // smoothing 1 it jumps straight to the target.
        smoothed[i] += (target - smoothed[i]) * smoothing;
    }
}

void SourceTracker::clear() noexcept
{
    sourceCount = 0;
    sources = {};
    primaryIndex = 0;
    trackedPosition = -1.0f;
    pendingSwitchTime = 0;
}

// The valley column between the main peak and the strongest second peak that stands apart
// from it, or -1 when there is none.
int SourceTracker::findSplit (float total) const noexcept
{
    const int last = analysisPositions - 1;
    Spread spread;
    for (int k = 0; k <= last; ++k)
    {
        const float before = k > 0 ? columnProfile[(size_t) (k - 1)] : 0.0f;
        const float after = k < last ? columnProfile[(size_t) (k + 1)] : 0.0f;
        // Missing neighbours at the edges count as 0. For example, a profile of 0,2,4 gives column
        // 1 the value 2 + 0.45·(0+4) = 3.8.
        spread[(size_t) k] = columnProfile[(size_t) k] + neighbourWeight * (before + after);
    }
    const auto greater = [] (float a, float b) { return a > b; };
    const auto smaller = [] (float a, float b) { return a < b; };
    const int main = firstExtreme (spread, 0, last, greater);

    int split = -1;
    float bestSecond = 0.0f;
    for (int k = 0; k <= last; ++k)
    {
        const float s = spread[(size_t) k];
        // The left test is strict and the right test is not, so only the first column of a plateau
        // counts as a peak.
        const bool localMaximum = (k == 0 || spread[(size_t) (k - 1)] < s) && (k == last || spread[(size_t) (k + 1)] <= s);
        // A later candidate must beat the best second peak accepted so far, so the strongest
        // qualifying peak wins and ties go to the lowest column.
        if (std::abs (k - main) < minimumSeparation || ! (s > bestSecond) || s < minimumSecondPeak * spread[(size_t) main] || ! localMaximum)
            continue;
        // Since the two peaks are at least six columns apart, this range always holds at least
        // five columns.
        const int valley = firstExtreme (spread, std::min (k, main) + 1, std::max (k, main) - 1, smaller);
        // With a second peak of 10, a valley of 7 is rejected because 7 > 6.2.
        if (spread[(size_t) valley] > deepestValley * s)
            continue;
        float leftShare = 0.0f;
        for (int c = 0; c <= valley; ++c)
            leftShare += columnProfile[(size_t) c];
        // The valley column counts on the left, as describeRegion(0, split) does. Each side needs
        // at least 6% of the total.
        if (std::min (leftShare, total - leftShare) < minimumSideShare * total)
            continue;
        split = valley;
        bestSecond = s;
    }
    return split;
}

// A source: its region's energy and peak, and the weighted centre of the five bands around
// the region's strongest band.
EnergyFocus SourceTracker::describeRegion (int firstColumn, int lastColumn) const noexcept
{
    EnergyFocus focus;
    focus.firstColumn = firstColumn;
    focus.lastColumn = lastColumn;

    int strongestBand = 0;
    // Starting at -1 means band 0 is picked even when every sum is 0; on ties the lower band is
    // kept.
    float strongestSum = -1.0f;
    for (int band = 0; band < analysisBands; ++band)
    {
        float sum = 0.0f;
        for (int column = firstColumn; column <= lastColumn; ++column)
        {
            const float v = cell (smoothed, band, column);
            sum += v;
            focus.peak = std::max (focus.peak, v);
        }
        focus.energy += sum;
        if (sum > strongestSum)
        {
            strongestSum = sum;
            strongestBand = band;
        }
    }

    float weight = 0.0f, columnMoment = 0.0f, bandMoment = 0.0f;
    // The window is clipped at the grid edges, so a strongest band of 1 gives bands 0 to 3.
    const int firstBand = std::max (strongestBand - windowHalfBands, 0);
    const int lastBand = std::min (strongestBand + windowHalfBands, analysisBands - 1);
    for (int band = firstBand; band <= lastBand; ++band)
        for (int column = firstColumn; column <= lastColumn; ++column)
        {
            const float v = cell (smoothed, band, column);
            weight += v;
            columnMoment += v * (float) column;
            bandMoment += v * (float) band;
        }
    focus.x = columnMoment / weight;
    focus.y = bandMoment / weight;
    return focus;
}

// Follow the source nearest the tracked position; switch to the other one only after it
// has been more than 1.25 times as strong for more than 259 ms without a break.
void SourceTracker::choosePrimary (std::uint64_t nowMs) noexcept
{
    if (sourceCount == 1)
    {
        primaryIndex = 0;
        pendingSwitchTime = 0;
        return;
    }
    if (trackedPosition < 0.0f)
    {
        // Without a previous position the stronger source wins; equal energies pick source 0.
        primaryIndex = sources[0].energy < sources[1].energy ? 1 : 0;
        pendingSwitchTime = 0;
        return;
    }
    // When both sources are equally near, source 0 counts as closer.
    const int closer = std::abs (sources[1].x - trackedPosition) < std::abs (sources[0].x - trackedPosition) ? 1 : 0;
    const int other = 1 - closer;
    // Any tick where the other source is not more than 1.25 times as strong resets the timer, so
    // the wait starts over.
    if (! (sources[(size_t) other].energy > switchRatio * sources[(size_t) closer].energy))
    {
        primaryIndex = closer;
        pendingSwitchTime = 0;
        return;
    }
    if (pendingSwitchTime == 0)
        pendingSwitchTime = nowMs;
    // If the switch became pending at 1000, it happens at a tick of 1260 or later. Once switched,
    // trackedPosition moves to that source, so it is the closer one on the next tick.
    if (nowMs - pendingSwitchTime > switchAfterMs)
    {
        primaryIndex = other;
        pendingSwitchTime = 0;
    }
    else
        primaryIndex = closer;
}
} // namespace vantor
