#include "core/DepthStage.h"

#include "core/WideClones.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace vantor
{
namespace
{
constexpr double cornerRadiansPerSecond = 11309.733552923255; // 2π·1800

// Eight samples of one channel.
using Eight = float __attribute__ ((vector_size (32)));
using EightInts = std::int32_t __attribute__ ((vector_size (32)));
constexpr int groupSize = 8;

// `x` moved up by `places` lanes, zeros below.
template <int places>
__attribute__ ((always_inline)) inline void shiftUp (const Eight& x, Eight& out) noexcept
{
    const Eight zero {};
#if defined(__clang__)
    out = __builtin_shufflevector (x, zero, (0 >= places ? 0 - places : 8), (1 >= places ? 1 - places : 8), (2 >= places ? 2 - places : 8),
                                   (3 >= places ? 3 - places : 8), (4 >= places ? 4 - places : 8), (5 >= places ? 5 - places : 8),
                                   (6 >= places ? 6 - places : 8), (7 >= places ? 7 - places : 8));
#else
    EightInts from;
    for (int i = 0; i < groupSize; ++i)
        from[i] = i >= places ? i - places : groupSize;
    out = __builtin_shuffle (x, zero, from);
#endif
}

// s_j = s_(j-1) + k·(x_j - s_(j-1)) eight samples at a time: with d = 1 - k each of the eight
// is the decayed sum of the group's inputs so far (three shifted multiply-adds) plus d^(i+1)
// times the state before the group. From one group to the next the only dependence is one
// scalar multiply-add, the last output worked out on its own from the last decayed sum: the
// state never goes through the vector, its lanes and back.
struct LowPass
{
    float k, d;
    Eight carried; // d, d², ... d⁸

    explicit LowPass (float coefficient) noexcept : k (coefficient), d (1.0f - coefficient)
    {
        float power = 1.0f;
        for (int i = 0; i < groupSize; ++i)
            carried[i] = power *= d;
    }

    // (Results go to references: a 32-byte vector returned by value has two calling
    // conventions, with and without AVX.)
    __attribute__ ((always_inline)) inline void run (const Eight& x, float& state, Eight& out) const noexcept
    {
        Eight u = k * x, shifted;
        shiftUp<1> (u, shifted);
        u += carried[0] * shifted;
        shiftUp<2> (u, shifted);
        u += carried[1] * shifted;
        shiftUp<4> (u, shifted);
        u += carried[3] * shifted;
        out = u + carried * state;
        state = u[groupSize - 1] + carried[groupSize - 1] * state;
    }
};

// A ramp as numbers of its own: the block's samples, written through float pointers, are
// never taken for it.
struct GroupRamp
{
    float start, step, target, steps;

    explicit GroupRamp (const LinearRamp& r) noexcept : start (r.start), step (r.step), target (r.target), steps ((float) r.steps) {}

    // The ramp's values at samples `at` to `at` + 7.
    __attribute__ ((always_inline)) inline void at (int sample, Eight& value) const noexcept
    {
        const Eight next = (float) (sample + 1) + Eight { 0, 1, 2, 3, 4, 5, 6, 7 };
        value = next < steps ? start + step * next : Eight {} + target;
    }
};

// One group of one channel in place: y = (x - m·(x - lowPass(x)))·g.
__attribute__ ((always_inline)) inline void applyToGroup (const LowPass& lowPass, float* samples, float& state, const Eight& m,
                                                         const Eight& g) noexcept
{
    Eight x, low;
    std::memcpy (&x, samples, sizeof (Eight));
    lowPass.run (x, state, low);
    const Eight y = (x - m * (x - low)) * g;
    std::memcpy (samples, &y, sizeof (Eight));
}

template <bool ramps>
__attribute__ ((always_inline)) inline int applyInGroups (float coefficient, std::array<float, 2>& states, float* left, float* right, int n,
                                                         const LinearRamp& amount, const LinearRamp& gain) noexcept
{
    const LowPass lowPass (coefficient);
    const GroupRamp amountRamp (amount), gainRamp (gain);
    float leftState = states[0], rightState = states[1];
    Eight m = Eight {} + amount.target, g = Eight {} + gain.target;
    int j = 0;
    for (; j + groupSize <= n; j += groupSize)
    {
        if constexpr (ramps)
            amountRamp.at (j, m), gainRamp.at (j, g);
        applyToGroup (lowPass, left + j, leftState, m, g);
        applyToGroup (lowPass, right + j, rightState, m, g);
    }
    states = { leftState, rightState };
    return j;
}

VANTOR_WIDE_CLONES int applySteady (float coefficient, std::array<float, 2>& states, float* left, float* right, int n,
                                    const LinearRamp& amount, const LinearRamp& gain) noexcept
{
    return applyInGroups<false> (coefficient, states, left, right, n, amount, gain);
}

VANTOR_WIDE_CLONES int applyRamping (float coefficient, std::array<float, 2>& states, float* left, float* right, int n,
                                     const LinearRamp& amount, const LinearRamp& gain) noexcept
{
    return applyInGroups<true> (coefficient, states, left, right, n, amount, gain);
}

VANTOR_WIDE_CLONES int trackInGroups (float coefficient, std::array<float, 2>& states, const float* left, const float* right, int n) noexcept
{
    const LowPass lowPass (coefficient);
    float leftState = states[0], rightState = states[1];
    int j = 0;
    for (; j + groupSize <= n; j += groupSize)
    {
        Eight x, low;
        std::memcpy (&x, left + j, sizeof (Eight));
        lowPass.run (x, leftState, low);
        std::memcpy (&x, right + j, sizeof (Eight));
        lowPass.run (x, rightState, low);
    }
    states = { leftState, rightState };
    return j;
}
} // namespace

void DepthStage::prepare (double sampleRate) noexcept
{
    coefficient = (float) (1.0 - std::exp (-cornerRadiansPerSecond / sampleRate));
    states = { 0.0f, 0.0f };
}

void DepthStage::apply (float* left, float* right, int n, const LinearRamp& amount, const LinearRamp& gain) noexcept
{
    const bool ramps = amount.steps > 0 || gain.steps > 0;
    int j = ramps ? applyRamping (coefficient, states, left, right, n, amount, gain)
                  : applySteady (coefficient, states, left, right, n, amount, gain);
    for (; j < n; ++j)
    {
        const float m = amount.at (j), g = gain.at (j);
        for (int c = 0; c < 2; ++c)
        {
            float& x = (c == 0 ? left : right)[j];
            states[(std::size_t) c] += coefficient * (x - states[(std::size_t) c]);
            x = (x - m * (x - states[(std::size_t) c])) * g;
        }
    }
}

void DepthStage::track (const float* left, const float* right, int n) noexcept
{
    int j = trackInGroups (coefficient, states, left, right, n);
    for (; j < n; ++j)
    {
        states[0] += coefficient * (left[j] - states[0]);
        states[1] += coefficient * (right[j] - states[1]);
    }
}

void DepthStage::finishBlock() noexcept
{
    for (float& s : states)
        if (! std::isfinite (s) || std::abs (s) < 1.0e-30f)
            s = 0.0f;
}
} // namespace vantor
