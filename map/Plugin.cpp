// Vantor Map: sits on an effect return and places the effect in a stereo field with depth,
// equalises it with seven panned mid/side bands and takes part in its group's map.
#include "ui/InstanceIdentity.h"
#include "ui/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>

namespace
{
using namespace vantor;

constexpr int numPeerParameters = 53;

// Instance colours published in the view, parallel to colourNames.
constexpr std::array<juce::uint32, 8> palette { 0xFFA18CEF, 0xFFFFAE71, 0xFF53D9EB, 0xFFEF91BB,
                                                0xFFA5E27C, 0xFFEDD172, 0xFF849EFF, 0xFFFA8686 };

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    ParameterList list;
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mono", 1 }, "Mono", false));
    list.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "width", 1 }, "Width", juce::NormalisableRange<float> (0.0f, 2.0f, 0.01f), 1.0f));
    list.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "pan", 1 }, "Pan", juce::NormalisableRange<float> (-1.0f, 1.0f, 0.01f), 0.0f));
    list.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "depth", 5 }, "Depth", juce::NormalisableRange<float> (-1.0f, 1.0f, 0.01f), 0.0f));

    for (int band = 0; band < numBands; ++band)
        addBandParameters (list, band, true);

    return { list.begin(), list.end() };
}

class Processor final : public juce::AudioProcessor,
                        public InstanceIdentity,
                        private juce::Timer
{
public:
    Processor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameters (*this, &undoManager, "Vantor", createLayout())
    {
        ownViewColour = palette[0];
        fetchParameterPointers();
        startTimerHz (30);
    }

    ~Processor() override { stopTimer(); }

    const juce::String getName() const override { return "Vantor Map"; }

    void prepareToPlay (double newRate, int) override { sampleRate = (float) newRate; }
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        // The audio path joins here; until then the return passes through unchanged.
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override
    {
        return new juce::GenericAudioProcessorEditor (*this);
    }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        auto state = parameters.copyState();
        state.setProperty ("channel", channel.load(), nullptr);
        state.setProperty ("mapGroup", mapGroup.load(), nullptr);
        state.setProperty ("mapColour", mapColour.load(), nullptr);
        state.setProperty ("mapName", instanceName(), nullptr);

        if (auto xml = state.createXml())
            copyXmlToBinary (*xml, destData);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        const auto xml = getXmlFromBinary (data, sizeInBytes);
        if (xml == nullptr || ! xml->hasTagName ("Vantor"))
            return;

        auto state = juce::ValueTree::fromXml (*xml);
        channel = juce::jlimit (0, maxChannel, (int) state.getProperty ("channel", 1));
        mapGroup = juce::jlimit (0, maxGroup, (int) state.getProperty ("mapGroup", 1));
        mapColour = juce::jlimit (0, maxColour, (int) state.getProperty ("mapColour", mapColour.load()));
        setMapName (state.getProperty ("mapName", mapName).toString());

        for (auto key : { "channel", "mapGroup", "mapColour", "mapName" })
            state.removeProperty (key, nullptr);

        addMissingParameters (state);
        parameters.replaceState (state);
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto stereo = juce::AudioChannelSet::stereo();
        return layouts.getMainInputChannelSet() == stereo && layouts.getMainOutputChannelSet() == stereo;
    }

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState parameters;
    float sampleRate = 48000.0f;
    juce::uint32 ownViewColour = 0;
    std::array<std::array<std::atomic<float>*, numBandFields>, numBands> bandValues {};
    std::array<juce::RangedAudioParameter*, numPeerParameters> peerParameters {};
    std::atomic<float>* monoValue = nullptr;
    std::atomic<float>* widthValue = nullptr;
    std::atomic<float>* panValue = nullptr;
    std::atomic<float>* depthValue = nullptr;

private:
    void timerCallback() override {}

    // States of earlier versions lack the shape and slope of the bell bands, all of the extra
    // bands and depth: they load at their defaults instead of keeping what the instance had.
    void addMissingParameters (juce::ValueTree& state) const
    {
        for (int band = 0; band < numBands; ++band)
            for (int field = isBellBand (band) ? (int) fieldShape : 0; field < numBandFields; ++field)
                addParameterIfMissing (state, bandId (band, field));

        addParameterIfMissing (state, "depth");
    }

    void addParameterIfMissing (juce::ValueTree& state, const juce::String& id) const
    {
        if (state.getChildWithProperty ("id", id).isValid())
            return;

        if (auto* p = parameters.getParameter (id))
            state.appendChild ({ "PARAM", { { "id", id }, { "value", p->convertFrom0to1 (p->getDefaultValue()) } } }, nullptr);
    }

    void fetchParameterPointers()
    {
        depthValue = parameters.getRawParameterValue ("depth");
        monoValue = parameters.getRawParameterValue ("mono");
        widthValue = parameters.getRawParameterValue ("width");
        panValue = parameters.getRawParameterValue ("pan");

        // Peer parameter index: pan, width, mono, the 49 band parameters band by band in field
        // order, depth.
        peerParameters[0] = parameters.getParameter ("pan");
        peerParameters[1] = parameters.getParameter ("width");
        peerParameters[2] = parameters.getParameter ("mono");
        for (int k = 0; k < numBands * numBandFields; ++k)
            peerParameters[(size_t) (3 + k)] = parameters.getParameter (bandId (k / numBandFields, k % numBandFields));
        peerParameters[52] = parameters.getParameter ("depth");

        for (int band = 0; band < numBands; ++band)
            for (int field = 0; field < numBandFields; ++field)
                bandValues[(size_t) band][(size_t) field] = parameters.getRawParameterValue (bandId (band, field));
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Processor();
}
