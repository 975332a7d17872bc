// The stage design: identity stages, Butterworth damping, gain spread over shelf stages and
// the design-frequency limits.
#include "MakeBand.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor
{
namespace
{
BandSettings settings (int shape, float frequency, float gain, float q, int slope)
{
    return test::makeBand (shape, frequency, gain, q, slope);
}

// Checks every stage from first up to maxSections, so stages a shape leaves unused must pass the
// signal through unchanged.
void expectIdentityFrom (const Sections& sections, int first)
{
    for (int i = first; i < maxSections; ++i)
        EXPECT_TRUE (sections[(std::size_t) i].isIdentity()) << "stage " << i;
}

// A shape number outside the named ones (9 here), even with a 12 dB gain and slope 3, must still
// give only identity stages, just as shapeOff does.
TEST (FilterSections, BellAtZeroAndOffAreIdentity)
{
    expectIdentityFrom (filterSections (settings (shapeBell, 1000, 0, 1, 0), 48000), 0);
    expectIdentityFrom (filterSections (settings (shapeOff, 1000, 12, 1, 3), 48000), 0);
    expectIdentityFrom (filterSections (settings (9, 1000, 12, 1, 3), 48000), 0);
}

TEST (FilterSections, BellOfTwelveDecibels)
{
    const Sections s = filterSections (settings (shapeBell, 1000, 12, 1, 0), 48000);
    // The corner is prewarped: g = tan(π · 1000 / 48000) = tan(π / 48).
    EXPECT_NEAR (s[0].g, std::tan (M_PI / 48), 1e-6);
    EXPECT_FLOAT_EQ (s[0].k, 1.0f);
    EXPECT_FLOAT_EQ (s[0].inputMix, 0.0f);
    // At Q 1 the damping is 1, and the band part carries the gain minus one: 10^(12/20) − 1 =
    // 3.98107 − 1 = 2.98107.
    EXPECT_NEAR (s[0].bandMix, 2.98107f, 1e-4);
    EXPECT_FLOAT_EQ (s[0].lowMix, 0.0f);
    expectIdentityFrom (s, 1);
}

TEST (FilterSections, ButterworthDampingPerSlope)
{
    // Slope s gives s + 1 stages, one for each pole pair of a Butterworth filter of order 2(s +
    // 1). Their dampings are listed largest first; for slope 0 the single stage has √2.
    const std::vector<std::vector<float>> damping {
        { 1.4142135f }, { 1.847759f, 0.765367f }, { 1.931852f, 1.414214f, 0.517638f }, { 1.961571f, 1.662939f, 1.111140f, 0.390181f }
    };
    for (int slope = 0; slope < 4; ++slope)
    {
        const Sections s = filterSections (settings (shapeLowPass, 1000, 0, 1, slope), 48000);
        for (std::size_t i = 0; i < damping[(std::size_t) slope].size(); ++i)
        {
            EXPECT_NEAR (s[i].k, damping[(std::size_t) slope][i], 1e-5) << "slope " << slope << " stage " << i;
            EXPECT_EQ (s[i].inputMix, -1.0f);
            EXPECT_EQ (s[i].bandMix, 0.0f);
            EXPECT_EQ (s[i].lowMix, 1.0f);
        }
        // Only the first slope + 1 stages are used.
        expectIdentityFrom (s, slope + 1);
    }
}

TEST (FilterSections, LowShelfSpreadsGainOverStages)
{
    const Sections s = filterSections (settings (shapeLowShelf, 110, 12, 1, 1), 48000);
    // The 12 dB is spread over the two stages at 6 dB each. That gives a = 10^(6/20) = 1.99526 per
    // stage, and root = 10^(3/20) = 1.41254 is its square root. Dividing g by √root moves each
    // stage's corner to suit its half of the gain.
    const float a = 1.99526f, root = 1.41254f;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR (s[(std::size_t) i].lowMix, a - 1.0f, 1e-4);
        EXPECT_NEAR (s[(std::size_t) i].bandMix, (root - 1.0f) * s[(std::size_t) i].k, 1e-4);
        EXPECT_NEAR (s[(std::size_t) i].g, std::tan (M_PI * 110 / 48000) / std::sqrt (root), 1e-6);
    }
    expectIdentityFrom (s, 2);
}

TEST (FilterSections, SlopeOutsideRangeIsClamped)
{
    // Slope 7 is clamped to 3, so the fourth stage is in use; slope −3 is clamped to 0, leaving
    // exactly one stage.
    EXPECT_FALSE (filterSections (settings (shapeHighPass, 1000, 0, 1, 7), 48000)[3].isIdentity());
    const Sections low = filterSections (settings (shapeHighPass, 1000, 0, 1, -3), 48000);
    EXPECT_FALSE (low[0].isIdentity());
    expectIdentityFrom (low, 1);
}

struct DesignFrequencyCase
{
    float frequency;
    double sampleRate;
    double designed;
};

TEST (FilterSections, DesignFrequencyLimits)
{
    // 10 Hz is raised to the 15 Hz floor. 20000 Hz at 44100 is capped at 0.45 × 44100 = 19845, and
    // 18000 Hz at 32000 at 0.45 × 32000 = 14400.
    const DesignFrequencyCase cases[] { { 10, 48000, 15 }, { 15, 48000, 15 }, { 20000, 44100, 19845 }, { 18000, 48000, 18000 }, { 18000, 32000, 14400 } };
    for (const auto& c : cases)
    {
        const float g = filterSections (settings (shapeHighPass, c.frequency, 0, 1, 0), c.sampleRate)[0].g;
        // The tolerance scales with g, so it stays relative across corners from 15 Hz upward.
        EXPECT_NEAR (g, std::tan (M_PI * c.designed / c.sampleRate), 1e-5 * g) << c.frequency << " Hz at " << c.sampleRate;
    }
}

TEST (FilterSections, BellDampingLimits)
{
    // These values fit a damping of 1/Q held within [0.125, 4]. Q 0.1 would give 10 and is held at
    // 4; Q 20 would give 0.05 and is held at 0.125.
    EXPECT_FLOAT_EQ (dampingFromQ (0.1f), 4.0f);
    EXPECT_FLOAT_EQ (dampingFromQ (0.25f), 4.0f);
    EXPECT_FLOAT_EQ (dampingFromQ (2.0f), 0.5f);
    EXPECT_FLOAT_EQ (dampingFromQ (20.0f), 0.125f);
}
} // namespace
} // namespace vantor
