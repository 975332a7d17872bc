// What the table-printing benchmarks share: the median of timed rounds after a warm-up
// round, and one row of the printed table.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace vantor::bench
{
constexpr int timedRounds = 5;

// Median ns per sample over `timedRounds` rounds of `runRound`, which processes
// `samplesPerRound` samples; one untimed round first warms caches and glides.
template <typename RunRound>
double medianNsPerSample (RunRound&& runRound, double samplesPerRound)
{
    std::vector<double> nsPerSample;
    for (int round = 0; round <= timedRounds; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        runRound();
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        if (round > 0)
            nsPerSample.push_back (elapsed.count() / samplesPerRound);
    }
    std::nth_element (nsPerSample.begin(), nsPerSample.begin() + timedRounds / 2, nsPerSample.end());
    return nsPerSample[timedRounds / 2];
}

inline void printRow (const std::string& name, const std::vector<std::string>& cells)
{
    std::printf ("%-44s", name.c_str());
    for (const auto& cell : cells)
        std::printf ("%12s", cell.c_str());
    std::printf ("\n");
}
} // namespace vantor::bench
