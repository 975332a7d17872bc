// ns per sample (pair) of a plug-in's whole processBlock at 48 kHz for a few block lengths:
// default settings, seven boosting bands held still, and the same with every stage moving
// (band gains and, where the plug-in has them, width, pan, depth and band pans retargeted at
// every block); in stereo, and in mono where the plug-in takes it. Built once per plug-in
// with its shared code; prints one table.
#include "Settings.h"
#include "common/RoundTable.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace vantor::bench;

constexpr double sampleRate = 48000;
constexpr int blockLengths[] { 32, 512, 4096 };
constexpr int samplesPerRound = 480000; // ten seconds of audio

// Median ns per stereo sample over several rounds, after one warm-up round.
double measure (std::unique_ptr<juce::AudioProcessor> processor, Setting setting, int blockLength)
{
    ProcessorRounds rounds (std::move (processor), setting, sampleRate, blockLength, samplesPerRound);
    return medianNsPerSample (rounds, (double) rounds.samplesPerRound());
}
} // namespace

// usage: BENCH [ROW [BLOCK]]: only the rows whose name contains ROW, e.g. "stereo, every stage
// moving", and only the column of block length BLOCK (for profiling one of them).
int main (int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    const int onlyBlock = argc > 2 ? std::atoi (argv[2]) : 0;
    const juce::ScopedJuceInitialiser_GUI juce; // the processor's timers need a message manager
    const auto name = testing_support::createProcessor()->getName();

    std::printf ("ns per sample (pair) of processBlock, %.0f Hz, median of %d rounds of %d samples\n",
                 sampleRate, vantor::bench::timedRounds, samplesPerRound);
    std::vector<std::string> header;
    for (const auto block : blockLengths)
        header.push_back ("block " + std::to_string (block));
    printRow ((name + " processBlock / setting").toStdString(), header);

    const std::pair<const char*, Setting> settings[] {
        { "default settings", defaults },
        { "seven bands boosting, still", sevenBandsStill },
        { "every stage set, still", everyStageStill },
        { "seven bands, every stage moving", everyStageMoving },
    };
    const std::pair<const char*, juce::AudioChannelSet> layouts[] { { "stereo", juce::AudioChannelSet::stereo() },
                                                                    { "mono", juce::AudioChannelSet::mono() } };
    for (const auto& [layoutName, layout] : layouts)
    {
        if (createInLayout (layout) == nullptr)
            continue;
        for (const auto& [settingName, setting] : settings)
        {
            const std::string row = std::string (layoutName) + ", " + settingName;
            if (row.find (only) == std::string::npos)
                continue;
            std::vector<std::string> cells;
            for (const auto block : blockLengths)
            {
                if (onlyBlock != 0 && block != onlyBlock)
                {
                    cells.push_back ("-");
                    continue;
                }
                char text[32];
                std::snprintf (text, sizeof text, "%.1f", measure (createInLayout (layout), setting, block));
                cells.push_back (text);
            }
            printRow (row, cells);
        }
    }
    return 0;
}
