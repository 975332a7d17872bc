// Blocks through a series of bands. Seven settled bands one sample at a time put seven
// conversions to mid/side and back, and seven stages, end to end on every sample's path;
// as one chain the path is one conversion and each stage's multiply-add, and the stages'
// own recurrences run side by side.
#include "core/Band.h"

#include <algorithm>

namespace vantor
{
namespace
{
// Samples converted to the chain's domain at a time, on the stack.
constexpr int chunkSize = 64;

// A pass keeps this many stages' states in registers.
constexpr int stagesPerPass = 8;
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

template <int stagesInPass>
void Band::runPass (const ChainStage* stages, Pair* samples, int numSamples) noexcept
{
    std::array<StageState, stagesInPass> states;
    for (int s = 0; s < stagesInPass; ++s)
        states[(std::size_t) s] = *stages[s].state;

    for (int j = 0; j < numSamples; ++j)
    {
        Pair x = samples[j];
        for (int s = 0; s < stagesInPass; ++s)
            x = runChainStage (stages[s], states[(std::size_t) s], x);
        samples[j] = x;
    }

    for (int s = 0; s < stagesInPass; ++s)
        *stages[s].state = states[(std::size_t) s];
}

void Band::runChain (const Chain& chain, Pair* samples, int numSamples) noexcept
{
    for (int first = 0; first < chain.size; first += stagesPerPass)
    {
        const ChainStage* stages = chain.stages.data() + first;
        switch (std::min (stagesPerPass, chain.size - first))
        {
            case 1: runPass<1> (stages, samples, numSamples); break;
            case 2: runPass<2> (stages, samples, numSamples); break;
            case 3: runPass<3> (stages, samples, numSamples); break;
            case 4: runPass<4> (stages, samples, numSamples); break;
            case 5: runPass<5> (stages, samples, numSamples); break;
            case 6: runPass<6> (stages, samples, numSamples); break;
            case 7: runPass<7> (stages, samples, numSamples); break;
            default: runPass<8> (stages, samples, numSamples); break;
        }
    }
}

namespace
{
template <typename Process>
void processPerSample (Band* bands, int count, float* left, float* right, int numSamples, Process process) noexcept
{
    for (int j = 0; j < numSamples; ++j)
    {
        float l = left[j], r = right != nullptr ? right[j] : l;
        for (int b = 0; b < count; ++b)
            (bands[b].*process) (l, r);
        left[j] = l;
        if (right != nullptr)
            right[j] = r;
    }
}
} // namespace

void Band::runChainOnBlock (const Chain& chain, bool midSide, float* left, float* right, int numSamples) noexcept
{
    std::array<Pair, chunkSize> pairs;
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : l;
        for (int j = 0; j < n; ++j)
            pairs[(std::size_t) j] = midSide ? Pair { 0.5f * (l[j] + r[j]), 0.5f * (l[j] - r[j]) } : Pair { l[j], r[j] };
        runChain (chain, pairs.data(), n);
        for (int j = 0; j < n; ++j)
        {
            const Pair p = pairs[(std::size_t) j];
            const Pair out = midSide ? Pair { p[0] + p[1], p[0] - p[1] } : p;
            if (right != nullptr)
                r[j] = out[1];
            l[j] = out[0];
        }
    }
}

void Band::processBlock (Band* bands, int count, float* left, float* right, int numSamples, bool equalisers) noexcept
{
    Chain chain;
    const bool collected = allSettled (bands, count)
                           && (equalisers ? collectEqStages (bands, count, chain) : collectPanStages (bands, count, chain));
    if (! collected)
        processPerSample (bands, count, left, right, numSamples, equalisers ? &Band::processEq : &Band::processPan);
    else if (chain.size > 0)
        runChainOnBlock (chain, equalisers, left, right, numSamples);
}

void Band::processEqBlock (Band* bands, int count, float* left, float* right, int numSamples) noexcept
{
    processBlock (bands, count, left, right, numSamples, true);
}

void Band::processPanBlock (Band* bands, int count, float* left, float* right, int numSamples) noexcept
{
    processBlock (bands, count, left, right, numSamples, false);
}
} // namespace vantor
