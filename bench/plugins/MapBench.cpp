// ns per stereo sample of Vantor Map's whole processBlock at 48 kHz for a few block lengths:
// default settings, seven boosting bands held still, and the same with every stage moving
// (width, pan and depth ramps and band pans retargeted at every block). Prints one table.
#include "ProcessorHarness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000;
constexpr int blockLengths[] { 32, 512, 4096 };
constexpr int samplesPerRound = 480000; // ten seconds of audio
constexpr int rounds = 5;

// What a setting does before every block (`block` counts them), its parameters looked up once.
using BlockAction = std::function<void (long block)>;
using Setting = BlockAction (*) (juce::AudioProcessor&);

BlockAction defaults (juce::AudioProcessor&)
{
    return [] (long) {};
}

// Every band a +6 dB bell, as the peer equalisers are measured.
void boostEveryBand (juce::AudioProcessor& processor)
{
    for (int band = 1; band <= 7; ++band)
    {
        testing_support::setPlain (processor, "eq" + juce::String (band) + "_shape", 0);
        testing_support::setPlain (processor, "eq" + juce::String (band) + "_gain", 6);
    }
}

BlockAction sevenBandsStill (juce::AudioProcessor& processor)
{
    boostEveryBand (processor);
    return [] (long) {};
}

// Seven boosting bands; width, pan, depth and the band pans swing between two values at every
// block, so their ramps (15 ms) and glides run all the time at short blocks.
BlockAction everyStageMoving (juce::AudioProcessor& processor)
{
    boostEveryBand (processor);
    struct Swing
    {
        juce::RangedAudioParameter* parameter;
        float centre, amplitude;
    };
    std::vector<Swing> swings { { &testing_support::parameter (processor, "width"), 1.0f, 0.5f },
                                { &testing_support::parameter (processor, "pan"), 0.0f, 0.4f },
                                { &testing_support::parameter (processor, "depth"), 0.0f, 0.5f } };
    for (int band = 1; band <= 7; ++band)
        swings.push_back ({ &testing_support::parameter (processor, "eq" + juce::String (band) + "_pan"), 0.0f,
                            band % 2 == 0 ? 0.5f : -0.5f });

    return [swings] (long block) {
        const float sign = block % 2 == 0 ? 1.0f : -1.0f;
        for (const auto& s : swings)
            s.parameter->setValueNotifyingHost (s.parameter->convertTo0to1 (s.centre + sign * s.amplitude));
    };
}

// Median ns per stereo sample over several rounds, after one warm-up round. Each block starts
// from the same noise, copied in: processing in place would feed the boosts their own output.
double measure (const Setting& setting, int blockLength)
{
    const auto processor = testing_support::createProcessor();
    processor->prepareToPlay (sampleRate, blockLength);

    const auto beforeBlock = setting (*processor);

    juce::AudioBuffer<float> source (2, blockLength), block (2, blockLength);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockLength; ++i)
            source.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    juce::MidiBuffer midi;
    const long blocksPerRound = std::max (1, samplesPerRound / blockLength);
    long blockCount = 0;
    std::vector<double> nsPerSample;
    for (int round = 0; round <= rounds; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (long b = 0; b < blocksPerRound; ++b)
        {
            beforeBlock (blockCount++);
            block.makeCopyOf (source, true);
            processor->processBlock (block, midi);
        }
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        if (round > 0)
            nsPerSample.push_back (elapsed.count() / (double) (blocksPerRound * blockLength));
    }
    std::nth_element (nsPerSample.begin(), nsPerSample.begin() + rounds / 2, nsPerSample.end());
    return nsPerSample[rounds / 2];
}

void printRow (const std::string& name, const std::vector<std::string>& cells)
{
    std::printf ("%-44s", name.c_str());
    for (const auto& cell : cells)
        std::printf ("%12s", cell.c_str());
    std::printf ("\n");
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce; // the processor's timers need a message manager

    std::printf ("ns per stereo sample of processBlock, %.0f Hz, median of %d rounds of %d samples\n",
                 sampleRate, rounds, samplesPerRound);
    std::vector<std::string> header;
    for (const auto block : blockLengths)
        header.push_back ("block " + std::to_string (block));
    printRow ("Vantor Map processBlock / setting", header);

    const std::pair<const char*, Setting> settings[] {
        { "default settings", defaults },
        { "seven bands boosting, still", sevenBandsStill },
        { "seven bands, every stage moving", everyStageMoving },
    };
    for (const auto& [name, setting] : settings)
    {
        std::vector<std::string> cells;
        for (const auto block : blockLengths)
        {
            char text[32];
            std::snprintf (text, sizeof text, "%.1f", measure (setting, block));
            cells.push_back (text);
        }
        printRow (name, cells);
    }
    return 0;
}
