// The equaliser panel both editors contain: a response plot with draggable band handles, a
// row of band buttons above it, and a column with the edited band's route and value sliders.
// It holds no equaliser state: it reads the processor's band parameters and edits them.
#pragma once

#include "core/BandSettings.h"
#include "ui/ProcessorBase.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace vantor
{
class EqPanel : public juce::Component,
                private juce::Timer
{
public:
    // What differs between the Map's panel and the Send's.
    struct Variant
    {
        bool bandPan;
        juce::Colour text, grid, side, mid, track;
    };
    static const Variant mapVariant;
    static const Variant sendVariant;

    static const std::array<juce::String, numBands> bandNames;
    static const std::array<juce::Colour, numBands> bandColours;

    EqPanel (ProcessorBase& processor, const Variant& variant);
    ~EqPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Plot geometry, shared by painting and hit testing.
    juce::Rectangle<float> plotArea() const;
    float xOfFrequency (float hz) const;
    float yOfLevel (float dB) const;
    juce::Point<float> handlePosition (int band) const;
    juce::Point<float> handleAt (const BandSettings&) const;

    // Band `band`'s settings as the panel shows them (no band pan in the Send).
    BandSettings readBand (int band) const;
    int editedBand() const noexcept { return selectedBand; }

private:
    class FilterButton : public juce::Button
    {
    public:
        FilterButton();
        ~FilterButton() override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        int bandShape = 0;
        juce::Colour bandColour;
        bool isCurrent = false;
    };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    ProcessorBase& processor;
    const Variant variant;
    juce::ComboBox routeBox;
    std::array<FilterButton, numBands> buttons;
    std::array<int, numBands> lastShape { 0, 0, 0, 1, 2, 3, 4 };
    std::array<juce::Slider, 4> valueSliders; // frequency, gain, q, band pan
    juce::Slider slopeSlider;
    std::unique_ptr<SliderAttachment> slopeAttachment;
    int shownShape = shapeOff;
    std::array<std::unique_ptr<SliderAttachment>, 4> valueAttachments;
    std::unique_ptr<ComboBoxAttachment> routeAttachment;
    int selectedBand = -1;
    bool handleHeld = false, dragActive = false, dragGain = false;
    juce::Point<float> downPosition;
    BandSettings startSettings { 1000.0f, 0.0f, 0.8f, 0.0f, 0, 0, 0 };

    struct Shown
    {
        std::array<BandSettings, numBands> bands;
        int selectedBand;
        float sampleRate;
        bool operator== (const Shown&) const;
    };
    Shown shown { {}, -1, 0.0f };

    void timerCallback() override;

    int numValueSliders() const noexcept { return variant.bandPan ? 4 : 3; }
    juce::RangedAudioParameter& bandParameter (int band, int field) const;

    void select (int band);
    void setBandEnabled (int band, bool enabled, bool undoable);
    void refresh();
    void finish();
    void flushState();
    void clickBand (int band);
    void setPlain (juce::RangedAudioParameter&, float value);
    juce::String slopeText (double value) const;

    void paintColumnCaptions (juce::Graphics&) const;
    void paintScales (juce::Graphics&) const;
    void paintCurve (juce::Graphics&, const std::array<BandSettings, numBands>&, bool side) const;
    void paintHandles (juce::Graphics&, const std::array<BandSettings, numBands>&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPanel)
};
} // namespace vantor
