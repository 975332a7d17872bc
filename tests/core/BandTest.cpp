// Band processing: what is heard matches what is drawn, routes, band pan, gliding without
// steps, and recovery from NaN, infinities and long silences.
#include "core/Band.h"
#include "core/EqResponse.h"
#include "MakeBand.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace vantor
{
namespace
{
using test::amplitudeAt;
using test::makeBand;
using test::decibels;
using test::sineAt;

// Sample pairs per block in render and in the multi-band tests; the matrix ramps in the pipeline
// test are placed by block times this, so block 1 starts at sample 512.
constexpr int blockSize = 512;

// Holds the two rendered channels; render first fills them with the input and then processes them
// in place.
struct Stereo
{
    std::vector<float> left, right;
};

// Lets render take either route over the same input, so the block path can be checked against the
// per-sample reference.
enum class Path
{
    blocks,   // as the map runs bands: processEqMatrixPanBlock over each block
    perSample // processEq then processPan on every sample pair
};

// The reference for one block of the map's path, sample pair by sample pair: every band's
// equaliser in series, the position matrix when there is one, every band's pan stage.
void processPerSample (Band* bands, int count, const Band::MatrixRamp* matrix, float* left, float* right, std::size_t size)
{
    // For each sample pair the order is fixed: all equalisers first, then the matrix, then all pan
    // stages, matching the order of the block function's name.
    for (std::size_t n = 0; n < size; ++n)
    {
        float& l = left[n];
        float& r = right[n];
        for (int b = 0; b < count; ++b)
            bands[b].processEq (l, r);
        if (matrix != nullptr)
        {
            // Gains for sample n counted from the start of this block, so a ramp must already be
            // set to where it stands at this block's first sample.
            const auto m = matrix->at ((int) n);
            // The new left is kept aside so the right row still reads the old left; with the
            // narrow matrix {0.8, 0.2, 0.2, 0.8}, l = 1 and r = 0 give l = 0.8 and r = 0.2.
            const float pl = m[0] * l + m[1] * r;
            r = m[3] * r + m[2] * l;
            l = pl;
        }
        for (int b = 0; b < count; ++b)
            bands[b].processPan (l, r);
    }
}

// Runs the band over `count` sample pairs in blocks of blockSize, finishBlock at the end of
// every block. `input (n)` gives sample pair n.
template <typename Input>
Stereo render (Band& band, std::size_t count, Input input, std::size_t firstIndex = 0, Path path = Path::blocks)
{
    // The input is written into the output first and then processed in place, as the block
    // function works on its buffers in place.
    Stereo out { std::vector<float> (count), std::vector<float> (count) };
    for (std::size_t n = 0; n < count; ++n)
        std::tie (out.left[n], out.right[n]) = input (firstIndex + n);
    for (std::size_t start = 0; start < count; start += blockSize)
    {
        // Only the last block can be shorter: 1000 pairs run as blocks of 512 and 488.
        const auto size = std::min<std::size_t> (blockSize, count - start);
        float* left = out.left.data() + start;
        float* right = out.right.data() + start;
        if (path == Path::blocks)
            Band::processEqMatrixPanBlock (&band, 1, nullptr, left, right, (int) size);
        else
            processPerSample (&band, 1, nullptr, left, right, size);
        // Called after every block whichever path ran, so both bands advance their per-block state
        // in step.
        band.finishBlock();
    }
    return out;
}

void append (Stereo& to, const Stereo& more)
{
    to.left.insert (to.left.end(), more.left.begin(), more.left.end());
    to.right.insert (to.right.end(), more.right.begin(), more.right.end());
}

// Starts at `first` so a transient can be skipped; expected must be at least as long as actual.
// ASSERT_NEAR returns only from this helper, so callers check HasFatalFailure to stop.
void expectSamplesNear (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance, std::size_t first = 0)
{
    for (std::size_t n = first; n < actual.size(); ++n)
        ASSERT_NEAR (actual[n], expected[n], tolerance) << "sample " << n;
}

std::array<BandSettings, 7> aloneInEqualiser (BandSettings band)
{
    // Every other slot is switched off, so eqResponse draws this band's curve alone.
    std::array<BandSettings, 7> bands;
    for (auto& other : bands)
        other.shape = shapeOff;
    bands[0] = band;
    return bands;
}

// Slowest decay time (s) of the band's stages: the start-up transient lasts a few of these.
double slowestDecaySeconds (BandSettings band, double sampleRate)
{
    // Stays 0 when every section is an identity, and measuredLevelDb then falls back to its 10 ms
    // floor.
    double slowest = 0;
    for (const Section& s : filterSections (band, sampleRate))
    {
        // Identity sections leave the signal untouched and add no transient.
        if (s.isIdentity())
            continue;
        // Recovers the angular frequency from the section's g, the inverse of g = tan (omega / (2
        // fs)).
        const double omega = 2.0 * sampleRate * std::atan ((double) s.g);
        const double halfK = s.k / 2.0;
        // Decay rate of the slower pole of a two-pole section with damping k: with k below 2 the
        // root term is clamped to 0 and the rate is omega k / 2, so omega = 2π·1000 and k = 1 give
        // 3141.6 per second, about 0.32 ms.
        const double rate = omega * (halfK - std::sqrt (std::max (halfK * halfK - 1.0, 0.0)));
        slowest = std::max (slowest, 1.0 / rate);
    }
    return slowest;
}

// --- What is heard is what is drawn -------------------------------------------------------

struct MatchCase
{
    // One band design and the rate it is prepared at.
    BandSettings band;
    double sampleRate;
};

const char* shapeName (int shape)
{
    // Indexed directly by shape value, so the order must follow the shape constants; the tests
    // pass only shapes 0 to 5.
    static const char* names[] { "bell", "high-pass", "low shelf", "high shelf", "low-pass", "off" };
    return names[shape];
}

std::vector<BandSettings> everyShapeAndSlope (float frequency, int route)
{
    // Four filter shapes times four slopes gives 16 bands, plus three bells (wide +18 dB, narrow
    // −18 dB, moderate +6 dB) and one off band, 20 in all.
    std::vector<BandSettings> bands;
    for (int shape : { shapeHighPass, shapeLowShelf, shapeHighShelf, shapeLowPass })
        for (int slope = 0; slope < 4; ++slope)
            bands.push_back (makeBand (shape, frequency, shape == shapeLowShelf ? 12.0f : -18.0f, 1, slope, route));
    bands.push_back (makeBand (shapeBell, frequency, 18, 0.25f, 0, route));
    bands.push_back (makeBand (shapeBell, frequency, -18, 8, 0, route));
    bands.push_back (makeBand (shapeBell, frequency, 6, 1, 0, route));
    bands.push_back (makeBand (shapeOff, frequency, 12, 1, 0, route));
    return bands;
}

std::vector<MatchCase> matchCases()
{
    // Three routes at 48 kHz, stereo at 96 kHz, and stereo at 20 Hz and 18 kHz for each of 44.1
    // and 192 kHz: 8 groups of 20 bands, 160 cases.
    std::vector<MatchCase> cases;
    const auto add = [&cases] (float frequency, int route, double sampleRate) {
        for (const BandSettings& band : everyShapeAndSlope (frequency, route))
            cases.push_back ({ band, sampleRate });
    };
    for (int route : { routeStereo, routeMid, routeSide })
        add (1000, route, 48000);
    add (1000, routeStereo, 96000);
    for (double sampleRate : { 44100.0, 192000.0 })
        for (float frequency : { 20.0f, 18000.0f })
            add (frequency, routeStereo, sampleRate);
    return cases;
}

// Level in dB of a settled sine of `tone` Hz through the band, on the mid part (left =
// right) or the side part (left = -right), read on the left output.
double measuredLevelDb (const MatchCase& c, double tone, bool side)
{
    Band band;
    band.prepare (c.sampleRate, c.band);
    // Fourteen of the slowest decay times leave e^−14, under a millionth, of the start-up
    // transient; at least 10 ms is skipped either way.
    const double settle = std::max (0.010, 14.0 * slowestDecaySeconds (c.band, c.sampleRate));
    // At least four periods of the tone are measured: at 25 Hz that is 0.16 s, longer than the 20
    // ms floor.
    const double window = std::max (0.020, 4.0 / tone);
    // In samples: 10 ms at 48 kHz skips 480.
    const auto skip = (std::size_t) (settle * c.sampleRate);
    const auto count = skip + (std::size_t) (window * c.sampleRate);
    const Stereo out = render (band, count, [&] (std::size_t n) {
        const auto x = (float) sineAt (tone, c.sampleRate, n);
        return std::pair<float, float> { x, side ? -x : x };
    });
    return decibels (amplitudeAt (out.left, tone, c.sampleRate, skip));
}

TEST (BandResponse, SettledSineMatchesDrawnLevel)
{
    constexpr double tolerance = 0.05;
    constexpr double quietest = -80; // below this the float signal path has no 0.05 dB to give
    // Keyed by shape so the summary prints one worst error per shape; operator[] starts each entry
    // at 0.
    std::map<int, double> worstPerShape;
    int compared = 0;
    for (const MatchCase& c : matchCases())
        for (double tone : { 25.0, 70.0, 200.0, 700.0, 2500.0, 8000.0, 16000.0 })
            for (bool side : { false, true })
            {
                // The drawn curve for the same band alone, for the mid or side part matching the
                // measured signal.
                const double drawn = eqResponse (aloneInEqualiser (c.band), (float) tone, c.sampleRate, side);
                if (drawn < quietest)
                    continue;
                const double heard = measuredLevelDb (c, tone, side);
                const double error = std::abs (heard - drawn);
                worstPerShape[c.band.shape] = std::max (worstPerShape[c.band.shape], error);
                ++compared;
                EXPECT_LE (error, tolerance) << shapeName (c.band.shape) << " slope " << c.band.slope << " route " << c.band.route
                                             << " at " << c.band.frequency << " Hz, " << c.sampleRate << " Hz rate, tone " << tone
                                             << (side ? " side" : " mid") << ": heard " << heard << " dB, drawn " << drawn << " dB";
            }
    for (const auto& [shape, worst] : worstPerShape)
        std::printf ("worst |heard - drawn| for %-10s %.4f dB\n", shapeName (shape), worst);
    // All six shapes, off included, must have had at least one point loud enough to compare.
    EXPECT_EQ (worstPerShape.size(), 6u);
    // Of up to 160 × 7 × 2 = 2240 points, more than 1000 must survive the quietness cut.
    EXPECT_GT (compared, 1000);
}

// --- Behaviour of single bands -------------------------------------------------------------

TEST (Band, PrepareStartsAtNewSettingsWithoutGlide)
{
    const BandSettings boost = makeBand (shapeBell, 1000, 6, 1);
    const auto sine = [] (std::size_t n) {
        const auto x = (float) sineAt (1000, 48000, n);
        return std::pair<float, float> { x, x };
    };
    // The reused band is prepared, run and prepared again; bit-equal output to the fresh band
    // shows that prepare discards earlier state and starts without a glide.
    Band fresh, reused;
    fresh.prepare (48000, boost);
    reused.prepare (48000, makeBand (shapeHighPass, 5000, 0, 1, 3));
    render (reused, 1000, sine);
    reused.prepare (48000, boost);

    const Stereo a = render (fresh, 4800, sine);
    const Stereo b = render (reused, 4800, sine);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    // The level holds once the start-up transient (about 10 ms) has passed.
    EXPECT_NEAR (amplitudeAt (a.left, 1000, 48000, 480), 1.99526, 0.003);
    EXPECT_NEAR (amplitudeAt (a.right, 1000, 48000, 480), 1.99526, 0.003);
}

struct RouteCase
{
    int route;
    double midGain;  // level of a pure mid signal through a +12 dB bell, at its centre
    double sideGain; // level of a pure side signal
};

TEST (Band, RouteChoosesMidSideOrBoth)
{
    // +12 dB as a gain, about 3.981.
    const double boost = std::pow (10.0, 12.0 / 20.0);
    // Stereo boosts both parts; mid boosts only the mid signal and side only the side signal,
    // leaving the other at 1.
    const RouteCase cases[] { { routeStereo, boost, boost }, { routeMid, boost, 1.0 }, { routeSide, 1.0, boost } };
    for (const auto& c : cases)
        for (bool side : { false, true })
        {
            Band band;
            band.prepare (48000, makeBand (shapeBell, 1000, 12, 1, 0, c.route));
            const Stereo out = render (band, 4800, [side] (std::size_t n) {
                const auto x = (float) sineAt (1000, 48000, n);
                return std::pair<float, float> { x, side ? -x : x };
            });
            const double expected = side ? c.sideGain : c.midGain;
            // Read after 960 samples (20 ms), within 0.5 % of the expected gain.
            EXPECT_NEAR (amplitudeAt (out.left, 1000, 48000, 960), expected, 0.005 * expected) << "route " << c.route << (side ? " side" : " mid");
            EXPECT_NEAR (amplitudeAt (out.right, 1000, 48000, 960), expected, 0.005 * expected);
            // Only the part the route leaves alone is checked bit for bit; its left channel is the
            // plain sine for mid and side input alike.
            if (expected != 1.0)
                continue;
            for (std::size_t n = 0; n < out.left.size(); ++n)
                ASSERT_EQ (out.left[n], (float) sineAt (1000, 48000, n)) << "the unfiltered part is untouched, sample " << n;
        }
}

TEST (Band, OffAndUnpreparedPassInputUnchanged)
{
    // Fixed seed so every run feeds the same noise.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::vector<float> inLeft (2000), inRight (2000);
    for (std::size_t n = 0; n < inLeft.size(); ++n)
        inLeft[n] = unit (random), inRight[n] = unit (random);
    const auto input = [&] (std::size_t n) { return std::pair<float, float> { inLeft[n], inRight[n] }; };

    // Starts with one band that is never prepared; the loops add 3 routes × 3 pans × 2 slopes = 18
    // off bands with extreme gain and q, 19 bands in all.
    std::vector<Band> bands (1); // default-constructed: nothing audible until prepared
    for (int route : { routeStereo, routeMid, routeSide })
        for (float pan : { -1.0f, 0.3f, 1.0f })
            for (int slope : { 0, 3 })
            {
                bands.emplace_back();
                bands.back().prepare (48000, makeBand (shapeOff, 300, 18, 8, slope, route, pan));
            }
    for (Band& band : bands)
    {
        const Stereo out = render (band, inLeft.size(), input);
        // Exact equality: an off or unprepared band must pass the input bit for bit, whatever its
        // pan.
        EXPECT_EQ (out.left, inLeft);
        EXPECT_EQ (out.right, inRight);
    }
}

struct PanCase
{
    float pan;
    double left, right; // gains at the band frequency
};

TEST (Band, PanMovesTheBandTowardsOneSide)
{
    // Gains at the band frequency of a 0 dB bell with the given pan: pan 1 leaves only the right,
    // −1 only the left, and 0.5 keeps √0.5 ≈ 0.707 on the left.
    const PanCase cases[] { { 1.0f, 0.0, 1.0 }, { -1.0f, 1.0, 0.0 }, { 0.5f, std::sqrt (0.5), 1.0 }, { 0.0f, 1.0, 1.0 } };
    for (const auto& c : cases)
    {
        Band band;
        band.prepare (48000, makeBand (shapeBell, 2000, 0, 2, 0, routeStereo, c.pan));
        const Stereo out = render (band, 48000, [] (std::size_t n) {
            const auto x = (float) sineAt (2000, 48000, n);
            return std::pair<float, float> { x, x };
        });
        // Read after 4800 samples (100 ms).
        EXPECT_NEAR (amplitudeAt (out.left, 2000, 48000, 4800), c.left, 0.002) << "pan " << c.pan;
        EXPECT_NEAR (amplitudeAt (out.right, 2000, 48000, 4800), c.right, 0.002) << "pan " << c.pan;
        // Only the unpanned band must leave the samples bit for bit unchanged.
        if (c.pan != 0.0f)
            continue;
        for (std::size_t n = 0; n < out.left.size(); ++n)
            ASSERT_EQ (out.left[n], (float) sineAt (2000, 48000, n)) << "without pan the stage changes nothing";
    }
}

// The block path runs bands as one chain with rearranged arithmetic: it must give what the
// per-sample path gives, up to rounding, settled and while gliding, from the lowest rate up.
TEST (Band, BlocksMatchPerSampleProcessing)
{
    // One band of each shape, spread over routes, pans, slopes and q values.
    const BandSettings cases[] {
        makeBand (shapeBell, 1000, 9, 2),
        makeBand (shapeBell, 60, -12, 8, 0, routeMid, 0.7f),
        makeBand (shapeHighPass, 300, 0, 1, 3, routeSide),
        makeBand (shapeLowShelf, 200, 9, 1, 2, routeStereo, -0.4f),
        makeBand (shapeHighShelf, 5000, -9, 1, 1, routeSide, -1),
        makeBand (shapeLowPass, 300, 18, 0.25f, 3, routeMid, -1),
    };
    // The channels differ: two tones on the left, a 90 Hz tone shifted by 17 samples on the right.
    const auto input = [] (std::size_t n) {
        return std::pair<float, float> { (float) (0.5 * sineAt (440, 48000, n) + 0.4 * sineAt (3000, 48000, n)),
                                         (float) (0.6 * sineAt (90, 48000, n + 17)) };
    };
    // Still; gliding to new settings of every kind; gliding in gain and pan alone (the usual
    // automation, where the filters hold still and only the mixes move).
    enum Glide
    {
        none,
        everything,
        gainAndPan
    };
    // 1000 Hz is the lowest rate a band works at, as the test of rates below it shows.
    for (const double rate : { 1000.0, 48000.0, 192000.0 })
        for (const BandSettings& settings : cases)
            for (const Glide glide : { none, everything, gainAndPan })
            {
                SCOPED_TRACE (testing::Message() << shapeName (settings.shape) << " glide " << glide << " at " << rate);
                Band blocks, perSample;
                blocks.prepare (rate, settings);
                perSample.prepare (rate, settings);
                if (glide != none)
                {
                    // A glide of every kind: frequency doubled, gain negated, q 1, stereo route
                    // and pan 0.5, with shape and slope kept.
                    auto to = makeBand (settings.shape, settings.frequency * 2, -settings.gain, 1, settings.slope, routeStereo, 0.5f);
                    // Only gain and pan change; frequency, q, route, shape and slope stay, so the
                    // filters hold still.
                    if (glide == gainAndPan)
                        to = makeBand (settings.shape, settings.frequency, settings.gain * 0.5f - 3, settings.q,
                                       settings.slope, settings.route, -settings.pan * 0.5f + 0.2f);
                    blocks.setTarget (to);
                    perSample.setTarget (to);
                }
                // 9600 samples are 18 full blocks and a short one of 384, so a short block is
                // checked too.
                const Stereo a = render (blocks, 9600, input), b = render (perSample, 9600, input, 0, Path::perSample);
                expectSamplesNear (a.left, b.left, 2.0e-5f);
                expectSamplesNear (a.right, b.right, 2.0e-5f);
                // Stops the whole test after the first sample out of tolerance instead of
                // reporting every later case.
                if (HasFatalFailure())
                    return;
            }
}

// Seven bands of every kind in series, 24 stages in several passes, settled and then gliding
// to new settings, and a mono signal (no right channel) equal to a stereo one with both
// channels alike.
TEST (Band, SevenBandsInBlocksMatchPerSampleAndMono)
{
    const std::array<BandSettings, 7> settings {
        makeBand (shapeHighPass, 40, 0, 1, 3),         makeBand (shapeLowShelf, 120, 6, 1, 3, routeSide, 0.3f),
        makeBand (shapeBell, 400, -9, 4, 0, routeMid), makeBand (shapeBell, 1500, 12, 0.5f, 0, routeStereo, -1),
        makeBand (shapeOff, 3000, 9, 1),               makeBand (shapeHighShelf, 6000, -6, 1, 3, routeMid, 0.8f),
        makeBand (shapeLowPass, 15000, 0, 1, 3, routeSide),
    };
    // Each call builds an independent set with the same settings, so the four sets below start
    // alike.
    auto prepared = [&settings] {
        std::array<Band, 7> bands;
        for (std::size_t b = 0; b < bands.size(); ++b)
            bands[b].prepare (48000, settings[b]);
        return bands;
    };
    // blocks is checked against perSample; mono, run without a right channel, is checked against
    // twin, fed the same signal on both channels.
    auto blocks = prepared(), perSample = prepared(), mono = prepared(), twin = prepared();
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    for (int block = 0; block < 20; ++block)
    {
        // At block 8 all four sets get the same targets: frequency × 1.3, gain mirrored as 4 − g
        // (6 becomes −2, 0 becomes 4), pan negated.
        if (block == 8)
            for (auto* bands : { &blocks, &perSample, &mono, &twin })
                for (std::size_t b = 0; b < bands->size(); ++b)
                {
                    BandSettings to = settings[b];
                    to.frequency *= 1.3f;
                    to.gain = 4.0f - to.gain;
                    to.pan = -to.pan;
                    (*bands)[b].setTarget (to);
                }
        std::vector<float> left (blockSize), right (blockSize), monoSignal (blockSize);
        for (std::size_t n = 0; n < left.size(); ++n)
            left[n] = unit (random), right[n] = unit (random), monoSignal[n] = left[n];
        auto expectedLeft = left, expectedRight = right;
        auto twinLeft = monoSignal, twinRight = monoSignal;

        Band::processEqMatrixPanBlock (blocks.data(), 7, nullptr, left.data(), right.data(), blockSize);
        // A null right channel runs the chain as mono.
        Band::processEqMatrixPanBlock (mono.data(), 7, nullptr, monoSignal.data(), nullptr, blockSize);
        Band::processEqMatrixPanBlock (twin.data(), 7, nullptr, twinLeft.data(), twinRight.data(), blockSize);
        // Mono must equal twin's left exactly, with no rounding allowed.
        ASSERT_EQ (monoSignal, twinLeft) << "block " << block;
        processPerSample (perSample.data(), 7, nullptr, expectedLeft.data(), expectedRight.data(), blockSize);
        SCOPED_TRACE (testing::Message() << "block " << block);
        // Wider tolerance than the single-band test, as seven bands add up rounding differences.
        expectSamplesNear (left, expectedLeft, 1.0e-4f);
        expectSamplesNear (right, expectedRight, 1.0e-4f);
        if (HasFatalFailure())
            return;
        // All four sets finish each block together, so their glides advance in step.
        for (auto* bands : { &blocks, &perSample, &mono, &twin })
            for (Band& band : *bands)
                band.finishBlock();
    }
}

// The map's path as one pipeline: equalisers, the position matrix and the pan stages, settled
// and gliding, against the same per sample, with and without equaliser stages, pans or matrix.
TEST (Band, EqualisersMatrixAndPansInBlocksMatchPerSample)
{
    enum Matrix
    {
        none,
        fixed,
        ramping, // from one matrix to another over 700 samples, across a block boundary
        rampingApart // the same with each gain's own length: 700, 300, none and 1000 samples
    };
    enum Glide
    {
        still,
        retargeted,   // every band gets new settings at blocks 0 and 3, its route too
        routeOfThree, // the same, with the route of the three-stage band changing too
        bellMixes,    // bells alone, their gains, pans and routes changing at blocks 0 and 3
    };
    struct Case
    {
        const char* name;
        float gain, pan; // of every band: 0 dB bells have no equaliser stage, pan 0 no pan stage
        Matrix matrix;
        Glide glide;
    };
    const Case cases[] {
        { "equalisers and pans, no matrix", 6, 0.5f, none, still },
        { "equalisers, matrix, pans", -4, -0.7f, fixed, still },
        { "equalisers and matrix", 9, 0, fixed, still },
        { "matrix and pans", 0, 1, fixed, still },
        { "pans alone", 0, -1, none, still },
        { "ramping matrix", -4, -0.7f, ramping, still },
        { "gliding", 6, 0.5f, none, retargeted },
        { "gliding from 0 dB and no pan", 0, 0, fixed, retargeted },
        { "gliding with a ramping matrix", -4, -0.7f, ramping, retargeted },
        { "gliding route of a three-stage band", 6, 0.5f, ramping, routeOfThree },
        { "gliding gains, pans and routes of bells", 6, 0.5f, ramping, bellMixes },
        { "gliding bells from 0 dB and no pan", 0, 0, none, bellMixes },
        { "matrix ramping apart", -4, -0.7f, rampingApart, still },
        { "matrix ramping, pans alone", 0, 1, ramping, still },
        { "matrix ramping apart, pans alone", 0, 1, rampingApart, still },
        { "gliding with a matrix ramping apart", 6, 0.5f, rampingApart, retargeted },
    };
    // Rows as processPerSample reads them: left from left and right, then right from left and
    // right; panned keeps all the left, adds 0.7 of the right to it and keeps 0.3 of the right.
    const std::array<float, 4> narrow { 0.8f, 0.2f, 0.2f, 0.8f }, panned { 1.0f, 0.7f, 0.0f, 0.3f };
    for (const Case& c : cases)
    {
        // Band b sits at 80 · 2^(b+1) Hz, from 160 Hz for band 0 to 10240 Hz for band 6; band 3 is
        // a slope-2 low shelf unless only bells are wanted, and even bands get pan, odd ones −pan.
        auto bandSettings = [&c] (int b, float gain, float pan, int route) {
            const bool shelf = b == 3 && c.glide != bellMixes;
            return makeBand (shelf ? shapeLowShelf : shapeBell, 80.0f * (float) (2 << b), gain, 2, shelf ? 2 : 0, route,
                             b % 2 == 0 ? pan : -pan);
        };
        auto prepared = [&] {
            std::array<Band, 7> bands;
            for (int b = 0; b < 7; ++b)
                bands[(std::size_t) b].prepare (48000, bandSettings (b, c.gain, c.pan, b % 3));
            return bands;
        };
        auto blocks = prepared(), perSample = prepared();
        std::mt19937 random (13);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        for (int block = 0; block < 10; ++block)
        {
            // Still cases never retarget; the others retarget at blocks 0 and 3, while the glide
            // begun at block 0 may still be running.
            if (c.glide != still && (block == 0 || block == 3))
                for (int b = 0; b < 7; ++b)
                {
                    // Route (b + block + 1) % 3 is the same at blocks 0 and 3, since b + 1 and b +
                    // 4 agree modulo 3; band 3 keeps b % 3 unless its route is the one under test.
                    // The gain target drops by 3 dB between the two retargets.
                    const int route = b == 3 && c.glide != routeOfThree ? b % 3 : (b + block + 1) % 3;
                    const auto to = bandSettings (b, 3.0f - c.gain - (float) block, 0.6f - c.pan, route);
                    blocks[(std::size_t) b].setTarget (to);
                    perSample[(std::size_t) b].setTarget (to);
                }
            // Rebuilt every block from the narrow matrix, then each ramp is set to where it stands
            // at this block's first sample.
            Band::MatrixRamp matrix = Band::MatrixRamp::constant (narrow);
            const int lengths[] { 700, c.matrix == rampingApart ? 300 : 700, c.matrix == rampingApart ? 0 : 700,
                                  c.matrix == rampingApart ? 1000 : 700 };
            for (std::size_t i = 0; i < 4 && c.matrix != none && c.matrix != fixed; ++i)
            {
                LinearRamp& gain = matrix.gains[i];
                const int length = lengths[i];
                // A zero length leaves that gain constant at its narrow value.
                if (length == 0)
                    continue;
                // Per-sample step: for 700 samples from 0.8 to 1.0 that is about 0.000286.
                gain.step = (panned[i] - narrow[i]) / (float) length;
                // With length 700, block 0 starts at narrow, block 1 at narrow + 512 steps, and
                // block 2 onwards at the panned value.
                gain.start = block * blockSize >= length ? panned[i] : narrow[i] + gain.step * (float) (block * blockSize);
                gain.target = panned[i];
                // Steps left in the ramp: 700 at block 0, 188 at block 1, then 0; a 1000-sample
                // ramp still has 488 left at block 1.
                gain.steps = std::max (0, length - block * blockSize);
            }

            std::vector<float> left (blockSize), right (blockSize);
            for (std::size_t n = 0; n < left.size(); ++n)
                left[n] = unit (random), right[n] = unit (random);
            auto expectedLeft = left, expectedRight = right;
            // No matrix passes null to both paths, so that step is skipped; fixed uses the
            // constant narrow matrix.
            const Band::MatrixRamp* const ramp = c.matrix == none ? nullptr : &matrix;
            Band::processEqMatrixPanBlock (blocks.data(), 7, ramp, left.data(), right.data(), blockSize);
            processPerSample (perSample.data(), 7, ramp, expectedLeft.data(), expectedRight.data(), blockSize);
            SCOPED_TRACE (testing::Message() << c.name << ", block " << block);
            expectSamplesNear (left, expectedLeft, 1.0e-4f);
            expectSamplesNear (right, expectedRight, 1.0e-4f);
            if (HasFatalFailure())
                return;
            for (auto* bands : { &blocks, &perSample })
                for (Band& band : *bands)
                    band.finishBlock();
        }
    }
}

TEST (Band, RateBelowThousandBehavesAsThousand)
{
    // Same input at both rates, so equal output shows a 500 Hz rate is handled exactly as 1000 Hz.
    const BandSettings bell = makeBand (shapeBell, 100, 9, 2, 0, routeStereo, 0.4f);
    Band low, thousand;
    low.prepare (500, bell);
    thousand.prepare (1000, bell);
    const auto sine = [] (std::size_t n) {
        const auto x = (float) sineAt (90, 1000, n);
        return std::pair<float, float> { x, 0.5f * x };
    };
    const Stereo a = render (low, 3000, sine), b = render (thousand, 3000, sine);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

// --- Gliding ---------------------------------------------------------------------------------

double largestStep (const Stereo& s, std::size_t first, std::size_t end)
{
    // Largest sample-to-sample change in either channel, counting only pairs that both lie in
    // [first, end).
    double largest = 0;
    for (std::size_t n = first + 1; n < end; ++n)
        largest = std::max ({ largest, (double) std::abs (s.left[n] - s.left[n - 1]), (double) std::abs (s.right[n] - s.right[n - 1]) });
    return largest;
}

struct GlideCase
{
    const char* change;
    BandSettings to;
};

TEST (Band, SuddenChangesGlideWithoutSteps)
{
    constexpr double rate = 48000;
    // Starting design: a +6 dB bell at 1000 Hz, q 1, stereo route and no pan.
    const BandSettings from = makeBand (shapeBell, 1000, 6, 1, 0, routeStereo, 0);
    // Each case changes one field except the slope case, which also changes the shape to a low
    // shelf, and the last, which changes all fields.
    const GlideCase cases[] {
        { "frequency", makeBand (shapeBell, 6000, 6, 1) },
        { "gain", makeBand (shapeBell, 1000, -18, 1) },
        { "q", makeBand (shapeBell, 1000, 6, 8) },
        { "pan", makeBand (shapeBell, 1000, 6, 1, 0, routeStereo, 1) },
        { "route", makeBand (shapeBell, 1000, 6, 1, 0, routeSide) },
        { "shape", makeBand (shapeHighPass, 1000, 6, 1) },
        { "slope", makeBand (shapeLowShelf, 1000, 18, 1, 3) },
        { "off", makeBand (shapeOff, 1000, 6, 1) },
        { "every field", makeBand (shapeLowPass, 300, 18, 0.25f, 3, routeMid, -1) },
    };
    // A stereo signal of two tones whose own sample-to-sample change bounds what is allowed.
    const auto input = [] (std::size_t n) {
        return std::pair<float, float> { (float) (0.5 * sineAt (440, rate, n) + 0.4 * sineAt (1000, rate, n)),
                                         (float) (0.6 * sineAt (1000, rate, n + 17)) };
    };
    // Each half is 200 ms at 48 kHz.
    constexpr std::size_t before = 9600, after = 9600;

    for (const auto& c : cases)
    {
        Band steady;
        steady.prepare (rate, c.to);
        // A band already at the target, measured over the second 9600 samples, after its start-up
        // transient.
        const double settledTo = largestStep (render (steady, before + after, input), before, before + after);

        Band band;
        band.prepare (rate, from);
        Stereo head = render (band, before, input);
        // Measured over the second half of the head, once the start-up transient has passed.
        const double settledFrom = largestStep (head, before / 2, before);
        band.setTarget (c.to);
        // The input continues at index 9600, so the signal has no break at the change.
        append (head, render (band, after, input, before));
        // 20 % headroom over whichever settled design changes the signal faster.
        const double limit = 1.2 * std::max (settledFrom, settledTo);
        // Starting at the last sample before the change counts the step across it.
        EXPECT_LE (largestStep (head, before - 1, before + after), limit) << c.change;

        // The same change without gliding does jump: the check above can fail.
        Band jumping;
        jumping.prepare (rate, from);
        Stereo jumped = render (jumping, before, input);
        // Prepare switches at once, with no glide.
        jumping.prepare (rate, c.to);
        append (jumped, render (jumping, 64, input, before));
        // Only shape and every-field changes must exceed the limit; smaller changes may stay under
        // it without a glide.
        if (std::string (c.change) == "every field" || std::string (c.change) == "shape")
        {
            EXPECT_GT (largestStep (jumped, before - 1, before + 64), limit) << c.change << " without glide";
        }
    }
}

// --- Non-finite input and silence ---------------------------------------------------------------

bool allZero (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return x == 0.0f; });
}

struct PoisonCase
{
    const char* name;
    BandSettings band;
    bool gliding; // a setting change is under way when the bad sample arrives
};

// After the bad sample and two blocks of silence the band sounds as a freshly prepared band
// fed the same input, once the start-up transient (and what is left of a glide) is over.
TEST (Band, RecoversFromNonFiniteInput)
{
    // Seven designs, three of them gliding when the bad sample arrives.
    const PoisonCase cases[] {
        { "bell, no pan", makeBand (shapeBell, 1000, 6, 1), false },
        { "bell at 0 dB, no pan, gliding", makeBand (shapeBell, 1000, 0, 1), true },
        { "bell, panned", makeBand (shapeBell, 1000, 6, 1, 0, routeStereo, 0.5f), false },
        { "high-pass, steepest, gliding", makeBand (shapeHighPass, 80, 0, 1, 3), true },
        { "low shelf, mid", makeBand (shapeLowShelf, 200, 9, 1, 2, routeMid), false },
        { "high shelf, side, panned, gliding", makeBand (shapeHighShelf, 5000, -9, 1, 1, routeSide, -1), true },
        { "low-pass", makeBand (shapeLowPass, 300, 0, 1, 1), false },
    };
    const float poisons[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    // The comparison skips the first 2400 samples (50 ms) of the 4800.
    constexpr std::size_t transient = 2400, length = 4800;
    for (const auto& c : cases)
        for (float poison : poisons)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", input " << poison);
            // A gliding case retargets to 1.5 times the frequency, 3 dB more gain and q 2;
            // otherwise the target equals the prepared settings.
            const BandSettings target = c.gliding ? makeBand (c.band.shape, c.band.frequency * 1.5f, c.band.gain + 3, 2, c.band.slope, c.band.route, c.band.pan)
                                                  : c.band;
            Band band;
            band.prepare (48000, c.band);
            band.setTarget (target);
            const auto poisoned = [poison] (std::size_t n) {
                // Sample 100 is bad on both channels, since 0.3 times NaN or infinity stays
                // non-finite.
                const float x = n == 100 ? poison : (float) sineAt (700, 48000, n);
                return std::pair<float, float> { x, 0.3f * x };
            };
            // The first block holds the bad sample, at index 100 of its 512.
            render (band, blockSize, poisoned);
            // Two blocks of silence: the first may still ring out, the next is exact silence.
            const auto silence = [] (std::size_t) { return std::pair<float, float> { 0.0f, 0.0f }; };
            render (band, blockSize, silence);
            const Stereo out = render (band, blockSize, silence);
            // The second silent block must be exact zeros, with no NaN or leftover ringing.
            EXPECT_TRUE (allZero (out.left) && allZero (out.right));

            Band fresh;
            fresh.prepare (48000, target);
            // Both renders start at input index 1000, after the bad sample, so they see only the
            // sine; the recovered band is compared with one freshly prepared at the target.
            const Stereo again = render (band, length, poisoned, 1000), expected = render (fresh, length, poisoned, 1000);
            expectSamplesNear (again.left, expected.left, 1.0e-4f, transient);
            expectSamplesNear (again.right, expected.right, 1.0e-4f, transient);
        }
}

