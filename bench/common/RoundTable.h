// What the table-printing benchmarks share: the median of timed rounds after a warm-up
// round, and one row of the printed table.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace vantor::bench
{
constexpr int timedRounds = 5;

// The middle one of `values` (not empty).
inline double median (std::vector<double> values)
{
    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Median ns per sample over `timedRounds` rounds of `runRound`, which processes
// `samplesPerRound` samples; one untimed round first warms caches and glides. A round that
// returns a duration counts that much of its time (the part it timed itself), else all of it.
template <typename RunRound>
double medianNsPerSample (RunRound&& runRound, double samplesPerRound)
{
    std::vector<double> nsPerSample;
    for (int round = 0; round <= timedRounds; ++round)
    {
        std::chrono::duration<double, std::nano> elapsed;
        const auto start = std::chrono::steady_clock::now();
        if constexpr (std::is_void_v<std::invoke_result_t<RunRound>>)
        {
            runRound();
            elapsed = std::chrono::steady_clock::now() - start;
        }
        else
            elapsed = runRound();
        if (round > 0)
            nsPerSample.push_back (elapsed.count() / samplesPerRound);
    }
    return median (nsPerSample);
}

inline void printRow (const std::string& name, const std::vector<std::string>& cells)
{
    std::printf ("%-44s", name.c_str());
    for (const auto& cell : cells)
        std::printf ("%12s", cell.c_str());
    std::printf ("\n");
}
} // namespace vantor::bench
