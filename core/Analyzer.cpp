#include "core/Analyzer.h"

#include "core/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantor
{
namespace
{
constexpr double lowestBandHz = 40.0;
constexpr double highestBandHz = 20000.0;
constexpr double logOfBandRange = 6.214608192443848; // ln 500 in single precision

int bandOfFrequency (double f) noexcept
{
    if (f < lowestBandHz || f > highestBandHz)
        return -1;
    const int band = (int) (analysisBands * std::log (f / lowestBandHz) / logOfBandRange);
    return std::clamp (band, 0, analysisBands - 1);
}
} // namespace

void Analyzer::prepare (double sampleRate) noexcept
{
    frameDivider = std::max (1, (int) std::lround (sampleRate / 48000.0));
    frameCounter = 0;
    writeIndex = 0;

    // A bin's band never falls as its frequency rises, so every band is a run of bins.
    int nextBand = 0, endBin = 1;
    for (int k = 1; k < frameSize / 2; ++k)
    {
        const int band = bandOfFrequency ((double) k * sampleRate / frameSize);
        if (band < 0 && nextBand > 0)
            break;
        if (band < 0)
            continue;
        while (nextBand <= band)
            bandStart[(std::size_t) nextBand++] = k;
        endBin = k + 1;
    }
    while (nextBand <= analysisBands)
        bandStart[(std::size_t) nextBand++] = endBin;
    rowOfBin.fill (0);
    for (int band = 0; band < analysisBands; ++band)
        for (int k = bandStart[(std::size_t) band]; k < bandStart[(std::size_t) band + 1]; ++k)
            rowOfBin[(std::size_t) k] = band * analysisPositions;
}

void Analyzer::pushBlock (const float* left, const float* right, int numSamples) noexcept
{
    if (right == nullptr)
        right = left;
    while (numSamples > 0)
    {
        const int n = std::min (numSamples, frameSize - writeIndex);
        if (frameCounter == 0)
        {
            std::copy (left, left + n, frameLeft.data() + writeIndex);
            std::copy (right, right + n, frameRight.data() + writeIndex);
        }
        left += n;
        right += n;
        numSamples -= n;
        writeIndex += n;
        if (writeIndex == frameSize)
            endFrame();
    }
}

void Analyzer::endFrame() noexcept
{
    writeIndex = 0;
    if (frameCounter == 0)
        finish();
    if (++frameCounter == frameDivider)
        frameCounter = 0;
}

void Analyzer::finish() noexcept
{
    frameTransform.run (frameLeft.data(), frameRight.data(), spectrum, path);
    shareBins (spectrum, bandStart.front(), bandStart.back(), rowOfBin.data(), shares, path);
    buildGrid (nextGrid);
    publish (nextGrid);
}

namespace
{
using FloatQuad = float __attribute__ ((vector_size (16)));

// The sum of x[first] to x[end - 1] in independent partial sums, which don't wait on each other.
float sumRange (const float* x, int first, int end) noexcept
{
    FloatQuad sums[4] {};
    int k = first;
    for (; k + 16 <= end; k += 16)
        for (int i = 0; i < 4; ++i)
        {
            FloatQuad v;
            std::memcpy (&v, x + k + 4 * i, sizeof v);
            sums[i] += v;
        }
    const FloatQuad all = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    float sum = (all[0] + all[1]) + (all[2] + all[3]);
    for (; k < end; ++k)
        sum += x[k];
    return sum;
}
} // namespace

// Every used bin adds its energy to its band: the correlated part at its position between
// the neighbouring columns, the decorrelated part at the two extremes. Neighbouring bins
// mostly land on the same cells, and each addition would wait for the store of the one
// before; so the bins are taken as `segments` runs side by side, one bin of each in turn,
// and while a run's sum waits, the other runs' go on.
void Analyzer::buildGrid (AnalysisGrid& grid) noexcept
{
    grid.fill (0.0f);
    const auto add = [this, &grid] (int bin) {
        const auto k = (std::size_t) bin;
        float* const cells = grid.data() + shares.cell[k];
        cells[0] += shares.lower[k];
        cells[1] += shares.upper[k];
    };
    constexpr int segments = 4;
    const int first = bandStart.front(), end = bandStart.back(), length = (end - first) / segments;
    for (int k = first; k < first + length; ++k)
        for (int s = 0; s < segments; ++s)
            add (k + s * length);
    for (int k = first + segments * length; k < end; ++k)
        add (k);

    for (int band = 0; band < analysisBands; ++band)
    {
        const int bandFirst = bandStart[(std::size_t) band], bandEnd = bandStart[(std::size_t) band + 1];
        float* const row = grid.data() + band * analysisPositions;
        row[0] += sumRange (shares.left.data(), bandFirst, bandEnd);
        row[analysisPositions - 1] += sumRange (shares.right.data(), bandFirst, bandEnd);
    }
}

// Writer side of the sequence lock. Release stores keep every grid store after the odd
// sequence and before the even one, which is all a reader's check needs, and cost a plain
// store each where sequentially consistent ones would fence every cell.
void Analyzer::publish (const AnalysisGrid& grid) noexcept
{
    const std::uint64_t t = std::max (nowMs(), lastStamp + 1);
    lastStamp = t;
    const std::uint64_t q = sequence.load (std::memory_order_relaxed);
    sequence.store (q | 1u, std::memory_order_relaxed);
    stamp.store (t, std::memory_order_release);
    for (std::size_t i = 0; i < result.size(); ++i)
    {
        std::uint64_t cells;
        std::memcpy (&cells, grid.data() + 2 * i, sizeof cells);
        result[i].store (cells, std::memory_order_release);
    }
    sequence.store ((q & ~std::uint64_t { 1 }) + 2u, std::memory_order_release);
}

bool Analyzer::readGrid (AnalysisGrid& copy, std::uint64_t& copyStamp) const noexcept
{
    const std::uint64_t q = sequence.load (std::memory_order_acquire);
    if (q == 0 || (q & 1u) != 0)
        return false;
    const std::uint64_t t = stamp.load (std::memory_order_acquire);
    if (t == copyStamp)
        return false;
    AnalysisGrid block;
    for (std::size_t i = 0; i < result.size(); ++i)
    {
        const std::uint64_t cells = result[i].load (std::memory_order_acquire);
        std::memcpy (block.data() + 2 * i, &cells, sizeof cells);
    }
    if (sequence.load (std::memory_order_acquire) != q)
        return false;
    copy = block;
    copyStamp = t;
    return true;
}
} // namespace vantor
