// The analyzer: where known signals land in the grid, how often grids are published, and a
// reader on another thread never taking a torn grid.
#include "core/Analyzer.h"
#include "core/Clock.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <thread>

namespace vantor
{
namespace
{
using test::sineAt;

float at (const AnalysisGrid& grid, int band, int position)
{
    return grid[(std::size_t) (band * analysisPositions + position)];
}

float total (const AnalysisGrid& grid)
{
    return std::accumulate (grid.begin(), grid.end(), 0.0f);
}

float columnSum (const AnalysisGrid& grid, int position)
{
    float sum = 0;
    for (int band = 0; band < analysisBands; ++band)
        sum += at (grid, band, position);
    return sum;
}

// Pushes `frames` frames of the signal and returns the last grid published.
template <typename Signal>
AnalysisGrid analyse (Analyzer& analyzer, double sampleRate, int frames, Signal signal)
{
    analyzer.prepare (sampleRate);
    for (std::size_t n = 0; n < (std::size_t) (frames * Analyzer::frameSize * analyzer.getFrameDivider()); ++n)
    {
        const auto [left, right] = signal (n);
        analyzer.push (left, right);
    }
    AnalysisGrid grid {};
    std::uint64_t stamp = 0;
    EXPECT_TRUE (analyzer.readGrid (grid, stamp));
    return grid;
}

// Blocks of any size give the grids sample-by-sample pushing gives, at a rate that analyses
// every frame and at one that skips frames; a mono block counts as both channels.
TEST (Analyzer, BlocksOfAnySizeGiveTheSameGrids)
{
    for (double sampleRate : { 48000.0, 96000.0 })
    {
        auto perSample = std::make_unique<Analyzer>(), blocks = std::make_unique<Analyzer>(), mono = std::make_unique<Analyzer>(),
             twin = std::make_unique<Analyzer>();
        for (auto* a : { perSample.get(), blocks.get(), mono.get(), twin.get() })
            a->prepare (sampleRate);
        std::mt19937 random (5);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        std::uniform_int_distribution<int> blockSize (1, 3000);
        std::uint64_t stamps[4] {};
        for (int block = 0; block < 40; ++block)
        {
            std::vector<float> left ((std::size_t) blockSize (random)), right (left.size());
            for (std::size_t n = 0; n < left.size(); ++n)
                left[n] = unit (random), right[n] = 0.3f * left[n] + 0.5f * unit (random);
            for (std::size_t n = 0; n < left.size(); ++n)
            {
                perSample->push (left[n], right[n]);
                twin->push (left[n], left[n]);
            }
            blocks->pushBlock (left.data(), right.data(), (int) left.size());
            mono->pushBlock (left.data(), nullptr, (int) left.size());

            AnalysisGrid expected {}, got {}, expectedMono {}, gotMono {};
            const bool published = perSample->readGrid (expected, stamps[0]);
            EXPECT_EQ (blocks->readGrid (got, stamps[1]), published) << "block " << block;
            EXPECT_EQ (twin->readGrid (expectedMono, stamps[2]), published);
            EXPECT_EQ (mono->readGrid (gotMono, stamps[3]), published);
            if (! published)
                continue;
            EXPECT_EQ (got, expected) << "block " << block;
            EXPECT_EQ (gotMono, expectedMono) << "block " << block;
            EXPECT_GT (total (expected), 0.0f);
        }
    }
}

struct PlacementCase
{
    const char* name;
    float left, right; // gains of a 1 kHz sine
    std::vector<int> positions;
};

TEST (Analyzer, SinePlacement)
{
    const PlacementCase cases[] {
        { "centre", 0.5f, 0.5f, { 16 } },
        { "left", 0.5f, 0.0f, { 0 } },
        { "right", 0.0f, 0.5f, { 32 } },
        { "opposite", 0.5f, -0.5f, { 0, 32 } },
    };
    auto analyzer = std::make_unique<Analyzer>();
    for (const auto& c : cases)
    {
        const AnalysisGrid grid = analyse (*analyzer, 48000, 1, [&c] (std::size_t n) {
            const auto x = (float) sineAt (1000, 48000, n);
            return std::pair<float, float> { c.left * x, c.right * x };
        });
        float there = 0;
        for (int p : c.positions)
            there += at (grid, 20, p);
        EXPECT_GT (there, 0.99f * total (grid)) << c.name;
        if (c.positions.size() == 2)
        {
            EXPECT_NEAR (at (grid, 20, 0), at (grid, 20, 32), 1e-3f * there) << c.name;
        }
    }
}

// A tone on bin k lands in the band of that bin's frequency: the bin holds four times the
// energy of each neighbour, so neighbours in another band never outweigh it. The bands worked
// out by hand: bin k is k·rate/2048 Hz, and band b holds 40·500^(b/40) ≤ f < 40·500^((b+1)/40).
TEST (Analyzer, BandsOfTones)
{
    const struct
    {
        double rate;
        int bin, band; // bin frequency in Hz and the band's range in the comment
    } cases[] {
        { 44100, 2, 0 },    // 43.1 in 40.0 to 46.7
        { 44100, 9, 10 },   // 193.8 in 189.1 to 220.9
        { 44100, 46, 20 },  // 990.5 in 894.4 to 1044.8
        { 44100, 232, 31 }, // 4995.7 in 4940.4 to 5770.8
        { 44100, 697, 38 }, // 15008.6 in 14658.2 to 17122.0
        { 48000, 2, 1 },    // 46.9 in 46.7 to 54.6
        { 48000, 9, 10 },   // 210.9 in 189.1 to 220.9
        { 48000, 43, 20 },  // 1007.8
        { 48000, 213, 31 }, // 4992.2
        { 48000, 640, 38 }, // 15000.0
        { 96000, 2, 5 },    // 93.8 in 87.0 to 101.6
        { 96000, 4, 9 },    // 187.5 in 161.9 to 189.1
        { 96000, 21, 20 },  // 984.4
        { 96000, 107, 31 }, // 5015.6
        { 96000, 320, 38 }, // 15000.0
        { 192000, 2, 9 },   // 187.5
        { 192000, 11, 20 }, // 1031.2
        { 192000, 53, 31 }, // 4968.8
        { 192000, 160, 38 } // 15000.0
    };
    auto analyzer = std::make_unique<Analyzer>();
    for (const auto& c : cases)
    {
        const double tone = c.bin * c.rate / Analyzer::frameSize;
        const AnalysisGrid grid = analyse (*analyzer, c.rate, 1, [&] (std::size_t n) {
            const auto x = (float) sineAt (tone, c.rate, n);
            return std::pair<float, float> { x, x };
        });
        int loudest = 0;
        for (int band = 1; band < analysisBands; ++band)
            if (at (grid, band, 16) > at (grid, loudest, 16))
                loudest = band;
        EXPECT_EQ (loudest, c.band) << "bin " << c.bin << " at " << c.rate;
    }
}

// A full-scale centred sine on a bin centre gives 1 in its peak bin; Hann leakage adds a
// quarter to each neighbour, so the band holds 1.5.
TEST (Analyzer, EnergyScale)
{
    auto analyzer = std::make_unique<Analyzer>();
    const double bin = 43; // 1007.8 Hz at 48 kHz, band 20 with both neighbours
    const AnalysisGrid grid = analyse (*analyzer, 48000, 1, [bin] (std::size_t n) {
        const auto x = (float) std::sin (2 * M_PI * bin * (double) n / Analyzer::frameSize);
        return std::pair<float, float> { x, x };
    });
    EXPECT_NEAR (at (grid, 20, 16), 1.5f, 1e-3f);
}

// At 44.1 kHz bin 1 (21.5 Hz) is outside every band: of a sine on it only the leakage into
// bin 2 (band 0) is counted, a quarter of the peak bin's 1.
TEST (Analyzer, LowestUsedBin)
{
    auto analyzer = std::make_unique<Analyzer>();
    const AnalysisGrid grid = analyse (*analyzer, 44100, 1, [] (std::size_t n) {
        const auto x = (float) std::sin (2 * M_PI * (double) n / Analyzer::frameSize);
        return std::pair<float, float> { x, x };
    });
    EXPECT_NEAR (at (grid, 0, 16), 0.25f, 1e-3f);
    EXPECT_NEAR (total (grid), 0.25f, 1e-3f);
}

TEST (Analyzer, UncorrelatedNoiseSplitsHalfToTheSides)
{
    auto analyzer = std::make_unique<Analyzer>();
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    AnalysisGrid sum {};
    for (int frame = 0; frame < 16; ++frame)
    {
        const AnalysisGrid grid = analyse (*analyzer, 48000, 1, [&] (std::size_t) { return std::pair<float, float> { noise (random), noise (random) }; });
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += grid[i];
    }
    const float all = total (sum), left = columnSum (sum, 0), right = columnSum (sum, 32);
    EXPECT_NEAR ((left + right) / all, 0.5f, 0.05f);
    EXPECT_NEAR (left / right, 1.0f, 0.1f);
    // The correlated rest spreads around the centre.
    float inside = 0, moment = 0;
    for (int p = 1; p < 32; ++p)
    {
        inside += columnSum (sum, p);
        moment += (float) p * columnSum (sum, p);
    }
    EXPECT_NEAR (moment / inside, 16.0f, 0.5f);
}

TEST (Analyzer, PublishesAboutTwentyThreeGridsPerSecond)
{
    auto analyzer = std::make_unique<Analyzer>();
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        analyzer->prepare (rate);
        AnalysisGrid grid {};
        std::uint64_t stamp = 0, previous = 0;
        int grids = 0;
        const auto seconds = 3;
        for (std::size_t n = 1; n <= (std::size_t) (seconds * rate); ++n)
        {
            analyzer->push (0.1f, -0.1f);
            if (n % 256 == 0 && analyzer->readGrid (grid, stamp))
            {
                EXPECT_GT (stamp, previous) << "stamps strictly increase, even within one millisecond";
                previous = stamp;
                ++grids;
            }
        }
        const double perSecond = (double) grids / seconds;
        EXPECT_GE (perSecond, 21.0) << rate;
        EXPECT_LE (perSecond, 24.0) << rate;
    }
}

TEST (Analyzer, ReaderTakesOnlyNewCompleteGrids)
{
    auto analyzer = std::make_unique<Analyzer>();
    AnalysisGrid grid {};
    std::uint64_t stamp = 0;
    EXPECT_FALSE (analyzer->readGrid (grid, stamp)) << "no grid before the first frame";
    analyzer->prepare (48000);
    for (int n = 0; n < Analyzer::frameSize; ++n)
        analyzer->push (0.5f, 0.5f);
    const std::uint64_t before = nowMs();
    ASSERT_TRUE (analyzer->readGrid (grid, stamp));
    EXPECT_GE (stamp, 1u);
    EXPECT_LE (stamp, before + 1);
    EXPECT_FALSE (analyzer->readGrid (grid, stamp)) << "nothing new";

    // prepare keeps the published grid; silence publishes zeros with a fresh stamp.
    analyzer->prepare (48000);
    std::uint64_t again = 0;
    AnalysisGrid kept {};
    EXPECT_TRUE (analyzer->readGrid (kept, again));
    EXPECT_EQ (kept, grid);
    for (int n = 0; n < Analyzer::frameSize; ++n)
        analyzer->push (0.0f, 0.0f);
    ASSERT_TRUE (analyzer->readGrid (grid, stamp));
    EXPECT_EQ (total (grid), 0.0f);
}

// Frames alternate between noise in the left channel only and the same noise in the right
// channel only, so every complete grid has energy on one side only; a grid mixed from two
// publications would show both.
TEST (Analyzer, ReaderNeverTakesATornGrid)
{
    auto analyzer = std::make_unique<Analyzer>();
    analyzer->prepare (48000);
    std::vector<float> noise (Analyzer::frameSize);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (-0.5f, 0.5f);
    for (float& x : noise)
        x = unit (random);

    // The audio thread publishes until the reader has taken enough grids (or a long while: a
    // frame takes a few microseconds, about as long as the reader's copy across cores, so on
    // a busy machine many of its tries meet a publication).
    constexpr int wanted = 200, mostFrames = 200000;
    std::atomic<bool> writing { true };
    std::atomic<int> taken { 0 };
    std::thread audio ([&] {
        for (int frame = 0; frame < mostFrames && taken < wanted; ++frame)
            for (int n = 0; n < Analyzer::frameSize; ++n)
                analyzer->push (frame % 2 == 0 ? noise[(std::size_t) n] : 0.0f, frame % 2 == 0 ? 0.0f : noise[(std::size_t) n]);
        writing = false;
    });

    AnalysisGrid grid {};
    std::uint64_t stamp = 0;
    int torn = 0;
    while (writing)
        if (analyzer->readGrid (grid, stamp))
        {
            ++taken;
            const float share = 0.01f * total (grid);
            if (columnSum (grid, 0) > share && columnSum (grid, 32) > share)
                ++torn;
        }
    audio.join();
    EXPECT_EQ (torn, 0) << "of " << taken << " grids";
    EXPECT_GE (taken, wanted);
}
// The frame analysis runs on every vector path: each is checked on its own, so a fault in
// one this machine does not pick is caught too.
class AnalyzerPath : public ::testing::TestWithParam<VectorPath>
{
protected:
    void SetUp() override
    {
        if (! canRun (GetParam()))
            GTEST_SKIP() << "this build or CPU has no such path";
    }
};

std::string pathName (const ::testing::TestParamInfo<VectorPath>& info)
{
    switch (info.param)
    {
        case VectorPath::portable: return "portable";
        case VectorPath::avx2: return "avx2";
        case VectorPath::avx512: return "avx512";
    }
    return "unknown";
}

INSTANTIATE_TEST_SUITE_P (Paths, AnalyzerPath, ::testing::Values (VectorPath::portable, VectorPath::avx2, VectorPath::avx512), pathName);

using Frame = std::vector<float>;
using Spectrum = std::vector<std::complex<double>>;

// The Hann-windowed DFT of left + i·right, summed term by term in double precision.
Spectrum directDft (const Frame& left, const Frame& right)
{
    constexpr int n = FrameTransform::size;
    std::vector<std::complex<double>> turn (n), windowed (n);
    for (int i = 0; i < n; ++i)
    {
        const double angle = -2.0 * M_PI * i / n;
        turn[(std::size_t) i] = { std::cos (angle), std::sin (angle) };
        windowed[(std::size_t) i] = (0.5 - 0.5 * std::cos (-angle)) * std::complex<double> (left[(std::size_t) i], right[(std::size_t) i]);
    }
    Spectrum bins (n);
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
            bins[(std::size_t) k] += windowed[(std::size_t) i] * turn[(std::size_t) (i * k % n)];
    return bins;
}

struct FrameCase
{
    const char* name;
    std::function<std::pair<float, float> (int)> sample;
};

TEST_P (AnalyzerPath, TransformMatchesADirectDft)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    const FrameCase cases[] {
        { "noise", [&] (int) { return std::pair { unit (random), unit (random) }; } },
        { "more noise", [&] (int) { return std::pair { unit (random), unit (random) }; } },
        { "impulse", [] (int i) { return std::pair { i == 700 ? 1.0f : 0.0f, i == 1 ? -1.0f : 0.0f }; } },
        { "constant", [] (int) { return std::pair { 0.5f, -0.25f }; } },
        { "highest bin", [] (int i) { return std::pair { i % 2 == 0 ? 1.0f : -1.0f, 0.0f }; } },
        { "tone between bins", [] (int i) { return std::pair { (float) std::sin (0.3 * i), (float) std::cos (1.1 * i) }; } },
    };
    auto transform = std::make_unique<FrameTransform>();
    auto spectrum = std::make_unique<FrameTransform::Spectrum>();
    for (const auto& c : cases)
    {
        Frame left (FrameTransform::size), right (left.size());
        for (int i = 0; i < FrameTransform::size; ++i)
            std::tie (left[(std::size_t) i], right[(std::size_t) i]) = c.sample (i);
        transform->run (left.data(), right.data(), *spectrum, GetParam());
        const Spectrum expected = directDft (left, right);

        // Single precision through 11 stages: every bin within a few rounding steps of the
        // spectrum's overall level (its 2-norm); a wrong twiddle or a misplaced bin is far off.
        double largestError = 0, power = 0;
        for (std::size_t k = 0; k < expected.size(); ++k)
        {
            largestError = std::max (largestError, std::abs (std::complex<double> (spectrum->re[k], spectrum->im[k]) - expected[k]));
            power += std::norm (expected[k]);
        }
        EXPECT_LT (largestError, 1e-6 * std::sqrt (power)) << c.name;
        EXPECT_EQ (spectrum->re[FrameTransform::size], 0.0f) << "the entry after the last bin stays 0";
    }
}

