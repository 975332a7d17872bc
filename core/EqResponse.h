// The equaliser's magnitude response for display: the exact transfer function of the same
// stages the audio runs, evaluated at the bilinear image of a frequency.
#pragma once

#include "core/BandSettings.h"

#include <array>
#include <complex>

namespace vantor
{
// Levels below this are reported as this: steep filters far from their corner fall below
// any float (two 48 dB/oct high-passes at 18 kHz give about -1060 dB at 20 Hz).
constexpr float eqResponseFloorDb = -300.0f;

// One band's complex response at `frequency`. Rates below 1000 Hz count as 1000 Hz, as in
// the bands themselves.
std::complex<float> bandResponse (BandSettings settings, float frequency, double sampleRate) noexcept;

// Level in dB of the bands that filter the mid signal (`side` false: routes "Stereo" and
// "Mid") or the side signal (`side` true: "Stereo" and "Side"); never below
// eqResponseFloorDb, never NaN.
float eqResponse (const std::array<BandSettings, 7>& bands, float frequency, double sampleRate, bool side) noexcept;
} // namespace vantor
