// Signal helpers for the core tests: sines and the level of one frequency in a rendered signal.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace vantor::test
{
inline double sineAt (double frequency, double sampleRate, std::size_t n)
{
    return std::sin (2.0 * M_PI * frequency * (double) n / sampleRate);
}

// Amplitude of the component at `frequency` in samples [first, end), by a least-squares fit
// of a sine and a cosine (exact for a pure tone over any window, whole periods or not).
inline double amplitudeAt (const std::vector<float>& samples, double frequency, double sampleRate, std::size_t first)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t n = first; n < samples.size(); ++n)
    {
        const double phase = 2.0 * M_PI * frequency * (double) n / sampleRate;
        const double s = std::sin (phase), c = std::cos (phase);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += samples[n] * s;
        yc += samples[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot (a, b);
}

inline double decibels (double amplitude)
{
    return 20.0 * std::log10 (amplitude);
}
} // namespace vantor::test