// The grid by its rules, in double precision from the direct DFT: each bin in the band of
// its frequency, split into the two channels' parts; their balance places the correlated
// part between two columns, the decorrelated part goes to the extremes.
std::vector<double> gridByTheRules (const Frame& left, const Frame& right, double rate)
{
    const Spectrum x = directDft (left, right);
    std::vector<double> grid (analysisCells);
    for (int k = 1; k < FrameTransform::size / 2; ++k)
    {
        const double f = k * rate / FrameTransform::size;
        if (f < 40 || f > 20000)
            continue;
        const int band = std::min (39, (int) (40 * std::log (f / 40) / std::log (500.0)));
        const std::complex<double> mirror = std::conj (x[(std::size_t) (FrameTransform::size - k)]);
        const std::complex<double> l = (x[(std::size_t) k] + mirror) / 2.0, r = (x[(std::size_t) k] - mirror) / std::complex<double> (0, 2);
        const double energy = std::norm (l) + std::norm (r);
        if (energy <= 1e-12)
            continue;
        const double position = 16 + 16 * (std::norm (r) - std::norm (l)) / energy, weight = energy / 524288;
        const double spread = std::clamp ((energy - 2 * (l * std::conj (r)).real()) / (2 * energy), 0.0, 1.0);
        const int column = std::clamp ((int) position, 0, 31);
        double* row = &grid[(std::size_t) (band * analysisPositions)];
        row[column] += (1 + column - position) * (1 - spread) * weight;
        row[column + 1] += (position - column) * (1 - spread) * weight;
        row[0] += std::norm (l) / energy * spread * weight;
        row[32] += std::norm (r) / energy * spread * weight;
    }
    return grid;
}

