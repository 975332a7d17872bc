// ns per sample (pair) of a plug-in's whole processBlock at 48 kHz for a few block lengths:
// default settings, seven boosting bands held still, and the same with every stage moving
// (band gains and, where the plug-in has them, width, pan, depth and band pans retargeted at
// every block); in stereo, and in mono where the plug-in takes it. Built once per plug-in
// with its shared code; prints one table.
#include "ProcessorHarness.h"
#include "common/RoundTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vantor::bench::medianNsPerSample;
using vantor::bench::printRow;

constexpr double sampleRate = 48000;
constexpr int blockLengths[] { 32, 512, 4096 };
constexpr int samplesPerRound = 480000; // ten seconds of audio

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

// Seven boosting bands and, where the plug-in has them, band pans, width, pan and depth away
// from their defaults: every stage of the chain at work, held still.
BlockAction everyStageStill (juce::AudioProcessor& processor)
{
    boostEveryBand (processor);
    auto set = [&] (const juce::String& id, float value) {
        if (testing_support::findParameter (processor, id) != nullptr)
            testing_support::setPlain (processor, id, value);
    };
    set ("width", 1.4f);
    set ("pan", -0.3f);
    set ("depth", 0.5f);
    for (int band = 1; band <= 7; ++band)
        set ("eq" + juce::String (band) + "_pan", band % 2 == 0 ? 0.5f : -0.5f);
    return [] (long) {};
}

// Seven boosting bands whose gains swing, and width, pan, depth and the band pans where the
// plug-in has them, between two values at every block, so their ramps (15 ms) and glides run
// all the time at short blocks.
BlockAction everyStageMoving (juce::AudioProcessor& processor)
{
    boostEveryBand (processor);
    struct Swing
    {
        juce::RangedAudioParameter* parameter;
        float centre, amplitude;
    };
    std::vector<Swing> swings;
    auto swing = [&] (const juce::String& id, float centre, float amplitude) {
        if (auto* p = testing_support::findParameter (processor, id))
            swings.push_back ({ p, centre, amplitude });
    };
    swing ("width", 1.0f, 0.5f);
    swing ("pan", 0.0f, 0.4f);
    swing ("depth", 0.0f, 0.5f);
    for (int band = 1; band <= 7; ++band)
    {
        swing ("eq" + juce::String (band) + "_gain", 6.0f, 3.0f);
        swing ("eq" + juce::String (band) + "_pan", 0.0f, band % 2 == 0 ? 0.5f : -0.5f);
    }

    return [swings] (long block) {
        const float sign = block % 2 == 0 ? 1.0f : -1.0f;
        for (const auto& s : swings)
            s.parameter->setValueNotifyingHost (s.parameter->convertTo0to1 (s.centre + sign * s.amplitude));
    };
}

// A processor in the given layout; null when the plug-in refuses it.
std::unique_ptr<juce::AudioProcessor> createInLayout (const juce::AudioChannelSet& channels)
{
    auto processor = testing_support::createProcessor();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    if (! processor->setBusesLayout (layout))
        return nullptr;
    return processor;
}

// Median ns per stereo sample over several rounds, after one warm-up round. Each block starts
// from the same noise, copied in: processing in place would feed the boosts their own output.
double measure (juce::AudioProcessor& processor, const Setting& setting, int blockLength)
{
    processor.prepareToPlay (sampleRate, blockLength);
    const auto beforeBlock = setting (processor);

    const int channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<float> source (channels, blockLength), block (channels, blockLength);
    juce::Random random (1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockLength; ++i)
            source.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    juce::MidiBuffer midi;
    const long blocksPerRound = std::max (1, samplesPerRound / blockLength);
    long blockCount = 0;
    // Only processBlock is timed: the parameter changes come from the host between blocks.
    return medianNsPerSample ([&] {
        std::chrono::steady_clock::duration inProcessBlock {};
        for (long b = 0; b < blocksPerRound; ++b)
        {
            beforeBlock (blockCount++);
            block.makeCopyOf (source, true);
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (block, midi);
            inProcessBlock += std::chrono::steady_clock::now() - start;
        }
        return std::chrono::duration<double, std::nano> (inProcessBlock);
    }, (double) (blocksPerRound * blockLength));
}
} // namespace

// usage: BENCH [ROW]: only the rows whose name contains ROW, e.g. "stereo, every stage moving".
int main (int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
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
                char text[32];
                std::snprintf (text, sizeof text, "%.1f", measure (*createInLayout (layout), setting, block));
                cells.push_back (text);
            }
            printRow (row, cells);
        }
    }
    return 0;
}
