/*
 * Draws the shared round pan/depth grid and turns a depth into the Spanish label both panels show.
 */
#include "ui/panels/PositionGrid.h"

namespace vantor
{
void drawPositionGrid (juce::Graphics& g, juce::Rectangle<float> pad, juce::Colour lines)
{
    g.setColour (juce::Colour (0xFF090D18u));
    g.fillEllipse (pad);

    g.setColour (lines);
    const auto centre = pad.getCentre();
    for (float fraction : { 0.33f, 0.66f, 1.0f })
    {
        // Each fraction scales the width, so a 300-pixel pad gets rings about 99, 198 and 300
        // pixels across, all centred.
        const float diameter = fraction * pad.getWidth();
        g.drawEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre), 1.0f);
    }
    g.drawLine (pad.getX(), centre.y, pad.getRight(), centre.y, 1.0f);
    g.drawLine (centre.x, pad.getY(), centre.x, pad.getBottom(), 1.0f);
}

juce::String positionDepthText (float depth)
{
    // Rounding happens first, so -0.004 gives 0 ("Centro") and -0.25 gives -25 ("Delante 25").
    const int n = juce::roundToInt (depth * 100.0f);
    if (n == 0)
        return "Centro";
    return n < 0 ? "Delante " + juce::String (-n) : juce::String::fromUTF8 ("Detrás ") + juce::String (n);
}
} // namespace vantor
