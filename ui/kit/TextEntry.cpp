#include "ui/kit/TextEntry.h"

#include <cmath>

namespace qor
{
bool startsWithFiniteNumber (const juce::String& text)
{
    // JUCE reads "nan", "inf" and text with no number at all as numbers (NaN, infinity, 0):
    // a number here starts as a decimal does, with a digit before or right after the point.
    auto number = text.trimStart();
    if (number.startsWithChar ('+') || number.startsWithChar ('-'))
        number = number.substring (1);
    const bool leadingDigit = juce::CharacterFunctions::isDigit (number[0])
                              || (number[0] == '.' && juce::CharacterFunctions::isDigit (number[1]));
    return leadingDigit && std::isfinite (text.getDoubleValue());
}

void refuseNonNumbers (juce::Slider& slider)
{
    auto read = slider.valueFromTextFunction;
    slider.valueFromTextFunction = [&slider, read] (const juce::String& text) {
        if (! startsWithFiniteNumber (text))
            return slider.getValue();
        const double value = read ? read (text) : text.getDoubleValue();
        return std::isfinite (value) ? value : slider.getValue();
    };
}
} // namespace qor
