#include "core/Analyzer.h"

#include "core/Clock.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
namespace
{
constexpr double lowestBandHz = 40.0;
constexpr double highestBandHz = 20000.0;
constexpr double logOfBandRange = 6.214608192443848; // ln 500 in single precision
constexpr float energyScale = 1.0f / 524288.0f;      // a full-scale centred sine on a bin gives 1
constexpr float silentBinEnergy = 1.0e-12f;
constexpr int centre = analysisPositions / 2;

int reverseBits (int i, int bits) noexcept
{
    int reversed = 0;
    for (int b = 0; b < bits; ++b)
        reversed |= ((i >> b) & 1) << (bits - 1 - b);
    return reversed;
}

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
    for (int i = 0; i < frameSize; ++i)
    {
        const float theta = (float) i * 6.2831855f / (float) frameSize;
        window[(size_t) i] = 0.5f - 0.5f * std::cos (theta);
        bitReverse[(size_t) i] = reverseBits (i, 11);
        if (i < frameSize / 2)
        {
            twiddles[(size_t) i] = { std::cos (theta), -std::sin (theta) };
            binBand[(size_t) i] = bandOfFrequency ((double) i * sampleRate / frameSize);
        }
    }
}

void Analyzer::finish() noexcept
{
    transform();
    AnalysisGrid grid;
    buildGrid (grid);
    publish (grid);
}

// Radix-2 decimation in time, in place; the input is already in bit-reversed order.
void Analyzer::transform() noexcept
{
    for (int n = 2; n <= frameSize; n *= 2)
    {
        const int half = n / 2;
        const int stride = frameSize / n;
        for (int s = 0; s < frameSize; s += n)
            for (int k = 0; k < half; ++k)
            {
                const Complex w = twiddles[(size_t) (k * stride)];
                Complex& upper = buffer[(size_t) (s + k)];
                Complex& lower = buffer[(size_t) (s + k + half)];
                const Complex t { w.re * lower.re - w.im * lower.im, w.re * lower.im + w.im * lower.re };
                lower = { upper.re - t.re, upper.im - t.im };
                upper = { upper.re + t.re, upper.im + t.im };
            }
    }
}

// Every used bin adds its energy to its band: the correlated part at its position between
// the neighbouring columns, the decorrelated part at the two extremes.
void Analyzer::buildGrid (AnalysisGrid& grid) const noexcept
{
    grid.fill (0.0f);
    for (int k = 1; k < frameSize / 2; ++k)
    {
        const int band = binBand[(size_t) k];
        if (band < 0)
            continue;
        const Complex x = buffer[(size_t) k];
        const Complex mirror = buffer[(size_t) (frameSize - k)];
        const Complex l { (x.re + mirror.re) * 0.5f, (x.im - mirror.im) * 0.5f };
        const Complex r { (x.im + mirror.im) * 0.5f, -(x.re - mirror.re) * 0.5f };
        const float energyLeft = l.re * l.re + l.im * l.im;
        const float energyRight = r.re * r.re + r.im * r.im;
        const float energy = energyLeft + energyRight;
        if (! (energy > silentBinEnergy) || ! std::isfinite (energy))
            continue;

        const float position = centre + centre * (energyRight - energyLeft) / energy;
        const float weighted = energy * energyScale;
        const float cross = l.re * r.re + l.im * r.im;
        float spread = std::min ((energy - 2.0f * cross) / (2.0f * energy), 1.0f);
        if (spread < 0.0f)
            spread = 0.0f;

        const int column = std::clamp ((int) position, 0, analysisPositions - 2);
        const float fraction = position - (float) column;
        float* row = grid.data() + band * analysisPositions;
        row[column] += (1.0f - fraction) * (1.0f - spread) * weighted;
        row[column + 1] += fraction * (1.0f - spread) * weighted;
        row[0] += energyLeft * spread * weighted / energy;
        row[analysisPositions - 1] += energyRight * spread * weighted / energy;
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
    for (int i = 0; i < analysisCells; ++i)
        result[(size_t) i].store (grid[(size_t) i], std::memory_order_release);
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
    for (int i = 0; i < analysisCells; ++i)
        block[(size_t) i] = result[(size_t) i].load (std::memory_order_acquire);
    if (sequence.load (std::memory_order_acquire) != q)
        return false;
    copy = block;
    copyStamp = t;
    return true;
}
} // namespace vantor
