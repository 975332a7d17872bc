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
        window[(std::size_t) i] = 0.5f - 0.5f * std::cos (theta);
        bitReverse[(std::size_t) i] = reverseBits (i, 11);
        if (i < frameSize / 2)
        {
            twiddles[(std::size_t) i] = { std::cos (theta), -std::sin (theta) };
            binBand[(std::size_t) i] = bandOfFrequency ((double) i * sampleRate / frameSize);
        }
    }
    std::size_t entry = 0;
    for (int n = 4; n <= frameSize; n *= 2)
        for (int k = 0; k < n / 2; ++k, entry += 2)
        {
            const Complex w = twiddles[(std::size_t) (k * (frameSize / n))];
            stageTwiddleRe[entry] = stageTwiddleRe[entry + 1] = w.re;
            stageTwiddleIm[entry] = stageTwiddleIm[entry + 1] = w.im;
        }
}

void Analyzer::finish() noexcept
{
    transform();
    AnalysisGrid grid;
    buildGrid (grid);
    publish (grid);
}

// Radix-2 decimation in time, in place; the input is already in bit-reversed order. The
// first stage's twiddle is 1; later stages run two butterflies per vector, with the same
// products and sums as one at a time.
void Analyzer::transform() noexcept
{
    for (int s = 0; s < frameSize; s += 2)
    {
        Complex& upper = buffer[(std::size_t) s];
        Complex& lower = buffer[(std::size_t) s + 1];
        const Complex t = lower;
        lower = { upper.re - t.re, upper.im - t.im };
        upper = { upper.re + t.re, upper.im + t.im };
    }

    using Vector = float __attribute__ ((vector_size (16))); // two complex values
    using Indices = int __attribute__ ((vector_size (16)));
    float* data = &buffer[0].re;
    const float* twiddleRe = stageTwiddleRe.data();
    const float* twiddleIm = stageTwiddleIm.data();
    for (int n = 4; n <= frameSize; n *= 2)
    {
        const int half = n / 2;
        for (int s = 0; s < frameSize; s += n)
            for (int k = 0; k < half; k += 2)
            {
                Vector upper, lower, wr, wi;
                std::memcpy (&upper, data + 2 * (s + k), sizeof upper);
                std::memcpy (&lower, data + 2 * (s + k + half), sizeof lower);
                std::memcpy (&wr, twiddleRe + 2 * k, sizeof wr);
                std::memcpy (&wi, twiddleIm + 2 * k, sizeof wi);
                const Vector swapped = __builtin_shuffle (lower, Indices { 1, 0, 3, 2 });
                const Vector cross = wi * swapped;
                // t = {wr·lo.re - wi·lo.im, wr·lo.im + wi·lo.re}
                const Vector t = wr * lower + Vector { -cross[0], cross[1], -cross[2], cross[3] };
                const Vector newLower = upper - t, newUpper = upper + t;
                std::memcpy (data + 2 * (s + k + half), &newLower, sizeof newLower);
                std::memcpy (data + 2 * (s + k), &newUpper, sizeof newUpper);
            }
        twiddleRe += 2 * half;
        twiddleIm += 2 * half;
    }
}

// Every used bin adds its energy to its band: the correlated part at its position between
// the neighbouring columns, the decorrelated part at the two extremes.
void Analyzer::buildGrid (AnalysisGrid& grid) const noexcept
{
    grid.fill (0.0f);
    for (int k = 1; k < frameSize / 2; ++k)
    {
        const int band = binBand[(std::size_t) k];
        if (band < 0)
            continue;
        const Complex x = buffer[(std::size_t) k];
        const Complex mirror = buffer[(std::size_t) (frameSize - k)];
        const Complex l { (x.re + mirror.re) * 0.5f, (x.im - mirror.im) * 0.5f };
        const Complex r { (x.im + mirror.im) * 0.5f, -(x.re - mirror.re) * 0.5f };
        const float energyLeft = l.re * l.re + l.im * l.im;
        const float energyRight = r.re * r.re + r.im * r.im;
        const float energy = energyLeft + energyRight;
        if (! (energy > silentBinEnergy) || ! std::isfinite (energy))
            continue;

        const float inverse = 1.0f / energy; // one division per bin instead of four
        const float position = centre + centre * (energyRight - energyLeft) * inverse;
        const float weighted = energy * energyScale;
        const float cross = l.re * r.re + l.im * r.im;
        float spread = std::min ((energy - 2.0f * cross) * 0.5f * inverse, 1.0f);
        if (spread < 0.0f)
            spread = 0.0f;

        const int column = std::clamp ((int) position, 0, analysisPositions - 2);
        const float fraction = position - (float) column;
        float* row = grid.data() + band * analysisPositions;
        row[column] += (1.0f - fraction) * (1.0f - spread) * weighted;
        row[column + 1] += fraction * (1.0f - spread) * weighted;
        row[0] += energyLeft * spread * weighted * inverse;
        row[analysisPositions - 1] += energyRight * spread * weighted * inverse;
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
        result[(std::size_t) i].store (grid[(std::size_t) i], std::memory_order_release);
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
        block[(std::size_t) i] = result[(std::size_t) i].load (std::memory_order_acquire);
    if (sequence.load (std::memory_order_acquire) != q)
        return false;
    copy = block;
    copyStamp = t;
    return true;
}
} // namespace vantor
