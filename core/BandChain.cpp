// Blocks through a series of bands. Seven settled bands one sample at a time put seven
// conversions to mid/side and back, and seven stages, end to end on every sample's path. As
// one chain the signal is converted once, and the stages run as a pipeline: four stages side
// by side in each vector, stage p working on sample t - p at step t, so a step is a few
// vector operations for all stages at once and its only dependence on the step before is a
// one-stage shift of the outputs and the stages' own short recurrences. The map's equalisers,
// position matrix and pan stages make one pipeline, so the pans add little to the step.
#include "core/Band.h"

#include <algorithm>
#include <cstdint>

// The pipeline's loops are also compiled for AVX2 with FMA, chosen at load time where the
// processor has them. ThreadSanitizer's runtime is not up yet when that choice is made.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && ! defined(__SANITIZE_THREAD__)
#define VANTOR_WIDE_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define VANTOR_WIDE_CLONES
#endif

namespace vantor
{
namespace
{
using Pair = float __attribute__ ((vector_size (8)));
using Lanes = float __attribute__ ((vector_size (32)));            // mid (or left) of four stages, then their side (or right)
using LaneInts = std::int32_t __attribute__ ((vector_size (32))); // per lane, for choosing
constexpr int stagesPerVector = 4;
constexpr int maxVectors = 10;
} // namespace

// The stages lane by lane: vectors [0, eqVectors) hold equaliser stages in the mid/side
// domain, the rest pan stages in the left/right domain, each part padded to whole vectors
// with identity stages (output = input, state 0). Where the signal leaves the equalisers it
// goes back to left/right and through the position matrix, when there is one.
struct BandPipeline
{
    int vectors = 0, eqVectors = 0;
    bool matrixOn = false;
    std::array<float, 4> matrix {}; // left from left, left from right, right from left, right from right
    std::array<Lanes, maxVectors> g {}, twoA {}, twoAG {}, direct {}, c1 {}, c2 {}, s1 {}, s2 {};
    std::array<LaneInts, maxVectors> stageOfLane {};
};

namespace
{
// Lanes 3 and 7 of `previous`, then lanes 0-2 and 4-6 of `current`: every stage takes its
// predecessor's output, the first of each half the last of the vector before.
// (Written to a reference: a 32-byte vector returned by value would have two calling
// conventions, with and without AVX.)
inline __attribute__ ((always_inline)) void shiftIn (const Lanes& previous, const Lanes& current, Lanes& x) noexcept
{
#if defined(__clang__)
    x = __builtin_shufflevector (previous, current, 3, 8, 9, 10, 7, 12, 13, 14);
#else
    x = __builtin_shuffle (previous, current, LaneInts { 3, 8, 9, 10, 7, 12, 13, 14 });
#endif
}

inline Pair toMidSide (Pair x) noexcept
{
    return Pair { 0.5f * (x[0] + x[1]), 0.5f * (x[0] - x[1]) };
}

inline Pair fromMidSide (Pair x) noexcept
{
    return Pair { x[0] + x[1], x[0] - x[1] };
}

inline Pair applyMatrix (const std::array<float, 4>& m, Pair x) noexcept
{
    return Pair { m[0] * x[0] + m[1] * x[1], m[3] * x[1] + m[2] * x[0] };
}

inline Pair position (const BandPipeline& p, Pair x) noexcept
{
    return p.matrixOn ? applyMatrix (p.matrix, x) : x;
}

template <int vectors>
inline __attribute__ ((always_inline)) void runPipelineOf (BandPipeline& p, float* left, float* right, int n) noexcept
{
    constexpr int depth = vectors * stagesPerVector;
    const int eqVectors = p.eqVectors;
    std::array<Lanes, vectors> s1, s2, y {};
    for (int v = 0; v < vectors; ++v)
        s1[(std::size_t) v] = p.s1[(std::size_t) v], s2[(std::size_t) v] = p.s2[(std::size_t) v];

    // Stage p is fed at steps p to p + n - 1; outside them (the pipeline filling and
    // draining) its state stays as it is. The output of step t is sample t - depth + 1,
    // written after sample t was read, so the block is processed in place.
    auto step = [&] (int t, auto filling) __attribute__ ((always_inline)) {
        const Pair in = t < n ? Pair { left[t], right[t] } : Pair { 0.0f, 0.0f };
        const Pair first = eqVectors > 0 ? toMidSide (in) : position (p, in);
        Lanes previous = { 0, 0, 0, first[0], 0, 0, 0, first[1] };
        for (int v = 0; v < vectors; ++v)
        {
            const auto i = (std::size_t) v;
            if (v == eqVectors && v > 0)
            {
                const Pair crossing = position (p, fromMidSide (Pair { previous[3], previous[7] }));
                previous = Lanes { 0, 0, 0, crossing[0], 0, 0, 0, crossing[1] };
            }
            // Each stage takes the output its predecessor gave at the step before.
            Lanes x;
            shiftIn (previous, y[i], x);
            previous = y[i];
            const Lanes w = p.twoA[i] * s1[i] + p.twoAG[i] * (x - s2[i]);
            y[i] = p.direct[i] * x + p.c1[i] * s1[i] + p.c2[i] * s2[i];
            const Lanes nextS1 = w - s1[i], nextS2 = s2[i] + p.g[i] * w;
            if constexpr (decltype (filling)::value)
            {
                const LaneInts sample = t - p.stageOfLane[i];
                const LaneInts fed = (sample >= 0) & (sample < n);
                s1[i] = fed ? nextS1 : s1[i];
                s2[i] = fed ? nextS2 : s2[i];
            }
            else
            {
                s1[i] = nextS1;
                s2[i] = nextS2;
            }
        }
        if (t >= depth - 1)
        {
            Pair out { y[vectors - 1][3], y[vectors - 1][7] };
            if (eqVectors == vectors)
                out = position (p, fromMidSide (out));
            right[t - (depth - 1)] = out[1]; // a mono signal's right is its left: left last
            left[t - (depth - 1)] = out[0];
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
        p.s1[(std::size_t) v] = s1[(std::size_t) v], p.s2[(std::size_t) v] = s2[(std::size_t) v];
}

// In place on a block; `right` may be `left` for a mono signal. No delay: the pipeline
// fills and drains within the block.
VANTOR_WIDE_CLONES void runPipeline (BandPipeline& p, float* left, float* right, int n) noexcept
{
    switch (p.vectors)
    {
        case 1: runPipelineOf<1> (p, left, right, n); break;
        case 2: runPipelineOf<2> (p, left, right, n); break;
        case 3: runPipelineOf<3> (p, left, right, n); break;
        case 4: runPipelineOf<4> (p, left, right, n); break;
        case 5: runPipelineOf<5> (p, left, right, n); break;
        case 6: runPipelineOf<6> (p, left, right, n); break;
        case 7: runPipelineOf<7> (p, left, right, n); break;
        case 8: runPipelineOf<8> (p, left, right, n); break;
        case 9: runPipelineOf<9> (p, left, right, n); break;
        default: runPipelineOf<10> (p, left, right, n); break;
    }
}

int vectorsFor (int stages) noexcept
{
    return (stages + stagesPerVector - 1) / stagesPerVector;
}
} // namespace

// The output's parts from the states, BP = a·(s1 - g·s2) and LP = s2 + g·BP, gathered per
// state in double; they are off the recurrence, so their rounding stays in the output.
Band::ChainStage Band::chainStage (float g, float a, Pair direct, Pair bandMix, Pair lowMix, StageState& state) noexcept
{
    ChainStage c;
    c.g = g;
    c.twoA = 2.0f * a;
    c.twoAG = 2.0f * (a * g);
    c.direct = direct;
    const double ag = (double) a * g;
    for (int lane = 0; lane < 2; ++lane)
    {
        c.c1[lane] = (float) (bandMix[lane] * (double) a + lowMix[lane] * ag);
        c.c2[lane] = (float) (-bandMix[lane] * ag + lowMix[lane] * (1.0 - ag * g));
    }
    c.state = &state;
    return c;
}

bool Band::allSettled (const Band* bands, int count) noexcept
{
    return std::all_of (bands, bands + count, [] (const Band& band) { return band.settled; });
}

// Each active stage with its band's route as per-lane mixes: a lane the band leaves alone
// gets an identity output and keeps its state running, as the band's own path does.
bool Band::collectEqStages (Band* bands, int count, Chain& chain) noexcept
{
    chain.size = 0;
    for (int b = 0; b < count; ++b)
    {
        Band& band = bands[b];
        const Pair on { band.panAndRoute[2], band.panAndRoute[3] }; // 0 or 1 once settled
        const Pair off = 1.0f - on;
        for (int i = 0; i < maxSections; ++i)
        {
            if (((band.activeStages >> i) & 1u) == 0)
                continue;
            if (chain.size == maxChainStages)
                return false;
            const SettledStage& s = band.settledStages[(std::size_t) i];
            chain.stages[(std::size_t) chain.size++] = chainStage (s.g, s.a, on * s.direct + off, on * s.bandMix,
                                                                   on * s.lowMix, band.stageState[(std::size_t) i]);
        }
    }
    return true;
}

bool Band::collectPanStages (Band* bands, int count, Chain& chain) noexcept
{
    chain.size = 0;
    for (int b = 0; b < count; ++b)
    {
        Band& band = bands[b];
        if (! band.panActive)
            continue;
        if (chain.size == maxChainStages)
            return false;
        chain.stages[(std::size_t) chain.size++] = chainStage (band.panAndRoute[0], band.panA, band.settledPanDirect,
                                                               band.settledPanFromBand, Pair { 0.0f, 0.0f }, band.panState);
    }
    return true;
}

void Band::placeStages (BandPipeline& p, const Chain& chain, int firstVector) noexcept
{
    for (int stage = 0; stage < chain.size; ++stage)
    {
        const auto v = (std::size_t) (firstVector + stage / stagesPerVector);
        const int l = stage % stagesPerVector;
        const ChainStage& c = chain.stages[(std::size_t) stage];
        for (int side = 0; side < 2; ++side)
        {
            const int lane = l + side * stagesPerVector;
            p.g[v][lane] = c.g;
            p.twoA[v][lane] = c.twoA;
            p.twoAG[v][lane] = c.twoAG;
            p.direct[v][lane] = c.direct[side];
            p.c1[v][lane] = c.c1[side];
            p.c2[v][lane] = c.c2[side];
            p.s1[v][lane] = c.state->s1[side];
            p.s2[v][lane] = c.state->s2[side];
        }
    }
}

void Band::keepStates (const BandPipeline& p, const Chain& chain, int firstVector) noexcept
{
    for (int stage = 0; stage < chain.size; ++stage)
    {
        const auto v = (std::size_t) (firstVector + stage / stagesPerVector);
        const int l = stage % stagesPerVector;
        StageState& state = *chain.stages[(std::size_t) stage].state;
        state.s1 = Pair { p.s1[v][l], p.s1[v][l + stagesPerVector] };
        state.s2 = Pair { p.s2[v][l], p.s2[v][l + stagesPerVector] };
    }
}

void Band::runChains (const Chain& equalisers, const Chain& pans, const std::array<float, 4>* matrix, float* left,
                      float* right, int numSamples) noexcept
{
    BandPipeline p;
    p.eqVectors = vectorsFor (equalisers.size);
    p.vectors = p.eqVectors + vectorsFor (pans.size);
    p.matrixOn = matrix != nullptr;
    if (matrix != nullptr)
        p.matrix = *matrix;
    if (p.vectors == 0)
    {
        for (int j = 0; p.matrixOn && j < numSamples; ++j)
        {
            const Pair out = applyMatrix (p.matrix, Pair { left[j], right[j] });
            right[j] = out[1];
            left[j] = out[0];
        }
        return;
    }
    for (int lane = 0; lane < p.vectors * 2 * stagesPerVector; ++lane)
    {
        const auto v = (std::size_t) (lane / 8);
        p.stageOfLane[v][lane % 8] = (int) v * stagesPerVector + lane % stagesPerVector;
        p.direct[v][lane % 8] = 1.0f;
    }
    placeStages (p, equalisers, 0);
    placeStages (p, pans, p.eqVectors);
    runPipeline (p, left, right, numSamples);
    keepStates (p, equalisers, 0);
    keepStates (p, pans, p.eqVectors);
}

void Band::processBlock (Band* bands, int count, Parts parts, const std::array<float, 4>* matrix, float* left, float* right,
                         int numSamples) noexcept
{
    Chain equalisers, pans;
    const bool chained = allSettled (bands, count) && (! parts.equalisers || collectEqStages (bands, count, equalisers))
                         && (! parts.pans || collectPanStages (bands, count, pans))
                         && vectorsFor (equalisers.size) + vectorsFor (pans.size) <= maxVectors;
    if (chained)
    {
        runChains (equalisers, pans, matrix, left, right != nullptr ? right : left, numSamples);
        return;
    }
    for (int j = 0; j < numSamples; ++j)
    {
        float l = left[j], r = right != nullptr ? right[j] : l;
        if (parts.equalisers)
            for (int b = 0; b < count; ++b)
                bands[b].processEq (l, r);
        if (matrix != nullptr)
        {
            const Pair out = applyMatrix (*matrix, Pair { l, r });
            l = out[0];
            r = out[1];
        }
        if (parts.pans)
            for (int b = 0; b < count; ++b)
                bands[b].processPan (l, r);
        left[j] = l;
        if (right != nullptr)
            right[j] = r;
    }
}

void Band::processEqBlock (Band* bands, int count, float* left, float* right, int numSamples) noexcept
{
    processBlock (bands, count, { true, false }, nullptr, left, right, numSamples);
}

void Band::processPanBlock (Band* bands, int count, float* left, float* right, int numSamples) noexcept
{
    processBlock (bands, count, { false, true }, nullptr, left, right, numSamples);
}

void Band::processEqMatrixPanBlock (Band* bands, int count, const std::array<float, 4>* matrix, float* left, float* right,
                                    int numSamples) noexcept
{
    processBlock (bands, count, { true, true }, matrix, left, right, numSamples);
}
} // namespace vantor
