// One equaliser band on a stereo pair: up to four stages in the mid/side domain, applied to
// the mid part, the side part or both, with every coefficient gliding towards new settings
// (5 ms per sample), and the band pan stage the map runs after its position matrix.
#pragma once

#include "core/BandSettings.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace vantor
{
struct BandPipeline;

// A value over a block, as a linear ramp with `steps` steps still to go gives it: at the
// block's sample j it is start + step·(j + 1) while j + 1 < steps, else target.
struct LinearRamp
{
    float start = 0.0f, step = 0.0f, target = 0.0f;
    int steps = 0;

    static LinearRamp constant (float value) noexcept { return { value, 0.0f, value, 0 }; }
    float at (int sample) const noexcept { return sample + 1 < steps ? start + step * (float) (sample + 1) : target; }
};

class Band
{
public:
    // Restarts the band at `settings` without gliding; rates below 1000 Hz count as 1000 Hz.
    void prepare (double sampleRate, BandSettings settings) noexcept;

    // New targets; the current values glide there sample by sample.
    void setTarget (BandSettings settings) noexcept;

    // Filters one sample pair in place.
    inline void processEq (float& left, float& right) noexcept;

    // The band pan stage for the same sample, after processEq of this band.
    inline void processPan (float& left, float& right) noexcept;

    // Call once at the end of every audio block, after its last processEq/processPan.
    // A stage whose state is no longer finite (a NaN or infinity came in) restarts from
    // silence with its coefficients snapped to their targets; states too small to matter
    // are set to 0 so silence ends in exact zeros; glides that have arrived are settled,
    // after which identity stages and a pan stage without offsets are skipped entirely.
    void finishBlock() noexcept;

    // Whether none of `count` bands is gliding.
    static bool allSettled (const Band* bands, int count) noexcept;

    // The map's position matrix over a block, gains {left from left, left from right, right from
    // left, right from right}.
    struct MatrixRamp
    {
        std::array<LinearRamp, 4> gains;

        static MatrixRamp constant (std::array<float, 4> gains) noexcept;
        std::array<float, 4> at (int sample) const noexcept;
    };

    // A block through `count` bands in series, in place: their equalisers, or (the map's band
    // path) their equalisers, the position matrix (null: none) and their pan stages. `right`
    // is null for a mono signal, its own left and right. The active stages of all bands run
    // as one pipeline: the equalisers all in the mid/side domain, converted to and back once
    // per sample with each band's route folded into its stages' per-lane mixes, several
    // stages side by side in each vector. Settled bands run a form of their stages rearranged
    // for a short recurrence; gliding bands glide every coefficient per sample as processEq
    // does, their pans following their equalisers' glides. Both give what processEq and
    // processPan give on each sample in turn, up to rounding; with no active stage the signal
    // is not touched. A band of several stages whose route is changing runs the block per
    // sample, and so does every band with it.
    static void processEqBlock (Band* bands, int count, float* left, float* right, int numSamples) noexcept;
    static void processEqMatrixPanBlock (Band* bands, int count, const MatrixRamp* matrix, float* left, float* right,
                                         int numSamples) noexcept;

private:
    using Pair = float __attribute__ ((vector_size (8)));  // {mid, side} or {left, right}
    using Quad = float __attribute__ ((vector_size (16))); // {panG, panK, midMix, sideMix}

    struct StageState
    {
        Pair s1 {}, s2 {};
    };

    struct Targets
    {
        Sections sections;
        Quad panAndRoute;
        Pair panOffset;
    };

    Targets derive (BandSettings settings) noexcept;
    float tangentOf (float frequency) noexcept;
    void glidePanAndRoute() noexcept;
    Pair runGlidingStage (int index, Pair x) noexcept;
    // Per stage in use: a state that is no longer finite restarts; one too small to matter
    // becomes 0.
    void tidyStates() noexcept;
    bool glidesHaveArrived() const noexcept;
    void settle() noexcept;
    void settleChainStages() noexcept;

    // A settled stage's output is direct·x plus a part of the state alone, so the path from
    // input to output is one multiply and one add; the state update follows off that path.
    struct SettledStage
    {
        float g = 0, a = 0, ag = 0, direct = 1, bandMix = 0, lowMix = 0;
    };

    static SettledStage settledStage (const Section& c) noexcept;

    // A settled stage in a chain, its output mixes per lane (mid and side, or left and right).
    // Written for a short recurrence: w = 2·BP = 2a·s1 + 2ag·(x - s2), s1 ← w - s1,
    // s2 ← s2 + g·w, and the output is direct·x + c1·s1 + c2·s2 from the old states, or for
    // a band-pass stage (no input or low-pass mix) x + mix·BP = x + bandGain·w', bandGain
    // being mix·ag and w' = 2·BP / 2ag (the pipeline's scaled form).
    struct ChainStage
    {
        float g = 0, twoA = 0, twoAG = 0;
        Pair direct {}, c1 {}, c2 {}, bandGain {};
        bool bandPass = false;
        StageState* state = nullptr;
    };

    // A gliding stage in a chain: its coefficients now and their targets, and per lane the
    // part of its change that reaches the output (the band's route weight for an equaliser
    // stage, the pan offset for a pan stage, itself gliding).
    struct GlidingStage
    {
        Section now, target;
        Pair mixNow, mixTarget;
        StageState* state = nullptr;
    };

    // `bandPass`: the stage has no input or low-pass mix (a bell, a pan), whatever its route.
    static ChainStage chainStage (float g, float a, Pair direct, Pair bandMix, Pair lowMix, bool bandPass) noexcept;

    static constexpr int maxChainStages = 32;
    // Up to maxChainStages stages, gathered anew for every block: their storage is left
    // uninitialised until a stage is added (it is sizeable, and most of it goes unused).
    template <typename Stage>
    struct Chain
    {
        int size = 0;

        bool add (const Stage& stage) noexcept;
        const Stage& operator[] (int i) const noexcept { return *std::launder (reinterpret_cast<const Stage*> (storage) + i); }

    private:
        static_assert (std::is_trivially_destructible_v<Stage>);
        alignas (Stage) unsigned char storage[sizeof (Stage) * maxChainStages];
    };
    using SettledChain = Chain<ChainStage>;
    using GlidingChain = Chain<GlidingStage>;

    static bool collectEqStages (Band* bands, int count, SettledChain& chain) noexcept;
    static bool collectPanStages (Band* bands, int count, SettledChain& chain) noexcept;
    static bool collectEqStages (Band* bands, int count, GlidingChain& chain) noexcept;
    static bool collectPanStages (Band* bands, int count, GlidingChain& chain) noexcept;
    static void placeStages (BandPipeline& pipeline, const SettledChain& chain, int firstVector) noexcept;
    // What gliding stages need worked out per sample: input and low-pass terms (stages other
    // than band-pass ones), and their frequencies and dampings (poles), where any glides, or
    // where a mix and a band mix glide together (the full form, without the settled filters).
    struct GlidingTerms
    {
        bool inputAndLow, poles;
    };
    static GlidingTerms glidingTerms (const GlidingChain& equalisers, const GlidingChain& pans) noexcept;
    static void placeStages (BandPipeline& pipeline, const GlidingChain& chain, int firstVector, GlidingTerms terms) noexcept;
    template <typename Stage>
    static void keepStates (const BandPipeline& pipeline, const Chain<Stage>& chain, int firstVector) noexcept;
    // In place on a block, `right` being `left` for a mono signal.
    template <typename Stage>
    static void runChains (const Chain<Stage>& equalisers, const Chain<Stage>& pans, const MatrixRamp* matrix,
                           float smoothing, float* left, float* right, int numSamples) noexcept;
    template <typename Stage>
    static bool runAsPipeline (Band* bands, int count, bool pans, const MatrixRamp* matrix, float* left, float* right,
                               int numSamples) noexcept;

    // Stops a gliding band's stages whose targets are identity stages and whose mixes have
    // faded out, as processEq stops them: they take their targets and restart from silence.
    void stopFadedStages() noexcept;
    // Whether processEq runs stage `index` now (once faded stages are stopped).
    bool runsStage (int index) const noexcept
    {
        if (settled)
            return ((activeStages >> index) & 1u) != 0;
        return ! (sections[(std::size_t) index].isIdentity() && targetSections[(std::size_t) index].isIdentity());
    }
    // Moves every gliding value on by n samples' glides at once: after n steps of
    // current += α·(target - current) a value is target + (current - target)·(1 - α)^n,
    // `remaining` being (1 - α)^n.
    void glideOver (float remaining) noexcept;

    // The parts asked for over a block, as one pipeline where the bands allow it.
    static void processBlock (Band* bands, int count, bool pans, const MatrixRamp* matrix, float* left, float* right,
                              int numSamples) noexcept;

    static Pair runSettledStage (const SettledStage& c, StageState& state, Pair x) noexcept
    {
        const Pair v = c.a * (state.s1 - c.g * state.s2);
        const Pair fromState = c.bandMix * v + c.lowMix * (state.s2 + c.g * v);
        const Pair bp = c.ag * x + v;
        const Pair lp = state.s2 + c.g * bp;
        state.s1 = 2.0f * bp - state.s1;
        state.s2 = 2.0f * lp - state.s2;
        return c.direct * x + fromState;
    }

    static Pair runStage (const Section& c, float a, StageState& state, Pair x) noexcept
    {
        const Pair bp = a * (state.s1 + c.g * (x - state.s2));
        const Pair lp = state.s2 + c.g * bp;
        state.s1 = 2.0f * bp - state.s1;
        state.s2 = 2.0f * lp - state.s2;
        return (1.0f + c.inputMix) * x + c.bandMix * bp + c.lowMix * lp;
    }

    static float stageGain (float g, float k) noexcept { return 1.0f / (1.0f + g * (g + k)); }

    std::array<StageState, maxSections> stageState {};
    StageState panState {};
    Sections sections {};
    Quad panAndRoute {};
    Pair panOffset {};
    Sections targetSections {};
    Quad targetPanAndRoute {};
    Pair targetPanOffset {};
    float smoothing = 1.0f;
    float panA = 1.0f;
    double sampleRate = 48000.0;
    // The last frequency's prewarped tangent: automation mostly moves gains and pans.
    float tangentFrequency = -1.0f, tangent = 0.0f;

    // Valid while settled: current values equal their targets, so per-sample glides, the
    // bypass tests and the stage gains are hoisted out of the sample loop.
    bool settled = true;
    std::uint32_t activeStages = 0; // bit i: stage i is not an identity stage
    bool panActive = false;
    std::array<SettledStage, maxSections> settledStages {};
    Pair settledPanDirect {}; // 1 + offset·k·a·g per channel
    Pair settledPanFromBand {}; // offset·k
    // The settled stages as the pipeline takes them; their states are this band's.
    std::array<ChainStage, maxSections> chainStages {};
    ChainStage panChainStage {};
};

inline void Band::processEq (float& left, float& right) noexcept
{
    if (settled && activeStages == 0)
        return;

    const Pair input { 0.5f * (left + right), 0.5f * (left - right) };
    Pair x = input;
    if (settled)
    {
        for (int i = 0; i < maxSections; ++i)
            if ((activeStages >> i) & 1u)
                x = runSettledStage (settledStages[(std::size_t) i], stageState[(std::size_t) i], x);
    }
    else
    {
        glidePanAndRoute();
        for (int i = 0; i < maxSections; ++i)
            x = runGlidingStage (i, x);
    }

    const Pair delta = x - input;
    const float mid = panAndRoute[2] * delta[0];
    const float side = panAndRoute[3] * delta[1];
    left += mid + side;
    right += mid - side;
}

inline void Band::processPan (float& left, float& right) noexcept
{
    if (settled && ! panActive)
        return;

    const float g = panAndRoute[0];
    const Pair x { left, right };
    if (settled)
    {
        const Pair v = panA * (panState.s1 - g * panState.s2);
        const Pair y = settledPanDirect * x + settledPanFromBand * v;
        const Pair bp = (panA * g) * x + v;
        const Pair lp = panState.s2 + g * bp;
        panState.s1 = 2.0f * bp - panState.s1;
        panState.s2 = 2.0f * lp - panState.s2;
        left = y[0];
        right = y[1];
        return;
    }

    const Pair bp = panA * (panState.s1 + g * (x - panState.s2));
    const Pair lp = panState.s2 + g * bp;
    panState.s1 = 2.0f * bp - panState.s1;
    panState.s2 = 2.0f * lp - panState.s2;
    const Pair y = x + panOffset * panAndRoute[1] * bp;
    left = y[0];
    right = y[1];
}

inline void Band::glidePanAndRoute() noexcept
{
    panAndRoute += smoothing * (targetPanAndRoute - panAndRoute);
    panOffset += smoothing * (targetPanOffset - panOffset);
    panA = stageGain (panAndRoute[0], panAndRoute[1]);
}

inline Band::Pair Band::runGlidingStage (int index, Pair x) noexcept
{
    Section& c = sections[(std::size_t) index];
    const Section& t = targetSections[(std::size_t) index];
    StageState& state = stageState[(std::size_t) index];
    if (t.isIdentity() && std::abs (c.inputMix) + std::abs (c.bandMix) + std::abs (c.lowMix) < 1.0e-6f)
    {
        c = t;
        state = {};
        return x;
    }
    const float a = smoothing;
    c.g += a * (t.g - c.g);
    c.k += a * (t.k - c.k);
    c.inputMix += a * (t.inputMix - c.inputMix);
    c.bandMix += a * (t.bandMix - c.bandMix);
    c.lowMix += a * (t.lowMix - c.lowMix);
    return runStage (c, stageGain (c.g, c.k), state, x);
}
} // namespace vantor
