/*
 * Paints the kit's surfaces straight into the given Graphics, each in the palette passed in.
 * badgeEmblem decodes the embedded emblem once into a function-static image, and badge reuses that
 * image on every paint.
 */
#include "ui/kit/Surfaces.h"

#include "VantorEmblem.h"

namespace qor
{
void screen (juce::Graphics& g, juce::Rectangle<float> r, const Palette& p)
{
    g.setColour (juce::Colours::black.withAlpha (0.34f));
    // Expanding by 2 and then shifting down by 1 gives the shadow's spill of 2 on each side, 1
    // above and 3 below.
    g.fillRoundedRectangle (r.expanded (2.0f).translated (0.0f, 1.0f), 7.0f);

    g.setGradientFill ({ p.glass.brighter (0.14f), r.getTopLeft(), p.glass, r.getBottomLeft(), false });
    g.fillRoundedRectangle (r, 6.0f);

    g.setColour (p.rim.brighter (0.23f));
    // Reduced by half a pixel so the 1-pixel rim falls inside r.
    g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
}

void plate (juce::Graphics& g, juce::Rectangle<float> r, const Palette& p)
{
    g.setGradientFill ({ p.metalLight, r.getTopLeft(), p.metalDark, r.getBottomLeft(), false });
    g.fillRect (r);

    // Brushed metal: faint lines every third row, alternately dark and light.
    const int rows = juce::roundToInt (r.getHeight());
    // Rows 1, 4, 7 and so on; odd rows are dark and even rows light, so the lines alternate. Their
    // y is i itself, not r's top plus i.
    for (int i = 1; i < rows; i += 3)
    {
        g.setColour ((i % 2 == 1 ? juce::Colours::black : juce::Colours::white).withAlpha (0.028f));
        g.fillRect (juce::Rectangle<float> (r.getX(), (float) i, r.getWidth(), 1.0f));
    }

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRect (r.reduced (0.6f), 1.2f);
    g.setColour (p.accent.withAlpha (0.34f));
    g.drawRect (r.reduced (2.2f), 0.8f);
}

const juce::Image& badgeEmblem()
{
    // The lambda runs once, on the first call; later calls return the same image.
    static const juce::Image emblem = [] {
        const auto image = juce::ImageCache::getFromMemory (VantorEmblem::emblem_gold_png, VantorEmblem::emblem_gold_pngSize);
        // Keeps the top 92.5 % of rows: a 200-high image gives 185. The max keeps the height from
        // going negative.
        const int height = std::max (0, juce::roundToInt (0.925 * image.getHeight()));
        return image.getClippedImage ({ 0, 0, image.getWidth(), height });
    }();
    return emblem;
}

void badge (juce::Graphics& g, int x, int y, const Palette& p)
{
    const juce::Rectangle<float> frame { (float) x, (float) y, 55.0f, 60.0f };
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (frame, 5.0f);
    g.setColour (p.accent.withAlpha (0.68f));
    g.drawRoundedRectangle ({ (float) x + 0.5f, (float) y + 0.5f, 54.0f, 59.0f }, 5.0f, 0.8f);

    // When the image is not valid, the badge shows only its frame and its text.
    if (const auto& emblem = badgeEmblem(); emblem.isValid())
        g.drawImage (emblem, juce::Rectangle<int> (x + 4, y + 2, 47, 44).toFloat(), juce::RectanglePlacement::centred,
                     false);

    g.setColour (p.accent);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("QOR", x, y + 44, 55, 13, juce::Justification::centred, true);
}
} // namespace qor
