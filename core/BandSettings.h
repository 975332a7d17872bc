// One equaliser band's settings and the design of its second-order stages, shared by the
// audio (Band) and the drawn response (bandResponse), so what is heard is what is drawn.
#pragma once

#include <array>
#include <cstdint>

namespace vantor
{
enum BandShape : std::int32_t
{
    shapeBell = 0,
    shapeHighPass,
    shapeLowShelf,
    shapeHighShelf,
    shapeLowPass,
    shapeOff
};

enum BandRoute : std::int32_t
{
    routeStereo = 0,
    routeMid,
    routeSide
};

// slope 0 to 3 ("Suave" to "Máxima"): one to four stages for the pass and shelf shapes.
constexpr int maxSections = 4;

struct BandSettings
{
    float frequency = 1000.0f;
    float gain = 0.0f;
    float q = 1.0f;
    float pan = 0.0f;
    std::int32_t route = routeStereo;
    std::int32_t shape = shapeBell;
    std::int32_t slope = 0;
};

inline bool operator== (const BandSettings& a, const BandSettings& b) noexcept
{
    return a.frequency == b.frequency && a.gain == b.gain && a.q == b.q && a.pan == b.pan
           && a.route == b.route && a.shape == b.shape && a.slope == b.slope;
}
inline bool operator!= (const BandSettings& a, const BandSettings& b) noexcept { return ! (a == b); }

// One state-variable stage: y = (1 + inputMix)·x + bandMix·BP + lowMix·LP.
struct Section
{
    float g = 0.1f;
    float k = 1.4142135f;
    float inputMix = 0.0f;
    float bandMix = 0.0f;
    float lowMix = 0.0f;

    // A stage whose three mixes are 0 passes its input unchanged.
    bool isIdentity() const noexcept { return inputMix == 0.0f && bandMix == 0.0f && lowMix == 0.0f; }
};

using Sections = std::array<Section, maxSections>;

// The tangent of the prewarped frequency: 15 Hz below 15 Hz, at most 0.45·sampleRate.
// The stages' `g` and the response's evaluation point both come from here.
float prewarpedTangent (float frequency, double sampleRate) noexcept;

// Bell damping from Q: 4 below Q 0.25, 1/Q up to Q 8, 0.125 above.
float dampingFromQ (float q) noexcept;

// Up to four designed stages; positions not designed are identity stages.
Sections filterSections (BandSettings settings, double sampleRate) noexcept;
// The same, given the band's prewarpedTangent of its frequency at the rate.
Sections filterSectionsAtTangent (BandSettings settings, float tangent) noexcept;
} // namespace vantor
