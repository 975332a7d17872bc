// The drawn response: known levels of single bands, routes, and a finite result for steep
// filters far from their corner and for a rate of 0.
#include "core/EqResponse.h"
#include "MakeBand.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor
{
namespace
{
using Bands = std::array<BandSettings, 7>;

Bands allOff()
{
    Bands bands;
    for (auto& b : bands)
        b.shape = shapeOff;
    return bands;
}

Bands withFirst (int shape, float frequency, float gain, float q, int slope, int route = routeStereo)
{
    Bands bands = allOff();
    bands[0] = test::makeBand (shape, frequency, gain, q, slope, route);
    return bands;
}

TEST (EqResponse, FlatWhenOffOrAtZeroDecibels)
{
    Bands bells;
    for (int b = 0; b < 7; ++b)
        bells[(std::size_t) b] = { 100.0f * (float) (b + 1), 0.0f, 2.0f, 0.0f, b % 3, shapeBell, 0 };
    for (const Bands& bands : { allOff(), bells })
        for (float f : { 20.0f, 100.0f, 1000.0f, 15000.0f, 20000.0f })
            for (bool side : { false, true })
                EXPECT_EQ (eqResponse (bands, f, 48000, side), 0.0f) << f;
}

struct LevelCase
{
    const char* name;
    Bands bands;
    float frequency;
    double sampleRate;
    bool side;
    float expectedDb;
    float tolerance;
};

// Levels worked out from the analogue designs at the bilinear image of the frequency: a
// second-order Butterworth pass filter at w = tan(πf/rate) / tan(π·corner/rate) has |H|² =
// 1 / (1 + w⁴) (low-pass) or w⁴ / (1 + w⁴) (high-pass). The design frequency is at most 0.45 of
// the rate and at least 15 Hz, and the curve flat beyond.
TEST (EqResponse, KnownLevels)
{
    const auto lowPass5k = withFirst (shapeLowPass, 5000, 0, 1, 0), highPass200 = withFirst (shapeHighPass, 200, 0, 1, 0);
    const LevelCase cases[] {
        { "mid bell at centre", withFirst (shapeBell, 1000, 12, 1, 0, routeMid), 1000, 48000, false, 12.0f, 1e-4f },
        { "mid bell seen on side", withFirst (shapeBell, 1000, 12, 1, 0, routeMid), 1000, 48000, true, 0.0f, 0.0f },
        { "side bell seen on mid", withFirst (shapeBell, 1000, -12, 1, 0, routeSide), 1000, 48000, false, 0.0f, 0.0f },
        { "side bell at centre", withFirst (shapeBell, 1000, -12, 1, 0, routeSide), 1000, 48000, true, -12.0f, 1e-4f },
        { "bell at centre, rate 0 taken as 1000", withFirst (shapeBell, 100, 9, 2, 0), 100, 0, false, 9.0f, 1e-3f },
        { "gentle high-pass at corner", withFirst (shapeHighPass, 100, 0, 1, 0), 100, 48000, false, -3.01f, 0.01f },
        { "gentle high-pass two octaves down", withFirst (shapeHighPass, 100, 0, 1, 0), 25, 48000, false, -24.0f, 0.2f },
        { "steepest high-pass at corner", withFirst (shapeHighPass, 100, 0, 1, 3), 100, 48000, false, -3.01f, 0.01f },
        { "steepest high-pass two octaves down", withFirst (shapeHighPass, 100, 0, 1, 3), 25, 48000, false, -96.3f, 0.3f },
        { "low shelf below", withFirst (shapeLowShelf, 110, 12, 1, 2), 20, 48000, false, 12.0f, 0.05f },
        { "low shelf above", withFirst (shapeLowShelf, 110, 12, 1, 2), 2000, 48000, false, 0.0f, 0.05f },
        { "high shelf above", withFirst (shapeHighShelf, 1000, -9, 1, 1), 18000, 48000, false, -9.0f, 0.05f },
        { "low-pass at 18 kHz keeps its corner at 48 kHz", withFirst (shapeLowPass, 18000, 0, 1, 0), 18000, 48000, false, -3.01f, 0.01f },
        { "low-pass at 18 kHz designed at 14.4 kHz at 32 kHz", withFirst (shapeLowPass, 18000, 0, 1, 0), 14400, 32000, false, -3.01f, 0.01f },
        { "low-pass at 5 kHz at the design limit", lowPass5k, 14400, 32000, false, -42.893f, 0.01f },
        { "low-pass at 5 kHz above the design limit", lowPass5k, 20000, 32000, false, -42.893f, 0.01f },
        { "high-pass at 200 Hz at 15 Hz", highPass200, 15, 48000, false, -44.999f, 0.01f },
        { "high-pass at 200 Hz below 15 Hz", highPass200, 5, 48000, false, -44.999f, 0.01f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (eqResponse (c.bands, c.frequency, c.sampleRate, c.side), c.expectedDb, c.tolerance) << c.name;
}

// The analogue shelf of order 2n made of n Butterworth sections: |H|² = (G + w^4n) / (1/G + w^4n)
// for the low shelf, G the band's gain as an amplitude and w the frequency over the corner; the
// high shelf is the same at 1/w. So the level is the full gain far below (above) the corner and
// half of it in dB at the corner.
double butterworthShelfDb (int shape, float gainDb, int slope, double w)
{
    const double g = std::pow (10.0, gainDb / 20.0);
    const double p = std::pow (shape == shapeHighShelf ? 1.0 / w : w, 4.0 * (slope + 1));
    return 10.0 * std::log10 ((g + p) / (1.0 / g + p));
}

// Near the corner, where the stages' dampings and corner placements decide the level: at it, and
// an octave to either side, for both shelves at two gains and two slopes.
TEST (EqResponse, ShelvesNearTheirCornerFollowTheButterworthShelf)
{
    constexpr double rate = 48000, corner = 1000;
    for (int shape : { shapeLowShelf, shapeHighShelf })
        for (float gain : { 12.0f, -9.0f })
            for (int slope : { 1, 3 })
            {
                SCOPED_TRACE (testing::Message() << (shape == shapeLowShelf ? "low" : "high") << " shelf, " << gain << " dB, slope " << slope);
                const Bands bands = withFirst (shape, (float) corner, gain, 1, slope);
                EXPECT_NEAR (eqResponse (bands, (float) corner, rate, false), gain / 2, 0.005f) << "at the corner";
                for (double f : { corner / 2, corner * 2 })
                {
                    const double w = std::tan (M_PI * f / rate) / std::tan (M_PI * corner / rate);
                    EXPECT_NEAR (eqResponse (bands, (float) f, rate, false), butterworthShelfDb (shape, gain, slope, w), 0.005) << "at " << f << " Hz";
                }
            }
}

TEST (EqResponse, SteepFiltersFarAwayStayFinite)
{
    Bands bands = withFirst (shapeHighPass, 18000, 0, 1, 3);
    bands[1] = bands[0];
    const float level = eqResponse (bands, 20, 44100, false);
    EXPECT_TRUE (std::isfinite (level));
    EXPECT_GE (level, eqResponseFloorDb);
    EXPECT_LT (level, -290.0f);

    // Still an exact product where it is representable: two bands give twice one band's level.
    bands[1] = bands[0];
    const float one = eqResponse (withFirst (shapeHighPass, 18000, 0, 1, 3), 8000, 44100, false);
    EXPECT_NEAR (eqResponse (bands, 8000, 44100, false), 2 * one, 1e-3f * std::abs (one));
    EXPECT_LT (one, -40.0f);
}

TEST (EqResponse, RatesBelowThousandCountAsThousand)
{
    const Bands bands = withFirst (shapeBell, 100, 9, 2, 0);
    for (double rate : { 0.0, -5.0, 500.0 })
    {
        const float level = eqResponse (bands, 100, rate, false);
        EXPECT_TRUE (std::isfinite (level)) << rate;
        EXPECT_EQ (level, eqResponse (bands, 100, 1000, false)) << rate;
    }
}
} // namespace
} // namespace vantor
