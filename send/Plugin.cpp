// Vantor Send: sits on a source track, equalises it with the seven bands, analyses where its
// sound sits, and remote-controls the Vantor Map of its group that the user links it to.
#include "core/Clock.h"
#include "core/EnergyFocus.h"
#include "ui/ProcessorBase.h"
#include "ui/kit/CachedLayer.h"
#include "ui/kit/Surfaces.h"
#include "ui/panels/EditorFrame.h"
#include "ui/panels/EqPanel.h"
#include "ui/panels/GlobalPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <cmath>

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

    juce::AudioProcessorEditor* createEditor() override;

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

// --- Signal plot ----------------------------------------------------------------------------

const juce::Colour plasma { 0xFF48EFCDu };

// Where a map position (column, band), fractional or not, lies in a drawing area: column 0 on
// the left edge, the last column on the right edge, band 0 at the bottom.
juce::Point<float> mapPoint (juce::Rectangle<float> area, int columns, int bands, float column, float band)
{
    return { area.getX() + column * area.getWidth() / (float) (columns - 1),
             area.getBottom() - (band + 0.5f) * area.getHeight() / (float) bands };
}

// A source's level, 0 at -70 dB of energy and below, 1 at -9 dB and above.
float focusLevel (float energy)
{
    if (energy <= 0.0f)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (10.0f * std::log10 (energy) + 70.0f) / 61.0f);
}

// Which of twelve sectors around `from` a point lies in: 0 straight left, counting through
// above (3), right (6) and below (9).
int sectorOf (juce::Point<float> from, juce::Point<float> to)
{
    const float turn = std::atan2 (to.y - from.y, to.x - from.x) / juce::MathConstants<float>::twoPi;
    const int sector = (int) ((turn + 0.5f) * 12.0f);
    return sector == 12 ? 0 : sector;
}

juce::PathStrokeType plasmaStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
}

// One source as a glowing core with lightning tendrils towards the strongest cell of each
// sector of its region. `cell (column, band)` reads the smoothed map.
template <typename Cell>
void drawPlasmaFocus (juce::Graphics& g, juce::Rectangle<float> area, int columns, int bands, const Cell& cell,
                      const vantor::EnergyFocus& r, juce::Colour colour, float alpha, float scale)
{
    struct Slot
    {
        juce::Point<float> point;
        float strength = 0.0f, value = 0.0f;
    };
    std::array<Slot, 12> slots {};
    const auto centre = mapPoint (area, columns, bands, r.x, r.y);
    const float threshold = std::max (0.035f * r.peak, 5.0e-8f);
    for (int band = 0; band < bands; ++band)
        for (int column = r.firstColumn; column <= r.lastColumn; ++column)
        {
            const float v = cell (column, band);
            if (v < threshold)
                continue;
            const auto p = mapPoint (area, columns, bands, (float) column, (float) band);
            const float distance = p.getDistanceFrom (centre);
            if (distance < 7.0f)
                continue;
            auto& slot = slots[(size_t) sectorOf (centre, p)];
            const float strength = std::pow (v / r.peak, 0.24f) * distance;
            if (strength > slot.strength)
                slot = { p, strength, v };
        }

    const float level = focusLevel (r.energy);
    if (scale == 1.0f)
    {
        g.setColour (colour.withAlpha (0.23f * alpha));
        g.drawHorizontalLine (juce::roundToInt (centre.y), area.getX(), area.getRight());
        g.drawVerticalLine (juce::roundToInt (centre.x), area.getY(), area.getBottom());
    }

    const float a = alpha * (0.7f + 0.3f * level);
    const float radius = scale * (4.5f + 9.0f * level);

    juce::Point<float> normal;
    auto lightning = [&normal] (juce::Point<float> from, juce::Point<float> to, float amplitude) {
        static constexpr std::pair<float, float> kinks[] { { 0.15f, 0.2f },  { 0.23f, -0.34f }, { 0.34f, 0.66f },
                                                           { 0.46f, -0.4f }, { 0.54f, 0.73f },  { 0.64f, 0.48f },
                                                           { 0.72f, -0.35f }, { 0.85f, 0.14f } };
        juce::Path path;
        path.startNewSubPath (from);
        for (auto [t, s] : kinks)
            path.lineTo (from + (to - from) * t + normal * (s * amplitude));
        path.lineTo (to);
        return path;
    };

    for (size_t sector = 0; sector < slots.size(); ++sector)
    {
        const auto& slot = slots[sector];
        if (slot.strength <= 0.0f)
            continue;
        const auto d = slot.point - centre;
        const float length = d.getDistanceFromOrigin();
        normal = { -d.y / length, d.x / length };
        const float amplitude = std::min (0.13f * length, 17.0f) * (sector % 2 == 0 ? -1.0f : 1.0f);
        const float k = (0.38f + 0.6f * std::sqrt (slot.value / r.peak)) * a;
        const auto bolt = lightning (centre, slot.point, amplitude);

        g.setColour (colour.withAlpha (0.23f * k));
        g.strokePath (bolt, plasmaStroke (4.2f));
        if (length > 45.0f && k > 0.16f)
        {
            g.setColour (colour.withAlpha (0.64f * k));
            g.strokePath (lightning (centre + d * 0.46f - normal * (0.4f * amplitude),
                                     centre + d * 0.8f - normal * (1.55f * amplitude), 0.35f * amplitude),
                          juce::PathStrokeType (0.7f));
        }
        g.setGradientFill ({ colour.interpolatedWith (juce::Colours::white, 0.45f).withAlpha (k), centre,
                             colour.withAlpha (0.48f * k), slot.point, false });
        g.strokePath (bolt, plasmaStroke (1.6f));
    }

    const auto circle = [centre] (float circleRadius) {
        return juce::Rectangle<float> (2.0f * circleRadius, 2.0f * circleRadius).withCentre (centre);
    };
    g.setGradientFill ({ colour.withAlpha (0.78f * a), centre, colour.withAlpha (0.0f),
                         centre.translated (1.65f * radius, 0.0f), true });
    g.fillEllipse (circle (1.65f * radius));
    g.setColour (colour.interpolatedWith (juce::Colours::white, 0.76f).withAlpha (std::min (1.5f * a, 1.0f)));
    g.fillEllipse (circle (0.66f * radius));
    g.setColour (colour.withAlpha (0.65f * a));
    g.drawEllipse (circle (radius), 0.8f);
}

