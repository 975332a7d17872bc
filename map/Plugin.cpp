// Vantor Map: sits on an effect return and places the effect in a stereo field with depth,
// equalises it with seven panned mid/side bands and takes part in its group's map.
#include "core/DepthStage.h"
#include "ui/ProcessorBase.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <cmath>

namespace
{
using namespace vantor;

constexpr int numPeerParameters = numPeerValues;

// Instance colours published in the view, parallel to colourNames.
constexpr std::array<juce::uint32, 8> palette { 0xFFA18CEF, 0xFFFFAE71, 0xFF53D9EB, 0xFFEF91BB,
                                                0xFFA5E27C, 0xFFEDD172, 0xFF849EFF, 0xFFFA8686 };

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    auto list = mapParameters();
    return { list.begin(), list.end() };
}

// The position matrix and depth stage targets for one set of raw parameter values.
struct PositionTargets
{
    float depthAmount, depthGain, gainLL, gainRR, gainLR, gainRL;
};

PositionTargets positionTargets (float mono, float width, float pan, float depth)
{
    const float w = (1.0f - mono) * width;
    const float p = std::abs (pan) > 0.999999f ? std::copysign (1.0f, pan) : pan;
    const float gL = std::sqrt (1.0f - std::max (p, 0.0f));
    const float gR = std::sqrt (1.0f + std::min (p, 0.0f));
    return { depth < 0.0f ? depth * 0.28f : depth * 0.68f,
             depth < 0.0f ? 1.0f : std::pow (10.0f, -7.0f * depth / 20.0f),
             (1.0f + w) * gL * 0.5f,
             (1.0f + w) * gR * 0.5f,
             gL * (1.0f - w) * 0.5f,
             (1.0f - w) * gR * 0.5f };
}

// The activity level published in the view: the analysis grid's total energy from -68 dB to
// 0 dB as 0 to 255, rising at once and falling by at most 5 per tick.
std::uint8_t activityLevel (const AnalysisGrid& grid, std::uint64_t stamp, std::uint64_t now, std::uint8_t previous)
{
    float w = 0.0f;
    if (stamp != 0 && stamp <= now && now - stamp < 750)
    {
        float sum = 0.0f;
        for (float cell : grid)
            sum += cell;
        if (sum > 1.0e-8f)
            w = (10.0f * std::log10 (sum) + 68.0f) / 68.0f;
    }
    const int level = (int) std::lround (juce::jlimit (0.0f, 1.0f, w) * 255.0f);
    return (std::uint8_t) std::max (level, (int) previous - 5);
}

