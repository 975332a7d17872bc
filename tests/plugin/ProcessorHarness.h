// Small helpers for driving a plug-in's processor in tests: creation through the plug-in
// entry, block processing, state blobs and parameter lookup by ID.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vantor
{
class ProcessorBase;
}

juce::AudioProcessor* createPluginFilter();

namespace testing_support
{
// A new processor through the plug-in entry, its group directories under peerRoot().
std::unique_ptr<juce::AudioProcessor> createProcessor();

// The shared processor interface behind the plug-in entry: identity, undo history, peers.
vantor::ProcessorBase& base (juce::AudioProcessor& processor);

// This test process's own root for group directories, removed when the process ends.
const juce::File& peerRoot();

// Runs the message loop (timers, async updates) for about `milliseconds`.
void pumpMessages (int milliseconds);

// Runs the message loop until `condition` holds, looking every 10 ms; false if it still does
// not after `timeoutMs`, which is generous: sanitized builds on a busy machine are slow.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000);

// The parameter with this ID, or null when the plug-in has none.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);
// The parameter with this ID; throws when the plug-in has none.
juce::RangedAudioParameter& parameter (juce::AudioProcessor& processor, const juce::String& id);

// A parameter's current plain (not normalised) value.
float plain (juce::AudioProcessor& processor, const juce::String& id);

// Sets a parameter by its plain value, as a host would.
void setPlain (juce::AudioProcessor& processor, const juce::String& id, float plainValue);

// A stereo test signal: different content in each channel, deterministic.
juce::AudioBuffer<float> makeSignal (int channels, int samples, double rate = 48000.0);

// Processes `buffer` in place in blocks of `blockSize` samples.
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize);

juce::MemoryBlock saveState (juce::AudioProcessor& processor);
std::unique_ptr<juce::XmlElement> stateXml (juce::AudioProcessor& processor);
void loadState (juce::AudioProcessor& processor, const juce::MemoryBlock& blob);
void loadXml (juce::AudioProcessor& processor, const juce::String& xmlText);

// Whether the processor accepts a main bus layout of `in` to `out`.
bool supportsLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out);

float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
} // namespace testing_support
