// The look-and-feel every editor installs on itself: JUCE's V4 look with the palette's colour
// table, a gradient body for text buttons and a hardware knob for rotary sliders.
#pragma once

#include "ui/kit/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor
{
class Controls : public juce::LookAndFeel_V4
{
public:
    explicit Controls (Palette palette);
    ~Controls() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The V4 font, made smaller only for a label that would otherwise end in an ellipsis
    // ("Rehacer" in the group panel's 53-pixel button).
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

private:
    const Palette palette;
};
} // namespace qor
