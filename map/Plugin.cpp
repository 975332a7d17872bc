// Vantor Map: sits on an effect return and places the effect in a stereo field with depth,
// equalises it with seven panned mid/side bands and takes part in its group's map.
#include "core/Clock.h"
#include "core/DepthStage.h"
#include "core/EnergyFocus.h"
#include "ui/ProcessorBase.h"
#include "ui/kit/CachedLayer.h"
#include "ui/kit/Surfaces.h"
#include "ui/kit/TextEntry.h"
#include "ui/panels/EditorFrame.h"
#include "ui/panels/EqPanel.h"
#include "ui/panels/GlobalPanel.h"
#include "ui/panels/PositionGrid.h"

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

    juce::AudioProcessorEditor* createEditor() override;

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
// --- Position plot ------------------------------------------------------------------------

// The pad works in unit-disc coordinates: x is pan (right positive), y is depth (front, at the
// top, negative). The parameters span a square; the pad shows it as a disc, so the square's
// corners land on the circle.
juce::Point<float> squareToDisc (juce::Point<float> p)
{
    const float length = p.getDistanceFromOrigin();
    return length > 0.0f ? p * (std::max (std::abs (p.x), std::abs (p.y)) / length) : juce::Point<float>();
}

juce::Point<float> discToSquare (juce::Point<float> v)
{
    const float larger = std::max (std::abs (v.x), std::abs (v.y));
    return larger > 0.0f ? v * (std::min (v.getDistanceFromOrigin(), 1.0f) / larger) : juce::Point<float>();
}

juce::Point<float> clampToDisc (juce::Point<float> v)
{
    return v / std::max (v.getDistanceFromOrigin(), 1.0f);
}

// An analysis column (0 hard left, 16 centre, 32 hard right) as a pan position.
float columnPan (float column)
{
    return column / 16.0f - 1.0f;
}

const juce::Colour lavender { 0xFFCB9BFFu };
const juce::Colour plotText { 0xFFCABEDCu };

