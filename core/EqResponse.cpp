/*
 * Computes the equaliser curve that is drawn, from the same stage design the audio uses.
 * bandResponse multiplies the analog responses of a band's non-identity stages at the prewarped
 * tangent of the frequency being evaluated. eqResponse multiplies the bands that filter the mid or
 * side part and returns the magnitude in dB, floored at eqResponseFloorDb.
 */
#include "core/EqResponse.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
namespace
{
// This keeps prewarpedTangent's upper limit at 450 Hz or more.
constexpr double lowestSampleRate = 1000.0;

// The analog stage at normalised frequency omega:
// (1 + inputMix) + (lowMix + j·bandMix·omega) / ((1 - omega²) + j·k·omega).
std::complex<float> stageResponse (const Section& s, float omega) noexcept
{
    const std::complex<float> numerator { s.lowMix, s.bandMix * omega };
    const std::complex<float> denominator { 1.0f - omega * omega, s.k * omega };
    // At omega 0 this gives 1 + inputMix + lowMix, and as omega grows it tends to 1 + inputMix.
    return (1.0f + s.inputMix) + numerator / denominator;
}

bool bandFiltersPart (const BandSettings& band, bool side) noexcept
{
    // Stereo bands count for both parts; mid and side bands count only for their own part.
    return side ? band.route == routeStereo || band.route == routeSide
                : band.route == routeStereo || band.route == routeMid;
}
} // namespace

std::complex<float> bandResponse (BandSettings settings, float frequency, double sampleRate) noexcept
{
    sampleRate = std::max (lowestSampleRate, sampleRate);
    const float t = prewarpedTangent (frequency, sampleRate);
    std::complex<float> h { 1.0f, 0.0f };
    for (const Section& s : filterSections (settings, sampleRate))
        if (! s.isIdentity())
            h *= stageResponse (s, t / s.g);
    return h;
}

float eqResponse (const std::array<BandSettings, 7>& bands, float frequency, double sampleRate, bool side) noexcept
{
    // Multiplied in double precision: seven steep bands can go far below the float range.
    std::complex<double> h { 1.0, 0.0 };
    for (const BandSettings& band : bands)
        if (bandFiltersPart (band, side))
            h *= std::complex<double> (bandResponse (band, frequency, sampleRate));
    // A zero magnitude gives negative infinity here, which fails the comparison below and so
    // returns the floor.
    const double db = 20.0 * std::log10 (std::hypot (h.real(), h.imag()));
    return db >= eqResponseFloorDb ? (float) db : eqResponseFloorDb;
}
} // namespace vantor
