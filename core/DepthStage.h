// The map's depth stage on a stereo pair: a one-pole low-pass at 1800 Hz mixed in by `amount`
// (0 leaves the signal alone, 1 is the low-pass alone, between them the sound goes behind),
// then a level. Each channel runs eight samples at a time.
#pragma once

#include "core/Band.h"

#include <array>

namespace vantor
{
class DepthStage
{
public:
    // The low-pass for the rate, its states at rest.
    void prepare (double sampleRate) noexcept;

    // In place on a block: y = (x - amount·(x - lowPass(x)))·gain, amount and gain as their
    // ramps give them sample by sample.
    void apply (float* left, float* right, int numSamples, const LinearRamp& amount, const LinearRamp& gain) noexcept;

    // A transparent stage over a block: only the low-pass moves on, ready for a change of depth.
    void track (const float* left, const float* right, int numSamples) noexcept;

    // At the end of every block: a state that is not finite (a NaN or infinity came in) or too
    // small to matter restarts from 0. With denormals flushed the low-pass's step k·s vanishes
    // near the smallest normal float and would leave s stuck there for ever.
    void finishBlock() noexcept;

    std::array<float, 2> lowPassStates() const noexcept { return states; }

private:
    float coefficient = 0.0f;
    std::array<float, 2> states {};
};
} // namespace vantor
