/*
 * Designs the second-order state-variable stages of one band from its settings. filterSections
 * turns the frequency into a prewarped tangent and passes it to filterSectionsAtTangent. For bell
 * and off shapes that gives one stage; for pass and shelf shapes it gives slope+1 stages with
 * Butterworth damping. Positions it does not fill keep the default Section, whose zero mixes make
 * an identity stage.
 */
#include "core/BandSettings.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
namespace
{
constexpr float pi = 3.14159265f;
constexpr float lowestDesignFrequency = 15.0f;
constexpr float highestDesignFraction = 0.45f;

int designedSections (BandSettings settings) noexcept
{
    if (settings.shape == shapeBell || settings.shape == shapeOff)
        return 1;
    // Slope is clamped to 0..3, so slope 5 gives four stages and slope -1 gives one.
    return std::clamp (settings.slope, 0, maxSections - 1) + 1;
}

// Damping of stage i of a Butterworth filter of order 2n.
float butterworthDamping (int i, int n) noexcept
{
    // For n = 2 the dampings are 2·sin(3π/8) ≈ 1.848 and 2·sin(π/8) ≈ 0.765; for n = 1 the value
    // is 2·sin(π/4) ≈ 1.414.
    return 2.0f * std::sin ((float) (2 * n - 1 - 2 * i) * pi / (float) (4 * n));
}

Section bellSection (BandSettings settings, float g) noexcept
{
    const float k = dampingFromQ (settings.q);
    if (settings.shape == shapeOff)
        return { g, k, 0.0f, 0.0f, 0.0f };
    // Gain in dB becomes a linear amplitude, so 6 dB gives about 1.995. At omega 1 the stage
    // response is 1 + (a-1)·k/k = a, the band's peak gain.
    const float a = std::pow (10.0f, settings.gain / 20.0f);
    return { g, k, 0.0f, (a - 1.0f) * k, 0.0f };
}

// Stage i of n of a pass or shelf filter; each shelf stage carries gain/n of the band.
Section passOrShelfSection (BandSettings settings, float g, int i, int n) noexcept
{
    // Each stage carries gain/n dB, so 12 dB over four stages gives 3 dB and a ≈ 1.413 per stage.
    const float a = std::pow (10.0f, (settings.gain / (float) n) / 20.0f);
    const float s = std::sqrt (a);
    const float k = butterworthDamping (i, n);
    switch (settings.shape)
    {
        case shapeHighPass:  return { g, k, 0.0f, -k, -1.0f };
        // At omega 0 the stage gives 1 + (a-1) = a, and at high omega it gives 1. The stage's
        // tangent is scaled by a^(-1/4).
        case shapeLowShelf:  return { g / std::sqrt (s), k, 0.0f, (s - 1.0f) * k, a - 1.0f };
        // The mirror image of the low shelf: a at high omega, and a + (1-a) = 1 at omega 0.
        case shapeHighShelf: return { g * std::sqrt (s), k, a - 1.0f, (1.0f - s) * k * s, 1.0f - a };
        case shapeLowPass:   return { g, k, -1.0f, 0.0f, 1.0f };
        default:             return { g, k, 0.0f, 0.0f, 0.0f };
    }
}
} // namespace

float prewarpedTangent (float frequency, double sampleRate) noexcept
{
    const float highest = highestDesignFraction * (float) sampleRate;
    // Below 15 Hz the frequency is raised to 15 Hz, and it is capped at 0.45·rate (21600 Hz at 48
    // kHz).
    const float design = frequency < lowestDesignFrequency ? lowestDesignFrequency : std::min (frequency, highest);
    // For example, 1000 Hz at 48 kHz gives tan(0.0654) ≈ 0.0655.
    return std::tan ((float) ((double) (design * pi) / sampleRate));
}

float dampingFromQ (float q) noexcept
{
    // For example, Q 0.1 gives 4, Q 2 gives 0.5 and Q 20 gives 0.125.
    return q < 0.25f ? 4.0f : 1.0f / std::min (q, 8.0f);
}

Sections filterSections (BandSettings settings, double sampleRate) noexcept
{
    return filterSectionsAtTangent (settings, prewarpedTangent (settings.frequency, sampleRate));
}

Sections filterSectionsAtTangent (BandSettings settings, float g) noexcept
{
    Sections sections {};
    const int n = designedSections (settings);
    if (settings.shape == shapeBell || settings.shape == shapeOff)
    {
        sections[0] = bellSection (settings, g);
        return sections;
    }
    for (int i = 0; i < n; ++i)
        sections[(size_t) i] = passOrShelfSection (settings, g, i, n);
    return sections;
}
} // namespace vantor
