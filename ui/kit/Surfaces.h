// The kit's hardware surfaces: the brushed face plate behind a whole editor, the recessed
// display the plots and panels draw on, and the maker's badge in the top-left corner.
#pragma once

#include "ui/kit/Palette.h"

namespace qor
{
// A display exactly covering r; its shadow spills 2 pixels left and right, 1 above, 3 below.
void screen (juce::Graphics& g, juce::Rectangle<float> r, const Palette& p);

// The face plate over r. Its brushed rows are counted from the component's top, so r is always
// the whole component.
void plate (juce::Graphics& g, juce::Rectangle<float> r, const Palette& p);

// The 55 x 60 emblem badge with its top-left corner at (x, y).
void badge (juce::Graphics& g, int x, int y, const Palette& p);

// The emblem as the badge shows it (the top 92.5 % of the embedded image), decoded once.
const juce::Image& badgeEmblem();
} // namespace qor