// The track's own sound, left to right by stereo position and bottom to top by frequency:
// up to two sources found in a smoothed copy of the analysis map, drawn as plasma foci.
class Plot final : public juce::Component,
                   public juce::Timer
{
public:
    explicit Plot (ProcessorBase& p) : processor (p)
    {
        setTitle (title);
        setInterceptsMouseClicks (false, false);
        setOpaque (true); // its layer holds the face behind the screen's corners
        startTimerHz (30);
    }

    ~Plot() override = default;

    void paint (juce::Graphics& g) override
    {
        const auto bounds = getLocalBounds().toFloat();
        const float titleHeight = std::min (bounds.getHeight(), 30.0f);
        background.draw (g, getLocalBounds(), [this, bounds, titleHeight] (juce::Graphics& layer) {
            qor::paintParentBehind (*this, layer);
            qor::screen (layer, bounds, qor::vantor);
            layer.setColour (plasma);
            layer.setFont (juce::Font (12.0f, juce::Font::bold));
            layer.drawText (title, bounds.withHeight (titleHeight).reduced (12.0f, 0.0f),
                            juce::Justification::centredLeft, true);
        });
        if (tracker.sourceCount == 0)
            return;

        const auto area = bounds.withTrimmedTop (titleHeight).reduced (15.0f, 7.0f);
        const auto& primary = tracker.sources[(size_t) tracker.primaryIndex];
        const auto cell = [this] (int column, int band) {
            return tracker.smoothed[(size_t) (band * vantor::analysisPositions + column)];
        };
        if (tracker.sourceCount == 2)
        {
            const auto& other = tracker.sources[(size_t) (1 - tracker.primaryIndex)];
            const float q = linkStrength (primary, other);
            drawLink (g, area, primary, other, 0.32f + 0.5f * q);
            drawPlasmaFocus (g, area, vantor::analysisPositions, vantor::analysisBands, cell, other, plasma,
                             0.65f + 0.35f * q, 0.48f + 0.41f * q);
        }
        drawPlasmaFocus (g, area, vantor::analysisPositions, vantor::analysisBands, cell, primary, plasma, 1.0f, 1.0f);
    }

    // The map fades towards the latest analysis by 40% a tick, towards silence when it is stale.
    void timerCallback() override
    {
        tracker.update (processor.analysisCopy, processor.analysisStamp, vantor::nowMs(), 0.4f);
        // An empty screen stays as it is: silence costs no frames once the last focus is gone.
        if (tracker.sourceCount > 0 || showsSources)
            repaint();
        showsSources = tracker.sourceCount > 0;
    }

    // The face behind the corners depends on where the plot stands in its parent.
    void moved() override { background.invalidate(); }
    void parentSizeChanged() override { background.invalidate(); }

private:
    inline static const juce::String title = juce::String::fromUTF8 ("SEÑAL DE LA PISTA");

    ProcessorBase& processor;
    vantor::SourceTracker tracker;
    bool showsSources = false;
    qor::CachedLayer background { true }; // the face behind, the screen and the title

    // How strong the other source is beside the primary: the square root of their energies'
    // ratio, at most 1.
    static float linkStrength (const vantor::EnergyFocus& primary, const vantor::EnergyFocus& other)
    {
        const float ratio = other.energy / primary.energy;
        return ratio < 0.0f ? 0.0f : std::sqrt (std::min (1.0f, ratio));
    }

    static void drawLink (juce::Graphics& g, juce::Rectangle<float> area, const vantor::EnergyFocus& from,
                          const vantor::EnergyFocus& to, float k)
    {
        const auto start = mapPoint (area, vantor::analysisPositions, vantor::analysisBands, from.x, from.y);
        const auto end = mapPoint (area, vantor::analysisPositions, vantor::analysisBands, to.x, to.y);
        const auto d = end - start;
        const float length = d.getDistanceFromOrigin();
        const auto offset = juce::Point<float> (-d.y, d.x) / std::max (length, 1.0f) * std::min (0.08f * length, 11.0f);

        juce::Path link;
        link.startNewSubPath (start);
        for (auto [t, s] : { std::pair { 0.18f, 0.45f }, { 0.34f, -1.0f }, { 0.48f, 0.52f }, { 0.67f, -0.66f }, { 0.82f, 0.3f } })
            link.lineTo (start + d * t + offset * s);
        link.lineTo (end);
        g.setColour (plasma.withAlpha (0.23f * k));
        g.strokePath (link, plasmaStroke (4.0f));
        g.setColour (plasma.interpolatedWith (juce::Colours::white, 0.55f).withAlpha (k));
        g.strokePath (link, plasmaStroke (1.45f));
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plot)
};

