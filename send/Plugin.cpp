// Vantor Send: sits on a source track, equalises it with the seven bands, analyses where its
// sound sits, and remote-controls the Vantor Map of its group that the user links it to.
#include "ui/ProcessorBase.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
using namespace vantor;

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    ParameterList list;
    for (int band = 0; band < numBands; ++band)
        addBandParameters (list, band, false);
    return { list.begin(), list.end() };
}

class Processor final : public ProcessorBase
{
public:
    Processor()
        : ProcessorBase (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                         createLayout(), false)
    {
        startTimerHz (30);
    }

    ~Processor() override { stopMessageThreadCallbacks(); }

    const juce::String getName() const override { return "Vantor Send"; }

    void prepareToPlay (double rate, int) override { prepareAudio (rate); }

    // The track's equalised signal in place; a mono track is its own left and right.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        juce::ScopedNoDenormals noDenormals;
        if (buffer.getNumChannels() < 1)
            return;

        retargetChangedBands();
        const auto channels = channelsOf (buffer);
        equalise (channels);
        analyse (channels);
        finishBands();
    }

    juce::AudioProcessorEditor* createEditor() override
    {
        return new juce::GenericAudioProcessorEditor (*this);
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet();
        const auto out = layouts.getMainOutputChannelSet();
        return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
    }

private:
    // The Send reads its group's Maps and consumes commands sent to it without effect.
    void timerCallback() override
    {
        copyAnalysis();
        peers->tick (mapGroup.load(), ownView, [] (const Peers::Command&) {});
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Processor();
}