// Every cell as the rules give it, up to float rounding, at rates with different bands per
// bin; partly correlated noise puts every bin in play with comparable energy.
TEST_P (AnalyzerPath, GridFollowsTheRules)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::mt19937 random (8);
        std::normal_distribution<float> noise (0.0f, 0.1f);
        Frame left (FrameTransform::size), right (left.size());
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            const float common = noise (random);
            left[n] = common + noise (random), right[n] = 0.5f * common + noise (random);
        }
        auto analyzer = std::make_unique<Analyzer> (GetParam());
        const AnalysisGrid got = analyse (*analyzer, rate, 1, [&] (std::size_t n) { return std::pair { left[n % left.size()], right[n % left.size()] }; });
        const std::vector<double> expected = gridByTheRules (left, right, rate);
        const double all = std::accumulate (expected.begin(), expected.end(), 0.0);
        double largest = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            largest = std::max (largest, std::abs (got[i] - expected[i]));
        EXPECT_LT (largest, 1e-6 * all) << rate;
    }
}

// One sample that is not a number or infinite spreads over the whole transform; every bin
// is then not finite, so the frame publishes an empty grid, and the next frame is whole again.
TEST_P (AnalyzerPath, NonFiniteSamplesAddNothing)
{
    auto analyzer = std::make_unique<Analyzer> (GetParam());
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        const AnalysisGrid poisoned = analyse (*analyzer, 48000, 1, [bad] (std::size_t n) {
            const float x = n == 1000 ? bad : 0.5f * (float) sineAt (1000, 48000, n);
            return std::pair { x, x };
        });
        EXPECT_TRUE (std::all_of (poisoned.begin(), poisoned.end(), [] (float cell) { return cell == 0.0f; })) << bad;
        const AnalysisGrid clean = analyse (*analyzer, 48000, 1, [] (std::size_t n) {
            const float x = 0.5f * (float) sineAt (1000, 48000, n);
            return std::pair { x, x };
        });
        EXPECT_GT (at (clean, 20, 16), 0.99f * total (clean)) << bad;
    }
}
} // namespace
} // namespace vantor