TEST (Band, SilenceEndsInExactZerosWithoutDenormals)
{
    // Slowly decaying designs, without flushing denormals in the floating-point unit.
    const BandSettings cases[] { makeBand (shapeBell, 20, 18, 8, 0, routeStereo, 1), makeBand (shapeHighPass, 20, 0, 1, 3),
                                 makeBand (shapeLowShelf, 20, -18, 1, 3, routeSide) };
    for (const BandSettings& settings : cases)
    {
        Band band;
        band.prepare (48000, settings);
        // 100 ms of a 21 Hz tone near the 20 Hz designs, with different levels on the two
        // channels, fills every stage with slowly decaying state.
        render (band, 4800, [] (std::size_t n) {
            const auto x = (float) sineAt (21, 48000, n);
            return std::pair<float, float> { x, -0.5f * x };
        });
        // Ten seconds of silence at 48 kHz.
        const Stereo tail = render (band, 10 * 48000, [] (std::size_t) { return std::pair<float, float> { 0.0f, 0.0f }; });
        for (std::size_t n = 0; n < tail.left.size(); ++n)
            ASSERT_TRUE (std::fpclassify (tail.left[n]) != FP_SUBNORMAL && std::fpclassify (tail.right[n]) != FP_SUBNORMAL) << n;
        // The last second must be exact zeros on both channels.
        EXPECT_TRUE (allZero (std::vector<float> (tail.left.end() - 48000, tail.left.end())));
        EXPECT_TRUE (allZero (std::vector<float> (tail.right.end() - 48000, tail.right.end())));
    }
}