// The effect's place in the stereo field and its depth as a red dot on a round pad, its width
// as a gauge below, and the sound sources found in the analysis as glows joined by rays.
class Plot final : public juce::Component,
                   public juce::Timer
{
public:
    explicit Plot (Processor& p) : processor (p)
    {
        setTitle (juce::String::fromUTF8 ("Posición del efecto"));
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        setOpaque (true); // its layer holds the face behind the screen's corners
        panAttachment.sendInitialUpdate();
        depthAttachment.sendInitialUpdate();
        widthAttachment.sendInitialUpdate();
        startTimerHz (30);
    }

    ~Plot() override { finishDrag(); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (mode != Mode::idle)
            return; // a second press during a drag leaves the open gestures and step alone

        const auto g = gauge();
        if (std::abs (e.position.y - g.centreY) <= 13.0f && std::abs (std::abs (e.position.x - g.centreX) - g.handle) <= 12.0f)
        {
            mode = Mode::width;
            handleSign = e.position.x < g.centreX ? -1.0f : 1.0f;
            widthAtDragStart = width;
        }
        else
        {
            const auto p = pad();
            if (e.position.getDistanceFrom (p.centre) > p.radius + 10.0f)
                return;
            grabPoint = dragDot = displayedDot();
            mode = Mode::dot;
            dragStart = { pan, depth };
            kick = {};
        }

        processor.parameters.copyState(); // the tree takes its pending values before the step begins
        processor.undoManager.beginNewTransaction (mode == Mode::width ? "Anchura" : juce::String::fromUTF8 ("Posición del efecto"));
        downPosition = e.position;
        if (mode == Mode::dot)
        {
            panAttachment.beginGesture();
            depthAttachment.beginGesture();
        }
        else
        {
            widthAttachment.beginGesture();
        }
        repaint();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto delta = e.position - downPosition;
        if (mode == Mode::dot)
        {
            const float r = pad().radius;
            if (r > 0.0f)
                dragDot = clampToDisc (grabPoint + delta / r);
            // Relative to the press: the values do not jump when the press lands off the dot.
            const auto step = discToSquare (dragDot) - discToSquare (grabPoint);
            panAttachment.setValueAsPartOfGesture (juce::jlimit (-1.0f, 1.0f, dragStart.x + step.x));
            depthAttachment.setValueAsPartOfGesture (juce::jlimit (-1.0f, 1.0f, dragStart.y + step.y));
            repaint();
        }
        else if (mode == Mode::width)
        {
            const float gw = gauge().width;
            if (gw > 0.0f)
                widthAttachment.setValueAsPartOfGesture (
                    juce::jlimit (0.0f, 2.0f, widthAtDragStart + delta.x * handleSign * 4.0f / gw));
        }
    }

    void mouseUp (const juce::MouseEvent&) override { finishDrag(); }

    void timerCallback() override
    {
        const int previousCount = tracker.sourceCount;
        tracker.update (processor.analysisCopy, processor.analysisStamp, nowMs(), 0.3f);
        if (tracker.sourceCount != 0)
        {
            // A source that appears after silence is taken over at once; later moves glide.
            const float follow = previousCount == 0 ? 1.0f : 0.22f;
            detectedPosition += (columnPan (primary().x) - detectedPosition) * follow;
        }
        kick *= 0.79f;
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        const auto p = pad();
        const auto shown = displayedDot();
        const auto dot = p.centre + shown * p.radius;
        background.draw (g, getLocalBounds(), [this, &p] (juce::Graphics& layer) {
            qor::paintParentBehind (*this, layer);
            qor::screen (layer, getLocalBounds().toFloat(), qor::vantor);
            drawPositionGrid (layer, p.bounds);
        });
        paintSources (g, p, shown);
        if (mode == Mode::dot)
        {
            g.setColour (lavender.withAlpha (0.5f));
            g.drawEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (p.centre + grabPoint * p.radius), 1.0f);
        }
        g.setColour (juce::Colour (0xFF3F1023u));
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (dot));
        g.setColour (juce::Colour (0xFFFF637Du));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (dot));
        paintGauge (g);
        paintTexts (g, p);
    }

    static void drawRay (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, juce::Colour colour,
                         float strength, float bend)
    {
        const auto d = to - from;
        const float length = d.getDistanceFromOrigin();
        if (length < 6.0f)
            return;

        const auto n = juce::Point<float> (-d.y, d.x) * (bend * std::min (12.0f / length, 0.21f));
        juce::Path path;
        path.startNewSubPath (from);
        for (auto [along, across] : { std::pair { 0.22f, 0.5f }, { 0.38f, -0.38f }, { 0.54f, 1.0f }, { 0.73f, 0.12f }, { 0.86f, -0.3f } })
            path.lineTo (from + d * along + n * across);
        path.lineTo (to);

        g.setColour (colour.withAlpha (0.25f * strength));
        g.strokePath (path, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        g.setGradientFill ({ colour.brighter (0.48f).withAlpha (strength), from, colour.withAlpha (0.6f * strength), to, false });
        g.strokePath (path, juce::PathStrokeType (1.25f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

private:
    enum class Mode
    {
        idle,
        dot,
        width
    };

    // The round pad: its square bounds, centre and radius, for painting and hit testing alike.
    struct Pad
    {
        juce::Rectangle<float> bounds;
        juce::Point<float> centre;
        float radius;
    };

    Pad pad() const
    {
        auto area = getLocalBounds().toFloat().reduced (93.0f, 26.0f);
        area.removeFromBottom (43.0f);
        const float side = std::max (std::min (area.getWidth(), area.getHeight()), 12.0f);
        const auto bounds = juce::Rectangle<float> (side, side).withCentre (area.getCentre()).reduced (5.0f);
        return { bounds, bounds.getCentre(), std::max (side - 10.0f, 0.0f) / 2.0f };
    }

    // The width gauge in the bottom strip: its box, centre and the handles' distance from it.
    struct Gauge
    {
        float left, top, width, centreX, centreY, handle;
    };

    Gauge gauge() const
    {
        const auto b = getLocalBounds().toFloat();
        const float stripHeight = std::min (b.getHeight(), 36.0f);
        const float gw = std::min (0.43f * b.getWidth(), 290.0f);
        const float left = b.getX() + (b.getWidth() - gw) / 2.0f;
        const float top = b.getBottom() - stripHeight + (stripHeight - 18.0f) / 2.0f;
        return { left, top, gw, left + gw / 2.0f, top + 9.0f, width * gw / 4.0f };
    }

    const EnergyFocus& primary() const { return tracker.sources[(size_t) tracker.primaryIndex]; }

    // Where the dot shows the effect: the dragged dot, else the followed source's position (the
    // pan parameter when there is none) and depth, gliding from a release by the decaying kick.
    juce::Point<float> displayedDot() const
    {
        if (mode == Mode::dot)
            return dragDot;
        return clampToDisc (squareToDisc (restingPosition()) + kick);
    }

    juce::Point<float> restingPosition() const
    {
        return { tracker.sourceCount != 0 ? detectedPosition : pan, depth };
    }

    void finishDrag()
    {
        if (mode == Mode::idle)
            return;
        if (mode == Mode::dot)
        {
            kick = dragDot - squareToDisc (restingPosition());
            panAttachment.endGesture();
            depthAttachment.endGesture();
        }
        else
        {
            widthAttachment.endGesture();
        }
        mode = Mode::idle;
        processor.parameters.copyState(); // the step takes the drag's last values
        repaint();
    }

    // The face behind the corners depends on where the plot stands in its parent.
    void moved() override { background.invalidate(); }
    void parentSizeChanged() override { background.invalidate(); }

    // Only the records the finding filled: with one source the second record is all zero.
    void paintSources (juce::Graphics& g, const Pad& p, juce::Point<float> shown) const
    {
        if (tracker.sourceCount == 0)
            return;

        // Every source moves with the dot, so a dragged or gliding dot carries the picture along.
        const auto dot = p.centre + shown * p.radius;
        const float clampedDepth = juce::jlimit (-1.0f, 1.0f, depth);
        const auto offset = shown - squareToDisc ({ columnPan (primary().x), depth });
        auto onPad = [&] (float x, float y) { return p.centre + clampToDisc (squareToDisc ({ x, y }) + offset) * p.radius; };

        for (int i = 0; i < tracker.sourceCount; ++i)
        {
            const auto& source = tracker.sources[(size_t) i];
            const float energy = source.energy;
            const float strength = energy > 1.0e-8f ? juce::jlimit (0.0f, 1.0f, (10.0f * std::log10 (energy) + 68.0f) / 62.0f) : 0.0f;
            const bool isPrimary = i == tracker.primaryIndex;

            auto position = dot;
            if (! isPrimary)
            {
                position = onPad (columnPan (source.x), clampedDepth);
                drawRay (g, dot, position, lavender, 0.66f * strength + 0.25f, -1.0f);
            }

            for (int c = source.firstColumn; c <= source.lastColumn; ++c)
            {
                const float sum = tracker.columnProfile[(size_t) c];
                if (sum < 5.0e-8f || sum < 0.015f * energy)
                    continue;
                const float q = std::sqrt (sum / energy);
                const float bend = c % 2 == 0 ? -1.0f : 1.0f;
                const auto end = onPad (columnPan ((float) c), juce::jlimit (-1.0f, 1.0f, depth + bend * 0.22f * q));
                drawRay (g, position, end, lavender, 0.58f * q + 0.14f, bend);
            }

            const float rho = isPrimary ? 10.0f * strength + 6.0f : 6.0f * strength + 2.0f;
            const float reach = 2.2f * rho, alpha = 0.45f * strength + 0.55f;
            g.setGradientFill ({ lavender.withAlpha (0.8f * alpha), position, lavender.withAlpha (0.0f),
                                 position.translated (reach, 0.0f), true });
            g.fillEllipse (juce::Rectangle<float> (2.0f * reach, 2.0f * reach).withCentre (position));
            g.setColour (lavender.interpolatedWith (juce::Colours::white, 0.73f).withAlpha (alpha));
            g.fillEllipse (juce::Rectangle<float> (1.24f * rho, 1.24f * rho).withCentre (position));
        }
    }

    void paintGauge (juce::Graphics& g) const
    {
        const auto gg = gauge();
        const float right = gg.left + gg.width;
        g.setColour (positionGridLines.brighter (0.25f));
        g.drawLine (gg.left, gg.centreY, right, gg.centreY, 2.0f);
        g.setColour (lavender.withAlpha (0.65f));
        g.drawLine (gg.centreX - gg.handle, gg.centreY, gg.centreX + gg.handle, gg.centreY, 3.0f);
        g.setColour (lavender.brighter (0.25f));
        const float shown = std::max (gg.handle, 4.0f);
        for (float x : { gg.centreX - shown, gg.centreX + shown })
            g.fillRoundedRectangle (x - 3.0f, gg.top, 6.0f, 18.0f, 2.0f);

        g.setColour (plotText);
        g.setFont (juce::Font (11.0f));
        g.drawText ("Anchura " + juce::String (juce::roundToInt (width * 100.0f)) + "%",
                    juce::Rectangle<float> (gg.left, gg.top - 15.0f, gg.width, 14.0f), juce::Justification::centred, true);
    }

    void paintTexts (juce::Graphics& g, const Pad& p) const
    {
        const float left = p.bounds.getX(), top = p.bounds.getY(), side = p.bounds.getWidth(), cy = p.centre.y;
        g.setColour (plotText);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText ("DELANTE", juce::Rectangle<float> (left, top - 22.0f, side, 18.0f), juce::Justification::centred, true);
        g.drawText (juce::String::fromUTF8 ("DETRÁS"), juce::Rectangle<float> (left, top + side + 4.0f, side, 18.0f),
                    juce::Justification::centred, true);
        g.drawText ("IZQUIERDA", juce::Rectangle<float> (left - 92.0f, cy - 10.0f, 84.0f, 20.0f),
                    juce::Justification::centredRight, true);
        g.drawText ("DERECHA", juce::Rectangle<float> (left + side + 8.0f, cy - 10.0f, 80.0f, 20.0f),
                    juce::Justification::centredLeft, true);

        g.setFont (juce::Font (12.0f));
        g.drawText ("Arrastra el punto rojo", 14, 10, 185, 18, juce::Justification::centredLeft, true);

        g.setColour (lavender.brighter (0.25f));
        const auto status = getLocalBounds().reduced (14, 10).removeFromBottom (18);
        g.drawText (panText() + "  /  " + positionDepthText (depth), status, juce::Justification::centredRight, true);
    }

    juce::String panText() const
    {
        const int n = juce::roundToInt (pan * 100.0f);
        if (n == 0)
            return "Centro";
        return juce::String (std::abs (n)) + (n < 0 ? " L" : " R");
    }

    Processor& processor;
    juce::ParameterAttachment panAttachment { *processor.parameters.getParameter ("pan"), [this] (float v) { pan = v; repaint(); } };
    juce::ParameterAttachment depthAttachment { *processor.parameters.getParameter ("depth"), [this] (float v) { depth = v; repaint(); } };
    juce::ParameterAttachment widthAttachment { *processor.parameters.getParameter ("width"), [this] (float v) { width = v; repaint(); } };
    float pan = 0.0f, depth = 0.0f;
    juce::Point<float> dragStart;    // pan and depth at the press
    juce::Point<float> downPosition; // the press, in pixels
    juce::Point<float> grabPoint, dragDot, kick;
    SourceTracker tracker;
    Mode mode = Mode::idle;
    float width = 1.0f;
    float widthAtDragStart = 1.0f, handleSign = 1.0f;
    float detectedPosition = 0.0f; // the followed source's pan, smoothed
    qor::CachedLayer background { true }; // the face behind, the screen and the grid, repainted only with the size

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plot)
};

// --- Editor -------------------------------------------------------------------------------

// The depth box reads what it shows ("Centro", "Delante 25", "Detrás 12.5") as well as bare
// numbers, with or without "%": "Delante" puts the number in front (negative). Text with no
// finite number in it leaves the depth as it is; the knob clamps the rest to its range.
double depthFromText (const juce::String& typed, double current)
{
    const auto text = typed.trim();
    if (text.equalsIgnoreCase ("Centro"))
        return 0.0;
    const int start = text.indexOfAnyOf ("0123456789+-.");
    if (start < 0 || ! qor::startsWithFiniteNumber (text.substring (start)))
        return current;
    const double value = text.substring (start).getDoubleValue() / 100.0;
    return text.startsWithIgnoreCase ("Delante") ? -value : value;
}

class Editor final : public EditorFrame
{
public:
    explicit Editor (Processor& p)
        : EditorFrame (p, { "VANTOR MAP", "CAMPO ESTEREO  /  MAPA DE EFECTOS", juce::String::fromUTF8 ("POSICIÓN DEL EFECTO") }),
          plot (p),
          eqPanel (p, EqPanel::mapVariant)
    {
        addAndMakeVisible (plot);
        addAndMakeVisible (eqPanel);
        groupMap = std::make_unique<GlobalPanel> (p, GlobalPanel::mapVariant);
        addAndMakeVisible (*groupMap);

        for (size_t k = 0; k < knobs.size(); ++k)
            addKnob (knobs[k], captions[k], knobCaptions[k]);
        addAndMakeVisible (mono);
        mono.setTitle ("Mono");

        for (size_t k = 0; k < knobs.size(); ++k)
            knobAttachments[k] = std::make_unique<SliderAttachment> (p.parameters, knobParameters[k], knobs[k]);

        auto& depth = knobs[2];
        depth.textFromValueFunction = [] (double v) { return positionDepthText ((float) v); };
        depth.valueFromTextFunction = [&depth] (const juce::String& text) { return depthFromText (text, depth.getValue()); };
        depth.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 82, 20);
        depth.updateText();

        auto& pan = knobs[0];
        auto& width = knobs[1];
        pan.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)); };
        width.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + "%"; };
        for (auto* knob : { &pan, &width })
        {
            knob->valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue() / 100.0; };
            qor::refuseNonNumbers (*knob);
            knob->updateText();
        }

        monoAttachment = std::make_unique<ButtonAttachment> (p.parameters, "mono", mono);
        finishConstruction ({ 680, 775, 1050, 1000 }, { 800, 845 });
    }

    void resized() override
    {
        auto area = getLocalBounds().withTrimmedTop (107).reduced (17, 0);
        area.removeFromBottom (9);
        if (groupMap != nullptr)
        {
            groupMap->setBounds (area.removeFromBottom (176));
            area.removeFromBottom (9);
        }
        eqPanel.setBounds (area.removeFromBottom (172));
        area.removeFromBottom (6);
        layOutControlRow (area.removeFromBottom (92));
        plot.setBounds (area);
    }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    static constexpr std::array<const char*, 3> knobParameters { "pan", "width", "depth" };
    static constexpr std::array<const char*, 3> knobCaptions { "Panorama", "Anchura", "Profundidad" };

    // The knob joins the editor before its text box is made, so that the box takes the
    // editor's look (the glass the equaliser panel's boxes show) and not JUCE's default.
    void addKnob (juce::Slider& knob, juce::Label& caption, const juce::String& text)
    {
        addAndMakeVisible (knob);
        addAndMakeVisible (caption);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 66, 20);
        knob.setTitle (text);
        caption.setText (text, juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centred);
    }

    // Knob columns of 104, the "Mono" column of 86 and a column of 100 for each history
    // button, in a block of at most 625 centred in the row.
    void layOutControlRow (juce::Rectangle<int> row)
    {
        const int blockWidth = std::min (row.getWidth(), 625);
        auto block = row.withX (row.getX() + (row.getWidth() - blockWidth) / 2).withWidth (blockWidth);
        auto centred = [&] (juce::Rectangle<int> column, int w, int h) {
            return juce::Rectangle<int> (column.getX() + (column.getWidth() - w) / 2, column.getY() + (column.getHeight() - h) / 2, w, h);
        };

        for (size_t k = 0; k < knobs.size(); ++k)
        {
            auto column = block.removeFromLeft (104).reduced (8, 4);
            captions[k].setBounds (column.removeFromTop (17));
            knobs[k].setBounds (column);
        }
        mono.setBounds (centred (block.removeFromLeft (86), 73, 26));
        undoButton.setBounds (centred (block.removeFromLeft (100), 94, 26));
        redoButton.setBounds (centred (block.removeFromLeft (100), 94, 26));
    }

    Plot plot;
    EqPanel eqPanel;
    std::unique_ptr<GlobalPanel> groupMap;
    std::array<juce::Label, 3> captions;
    std::array<juce::Slider, 3> knobs;
    juce::ToggleButton mono { "Mono" };
    std::array<std::unique_ptr<SliderAttachment>, 3> knobAttachments;
    std::unique_ptr<ButtonAttachment> monoAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new Editor (*this);
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Processor();
}
