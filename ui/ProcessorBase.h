// What the two plug-ins' processors share: the parameter tree and its undo history, the
// seven equaliser bands fed from their parameters, the analyzer and its message-thread copy,
// the instance identity, the fixed answers to the host, and the saved state's common part.
#pragma once

#include "core/Analyzer.h"
#include "core/Band.h"
#include "core/Peers.h"
#include "ui/InstanceIdentity.h"
#include "ui/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

namespace vantor
{
// A parameter's raw value as the processors read it: a value no float range holds (NaN or an
// infinity, from a host, a typed box or anywhere) reads as the parameter's default, so audio,
// the published view and the saved state never carry one.
class RawValue
{
public:
    RawValue() = default;
    RawValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id);

    float load() const noexcept
    {
        const float v = value->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : fallback;
    }
    explicit operator bool() const noexcept { return value != nullptr; }

private:
    std::atomic<float>* value = nullptr;
    float fallback = 0.0f;
};

// A parameter's normalised value, its default when the value is not finite.
float finiteNormalisedValue (const juce::RangedAudioParameter& parameter);

class ProcessorBase : public juce::AudioProcessor,
                      public InstanceIdentity,
                      protected juce::Timer,
                      private juce::AsyncUpdater
{
public:
    // `publishes`: whether the instance owns a view file in its group (a map) or only reads (a send).
    ProcessorBase (const BusesProperties& buses, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                   bool publishes);
    ~ProcessorBase() override;

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // May run on any thread: built from the parameters' current values, never through the
    // parameter tree's flush, which would write into the undo history.
    void getStateInformation (juce::MemoryBlock& destData) override;

    // May run on any thread: the values are set at once; the tree replacement, which also
    // clears the undo history, happens on the message thread.
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState parameters;
    AnalysisGrid analysisCopy {};
    std::uint64_t analysisStamp = 0;
    std::atomic<float> sampleRate { 48000.0f }; // written by prepareToPlay, read by the EQ panel
    Analyzer analyzer;
    std::array<Band, numBands> bands {};
    std::array<BandSettings, numBands> bandSettings {};
    // Raw values of each band's fields in field order; a plug-in without band pans has none.
    std::array<std::array<RawValue, numBandFields>, numBands> bandValues {};

    // Any thread: band `band`'s settings from its parameters' current values (pan 0 without
    // band pans), as the audio thread takes them at the start of a block.
    BandSettings currentBandSettings (size_t band) const noexcept;

    // The peer network and what this instance publishes in it: message thread only.
    std::unique_ptr<Peers> peers;
    PeerView ownView;

    // Message thread: carries out one command of the group on this instance (a map does; a
    // send has nothing to command and ignores it).
    virtual void applyCommand (const Peers::Command&) {}

    // The parameter at a peer parameter index 0 to 52 (peerParameterId), in a plug-in that has
    // the Map's parameters; null otherwise (a send).
    virtual juce::RangedAudioParameter* peerParameter (int) const { return nullptr; }

    // Message thread: tells the host that group, colour or name changed (they are saved state
    // but no parameters).
    void nonParameterStateChanged();

    // Message thread: moves the group directories under `root` (the default is /tmp). For
    // tests and sandboxed hosts; the network reopens on the next tick.
    void setPeerRoot (const std::string& root);

protected:
    // First thing in a destructor: no timer or state callback runs on, or is left for, this
    // instance. Hosts may destroy it on their own thread while JUCE's message thread is running
    // one of its callbacks; the message manager's lock waits for that callback to end.
    void stopMessageThreadCallbacks();

    // Audio thread: the analyzer and every band restart at the current settings.
    void prepareAudio (double rate);
    // Audio thread, once per block: bands whose values changed get new targets to glide to.
    void retargetChangedBands();
    // Audio thread, after the block's last sample.
    void finishBands();

    // A block's channels to process in place: a single channel is its own left and right
    // (`right` null); with more than two channels only the first is processed.
    struct Channels
    {
        float* left;
        float* right;
        int size;
    };
    static Channels channelsOf (juce::AudioBuffer<float>& buffer) noexcept
    {
        return { buffer.getWritePointer (0), buffer.getNumChannels() == 2 ? buffer.getWritePointer (1) : nullptr,
                 buffer.getNumSamples() };
    }

    // Audio thread: every band's equaliser, in series, over the block.
    void equalise (Channels c) noexcept { Band::processEqBlock (bands.data(), numBands, c.left, c.right, c.size); }
    // Audio thread: the block's output to the analyzer.
    void analyse (Channels c) noexcept { analyzer.pushBlock (c.left, c.right, c.size); }

    // Message thread: takes the latest analysis grid into analysisCopy.
    void copyAnalysis();

    // The plug-in's own attributes of the saved state, after the parameters.
    virtual void addStateAttributes (juce::ValueTree& state) const;
    // Reads the plug-in's own attributes from a loaded state (already checked to be ours).
    virtual void readStateAttributes (const juce::ValueTree& state);
    // Adds PARAM children that older states lack, with their defaults.
    virtual void addMissingParameters (juce::ValueTree& state) const;

    void addParameterIfMissing (juce::ValueTree& state, const juce::String& id) const;

    // A whole-number attribute of a loaded state, clamped to [0, maximum]; `fallback` when it
    // is absent or no finite number.
    static int readStateInteger (const juce::ValueTree& state, const juce::Identifier& name, int maximum, int fallback);

private:
    const bool publishes;
    void handleAsyncUpdate() override;
    // The parameters' current values as the tree's PARAM children.
    juce::ValueTree currentValues() const;
    void sanitiseValues (juce::ValueTree& state) const;
    void fetchBandValues();

    JUCE_DECLARE_NON_COPYABLE (ProcessorBase)
};
} // namespace vantor
