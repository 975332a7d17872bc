// Blocks through a series of bands. Seven bands one sample at a time put seven conversions to
// mid/side and back, and seven stages, end to end on every sample's path. As one chain the
// signal is converted once, and the stages run as a pipeline: four stages side by side in each
// vector, stage p working on sample t - p at step t, so a step is a few vector operations for
// all stages at once and its only dependence on the step before is a one-stage shift of the
// outputs and the stages' own short recurrences. The map's equalisers, position matrix and pan
// stages make one pipeline, so the pans add little to the step. Gliding stages glide in the
// pipeline too, their coefficients in closed form, so a glide adds no recurrence.
#include "core/Band.h"
#include "core/WideClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace vantor
{
namespace
{
using Pair = float __attribute__ ((vector_size (8)));
using Lanes = float __attribute__ ((vector_size (32)));            // mid (or left) of four stages, then their side (or right)
using LaneInts = std::int32_t __attribute__ ((vector_size (32))); // per lane, for choosing
constexpr int stagesPerVector = 4;
// Seven bands of up to four stages, and seven pan stages in two vectors.
constexpr int maxEqVectors = 7;
constexpr int panVectors = 2;
constexpr int maxVectors = maxEqVectors + panVectors;

// A pair of channels in lanes 3 and 7 (the last of each half, where a vector's output is)
// mapped to a new pair: lane 3 becomes own·lane 3 + other·lane 7, lane 7 own·lane 7 +
// other·lane 3. The conversions to and from mid/side and the position matrix are such maps;
// each half of `own` and `other` holds its lane's gain throughout.
struct LaneGains
{
    Lanes own, other;
};

LaneGains laneGains (float ownLeft, float otherLeft, float ownRight, float otherRight) noexcept
{
    const Lanes left = { 1, 1, 1, 1, 0, 0, 0, 0 }, right = { 0, 0, 0, 0, 1, 1, 1, 1 };
    return { ownLeft * left + ownRight * right, otherLeft * left + otherRight * right };
}

// The equalisers work on twice the mid and side, l + r and l - r, which costs one multiply-add
// less on the way in (their states are doubled going in and halved coming out, which is exact
// for every state above the negligible ones) and lets the way out take half of each, composed
// with the position matrix into one map.
const Lanes leftPlusRightMinus { 1, 1, 1, 1, -1, -1, -1, -1 };
const LaneGains fromTwiceMidSideGains { 0.5f * leftPlusRightMinus, Lanes {} + 0.5f };
} // namespace

// The stages lane by lane: vectors [0, eqVectors) hold equaliser stages in the mid/side
// domain (twice mid and side), the rest pan stages in the left/right domain, each part padded
// to whole vectors with identity stages (output = input, state 0). Where the signal leaves
// the equalisers it goes back to left/right and through the position matrix, when there is
// one. Settled stages are held in their rearranged form, gliding ones as their coefficients
// now and targets.
struct BandPipeline
{
    int vectors = 0, eqVectors = 0;
    bool matrixOn = false;
    // The matrix ramp's gains as lane gains, each with its own number of steps: at sample j a
    // lane is start + step·(j + 1) until its steps run out, then its target (a gain at rest
    // has its target as start and step 0).
    // Where the equalisers come first, these gains are halved, and leaving the mid/side domain
    // is one map with the matrix: `leavingTarget` once the ramp is over.
    struct LaneRamp
    {
        LaneGains start, step;
    };
    LaneRamp matrixRamp;
    LaneGains matrixTarget, matrixSteps, leavingTarget;
    int matrixRampEnd = 0; // from this sample on the matrix holds its targets
    // Where every gain that ramps has the same number of steps to go (a width, pan or mono
    // change moves them together), every lane follows the ramp until it ends: no lane
    // choices, and the way out of mid/side composed with the ramp beforehand (the map is
    // linear).
    bool rampsTogether = false;
    LaneRamp leavingRamp;
    float remaining = 1.0f; // 1 - smoothing: the part of a glide left after one sample
    std::array<Lanes, maxVectors> g, twoA, twoAG, twoAGG, direct, c1, c2, s1, s2;
    // Where every settled stage is a band-pass one (a bell, a pan, an identity stage), the
    // lane's band mix times a·g: its output is x + mix·BP = x + mix·ag·w (see advanceScaled).
    std::array<Lanes, maxVectors> bandGain;
    bool bandPassOnly = false;

    // A gliding coefficient of sample j is target + (now - target)·r^(j + 1), with r =
    // `remaining`: the glide of processEq in closed form. At step t the pipeline's stage p is
    // at sample t - p, so each lane's polynomial in b = r^(j + 1) is written as one in
    // B = r^(t + 1), the same for all lanes of a step: the term of B^i is scaled by r^(-i·p).
    // Per lane: g = g0 + g1·B; 1 + g·(g + k) = den0 + den1·B + den2·B²; and the products of
    // the lane's mix with the stage's mixes, band (BP), input (x) and low (LP), likewise.
    // Where no frequency or damping glides, the stages keep them in the settled arrays g,
    // twoA, twoAG and twoAGG, and the band part takes a·g: the settled form gives BP / ag.
    struct Quadratic
    {
        std::array<Lanes, maxVectors> c0, c1, c2;
    };
    std::array<Lanes, maxVectors> g0, g1;
    Quadratic denominator, bandPart, inputPart, lowPart;
};

Band::MatrixRamp Band::MatrixRamp::constant (std::array<float, 4> gains) noexcept
{
    MatrixRamp m;
    for (std::size_t i = 0; i < gains.size(); ++i)
        m.gains[i] = LinearRamp::constant (gains[i]);
    return m;
}

std::array<float, 4> Band::MatrixRamp::at (int sample) const noexcept
{
    std::array<float, 4> values;
    for (std::size_t i = 0; i < gains.size(); ++i)
        values[i] = gains[i].at (sample);
    return values;
}

namespace
{
// Lanes 3 and 7 of `previous`, then lanes 0-2 and 4-6 of `current`: every stage takes its
// predecessor's output, the first of each half the last of the vector before. (Here and in the
// stages, results go to references: a 32-byte vector returned by value would have two calling
// conventions, with and without AVX.)
inline __attribute__ ((always_inline)) void shiftIn (const Lanes& previous, const Lanes& current, Lanes& x) noexcept
{
#if defined(__clang__)
    x = __builtin_shufflevector (previous, current, 3, 8, 9, 10, 7, 12, 13, 14);
#else
    x = __builtin_shuffle (previous, current, LaneInts { 3, 8, 9, 10, 7, 12, 13, 14 });
#endif
}

inline __attribute__ ((always_inline)) void swapHalves (const Lanes& x, Lanes& partner) noexcept
{
#if defined(__clang__)
    partner = __builtin_shufflevector (x, x, 4, 5, 6, 7, 0, 1, 2, 3);
#else
    partner = __builtin_shuffle (x, LaneInts { 4, 5, 6, 7, 0, 1, 2, 3 });
#endif
}

inline __attribute__ ((always_inline)) void mapLanes (const LaneGains& m, const Lanes& x, Lanes& out) noexcept
{
    Lanes partner;
    swapHalves (x, partner);
    out = m.own * x + m.other * partner;
}

template <typename Matrix>
inline __attribute__ ((always_inline)) Pair applyMatrix (const Matrix& m, Pair x) noexcept
{
    return Pair { m[0] * x[0] + m[1] * x[1], m[3] * x[1] + m[2] * x[0] };
}

// A ramp whose lanes all move on the block's sample `sample`.
inline __attribute__ ((always_inline)) LaneGains along (const BandPipeline::LaneRamp& r, int sample) noexcept
{
    const Lanes next = Lanes {} + (float) (sample + 1);
    return { r.start.own + r.step.own * next, r.start.other + r.step.other * next };
}

// The position matrix's gains on the block's sample `sample`, while it ramps: each lane its
// target once its own steps have run out.
inline __attribute__ ((always_inline)) LaneGains rampingMatrix (const BandPipeline& p, int sample) noexcept
{
    const Lanes next = Lanes {} + (float) (sample + 1);
    const LaneGains ramped = along (p.matrixRamp, sample);
    return { next < p.matrixSteps.own ? ramped.own : p.matrixTarget.own,
             next < p.matrixSteps.other ? ramped.other : p.matrixTarget.other };
}

// The position matrix on the block's sample `sample` (there is one).
inline __attribute__ ((always_inline)) void applyPosition (const BandPipeline& p, int sample, Lanes& x) noexcept
{
    if (sample >= p.matrixRampEnd)
        return mapLanes (p.matrixTarget, x, x);
    mapLanes (p.rampsTogether ? along (p.matrixRamp, sample) : rampingMatrix (p, sample), x, x);
}

// Twice mid and side back to left/right, L = (2mid + 2side) / 2 and R = (2mid - 2side) / 2,
// then the matrix of halved gains m (left = own·L + other·R in lane 3, right likewise in lane
// 7): one map of the lanes.
inline __attribute__ ((always_inline)) LaneGains leavingMidSide (const LaneGains& m) noexcept
{
    return { m.own * leftPlusRightMinus + m.other, m.own - m.other * leftPlusRightMinus };
}

// From the equalisers' domain back to left/right, through the matrix when there is one (without
// one, `leavingTarget` is the way back alone, for every sample).
inline __attribute__ ((always_inline)) void leaveMidSide (const BandPipeline& p, int sample, Lanes& x) noexcept
{
    if (sample >= p.matrixRampEnd)
        return mapLanes (p.leavingTarget, x, x);
    mapLanes (p.rampsTogether ? along (p.leavingRamp, sample) : leavingMidSide (rampingMatrix (p, sample)), x, x);
}

// The filter's states move on from w = 2·BP = 2a·s1 + 2ag·(x - s2): s1 becomes w - s1 and
// s2 becomes s2 + g·w. The fused product is 2ag·(x - s2), so that x reaches w through a
// subtraction and one fused multiply-add (the statement order makes it the one GCC fuses);
// the subtractions go to the adders, leaving the two multipliers three operations.
inline __attribute__ ((always_inline)) void advanceSettled (const BandPipeline& p, std::size_t i, const Lanes& x, Lanes& s1,
                                                            Lanes& s2, Lanes& w)
{
    const Lanes drive = p.twoAG[i] * (x - s2);
    w = drive + p.twoA[i] * s1;
    s1 = w - s1;
    s2 = p.g[i] * w + s2;
}

// A settled stage: output from the old states (so that it waits on x through one fused
// multiply-add), then the recurrence.
inline __attribute__ ((always_inline)) void runSettled (const BandPipeline& p, std::size_t i, const Lanes& x, Lanes& s1,
                                                        Lanes& s2, Lanes& y)
{
    y = p.direct[i] * x + (p.c1[i] * s1 + p.c2[i] * s2);
    Lanes w;
    advanceSettled (p, i, x, s1, s2, w);
}

// Band-pass stages whose filter holds still keep s1 scaled, q = s1 / g, and run on
// w = 2·BP / 2ag = q - s2 + x: q becomes 2a·w - q and s2 becomes s2 + 2ag²·w. The input reaches
// w through one addition, and each state returns to itself through two additions and one
// multiply-add (the plain recurrence takes a subtraction, a multiplication and two
// multiply-adds); a stage is three multiplications, the output's x + mix·ag·w included.
inline __attribute__ ((always_inline)) void advanceScaled (const BandPipeline& p, std::size_t i, const Lanes& x, Lanes& q,
                                                           Lanes& s2, Lanes& w)
{
    w = (q - s2) + x;
    q = p.twoA[i] * w - q;
    s2 = p.twoAGG[i] * w + s2;
}

// A settled band-pass stage.
inline __attribute__ ((always_inline)) void runSettledBandPass (const BandPipeline& p, std::size_t i, const Lanes& x,
                                                                Lanes& q, Lanes& s2, Lanes& y)
{
    Lanes w;
    advanceScaled (p, i, x, q, s2, w);
    y = p.bandGain[i] * w + x;
}

// How the pipeline runs its stages: settled, in their rearranged form; gliding, as processEq
// runs them, every coefficient glided to the sample and the stage run with the glided
// coefficients, its change of the signal weighted by the lane's mix; gliding band-pass stages
// alone (bells and pans: no input or low-pass mix, now or later), the same without those
// terms; and band-pass stages whose frequency and damping hold still while their mixes glide
// (a bell's gain, a pan, a route), their filters in the settled form and only the mixes glided
// (where a lane's mix and its stage's band mix glide together, the band-pass form runs).
enum class Form
{
    settled,
    settledBandPass,
    gliding,
    glidingBandPass,
    glidingMixes
};

inline __attribute__ ((always_inline)) void evaluate (const BandPipeline::Quadratic& q, std::size_t i, const Lanes& b,
                                                      Lanes& value)
{
    value = (q.c2[i] * b + q.c1[i]) * b + q.c0[i];
}

// `b` is the step's B (see BandPipeline), in every lane.
template <Form form>
inline __attribute__ ((always_inline)) void runGliding (const BandPipeline& p, std::size_t i, const Lanes& b,
                                                        const Lanes& x, Lanes& s1, Lanes& s2, Lanes& y)
{
    if constexpr (form == Form::glidingMixes)
    {
        // BP = ag·w, and the band part holds the glided mix times a·g; it is linear in B here
        // (see glidingTerms).
        Lanes w;
        const Lanes band = p.bandPart.c1[i] * b + p.bandPart.c0[i];
        advanceScaled (p, i, x, s1, s2, w);
        y = band * w + x;
        return;
    }
    const Lanes g = p.g1[i] * b + p.g0[i];
    Lanes denominator, band;
    evaluate (p.denominator, i, b, denominator);
    evaluate (p.bandPart, i, b, band);
    const Lanes a = 1.0f / denominator;
    const Lanes bp = a * (s1 + g * (x - s2));
    const Lanes lp = s2 + g * bp;
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;
    if constexpr (form == Form::gliding)
    {
        Lanes input, low;
        evaluate (p.inputPart, i, b, input);
        evaluate (p.lowPart, i, b, low);
        y = x + input * x + band * bp + low * lp;
    }
    else
        y = x + band * bp;
}

template <typename Value>
inline __attribute__ ((always_inline)) void keepFed (LaneInts fed, Value& kept, const Value& next)
{
    kept = fed ? next : kept;
}

// The layout is fixed per instance: `eqVectors` of equaliser stages, then `pans` vectors of
// pan stages (0 or panVectors), so the step has no choices to make about it.
// The block's samples are never in `p`: with that said (restrict), its coefficients can stay
// in registers across the step's stores instead of being loaded again after each one.
template <int eqVectors, int pans, Form form>
inline __attribute__ ((always_inline)) void runPipelineOf (BandPipeline& __restrict p, float* left, float* right, int n) noexcept
{
    constexpr int vectors = eqVectors + pans;
    constexpr int depth = vectors * stagesPerVector;
    constexpr int crossingDelay = eqVectors * stagesPerVector; // steps from input to the matrix
    constexpr bool gliding = form != Form::settled && form != Form::settledBandPass;
    const bool matrixOn = p.matrixOn;
    std::array<Lanes, vectors> s1, s2, y {};
    constexpr bool scaled = form == Form::settledBandPass || form == Form::glidingMixes;
    for (int v = 0; v < vectors; ++v)
    {
        const auto i = (std::size_t) v;
        s1[i] = p.s1[i], s2[i] = p.s2[i];
        if (v < eqVectors)
            s1[i] *= 2.0f, s2[i] *= 2.0f;
        if constexpr (scaled)
            s1[i] = p.g[i] != 0.0f ? s1[i] / p.g[i] : Lanes {}; // identity lanes stay at rest
    }
    // B of the step; below any audible part of a glide it stays 0 instead of turning subnormal.
    float glided = 1.0f;

    // Stage p is fed at steps p to p + n - 1; outside them (the pipeline filling and
    // draining) its state and coefficients stay as they are. The output of step t is sample
    // t - depth + 1, written after sample t was read, so the block is processed in place.
    auto step = [&] (int t, auto filling) __attribute__ ((always_inline)) {
        constexpr bool edge = decltype (filling)::value;
        Lanes previous {};
        if (! edge || t < n)
        {
            const float l = left[t], r = right[t];
            previous = Lanes { l, l, l, l, r, r, r, r };
        }
        if constexpr (eqVectors > 0)
        {
            Lanes partner;
            swapHalves (previous, partner);
            previous = previous * leftPlusRightMinus + partner;
        }
        else if (matrixOn)
            applyPosition (p, t, previous);
        // Where the equalisers give way to the pans, their last output of the step before
        // goes back to left/right and through the matrix: the pans' first input.
        Lanes crossing {};
        if constexpr (eqVectors > 0 && pans > 0)
        {
            crossing = y[eqVectors - 1];
            leaveMidSide (p, t - crossingDelay, crossing);
        }
        Lanes b {};
        if constexpr (gliding)
        {
            glided *= p.remaining;
            glided = glided < 1.0e-30f ? 0.0f : glided;
            b = Lanes {} + glided;
        }
        for (int v = 0; v < vectors; ++v)
        {
            const auto i = (std::size_t) v;
            if (v == eqVectors && v > 0)
                previous = crossing;
            // Each stage takes the output its predecessor gave at the step before.
            Lanes x;
            shiftIn (previous, y[i], x);
            previous = y[i];
            // While filling and draining, a vector none of whose stages is fed is skipped.
            if constexpr (edge)
                if (t < v * stagesPerVector || t - (v + 1) * stagesPerVector >= n - 1)
                    continue;
            Lanes nextS1 = s1[i], nextS2 = s2[i];
            if constexpr (gliding)
                runGliding<form> (p, i, b, x, nextS1, nextS2, y[i]);
            else if constexpr (form == Form::settledBandPass)
                runSettledBandPass (p, i, x, nextS1, nextS2, y[i]);
            else
                runSettled (p, i, x, nextS1, nextS2, y[i]);
            if constexpr (edge)
            {
                const LaneInts sample = t - (v * stagesPerVector + LaneInts { 0, 1, 2, 3, 0, 1, 2, 3 });
                const LaneInts fed = (sample >= 0) & (sample < n);
                keepFed (fed, s1[i], nextS1), keepFed (fed, s2[i], nextS2);
            }
            else
                s1[i] = nextS1, s2[i] = nextS2;
        }
        if (! edge || t >= depth - 1)
        {
            const int sample = t - (depth - 1);
            Lanes out = y[vectors - 1];
            if constexpr (pans == 0)
                leaveMidSide (p, sample, out);
            right[sample] = out[7]; // a mono signal's right is its left: left last
            left[sample] = out[3];
        }
    };

    const int steps = n + depth - 1;
    int t = 0;
    for (; t < std::min (depth - 1, steps); ++t)
        step (t, std::true_type {});
    for (; t < n; ++t)
        step (t, std::false_type {});
    for (; t < steps; ++t)
        step (t, std::true_type {});

    for (int v = 0; v < vectors; ++v)
    {
        const auto i = (std::size_t) v;
        p.s1[i] = s1[i], p.s2[i] = s2[i];
        if constexpr (scaled)
            p.s1[i] = s1[i] * p.g[i];
        if (v < eqVectors)
            p.s1[i] *= 0.5f, p.s2[i] *= 0.5f;
    }
}

// The instance for the pipeline's layout, from `eqVectors` equaliser vectors on.
template <Form form, int pans, int eqVectors = (pans > 0 ? 0 : 1)>
inline __attribute__ ((always_inline)) void runLayout (BandPipeline& p, float* left, float* right, int n) noexcept
{
    if constexpr (eqVectors <= maxEqVectors)
    {
        if (p.eqVectors == eqVectors)
            runPipelineOf<eqVectors, pans, form> (p, left, right, n);
        else
            runLayout<form, pans, eqVectors + 1> (p, left, right, n);
    }
}

template <Form form>
inline __attribute__ ((always_inline)) void runPipelineWith (BandPipeline& p, float* left, float* right, int n) noexcept
{
    if (p.vectors > p.eqVectors)
        runLayout<form, panVectors> (p, left, right, n);
    else
        runLayout<form, 0> (p, left, right, n);
}

// In place on a block; `right` may be `left` for a mono signal. No delay: the pipeline
// fills and drains within the block.
VANTOR_WIDE_CLONES void runSettledPipeline (BandPipeline& p, float* left, float* right, int n) noexcept
{
    runPipelineWith<Form::settled> (p, left, right, n);
}

VANTOR_WIDE_CLONES void runSettledBandPassPipeline (BandPipeline& p, float* left, float* right, int n) noexcept
{
    runPipelineWith<Form::settledBandPass> (p, left, right, n);
}

VANTOR_WIDE_CLONES void runGlidingPipeline (BandPipeline& p, float* left, float* right, int n) noexcept
{
    runPipelineWith<Form::gliding> (p, left, right, n);
}

VANTOR_WIDE_CLONES void runGlidingBandPassPipeline (BandPipeline& p, float* left, float* right, int n) noexcept
{
    runPipelineWith<Form::glidingBandPass> (p, left, right, n);
}

VANTOR_WIDE_CLONES void runGlidingMixesPipeline (BandPipeline& p, float* left, float* right, int n) noexcept
{
    runPipelineWith<Form::glidingMixes> (p, left, right, n);
}

int vectorsFor (int stages) noexcept
{
    return (stages + stagesPerVector - 1) / stagesPerVector;
}

// base^exponent by squaring, exponent ≥ 0: a dozen multiplications where std::pow is a library
// call, twice per block. In double the squarings' rounding stays far below a float's.
double power (double base, int exponent) noexcept
{
    double result = 1.0;
    for (; exponent > 0; exponent >>= 1, base *= base)
        if ((exponent & 1) != 0)
            result *= base;
    return result;
}

} // namespace

// The output's parts from the states, BP = a·(s1 - g·s2) and LP = s2 + g·BP, gathered per
// state in double; they are off the recurrence, so their rounding stays in the output.
Band::ChainStage Band::chainStage (float g, float a, Pair direct, Pair bandMix, Pair lowMix, bool bandPass) noexcept
{
    ChainStage c;
    c.g = g;
    c.twoA = 2.0f * a;
    c.twoAG = 2.0f * (a * g);
    c.direct = direct;
    c.bandGain = bandMix * (a * g);
    c.bandPass = bandPass;
    const double ag = (double) a * g;
    for (int lane = 0; lane < 2; ++lane)
    {
        c.c1[lane] = (float) (bandMix[lane] * (double) a + lowMix[lane] * ag);
        c.c2[lane] = (float) (-bandMix[lane] * ag + lowMix[lane] * (1.0 - ag * g));
    }
    return c;
}

bool Band::allSettled (const Band* bands, int count) noexcept
{
    return std::all_of (bands, bands + count, [] (const Band& band) { return band.settled; });
}

template <typename Stage>
bool Band::Chain<Stage>::add (const Stage& stage) noexcept
{
    if (size == maxChainStages)
        return false;
    new (storage + sizeof (Stage) * (std::size_t) size++) Stage (stage);
    return true;
}

// The settled bands' stages as settle() arranged them.
bool Band::collectEqStages (Band* bands, int count, SettledChain& chain) noexcept
{
    for (int b = 0; b < count; ++b)
    {
        Band& band = bands[b];
        for (std::size_t i = 0; i < maxSections; ++i)
        {
            if (((band.activeStages >> i) & 1u) == 0)
                continue;
            ChainStage stage = band.chainStages[i];
            stage.state = &band.stageState[i];
            if (! chain.add (stage))
                return false;
        }
    }
    return true;
}

bool Band::collectPanStages (Band* bands, int count, SettledChain& chain) noexcept
{
    for (int b = 0; b < count; ++b)
    {
        if (! bands[b].panActive)
            continue;
        ChainStage stage = bands[b].panChainStage;
        stage.state = &bands[b].panState;
        if (! chain.add (stage))
            return false;
    }
    return true;
}

// Every stage a band runs, settled or not, with the band's route weights as its mixes. The
// route weights of a band of several stages apply to their sum, so while they glide the
// band's stages cannot be run one by one: the chain is refused.
bool Band::collectEqStages (Band* bands, int count, GlidingChain& chain) noexcept
{
    for (int b = 0; b < count; ++b)
    {
        Band& band = bands[b];
        if (! band.settled)
            band.stopFadedStages();
        const Pair mixNow { band.panAndRoute[2], band.panAndRoute[3] };
        const Pair mixTarget { band.targetPanAndRoute[2], band.targetPanAndRoute[3] };
        const int first = chain.size;
        for (int i = 0; i < maxSections; ++i)
        {
            if (! band.runsStage (i))
                continue;
            if (! chain.add ({ band.sections[(std::size_t) i], band.targetSections[(std::size_t) i], mixNow, mixTarget,
                               &band.stageState[(std::size_t) i] }))
                return false;
        }
        const bool routeGlides = mixNow[0] != mixTarget[0] || mixNow[1] != mixTarget[1];
        if (routeGlides && chain.size - first > 1)
            return false;
    }
    return true;
}

// A pan stage is a stage with no input or low-pass mix, its band-pass mix panK and its lanes'
// mixes the pan offsets; a gliding band's runs also where both offsets are 0.
bool Band::collectPanStages (Band* bands, int count, GlidingChain& chain) noexcept
{
    for (int b = 0; b < count; ++b)
    {
        Band& band = bands[b];
        if (band.settled && ! band.panActive)
            continue;
        const Quad& now = band.panAndRoute;
        const Quad& target = band.targetPanAndRoute;
        if (! chain.add ({ Section { now[0], now[1], 0.0f, now[1], 0.0f }, Section { target[0], target[1], 0.0f, target[1], 0.0f },
                           band.panOffset, band.targetPanOffset, &band.panState }))
            return false;
    }
    return true;
}

namespace
{
// Lane `lane` of stage `stage` of a chain placed from vector `firstVector` on.
struct LanePlace
{
    std::size_t vector;
    int mid, side;
};

LanePlace placeOf (int stage, int firstVector) noexcept
{
    const int l = stage % stagesPerVector;
    return { (std::size_t) (firstVector + stage / stagesPerVector), l, l + stagesPerVector };
}

void putFilter (BandPipeline& p, std::size_t v, int lane, float g, float twoA, float twoAG) noexcept
{
    p.g[v][lane] = g;
    p.twoA[v][lane] = twoA;
    p.twoAG[v][lane] = twoAG;
    p.twoAGG[v][lane] = twoAG * g;
}
} // namespace

void Band::placeStages (BandPipeline& p, const SettledChain& chain, int firstVector) noexcept
{
    for (int stage = 0; stage < chain.size; ++stage)
    {
        const ChainStage& c = chain[stage];
        p.bandPassOnly = p.bandPassOnly && c.bandPass;
        const auto [v, mid, side] = placeOf (stage, firstVector);
        for (const int lane : { mid, side })
        {
            const int k = lane == mid ? 0 : 1;
            putFilter (p, v, lane, c.g, c.twoA, c.twoAG);
            p.direct[v][lane] = c.direct[k];
            p.bandGain[v][lane] = c.bandGain[k];
            p.c1[v][lane] = c.c1[k];
            p.c2[v][lane] = c.c2[k];
            p.s1[v][lane] = c.state->s1[k];
            p.s2[v][lane] = c.state->s2[k];
        }
    }
}

namespace
{
// A glide's value at b = r^(j + 1) is target + (now - target)·b.
struct Glide
{
    double target, distance;
};

// The product of two glides as a quadratic in B = b·r^p, p the stage's place in the pipeline.
struct Terms
{
    float c0, c1, c2;
};

Terms product (Glide x, Glide y, double perPlace) noexcept
{
    return { (float) (x.target * y.target), (float) ((x.target * y.distance + x.distance * y.target) * perPlace),
             (float) (x.distance * y.distance * perPlace * perPlace) };
}

void put (BandPipeline::Quadratic& q, std::size_t v, int lane, Terms t) noexcept
{
    q.c0[v][lane] = t.c0;
    q.c1[v][lane] = t.c1;
    q.c2[v][lane] = t.c2;
}
} // namespace

void Band::placeStages (BandPipeline& p, const GlidingChain& chain, int firstVector, GlidingTerms terms) noexcept
{
    // b = B·r^(-p) for the stage at place p.
    const double perNextPlace = 1.0 / p.remaining;
    double perPlace = power (perNextPlace, firstVector * stagesPerVector);
    auto glide = [] (float now, float target) { return Glide { target, (double) now - target }; };
    for (int stage = 0; stage < chain.size; ++stage, perPlace *= perNextPlace)
    {
        const GlidingStage& c = chain[stage];
        const auto [v, mid, side] = placeOf (stage, firstVector);
        if (terms.poles)
        {
            const Glide g = glide (c.now.g, c.target.g);
            Terms denominator = product (g, glide (c.now.g + c.now.k, c.target.g + c.target.k), perPlace);
            denominator.c0 += 1.0f;
            for (const int lane : { mid, side })
            {
                p.g0[v][lane] = (float) g.target;
                p.g1[v][lane] = (float) (g.distance * perPlace);
                put (p.denominator, v, lane, denominator);
            }
        }
        // The still filters give BP / ag (see advanceScaled): their mixes take a·g.
        float bandScale = 1.0f;
        if (! terms.poles)
        {
            const float a = stageGain (c.now.g, c.now.k);
            for (const int lane : { mid, side })
                putFilter (p, v, lane, c.now.g, 2.0f * a, 2.0f * (a * c.now.g));
            bandScale = a * c.now.g;
        }
        for (const int lane : { mid, side })
        {
            const int k = lane == mid ? 0 : 1;
            const Glide mix = glide (c.mixNow[k], c.mixTarget[k]);
            const Terms band = product (mix, glide (c.now.bandMix, c.target.bandMix), perPlace);
            put (p.bandPart, v, lane, { bandScale * band.c0, bandScale * band.c1, bandScale * band.c2 });
            if (terms.inputAndLow)
            {
                put (p.inputPart, v, lane, product (mix, glide (c.now.inputMix, c.target.inputMix), perPlace));
                put (p.lowPart, v, lane, product (mix, glide (c.now.lowMix, c.target.lowMix), perPlace));
            }
            p.s1[v][lane] = c.state->s1[k];
            p.s2[v][lane] = c.state->s2[k];
        }
    }
}

Band::GlidingTerms Band::glidingTerms (const GlidingChain& equalisers, const GlidingChain& pans) noexcept
{
    GlidingTerms terms { false, false };
    for (const auto* chain : { &equalisers, &pans })
        for (int i = 0; i < chain->size; ++i)
        {
            const GlidingStage& s = (*chain)[i];
            for (const Section* c : { &s.now, &s.target })
                terms.inputAndLow = terms.inputAndLow || c->inputMix != 0.0f || c->lowMix != 0.0f;
            terms.poles = terms.poles || s.now.g != s.target.g || s.now.k != s.target.k;
            // A lane's band part is its mix times the stage's band mix: quadratic in B
            // where both glide (a route or pan change with a gain change), else linear.
            const bool mixGlides = s.mixNow[0] != s.mixTarget[0] || s.mixNow[1] != s.mixTarget[1];
            terms.poles = terms.poles || (mixGlides && s.now.bandMix != s.target.bandMix);
        }
    // The settled form of the filters (the mixes-only form, linear band parts) needs band-pass
    // stages alone; otherwise the full band-pass form runs.
    terms.poles = terms.poles || terms.inputAndLow;
    return terms;
}

template <typename Stage>
void Band::keepStates (const BandPipeline& p, const Chain<Stage>& chain, int firstVector) noexcept
{
    for (int stage = 0; stage < chain.size; ++stage)
    {
        const auto [v, mid, side] = placeOf (stage, firstVector);
        StageState& state = *chain[stage].state;
        state.s1 = Pair { p.s1[v][mid], p.s1[v][side] };
        state.s2 = Pair { p.s2[v][mid], p.s2[v][side] };
    }
}

template <typename Stage>
void Band::runChains (const Chain<Stage>& equalisers, const Chain<Stage>& pans, const MatrixRamp* matrix, float smoothing,
                      float* left, float* right, int numSamples) noexcept
{
    BandPipeline p;
    p.eqVectors = vectorsFor (equalisers.size);
    p.vectors = p.eqVectors + (pans.size > 0 ? panVectors : 0);
    p.remaining = 1.0f - smoothing;
    p.matrixOn = matrix != nullptr;
    p.leavingTarget = fromTwiceMidSideGains;
    p.matrixRampEnd = std::numeric_limits<int>::min();
    if (matrix != nullptr)
    {
        // Gains {left from left, left from right, right from left, right from right}.
        auto lanes = [&] (auto part) {
            const auto& g = matrix->gains;
            return laneGains (part (g[0]), part (g[1]), part (g[3]), part (g[2]));
        };
        const float scale = p.eqVectors > 0 ? 0.5f : 1.0f;
        // A gain at rest is its target throughout, exactly.
        p.matrixRamp = { lanes ([scale] (const LinearRamp& r) { return scale * (r.steps > 0 ? r.start : r.target); }),
                         lanes ([scale] (const LinearRamp& r) { return r.steps > 0 ? scale * r.step : 0.0f; }) };
        p.matrixTarget = lanes ([scale] (const LinearRamp& r) { return scale * r.target; });
        p.matrixSteps = lanes ([] (const LinearRamp& r) { return (float) r.steps; });
        p.leavingTarget = leavingMidSide (p.matrixTarget);
        for (const LinearRamp& gain : matrix->gains)
            p.matrixRampEnd = std::max (p.matrixRampEnd, gain.steps - 1);
        p.rampsTogether = std::all_of (matrix->gains.begin(), matrix->gains.end(), [&p] (const LinearRamp& r) {
            return r.steps <= 0 || r.steps - 1 == p.matrixRampEnd;
        });
        p.leavingRamp = { leavingMidSide (p.matrixRamp.start), leavingMidSide (p.matrixRamp.step) };
    }
    if (p.vectors == 0)
    {
        for (int j = 0; matrix != nullptr && j < numSamples; ++j)
        {
            const Pair out = applyMatrix (matrix->at (j), Pair { left[j], right[j] });
            right[j] = out[1];
            left[j] = out[0];
        }
        return;
    }
    // Every lane of the vectors in use starts as an identity stage at rest, in the arrays its
    // form uses.
    const auto fill = [&p] (std::initializer_list<std::array<Lanes, maxVectors>*> arrays, float value) {
        for (auto* lanes : arrays)
            std::fill_n (lanes->begin(), p.vectors, Lanes {} + value);
    };
    fill ({ &p.s1, &p.s2 }, 0.0f);
    if constexpr (std::is_same_v<Stage, GlidingStage>)
    {
        const GlidingTerms terms = glidingTerms (equalisers, pans);
        if (terms.poles)
        {
            fill ({ &p.g0, &p.g1, &p.denominator.c1, &p.denominator.c2, &p.bandPart.c0, &p.bandPart.c1, &p.bandPart.c2 }, 0.0f);
            fill ({ &p.denominator.c0 }, 1.0f);
        }
        else
            fill ({ &p.g, &p.twoA, &p.twoAG, &p.twoAGG, &p.bandPart.c0, &p.bandPart.c1 }, 0.0f);
        if (terms.inputAndLow)
            fill ({ &p.inputPart.c0, &p.inputPart.c1, &p.inputPart.c2, &p.lowPart.c0, &p.lowPart.c1, &p.lowPart.c2 }, 0.0f);
        placeStages (p, equalisers, 0, terms);
        placeStages (p, pans, p.eqVectors, terms);
        if (terms.inputAndLow)
            runGlidingPipeline (p, left, right, numSamples);
        else if (terms.poles)
            runGlidingBandPassPipeline (p, left, right, numSamples);
        else
            runGlidingMixesPipeline (p, left, right, numSamples);
    }
    else
    {
        fill ({ &p.g, &p.twoA, &p.twoAG, &p.twoAGG, &p.c1, &p.c2, &p.bandGain }, 0.0f);
        fill ({ &p.direct }, 1.0f);
        p.bandPassOnly = true;
        placeStages (p, equalisers, 0);
        placeStages (p, pans, p.eqVectors);
        if (p.bandPassOnly)
            runSettledBandPassPipeline (p, left, right, numSamples);
        else
            runSettledPipeline (p, left, right, numSamples);
    }
    keepStates (p, equalisers, 0);
    keepStates (p, pans, p.eqVectors);
}

template <typename Stage>
bool Band::runAsPipeline (Band* bands, int count, bool pans, const MatrixRamp* matrix, float* left, float* right,
                          int numSamples) noexcept
{
    Chain<Stage> equaliserStages, panStages;
    if (! collectEqStages (bands, count, equaliserStages) || (pans && ! collectPanStages (bands, count, panStages))
        || vectorsFor (equaliserStages.size) > maxEqVectors || vectorsFor (panStages.size) > panVectors)
        return false;
    runChains (equaliserStages, panStages, matrix, count > 0 ? bands[0].smoothing : 0.0f, left, right, numSamples);
    return true;
}

void Band::processBlock (Band* bands, int count, bool pans, const MatrixRamp* matrix, float* left, float* right,
                         int numSamples) noexcept
{
    float* const rightOrLeft = right != nullptr ? right : left;
    if (allSettled (bands, count))
    {
        if (runAsPipeline<ChainStage> (bands, count, pans, matrix, left, rightOrLeft, numSamples))
            return;
    }
    else if (runAsPipeline<GlidingStage> (bands, count, pans, matrix, left, rightOrLeft, numSamples))
    {
        const auto remaining = (float) power (1.0 - (double) bands[0].smoothing, numSamples);
        for (int b = 0; b < count; ++b)
            if (! bands[b].settled)
                bands[b].glideOver (remaining);
        return;
    }

    for (int j = 0; j < numSamples; ++j)
    {
        float l = left[j], r = rightOrLeft[j];
        for (int b = 0; b < count; ++b)
            bands[b].processEq (l, r);
        if (matrix != nullptr)
        {
            const Pair out = applyMatrix (matrix->at (j), Pair { l, r });
            l = out[0];
            r = out[1];
        }
        for (int b = 0; pans && b < count; ++b)
            bands[b].processPan (l, r);
        rightOrLeft[j] = r;
        left[j] = l;
    }
}

void Band::processEqBlock (Band* bands, int count, float* left, float* right, int numSamples) noexcept
{
    processBlock (bands, count, false, nullptr, left, right, numSamples);
}

void Band::processEqMatrixPanBlock (Band* bands, int count, const MatrixRamp* matrix, float* left, float* right,
                                    int numSamples) noexcept
{
    processBlock (bands, count, true, matrix, left, right, numSamples);
}
} // namespace vantor
