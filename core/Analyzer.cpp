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
    loadFrame();
    transform();
    AnalysisGrid grid;
    buildGrid (grid);
    publish (grid);
}

// Windowed, left as the real and right as the imaginary part, in bit-reversed order.
void Analyzer::loadFrame() noexcept
{
    for (std::size_t i = 0; i < (std::size_t) frameSize; ++i)
        buffer[(std::size_t) bitReverse[i]] = { window[i] * frameLeft[i], window[i] * frameRight[i] };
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
// the neighbouring columns, the decorrelated part at the two extremes. The bins' shares are
// worked out first in a loop without branches the compiler can vectorise, then added to the
// grid; a bin that is silent or not finite adds nothing.
inline Analyzer::BinShares Analyzer::binShares (Complex x, Complex mirror) noexcept
{
    const Complex l { (x.re + mirror.re) * 0.5f, (x.im - mirror.im) * 0.5f };
    const Complex r { (x.im + mirror.im) * 0.5f, -(x.re - mirror.re) * 0.5f };
    const float energyLeft = l.re * l.re + l.im * l.im;
    const float energyRight = r.re * r.re + r.im * r.im;
    const float energy = energyLeft + energyRight;
    // Not above the floor, or NaN, or infinite (inf - inf is NaN): the bin counts as silent.
    const bool used = energy > silentBinEnergy && energy - energy == 0.0f;
    const float safeEnergy = used ? energy : 1.0f;

    const float inverse = 1.0f / safeEnergy;
    const float position = centre + centre * (energyRight - energyLeft) * inverse;
    const float weighted = used ? energy * energyScale : 0.0f;
    const float cross = l.re * r.re + l.im * r.im;
    const float spread = std::clamp ((safeEnergy - 2.0f * cross) * 0.5f * inverse, 0.0f, 1.0f);

    const int column = std::clamp ((int) (used ? position : 0.0f), 0, analysisPositions - 2);
    const float fraction = position - (float) column;
    const float correlated = (1.0f - spread) * weighted;
    const float decorrelated = spread * weighted * inverse;
    return { column, (1.0f - fraction) * correlated, fraction * correlated, (used ? energyLeft : 0.0f) * decorrelated,
             (used ? energyRight : 0.0f) * decorrelated };
}

void Analyzer::buildGrid (AnalysisGrid& grid) noexcept
{
    for (int k = 1; k < frameSize / 2; ++k)
        shares[(std::size_t) k] = binShares (buffer[(std::size_t) k], buffer[(std::size_t) (frameSize - k)]);

    // Neighbouring bins mostly land in the same cells: even and odd bins add up in separate
    // rows, and each band's extremes in registers, so the sums don't wait on each other.
    grid.fill (0.0f);
    oddBins.fill (0.0f);
    int band = -1;
    float leftEdge = 0, rightEdge = 0;
    auto closeBand = [&] {
        if (band < 0)
            return;
        grid[(std::size_t) (band * analysisPositions)] += leftEdge;
        grid[(std::size_t) (band * analysisPositions + analysisPositions - 1)] += rightEdge;
        leftEdge = rightEdge = 0;
    };
    for (int k = 1; k < frameSize / 2; ++k)
    {
        const int binsBand = binBand[(std::size_t) k];
        if (binsBand < 0)
            continue;
        if (binsBand != band)
        {
            closeBand();
            band = binsBand;
        }
        const BinShares& b = shares[(std::size_t) k];
        float* row = ((k & 1) != 0 ? oddBins.data() : grid.data()) + band * analysisPositions;
        row[b.column] += b.lower;
        row[b.column + 1] += b.upper;
        leftEdge += b.left;
        rightEdge += b.right;
    }
    closeBand();
    for (std::size_t i = 0; i < grid.size(); ++i)
        grid[i] += oddBins[i];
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
