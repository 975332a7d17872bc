// The depth stage eight samples at a time, against the same low-pass and mix worked out
// sample by sample.
#include "core/DepthStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using vantor::DepthStage;
using vantor::LinearRamp;

namespace
{
constexpr double sampleRate = 48000.0;

struct Stereo
{
    std::vector<float> left, right;
};

Stereo noise (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    Stereo s { std::vector<float> ((std::size_t) n), std::vector<float> ((std::size_t) n) };
    for (int j = 0; j < n; ++j)
        s.left[(std::size_t) j] = unit (random), s.right[(std::size_t) j] = unit (random);
    return s;
}

// The stage as its definition reads, one sample at a time, in double.
Stereo reference (const Stereo& in, const LinearRamp& amount, const LinearRamp& gain)
{
    const double k = 1.0 - std::exp (-2.0 * M_PI * 1800.0 / sampleRate);
    double states[2] {};
    Stereo out = in;
    for (std::size_t j = 0; j < in.left.size(); ++j)
        for (int c = 0; c < 2; ++c)
        {
            float& x = (c == 0 ? out.left : out.right)[j];
            states[c] += k * (x - states[c]);
            x = (float) ((x - amount.at ((int) j) * (x - states[c])) * gain.at ((int) j));
        }
    return out;
}

void expectNear (const Stereo& actual, const Stereo& expected, float tolerance)
{
    for (std::size_t j = 0; j < actual.left.size(); ++j)
    {
        ASSERT_NEAR (actual.left[j], expected.left[j], tolerance) << "left, sample " << j;
        ASSERT_NEAR (actual.right[j], expected.right[j], tolerance) << "right, sample " << j;
    }
}
} // namespace

// Lengths around the groups of eight (and their tail), with the amount and level held or ramping
// (ramps ending inside the block, or going on past it).
TEST (DepthStage, MatchesTheStageSampleBySample)
{
    const struct
    {
        const char* name;
        LinearRamp amount, gain;
    } settings[] {
        { "held", LinearRamp::constant (0.6f), LinearRamp::constant (0.8f) },
        { "ramping within", { 0.1f, 0.02f, 0.9f, 40 }, { 1.0f, -0.01f, 0.6f, 40 } },
        { "ramping past", { 0.9f, -0.001f, 0.0f, 900 }, { 0.5f, 0.001f, 1.4f, 900 } },
    };
    for (const auto& setting : settings)
        for (int length : { 1, 7, 8, 9, 64, 513 })
        {
            SCOPED_TRACE (testing::Message() << setting.name << ", " << length << " samples");
            const Stereo in = noise (length, (unsigned) length);
            Stereo out = in;
            DepthStage stage;
            stage.prepare (sampleRate);
            stage.apply (out.left.data(), out.right.data(), length, setting.amount, setting.gain);
            expectNear (out, reference (in, setting.amount, setting.gain), 2.0e-6f);
        }
}

TEST (DepthStage, ChannelsStayApartAndBlocksJoinUp)
{
    const int length = 1000;
    Stereo in = noise (length, 7);
    std::fill (in.right.begin(), in.right.end(), 0.0f);
    const auto amount = LinearRamp::constant (1.0f), gain = LinearRamp::constant (1.0f);

    Stereo whole = in;
    DepthStage one;
    one.prepare (sampleRate);
    one.apply (whole.left.data(), whole.right.data(), length, amount, gain);
    for (float r : whole.right)
        ASSERT_EQ (r, 0.0f); // nothing of the left reaches the right

    Stereo split = in;
    DepthStage blocks;
    blocks.prepare (sampleRate);
    for (int at = 0, size = 1; at < length; at += size, size = size % 13 + 2)
    {
        const int n = std::min (size, length - at);
        blocks.apply (split.left.data() + at, split.right.data() + at, n, amount, gain);
    }
    expectNear (split, whole, 1.0e-6f);
}

// Transparent blocks keep the low-pass where an active stage would have it, so a change of
// depth starts from the right state.
TEST (DepthStage, TrackingMovesTheLowPassAsApplyingDoes)
{
    for (int length : { 3, 64, 257 })
    {
        const Stereo in = noise (length, 11);
        DepthStage tracked, applied;
        tracked.prepare (sampleRate);
        applied.prepare (sampleRate);
        tracked.track (in.left.data(), in.right.data(), length);
        Stereo copy = in;
        applied.apply (copy.left.data(), copy.right.data(), length, LinearRamp::constant (1.0f), LinearRamp::constant (1.0f));
        EXPECT_FLOAT_EQ (tracked.lowPassStates()[0], copy.left.back()) << length;
        EXPECT_FLOAT_EQ (tracked.lowPassStates()[1], copy.right.back()) << length;
        EXPECT_NE (tracked.lowPassStates()[0], 0.0f);
    }
}

TEST (DepthStage, NonFiniteAndNegligibleStatesRestartAtTheEndOfABlock)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e-35f })
    {
        DepthStage stage;
        stage.prepare (sampleRate);
        std::vector<float> left (8, bad), right (8, 0.5f);
        stage.track (left.data(), right.data(), 8);
        stage.finishBlock();
        EXPECT_EQ (stage.lowPassStates()[0], 0.0f) << bad;
        EXPECT_GT (stage.lowPassStates()[1], 0.0f) << bad; // the other channel goes on
    }
}
