#include "core/Band.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
namespace
{
constexpr double lowestSampleRate = 1000.0;
constexpr double glideSeconds = 0.005;

// Below this a filter state is far under anything audible (about -400 dB); setting it to 0
// keeps a band fed with silence from decaying through denormals forever.
constexpr float negligibleState = 1.0e-20f;

// A glide has arrived when it can no longer move its value: 5 ms glides stop short by up to
// about 6e-5 of the value at 192 kHz in single precision, and values heading for 0 are done
// far below anything audible.
bool hasArrived (float current, float target) noexcept
{
    return std::abs (target - current) <= 1.0e-4f * std::abs (target) + 1.0e-9f;
}

template <typename Vector>
bool isFinite (Vector v) noexcept
{
    // x·0 is 0 for every finite x, NaN for NaN and infinities.
    const Vector zero = v * 0.0f;
    bool finite = true;
    for (int i = 0; i < (int) (sizeof (Vector) / sizeof (float)); ++i)
        finite = finite && zero[i] == 0.0f;
    return finite;
}

template <typename Vector>
void flushNegligible (Vector& v) noexcept
{
    const Vector magnitude = v < 0.0f ? -v : v;
    v = magnitude < negligibleState ? Vector {} : v;
}

// Flushes a finite state's negligible parts and keeps it; a state no longer finite restarts
// from silence and is reported, so that its coefficients can be snapped too.
template <typename State>
bool keepIfFinite (State& state) noexcept
{
    if (! isFinite (state.s1) || ! isFinite (state.s2))
    {
        state = {};
        return false;
    }
    flushNegligible (state.s1);
    flushNegligible (state.s2);
    return true;
}
} // namespace

float Band::tangentOf (float frequency) noexcept
{
    if (frequency != tangentFrequency)
    {
        tangentFrequency = frequency;
        tangent = prewarpedTangent (frequency, sampleRate);
    }
    return tangent;
}

Band::Targets Band::derive (BandSettings settings) noexcept
{
    float p = settings.pan;
    if (std::abs (p) > 0.999999f)
        p = std::copysign (1.0f, p);

    const bool on = settings.shape != shapeOff;
    const float midMix = on && settings.route != routeSide ? 1.0f : 0.0f;
    const float sideMix = on && settings.route != routeMid ? 1.0f : 0.0f;

    Targets t;
    const float g = tangentOf (settings.frequency);
    t.sections = filterSectionsAtTangent (settings, g);
    t.panAndRoute = Quad { g, dampingFromQ (settings.q), midMix, sideMix };
    t.panOffset = on ? Pair { std::sqrt (1.0f - std::max (p, 0.0f)) - 1.0f, std::sqrt (1.0f + std::min (p, 0.0f)) - 1.0f }
                     : Pair { 0.0f, 0.0f };
    return t;
}

void Band::prepare (double newSampleRate, BandSettings settings) noexcept
{
    sampleRate = std::max (lowestSampleRate, newSampleRate);
    tangentFrequency = -1.0f;
    smoothing = (float) (1.0 - std::exp (-1.0 / (glideSeconds * sampleRate)));
    stageState = {};
    panState = {};
    setTarget (settings);
    settle();
}

void Band::setTarget (BandSettings settings) noexcept
{
    const Targets t = derive (settings);
    targetSections = t.sections;
    targetPanAndRoute = t.panAndRoute;
    targetPanOffset = t.panOffset;
    settled = false;
}

void Band::finishBlock() noexcept
{
    tidyStates();
    if (! settled && glidesHaveArrived())
        settle();
}

// Only the stages in use: the others' states are 0 and nothing feeds them.
void Band::tidyStates() noexcept
{
    for (size_t i = 0; i < stageState.size(); ++i)
        if (runsStage ((int) i) && ! keepIfFinite (stageState[i]))
            sections[i] = targetSections[i];
    if (keepIfFinite (panState))
        return;
    panAndRoute = targetPanAndRoute;
    panOffset = targetPanOffset;
    panA = stageGain (panAndRoute[0], panAndRoute[1]);
}

