// Cost of the audio core per stereo sample: one band of each shape and slope, seven active
// bands with their pans, still and gliding all the time (gains and pans, or frequencies), the
// analyzer (on the CPU's fastest path and on the portable one), at block sizes 32, 512 and 4096;
// and one analysed frame, whole and in parts, on every vector path. Denormals are flushed as in
// the plug-ins' audio callback.
#include "core/Analyzer.h"
#include "core/Band.h"

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

namespace
{
using vantor::Analyzer;
using vantor::Band;
using vantor::BandSettings;

constexpr double sampleRate = 48000;

struct Buffers
{
    explicit Buffers (int size) : inLeft ((size_t) size), inRight ((size_t) size), left ((size_t) size), right ((size_t) size)
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<float> unit (-0.5f, 0.5f);
        for (size_t n = 0; n < inLeft.size(); ++n)
            inLeft[n] = unit (random), inRight[n] = unit (random);
    }
    std::vector<float> inLeft, inRight, left, right;
};

void flushDenormals()
{
    _mm_setcsr (_mm_getcsr() | 0x8040); // flush to zero, denormals are zero
}

// Seconds per stereo sample, printed with its unit prefix (n for nanoseconds).
void reportPerSample (benchmark::State& state, int blockSize)
{
    state.counters["per_sample"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One block as the map processor runs it: the bands' equalisers, then (when `pans`) their
// pan stages with them, then (when `analyzer`) the analyzer; finishBlock of every band at the end.
template <size_t count>
void runBlock (std::array<Band, count>& bands, Analyzer* analyzer, bool pans, Buffers& io)
{
    const int size = (int) io.left.size();
    std::copy (io.inLeft.begin(), io.inLeft.end(), io.left.begin());
    std::copy (io.inRight.begin(), io.inRight.end(), io.right.begin());
    if (pans)
        Band::processEqMatrixPanBlock (bands.data(), (int) count, nullptr, io.left.data(), io.right.data(), size);
    else
        Band::processEqBlock (bands.data(), (int) count, io.left.data(), io.right.data(), size);
    if (analyzer != nullptr)
        analyzer->pushBlock (io.left.data(), io.right.data(), size);
    for (Band& band : bands)
        band.finishBlock();
    benchmark::DoNotOptimize (io.left.data());
    benchmark::DoNotOptimize (io.right.data());
}

// Whether the bands hold still or glide all the time: their gains and pans, or their
// frequencies, moving at every block.
enum class Motion
{
    still,
    gliding,
    sweeping
};

template <size_t count>
void retarget (std::array<Band, count>& bands, std::array<BandSettings, count> settings, Motion motion, long block)
{
    const float swing = block % 2 == 0 ? 0.5f : -0.5f;
    for (size_t b = 0; b < count; ++b)
    {
        if (motion == Motion::sweeping)
            settings[b].frequency *= 1.0f + swing;
        else
        {
            settings[b].gain *= 1.0f + swing;
            settings[b].pan *= 1.0f - swing;
        }
        bands[b].setTarget (settings[b]);
    }
}

template <size_t count>
void runBands (benchmark::State& state, const std::array<BandSettings, count>& settings, bool pans, bool withAnalyzer,
               vantor::VectorPath analyzerPath = vantor::fastestVectorPath(), Motion motion = Motion::still)
{
    flushDenormals();
    const int blockSize = (int) state.range (0);
    std::array<Band, count> bands;
    for (size_t b = 0; b < count; ++b)
        bands[b].prepare (sampleRate, settings[b]);
    auto analyzer = std::make_unique<Analyzer> (analyzerPath);
    analyzer->prepare (sampleRate);
    Buffers io (blockSize);
    long block = 0;
    for (auto _ : state)
    {
        if (motion != Motion::still)
            retarget (bands, settings, motion, block++);
        runBlock (bands, withAnalyzer ? analyzer.get() : nullptr, pans, io);
    }
    reportPerSample (state, blockSize);
}

const char* const shapeNames[] { "bell", "highpass", "lowshelf", "highshelf", "lowpass", "off" };

// One band, arguments {block size, shape, slope}; bells and shelves at +6 dB.
void oneBand (benchmark::State& state)
{
    const auto shape = (int) state.range (1), slope = (int) state.range (2);
    state.SetLabel (std::string (shapeNames[shape]) + " slope " + std::to_string (slope));
    runBands<1> (state, { BandSettings { 1000.0f, 6.0f, 1.0f, 0.0f, 0, shape, slope } }, true, false);
}

std::array<BandSettings, 7> sevenBells (float pan)
{
    const float frequencies[] { 60, 150, 400, 1000, 2500, 6000, 12000 };
    std::array<BandSettings, 7> bands;
    for (int b = 0; b < 7; ++b)
        bands[(size_t) b] = { frequencies[b], b % 2 == 0 ? 4.0f : -3.0f, 1.5f, b % 2 == 0 ? pan : -pan, 0, vantor::shapeBell, 0 };
    return bands;
}

// Vantor Map's defaults: three bells at 0 dB, four bands off, no pans.
std::array<BandSettings, 7> defaultMap()
{
    std::array<BandSettings, 7> bands = sevenBells (0.0f);
    for (int b = 0; b < 7; ++b)
    {
        bands[(size_t) b].gain = 0.0f;
        if (b >= 3)
            bands[(size_t) b].shape = vantor::shapeOff;
    }
    return bands;
}

void sevenBandsPansAnalyzer (benchmark::State& state) { runBands<7> (state, sevenBells (0.4f), true, true); }
void sevenBandsPans (benchmark::State& state) { runBands<7> (state, sevenBells (0.4f), true, false); }
void sevenBands (benchmark::State& state) { runBands<7> (state, sevenBells (0.0f), false, false); }
void sevenBandsPansGliding (benchmark::State& state)
{
    runBands<7> (state, sevenBells (0.4f), true, false, vantor::fastestVectorPath(), Motion::gliding);
}
void sevenBandsPansSweeping (benchmark::State& state)
{
    runBands<7> (state, sevenBells (0.4f), true, false, vantor::fastestVectorPath(), Motion::sweeping);
}
void sevenBandsGliding (benchmark::State& state)
{
    runBands<7> (state, sevenBells (0.0f), false, false, vantor::fastestVectorPath(), Motion::gliding);
}
void defaultMapWithAnalyzer (benchmark::State& state) { runBands<7> (state, defaultMap(), true, true); }
void analyzerOnly (benchmark::State& state) { runBands<0> (state, {}, false, true); }
// The analyzer as built for any CPU, where the fastest path is another.
void analyzerOnlyPortable (benchmark::State& state) { runBands<0> (state, {}, false, true, vantor::VectorPath::portable); }

// One analysed frame and its parts, argument the vector path: the transform, the bins' shares,
// and the whole frame (transform, shares, grid and its publication), per stereo sample.
std::vector<int> runnablePaths()
{
    std::vector<int> paths;
    for (auto path : { vantor::VectorPath::portable, vantor::VectorPath::avx2, vantor::VectorPath::avx512 })
        if (vantor::canRun (path))
            paths.push_back ((int) path);
    return paths;
}

void analyzerPaths (benchmark::internal::Benchmark* b)
{
    for (int path : runnablePaths())
        b->Arg (path);
}

void pathsAndInputs (benchmark::internal::Benchmark* b)
{
    for (int path : runnablePaths())
        for (int mono : { 0, 1 })
            b->Args ({ path, mono });
}

struct FrameInput
{
    FrameInput() : io (Analyzer::frameSize) {}
    Buffers io;
    vantor::FrameTransform transform;
    vantor::FrameTransform::Spectrum spectrum;
    vantor::BinShares shares;
    std::array<std::int32_t, vantor::BinShares::bins> rowStart {};
};

void frameTransform (benchmark::State& state)
{
    const auto path = (vantor::VectorPath) state.range (0);
    auto frame = std::make_unique<FrameInput>();
    for (auto _ : state)
    {
        frame->transform.run (frame->io.inLeft.data(), frame->io.inRight.data(), frame->spectrum, path);
        benchmark::DoNotOptimize (frame->spectrum.re.data());
    }
    reportPerSample (state, Analyzer::frameSize);
}

void frameShares (benchmark::State& state)
{
    const auto path = (vantor::VectorPath) state.range (0);
    auto frame = std::make_unique<FrameInput>();
    frame->transform.run (frame->io.inLeft.data(), frame->io.inRight.data(), frame->spectrum, path);
    for (auto _ : state)
    {
        vantor::shareBins (frame->spectrum, 1, vantor::BinShares::bins, frame->rowStart.data(), frame->shares, path);
        benchmark::DoNotOptimize (frame->shares.lower.data());
    }
    reportPerSample (state, Analyzer::frameSize);
}

// Arguments {path, mono}: independent noise in the two channels spreads each band's bins
// over its row, the same noise in both puts them all in the centre cells.
void frameWhole (benchmark::State& state)
{
    flushDenormals();
    auto analyzer = std::make_unique<Analyzer> ((vantor::VectorPath) state.range (0));
    analyzer->prepare (sampleRate);
    Buffers io (Analyzer::frameSize);
    const bool mono = state.range (1) != 0;
    state.SetLabel (mono ? "mono" : "stereo");
    analyzer->pushBlock (io.inLeft.data(), mono ? io.inLeft.data() : io.inRight.data(), Analyzer::frameSize - 1);
    for (auto _ : state)
        analyzer->finish();
    reportPerSample (state, Analyzer::frameSize);
}

void blockSizes (benchmark::internal::Benchmark* b)
{
    for (int size : { 32, 512, 4096 })
        b->Arg (size);
}

void shapesAndSlopes (benchmark::internal::Benchmark* b)
{
    for (int size : { 32, 512, 4096 })
        for (int shape = 0; shape < 6; ++shape)
            for (int slope = 0; slope < 4; ++slope)
                if (slope == 0 || (shape >= 1 && shape <= 4))
                    b->Args ({ size, shape, slope });
}
} // namespace

BENCHMARK (oneBand)->Apply (shapesAndSlopes);
BENCHMARK (sevenBandsPansAnalyzer)->Apply (blockSizes);
BENCHMARK (sevenBandsPans)->Apply (blockSizes);
BENCHMARK (sevenBands)->Apply (blockSizes);
BENCHMARK (sevenBandsPansGliding)->Apply (blockSizes);
BENCHMARK (sevenBandsPansSweeping)->Apply (blockSizes);
BENCHMARK (sevenBandsGliding)->Apply (blockSizes);
BENCHMARK (analyzerOnly)->Apply (blockSizes);
BENCHMARK (analyzerOnlyPortable)->Apply (blockSizes);
BENCHMARK (defaultMapWithAnalyzer)->Apply (blockSizes);
BENCHMARK (frameTransform)->Apply (analyzerPaths);
BENCHMARK (frameShares)->Apply (analyzerPaths);
BENCHMARK (frameWhole)->Apply (pathsAndInputs);
BENCHMARK_MAIN();