// --- Editor ---------------------------------------------------------------------------------

// The Send's window: the signal plot, the undo and redo buttons, the equaliser panel and the
// group panel through which the Send commands its Map.
class Editor final : public EditorFrame
{
public:
    explicit Editor (ProcessorBase& p)
        : EditorFrame (p, { "VANTOR SEND", "CONTROL DEL RETORNO", "PISTA DE ORIGEN" }),
          plot (p),
          eqPanel (p, EqPanel::sendVariant)
    {
        addAndMakeVisible (plot);
        addAndMakeVisible (eqPanel);
        groupPanel = std::make_unique<GlobalPanel> (p, GlobalPanel::sendVariant);
        addAndMakeVisible (*groupPanel);
        finishConstruction ({ 680, 600, 1050, 1000 }, { 800, 680 });
    }

    ~Editor() override = default;

    // From the bottom up: margin, group panel, gap, equaliser panel, gap, the button row;
    // the plot takes the rest.
    void resized() override
    {
        auto content = getLocalBounds().withTrimmedTop (107).reduced (14, 0);
        content.removeFromBottom (9);
        if (groupPanel != nullptr)
        {
            groupPanel->setBounds (content.removeFromBottom (groupPanelHeight));
            content.removeFromBottom (9);
        }
        eqPanel.setBounds (content.removeFromBottom (146));
        content.removeFromBottom (6);

        auto row = content.removeFromBottom (27);
        auto buttons = row.removeFromRight (173);
        undoButton.setBounds (buttons.removeFromLeft (86).reduced (2, 1));
        redoButton.setBounds (buttons.reduced (2, 1));
        plot.setBounds (content);
    }

private:
    static constexpr int groupPanelHeight = 176;

    Plot plot;
    EqPanel eqPanel;
    std::unique_ptr<GlobalPanel> groupPanel;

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
