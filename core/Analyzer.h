// The stereo signal analyzer: frames of 2048 output sample pairs, one complex FFT for both
// channels, energy sorted into 40 log-spaced bands × 33 stereo positions and published
// lock-free about 23 times a second for the message thread to copy.
#pragma once

#include "core/SpectrumKernels.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vantor
{
constexpr int analysisBands = 40;
constexpr int analysisPositions = 33;
constexpr int analysisCells = analysisBands * analysisPositions;

// Band-major: cell (band, position) is at band·33 + position; position 0 is hard left,
// 16 the centre, 32 hard right.
using AnalysisGrid = std::array<float, analysisCells>;

class Analyzer
{
public:
    static constexpr int frameSize = FrameTransform::size;

    // Frames are analysed on the fastest vector path the CPU has, unless a test picks one.
    explicit Analyzer (VectorPath vectorPath = fastestVectorPath()) noexcept : path (vectorPath) {}

    // Audio thread. Builds the tables for the rate and restarts collection; the published
    // grid and its sequence stay as they are.
    void prepare (double sampleRate) noexcept;

    // Audio thread, every output sample pair; runs finish() when an analysed frame is full.
    inline void push (float left, float right) noexcept;

    // Audio thread: push() for every pair of a block; `right` null for a mono signal.
    void pushBlock (const float* left, const float* right, int numSamples) noexcept;

    // Audio thread: transforms the frame, builds the grid and publishes it.
    void finish() noexcept;

    // Any other thread: takes a newly published, complete grid into `copy` and its stamp
    // into `copyStamp`. Returns false, leaving both alone, when there is no grid yet, none
    // newer than `copyStamp`, or the grid was being rewritten meanwhile (try again later).
    bool readGrid (AnalysisGrid& copy, std::uint64_t& copyStamp) const noexcept;

    int getFrameDivider() const noexcept { return frameDivider; }

private:
    void endFrame() noexcept;
    void buildGrid (AnalysisGrid& grid) noexcept;
    void publish (const AnalysisGrid& grid) noexcept;

    // The frame's samples as they came.
    std::array<float, frameSize> frameLeft {}, frameRight {};
    FrameTransform frameTransform;
    FrameTransform::Spectrum spectrum;
    BinShares shares;
    // Band b holds bins [bandStart[b], bandStart[b + 1]); bins outside every band lie before
    // bandStart[0] or from bandStart[analysisBands] on.
    std::array<std::int32_t, analysisBands + 1> bandStart {};
    // Where the row of each used bin's band starts in the grid (0 for the other bins).
    std::array<std::int32_t, BinShares::bins> rowOfBin {};
    VectorPath path;
    std::int32_t writeIndex = 0;
    std::int32_t frameDivider = 1;
    std::int32_t frameCounter = 0;
    std::uint64_t lastStamp = 0;
    // The grid being built. Here, at a fixed distance from the published one that is not
    // near a multiple of 4 KiB, so that publishing's loads are never taken for reloads of
    // its own stores just before.
    AnalysisGrid nextGrid {};

    // Sequence lock: odd while the grid is being written, even when complete, 0 before
    // the first grid. On a cache line of its own, away from the write index that every
    // sample changes, so a polling reader does not slow the audio thread.
    alignas (64) std::atomic<std::uint64_t> sequence { 0 };
    std::atomic<std::uint64_t> stamp { 0 };
    // Two cells to a word: half as many stores publish a grid.
    static_assert (analysisCells % 2 == 0);
    std::array<std::atomic<std::uint64_t>, analysisCells / 2> result {};
};

inline void Analyzer::push (float left, float right) noexcept
{
    if (frameCounter == 0)
    {
        frameLeft[(std::size_t) writeIndex] = left;
        frameRight[(std::size_t) writeIndex] = right;
    }
    if (++writeIndex == frameSize)
        endFrame();
}
} // namespace vantor