class Processor final : public ProcessorBase,
                        private juce::AudioProcessorParameter::Listener
{
public:
    Processor()
        : ProcessorBase (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                         createLayout(), true)
    {
        fetchParameterPointers();
        for (auto* p : peerParameters)
            p->addListener (this);
        startTimerHz (30);
    }

    ~Processor() override
    {
        stopMessageThreadCallbacks();
        for (auto* p : peerParameters)
            p->removeListener (this);
    }

    const juce::String getName() const override { return "Vantor Map"; }

    void prepareToPlay (double rate, int) override
    {
        prepareAudio (rate);

        const int rampSteps = (int) std::floor (0.015 * rate);
        for (auto* value : smoothedValues())
            value->reset (rampSteps);

        depthStage.prepare (rate);

        setPositionTargets();
        for (auto* value : smoothedValues())
            value->setCurrentAndTargetValue (value->getTargetValue());
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        juce::ScopedNoDenormals noDenormals;
        if (buffer.getNumChannels() < 2)
            return;

        setPositionTargets();
        retargetChangedBands();
        const Stages stages { ! settledAt ({ 1.0f, 1.0f, 0.0f, 0.0f }, { &gainLL, &gainRR, &gainLR, &gainRL }),
                              ! settledAt ({ 0.0f, 1.0f }, { &depthAmount, &depthGain }) };

        // The Map is stereo: its first two channels, whatever else the buffer holds.
        const Channels channels { buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples() };
        const auto matrix = positionMatrix();
        Band::processEqMatrixPanBlock (bands.data(), numBands, stages.position ? &matrix : nullptr, channels.left,
                                       channels.right, channels.size);
        for (auto* gain : { &gainLL, &gainRR, &gainLR, &gainRL })
            gain->skip (channels.size);

        if (! stages.depth)
            depthStage.track (channels.left, channels.right, channels.size);
        else
            applyDepthStage (channels);
        analyse (channels);
        finishBlock();
    }

    juce::AudioProcessorEditor* createEditor() override
    {
        return new juce::GenericAudioProcessorEditor (*this);
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto stereo = juce::AudioChannelSet::stereo();
        return layouts.getMainInputChannelSet() == stereo && layouts.getMainOutputChannelSet() == stereo;
    }

    std::array<juce::RangedAudioParameter*, numPeerParameters> peerParameters {};

    juce::RangedAudioParameter* peerParameter (int index) const override
    {
        return index >= 0 && index < numPeerParameters ? peerParameters[(size_t) index] : nullptr;
    }

    RawValue monoValue, widthValue, panValue, depthValue;
    DepthStage depthStage;
    // A smoothed value whose course over the coming block can be read as numbers, as
    // getNextValue would give it sample by sample.
    struct Ramp : juce::SmoothedValue<float>
    {
        LinearRamp overBlock() const noexcept
        {
            return { currentValue, countdown > 0 ? (target - currentValue) / (float) countdown : 0.0f, target, countdown };
        }
    };
    Ramp depthAmount, depthGain, gainLL, gainRR, gainLR, gainRL;

    // Message thread: carries out one command of the group on this instance, as a named undo
    // step the host sees as a user edit. A value for a parameter the user is dragging here
    // waits until the drag ends, so the user's own undo step stays whole.
    void applyCommand (const Peers::Command& command) override
    {
        switch (command.kind)
        {
            case Peers::Command::SetValue:
                if (command.index < numPeerParameters && std::isfinite (command.value))
                {
                    if (inGesture[command.index])
                        heldCommands.push_back (command);
                    else
                        setValueAsUndoStep (*peerParameters[command.index], command.value);
                }
                break;
            case Peers::Command::Undo:
                parameters.copyState(); // the tree takes the pending values before undoing
                undoManager.undo();
                break;
            case Peers::Command::Redo:
                undoManager.redo();
                break;
            default:
                break;
        }
    }

    // Message thread: publishes this instance's view and runs the group's traffic.
    void updateMap()
    {
        instanceName().copyToUTF8 (ownView.name, sizeof (ownView.name));
        ownView.colour = palette[(size_t) juce::jlimit (0, maxColour, mapColour.load())];
        for (size_t k = 0; k < peerParameters.size(); ++k)
            ownView.values[k] = finiteNormalisedValue (*peerParameters[k]);
        ownView.level = activityLevel (analysisCopy, analysisStamp, nowMs(), ownView.level);

        applyHeldCommands();
        peers->tick (mapGroup.load(), ownView, [this] (const Peers::Command& command) { applyCommand (command); });
    }

private:
    void timerCallback() override
    {
        copyAnalysis();
        updateMap();
    }

    void setValueAsUndoStep (juce::RangedAudioParameter& parameter, float value)
    {
        const float v = juce::jlimit (0.0f, 1.0f, value);
        if (std::abs (parameter.getValue() - v) < 1.0e-5f)
            return;

        parameters.copyState(); // the tree takes the pending values before a transaction begins
        undoManager.beginNewTransaction (parameter.getName (48));
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (v);
        parameter.endChangeGesture();
        parameters.copyState();
    }

    void applyHeldCommands()
    {
        if (heldCommands.empty())
            return;

        auto held = std::move (heldCommands);
        heldCommands.clear();
        for (const auto& command : held)
            applyCommand (command); // held again if its parameter is still being dragged
    }

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int parameterIndex, bool starting) override
    {
        for (size_t k = 0; k < peerParameters.size(); ++k)
            if (peerParameters[k]->getParameterIndex() == parameterIndex)
                inGesture[k] = starting;
    }

    void addStateAttributes (juce::ValueTree& state) const override
    {
        ProcessorBase::addStateAttributes (state);
        state.setProperty ("mapColour", mapColour.load(), nullptr);
        state.setProperty ("mapName", instanceName(), nullptr);
    }

    void readStateAttributes (const juce::ValueTree& state) override
    {
        ProcessorBase::readStateAttributes (state);
        mapColour = readStateInteger (state, "mapColour", maxColour, mapColour);
        const juce::ScopedLock lock (nameLock); // an absent name keeps the current one
        setMapName (state.getProperty ("mapName", mapName).toString());
    }

    // States from before the depth control load at depth 0.
    void addMissingParameters (juce::ValueTree& state) const override
    {
        ProcessorBase::addMissingParameters (state);
        addParameterIfMissing (state, "depth");
    }

    std::array<juce::SmoothedValue<float>*, 6> smoothedValues()
    {
        return { &depthAmount, &depthGain, &gainLL, &gainRR, &gainLR, &gainRL };
    }

    void setPositionTargets()
    {
        const auto t = positionTargets (monoValue.load(), widthValue.load(), panValue.load(), depthValue.load());
        depthAmount.setTargetValue (t.depthAmount);
        depthGain.setTargetValue (t.depthGain);
        gainLL.setTargetValue (t.gainLL);
        gainRR.setTargetValue (t.gainRR);
        gainLR.setTargetValue (t.gainLR);
        gainRL.setTargetValue (t.gainRL);
    }

    // Which of the position matrix and the depth mix do anything in this block: settled at
    // identity they are skipped, so a default Map returns its input bit for bit (signed zeros
    // and subnormals included) and costs less.
    struct Stages
    {
        bool position, depth;
    };

    static bool settledAt (std::initializer_list<float> expected,
                           std::initializer_list<const juce::SmoothedValue<float>*> values)
    {
        auto e = expected.begin();
        for (auto* value : values)
            if (value->isSmoothing() || value->getCurrentValue() != *e++)
                return false;
        return true;
    }

    // The position matrix over the coming block, as its gains' ramps will run.
    Band::MatrixRamp positionMatrix() const
    {
        return { { gainLL.overBlock(), gainLR.overBlock(), gainRL.overBlock(), gainRR.overBlock() } };
    }

    // The depth stage over a block; the amount and level ramps then move on by the block.
    void applyDepthStage (Channels c)
    {
        depthStage.apply (c.left, c.right, c.size, depthAmount.overBlock(), depthGain.overBlock());
        depthAmount.skip (c.size);
        depthGain.skip (c.size);
    }

    // One NaN or infinity in the input must not poison the filters beyond its block, and
    // silence must end in exact zeros.
    void finishBlock()
    {
        finishBands();
        depthStage.finishBlock();
    }

    void fetchParameterPointers()
    {
        depthValue = RawValue (parameters, "depth");
        monoValue = RawValue (parameters, "mono");
        widthValue = RawValue (parameters, "width");
        panValue = RawValue (parameters, "pan");

        for (int k = 0; k < numPeerParameters; ++k)
            peerParameters[(size_t) k] = parameters.getParameter (peerParameterId (k));
    }

    std::array<std::atomic<bool>, numPeerParameters> inGesture {};
    std::vector<Peers::Command> heldCommands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Processor();
}
