// The analyzer's arithmetic per frame: a windowed 2048-point complex FFT of a stereo frame
// and every bin's share of the grid. Both come in a portable build and, on x86-64 with GCC,
// in builds for AVX2 with FMA and for AVX-512 that run where the CPU has them.
#pragma once

#include <array>
#include <cstdint>

namespace vantor
{
// Which build of the hot loops runs.
enum class VectorPath
{
    portable,
    avx2,
    avx512
};

// Whether this build has the path and this CPU can run it (the portable path always).
bool canRun (VectorPath path) noexcept;
// The fastest path this build and CPU can run.
VectorPath fastestVectorPath() noexcept;

class FrameTransform
{
public:
    static constexpr int size = 2048;

    // Bins in natural order. The entry after the last bin stays 0 so that bin 0's mirror
    // (bin `size`) can be read with its neighbours; bin 0 itself is never shared out.
    struct Spectrum
    {
        alignas (32) std::array<float, size + 8> re {};
        alignas (32) std::array<float, size + 8> im {};
    };

    // Builds the Hann window and the twiddles.
    FrameTransform() noexcept;

    // The transform of window · (left + i·right), `size` samples of each.
    void run (const float* left, const float* right, Spectrum& out, VectorPath path) noexcept;

private:
    alignas (32) std::array<float, size> window {};
    // The twiddles of the passes before the last, each pass as rows W^k, W^2k, ... up to its
    // radix, for k below its part length, real and imaginary: for the builds with four radix-4
    // passes (parts of 512, 128, 32 and 8), then for the one with passes of radix 8, 8 and 4
    // (parts of 256, 32 and 8).
    alignas (32) std::array<float, 6 * 680 + 14 * 288 + 6 * 8> twiddles {};
    // The first sample of each group of 8 the last pass reads, in the order it writes them.
    std::array<std::int32_t, size / 8> groupStart {};
    alignas (32) std::array<float, size> workRe {};
    alignas (32) std::array<float, size> workIm {};
};

// A bin's energy as it is shared among the cells of its band's row: the correlated part
// between cells `cell` and `cell` + 1, the decorrelated part at the two extremes.
struct BinShares
{
    static constexpr int bins = FrameTransform::size / 2;
    // The bin's row start plus the column of its position.
    alignas (32) std::array<std::int32_t, bins> cell {};
    alignas (32) std::array<float, bins> lower {};
    alignas (32) std::array<float, bins> upper {};
    alignas (32) std::array<float, bins> left {};
    alignas (32) std::array<float, bins> right {};
};

// The shares of bins [firstBin, endBin), 0 <= firstBin <= endBin <= BinShares::bins, worked
// out a vector of 4 or 8 at a time from a multiple of its width, so bins just outside the
// range may get theirs too. `rowStart` holds where each bin's row starts (BinShares::bins
// entries). A bin that is silent or not finite gets no share.
void shareBins (const FrameTransform::Spectrum& spectrum, int firstBin, int endBin, const std::int32_t* rowStart, BinShares& shares, VectorPath path) noexcept;
} // namespace vantor
