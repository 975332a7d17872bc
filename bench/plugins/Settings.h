// The settings the whole-processBlock benchmarks run a plug-in at, and timed rounds of its
// processBlock at one of them: only processBlock is timed, the parameter changes come from the
// host between blocks.
#pragma once

#include "ProcessorHarness.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vantor::bench
{
// What a setting does before every block (`block` counts them), its parameters looked up once.
using BlockAction = std::function<void (long block)>;
using Setting = BlockAction (*) (juce::AudioProcessor&);

inline BlockAction defaults (juce::AudioProcessor&)
{
    return [] (long) {};
}

// Every band a +6 dB bell, as the peer equalisers are measured.
inline void boostEveryBand (juce::AudioProcessor& processor)
{
    for (int band = 1; band <= 7; ++band)
    {
        testing_support::setPlain (processor, "eq" + juce::String (band) + "_shape", 0);
        testing_support::setPlain (processor, "eq" + juce::String (band) + "_gain", 6);
    }
}

inline BlockAction sevenBandsStill (juce::AudioProcessor& processor)
{
    boostEveryBand (processor);
    return [] (long) {};
}

// Seven boosting bands and, where the plug-in has them, band pans, width, pan and depth away
// from their defaults: every stage of the chain at work, held still.
inline BlockAction everyStageStill (juce::AudioProcessor& processor)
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
inline BlockAction everyStageMoving (juce::AudioProcessor& processor)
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
inline std::unique_ptr<juce::AudioProcessor> createInLayout (const juce::AudioChannelSet& channels)
{
    auto processor = testing_support::createProcessor();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    if (! processor->setBusesLayout (layout))
        return nullptr;
    return processor;
}

// Rounds of blocks through a prepared processor at a setting. Each block starts from the same
// noise, copied in: processing in place would feed the boosts their own output.
class ProcessorRounds
{
public:
    ProcessorRounds (std::unique_ptr<juce::AudioProcessor> p, Setting setting, double sampleRate, int blockLength, int samplesPerRound)
        : processor (std::move (p)), blocksPerRound (std::max (1, samplesPerRound / blockLength))
    {
        processor->prepareToPlay (sampleRate, blockLength);
        beforeBlock = setting (*processor);
        const int channels = processor->getTotalNumInputChannels();
        source.setSize (channels, blockLength);
        block.setSize (channels, blockLength);
        juce::Random random (1);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockLength; ++i)
                source.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    }

    int samplesPerRound() const { return blocksPerRound * block.getNumSamples(); }

    // One round; returns the time spent in processBlock.
    std::chrono::duration<double, std::nano> operator()()
    {
        std::chrono::steady_clock::duration inProcessBlock {};
        for (int b = 0; b < blocksPerRound; ++b)
        {
            beforeBlock (blockCount++);
            block.makeCopyOf (source, true);
            const auto start = std::chrono::steady_clock::now();
            processor->processBlock (block, midi);
            inProcessBlock += std::chrono::steady_clock::now() - start;
        }
        return inProcessBlock;
    }

private:
    std::unique_ptr<juce::AudioProcessor> processor;
    BlockAction beforeBlock;
    juce::AudioBuffer<float> source, block;
    juce::MidiBuffer midi;
    int blocksPerRound;
    long blockCount = 0;
};
} // namespace vantor::bench