bool Band::glidesHaveArrived() const noexcept
{
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const Section& c = sections[i];
        const Section& t = targetSections[i];
        if (! (hasArrived (c.g, t.g) && hasArrived (c.k, t.k) && hasArrived (c.inputMix, t.inputMix)
               && hasArrived (c.bandMix, t.bandMix) && hasArrived (c.lowMix, t.lowMix)))
            return false;
    }
    for (int i = 0; i < 4; ++i)
        if (! hasArrived (panAndRoute[i], targetPanAndRoute[i]))
            return false;
    return hasArrived (panOffset[0], targetPanOffset[0]) && hasArrived (panOffset[1], targetPanOffset[1]);
}

void Band::stopFadedStages() noexcept
{
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const Section& c = sections[i];
        if (targetSections[i].isIdentity() && std::abs (c.inputMix) + std::abs (c.bandMix) + std::abs (c.lowMix) < 1.0e-6f)
        {
            sections[i] = targetSections[i];
            stageState[i] = {};
        }
    }
}

void Band::glideOver (float remaining) noexcept
{
    // A value the glide can no longer move (a few units of rounding short of its target) takes
    // its target, so that it counts as still while the band's other values go on moving.
    auto glide = [remaining] (auto& current, const auto& target) {
        const auto next = target + (current - target) * remaining;
        current = next == current ? target : next;
    };
    for (size_t i = 0; i < sections.size(); ++i)
    {
        Section& c = sections[i];
        const Section& t = targetSections[i];
        glide (c.g, t.g);
        glide (c.k, t.k);
        glide (c.inputMix, t.inputMix);
        glide (c.bandMix, t.bandMix);
        glide (c.lowMix, t.lowMix);
    }
    glide (panAndRoute, targetPanAndRoute);
    glide (panOffset, targetPanOffset);
    panA = stageGain (panAndRoute[0], panAndRoute[1]);
}

Band::SettledStage Band::settledStage (const Section& c) noexcept
{
    SettledStage s;
    s.g = c.g;
    s.a = stageGain (c.g, c.k);
    s.ag = s.a * c.g;
    s.direct = (1.0f + c.inputMix) + c.bandMix * s.ag + c.lowMix * c.g * s.ag;
    s.bandMix = c.bandMix;
    s.lowMix = c.lowMix;
    return s;
}

void Band::settle() noexcept
{
    sections = targetSections;
    panAndRoute = targetPanAndRoute;
    panOffset = targetPanOffset;
    panA = stageGain (panAndRoute[0], panAndRoute[1]);

    activeStages = 0;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        settledStages[i] = settledStage (sections[i]);
        if (sections[i].isIdentity())
            stageState[i] = {}; // as the per-sample bypass would have left it
        else
            activeStages |= 1u << i;
    }

    panActive = panOffset[0] != 0.0f || panOffset[1] != 0.0f;
    settledPanFromBand = panOffset * panAndRoute[1];
    settledPanDirect = 1.0f + settledPanFromBand * (panA * panAndRoute[0]);
    if (! panActive)
        panState = {}; // a skipped pan stage starts from silence when it is used again
    settleChainStages();
    settled = true;
}

// Each active stage with the band's route as per-lane mixes: a lane the band leaves alone
// gets an identity output and keeps its state running, as the band's own path does.
void Band::settleChainStages() noexcept
{
    const Pair on { panAndRoute[2], panAndRoute[3] }; // 0 or 1 once settled
    const Pair off = 1.0f - on;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const SettledStage& s = settledStages[i];
        const bool bandPass = sections[i].inputMix == 0.0f && sections[i].lowMix == 0.0f;
        chainStages[i] = chainStage (s.g, s.a, on * s.direct + off, on * s.bandMix, on * s.lowMix, bandPass);
    }
    panChainStage = chainStage (panAndRoute[0], panA, settledPanDirect, settledPanFromBand, Pair { 0.0f, 0.0f }, true);
}
} // namespace vantor
