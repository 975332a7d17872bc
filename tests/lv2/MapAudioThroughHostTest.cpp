// Vantor Map's built LV2 bundle in our lilv host, its parameters sent as patch:Set: the stereo
// position laws and one equaliser band give the expected output by numbers.
#include "Lv2TestEnvironment.h"
#include "lv2host/Plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vantor::lv2::test
{
namespace
{
constexpr double sampleRate = 48000;
constexpr uint32_t blockLength = 256;
// Half a second for the 15 ms ramps and the band glides to arrive, half a second measured:
// whole cycles of every test tone.
constexpr uint32_t settleFrames = 24000;
constexpr uint32_t measuredFrames = 24000;

using Signal = std::function<float (uint32_t frame)>;
using Parameters = std::vector<std::pair<std::string, float>>;

Signal sine (double frequency, float amplitude)
{
    return [=] (uint32_t frame) { return amplitude * (float) std::sin (2.0 * M_PI * frequency * frame / sampleRate); };
}

const Signal silence = [] (uint32_t) { return 0.0f; };

struct StereoSignal
{
    std::vector<float> left, right;
};

// The measured part of the input and of what the plug-in made of it.
struct Rendering
{
    StereoSignal input, output;
};

Rendering render (const Parameters& parameters, const Signal& left, const Signal& right)
{
    const World world (config().bundle);
    Plugin plugin (world, config().uri, sampleRate, { 1, blockLength, blockLength });
    for (const auto& [id, value] : parameters)
        plugin.setParameter (id, value);

    Rendering result;
    for (uint32_t start = 0; start < settleFrames + measuredFrames; start += blockLength)
    {
        for (uint32_t i = 0; i < blockLength; ++i)
        {
            plugin.audioInput (0)[i] = left (start + i);
            plugin.audioInput (1)[i] = right (start + i);
        }
        plugin.run (blockLength);
        if (start < settleFrames)
            continue;
        for (uint32_t i = 0; i < blockLength; ++i)
        {
            result.input.left.push_back (plugin.audioInput (0)[i]);
            result.input.right.push_back (plugin.audioInput (1)[i]);
            result.output.left.push_back (plugin.audioOutput (0)[i]);
            result.output.right.push_back (plugin.audioOutput (1)[i]);
        }
    }
    return result;
}

// Position: each output a fixed mix of the two inputs, sample by sample.
struct PositionCase
{
    const char* name;
    Parameters parameters;
    bool leftOnly; // input in the left channel alone
    float leftFromLeft, leftFromRight, rightFromLeft, rightFromRight;
};

void PrintTo (const PositionCase& c, std::ostream* out) { *out << c.name; }

class MapPositionThroughLv2 : public testing::TestWithParam<PositionCase>
{
};

TEST_P (MapPositionThroughLv2, OutputsAreTheExpectedMixOfTheInputs)
{
    const auto& c = GetParam();
    const auto rendering = render (c.parameters, sine (440, 0.5f), c.leftOnly ? silence : sine (660, 0.3f));
    const auto& in = rendering.input;
    const auto& out = rendering.output;

    float worstLeft = 0, worstRight = 0;
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        worstLeft = std::max (worstLeft, std::abs (out.left[i] - (c.leftFromLeft * in.left[i] + c.leftFromRight * in.right[i])));
        worstRight = std::max (worstRight, std::abs (out.right[i] - (c.rightFromLeft * in.left[i] + c.rightFromRight * in.right[i])));
    }
    EXPECT_LT (worstLeft, 1.0e-5f);
    EXPECT_LT (worstRight, 1.0e-5f);
}

const float halfPower = std::sqrt (0.5f);

INSTANTIATE_TEST_SUITE_P (
    Cases, MapPositionThroughLv2,
    testing::Values (PositionCase { "width0", { { "width", 0 } }, false, 0.5f, 0.5f, 0.5f, 0.5f },
                     PositionCase { "mono", { { "mono", 1 } }, false, 0.5f, 0.5f, 0.5f, 0.5f },
                     PositionCase { "width2LeftOnly", { { "width", 2 } }, true, 1.5f, 0, -0.5f, 0 },
                     PositionCase { "pan1", { { "pan", 1 } }, false, 0, 0, 0, 1 },
                     PositionCase { "panMinus1", { { "pan", -1 } }, false, 1, 0, 0, 0 },
                     PositionCase { "pan0_5", { { "pan", 0.5f } }, false, halfPower, 0, 0, 1 },
                     PositionCase { "width0Pan1", { { "width", 0 }, { "pan", 1 } }, false, 0, 0, 0.5f, 0.5f }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// The magnitude in dB of the analogue bell the band is designed from: the input plus
// (A − 1) times the band-pass of damping 1/Q, H(s) = (s² + s·A/Q + 1) / (s² + s/Q + 1) with
// A = 10^(gain/20); boosts are wider than cuts.
double bellGainDb (double frequency, double centre, double gainDb, double q)
{
    const double a = std::pow (10.0, gainDb / 20.0);
    const double w = frequency / centre;
    const double real = 1.0 - w * w;
    return 20.0 * std::log10 (std::hypot (real, w * a / q) / std::hypot (real, w / q));
}

double rms (const std::vector<float>& samples)
{
    double sum = 0;
    for (float x : samples)
        sum += (double) x * x;
    return std::sqrt (sum / (double) samples.size());
}

struct EqCase
{
    double toneFrequency;
};

void PrintTo (const EqCase& c, std::ostream* out) { *out << c.toneFrequency << " Hz"; }

class MapBellThroughLv2 : public testing::TestWithParam<EqCase>
{
};

// Band 2 as a bell of +12 dB at 1 kHz, Q 1, on a tone in both channels.
TEST_P (MapBellThroughLv2, ToneLevelFollowsTheBellCurve)
{
    const double tone = GetParam().toneFrequency;
    const auto rendering = render ({ { "eq2_frequency", 1000 }, { "eq2_gain", 12 }, { "eq2_q", 1 } },
                                   sine (tone, 0.1f), sine (tone, 0.1f));

    const double expected = bellGainDb (tone, 1000, 12, 1);
    const double inputLevel = rms (rendering.input.left);
    for (const auto* channel : { &rendering.output.left, &rendering.output.right })
        EXPECT_NEAR (20.0 * std::log10 (rms (*channel) / inputLevel), expected, 0.1) << "expected " << expected << " dB";
}

INSTANTIATE_TEST_SUITE_P (Tones, MapBellThroughLv2,
                          testing::Values (EqCase { 100 }, EqCase { 1000 }, EqCase { 2000 }, EqCase { 500 }),
                          [] (const auto& testCase) { return std::to_string ((int) testCase.param.toneFrequency) + "Hz"; });

// The curve the expectations come from has its landmarks where the bell is defined to have them.
TEST (BellPrototype, PeaksAtTheGainAndFadesToZeroFarAway)
{
    EXPECT_NEAR (bellGainDb (1000, 1000, 12, 1), 12.0, 1.0e-9);
    EXPECT_NEAR (bellGainDb (10, 1000, 12, 1), 0.0, 0.01);
    EXPECT_NEAR (bellGainDb (100000, 1000, 12, 1), 0.0, 0.01);
}
} // namespace
} // namespace vantor::lv2::test
