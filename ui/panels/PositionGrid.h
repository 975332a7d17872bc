// What the position plot and the group map share: the round grid of the pan/depth field and the
// Spanish text of a depth.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantor
{
// The Map's grid line colour; the Send draws the same figure in its own.
inline const juce::Colour positionGridLines { 0xFF38304Au };

// A dark disc filling `pad` (a square) with circles of a third, two thirds and all of its
// side, and a cross through its centre, in `lines` one pixel wide.
void drawPositionGrid (juce::Graphics& g, juce::Rectangle<float> pad, juce::Colour lines = positionGridLines);

// Depth -1 to 1 as the user reads it: "Centro", "Delante n" (front, negative) or "Detrás n"
// (back), n the rounded percentage without a sign.
juce::String positionDepthText (float depth);
} // namespace vantor
