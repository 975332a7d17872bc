// A picture that changes only with its size: painted once into an image at the display's pixel
// scale, then copied. For the face plate and the plots' screens, under parts that repaint many
// times a second, where painting their gradients again each time costs most of the frame.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor
{
class CachedLayer
{
public:
    // An opaque layer (one that covers every pixel of its area) is kept without alpha and is
    // copied rather than blended.
    explicit CachedLayer (bool opaque) : format (opaque ? juce::Image::RGB : juce::Image::ARGB) {}

    // Draws the layer over `area`, first painting it with `paint` (in the same coordinates)
    // when the area or the pixel scale differ from the last time.
    template <typename Paint>
    void draw (juce::Graphics& g, juce::Rectangle<int> area, Paint&& paint)
    {
        // Only a pixel renderer gains from a copy; any other context (a vector output, a
        // recording) gets the drawing itself.
        if (dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) == nullptr)
            return paint (g);

        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (area.isEmpty())
            return;
        if (! image.isValid() || area != paintedArea || scale != paintedScale)
        {
            image = juce::Image (format, juce::roundToInt ((float) area.getWidth() * scale),
                                 juce::roundToInt ((float) area.getHeight() * scale), true);
            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
            paint (layer);
            paintedArea = area;
            paintedScale = scale;
        }
        g.drawImage (image, area.toFloat());
    }

    // The next draw paints the layer again.
    void invalidate() { image = {}; }

private:
    const juce::Image::PixelFormat format;
    juce::Image image;
    juce::Rectangle<int> paintedArea;
    float paintedScale = 0.0f;
};

// The parent's face where `child` stands, in the child's coordinates. An opaque child whose own
// drawing lets the face show through (a screen's rounded corners and shadow) paints this into
// its cached layer first, so that the face under it is not painted again with every frame.
inline void paintParentBehind (juce::Component& child, juce::Graphics& g)
{
    if (auto* parent = child.getParentComponent())
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::translation ((float) -child.getX(), (float) -child.getY()));
        parent->paint (g);
    }
}
} // namespace qor