// Every shape and slope at the ends of the parameter ranges and rates, fed full-scale noise,
// then gliding to the opposite extreme: the output stays finite and bounded.
TEST (Band, ExtremeSettingsStayFinite)
{
    // Fixed seed so every run gets the same noise.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    // 8192 values read in pairs: sample n takes entries 2n and 2n + 1, wrapping every 4096 pairs.
    std::vector<float> noise (2 * 4096);
    for (float& x : noise)
        x = unit (random);
    const auto input = [&noise] (std::size_t n) { return std::pair<float, float> { noise[(2 * n) % noise.size()], noise[(2 * n + 1) % noise.size()] }; };

    // 4 rates × 6 shapes × 4 slopes × 2 q × 2 gains × 2 frequencies, 1536 bands in all.
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int shape = 0; shape < 6; ++shape)
            for (int slope = 0; slope < 4; ++slope)
                for (float q : { 0.25f, 8.0f })
                    for (float gain : { -18.0f, 18.0f })
                        for (float frequency : { 20.0f, 18000.0f })
                        {
                            // 20 % 3 is 2 and 18000 % 3 is 0, so the route varies with slope and
                            // frequency.
                            const int route = (slope + (int) frequency) % 3;
                            const float pan = gain > 0 ? 1.0f : -0.5f;
                            Band band;
                            band.prepare (rate, makeBand (shape, frequency, gain, q, slope, route, pan));
                            Stereo out = render (band, 2048, input);
                            // Every field swaps to its opposite extreme: the other frequency and
                            // q, negated gain and pan, slope 3 − slope and route 2 − route.
                            band.setTarget (makeBand (shape, frequency == 20.0f ? 18000.0f : 20.0f, -gain, q == 8 ? 0.25f : 8.0f, 3 - slope, 2 - route, -pan));
                            // Continues the noise at index 2048, so the 6144 samples form one
                            // stream.
                            append (out, render (band, 4096, input, 2048));
                            // Input stays within ±1, so each output sample is held under 200 on
                            // both channels.
                            for (std::size_t n = 0; n < out.left.size(); ++n)
                                ASSERT_TRUE (std::abs (out.left[n]) < 200.0f && std::abs (out.right[n]) < 200.0f)
                                    << shapeName (shape) << " slope " << slope << " q " << q << " gain " << gain << " at " << frequency
                                    << " Hz, " << rate << " Hz rate, sample " << n << ": " << out.left[n] << ", " << out.right[n];
                        }
}
} // namespace
} // namespace vantor
