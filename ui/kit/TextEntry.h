// Typed values in a slider's text box: what reads as no number, or as a number no float
// holds ("abc", "", "nan", "inf", "1e999"), leaves the value as it is; any other text goes to
// the slider's own reading (a parameter's parser, which clamps to its range).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor
{
// Whether the text starts, after blanks, with a finite number (a unit or suffix may follow).
bool startsWithFiniteNumber (const juce::String& text);

// Wraps the slider's current value-from-text function; call it after anything that installs
// one (a parameter attachment does).
void refuseNonNumbers (juce::Slider& slider);
} // namespace qor
