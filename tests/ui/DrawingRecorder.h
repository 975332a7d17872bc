// A graphics context that draws nothing and keeps what a component's paint asked for: every
// filled area (strokes, ellipses and lines arrive as filled paths) with its colour or
// gradient, and every run of text with its font, decoded back to characters. For checking the
// figures a paint computes (centres, radii, alphas) exactly, beside the rendered pixels.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace ui_testing
{
class DrawingRecorder : public juce::LowLevelGraphicsContext
{
public:
    struct Fill
    {
        juce::FillType fill;  // gradient points in component coordinates
        juce::Path path;      // in component coordinates
        bool isRectangle;     // a fillRect, not a path
        juce::Rectangle<float> bounds() const { return path.getBounds(); }
    };
    struct Text
    {
        juce::Font font;
        juce::String text;    // the glyphs drawn, without the spaces, which draw nothing
        juce::Point<float> first, last; // the first and the last glyph's origins, on the baseline
        size_t fillsBefore;   // how many fills were drawn before it
    };
    std::vector<Fill> fills;
    std::vector<Text> texts;

    // The fills whose gradient is radial / linear, and those of one solid colour, from fill
    // `from` on.
    std::vector<Fill> radialGradients (size_t from = 0) const;
    std::vector<Fill> linearGradients (size_t from = 0) const;
    std::vector<Fill> solid (juce::Colour colourIgnoringAlpha, size_t from = 0) const;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override { state.transform = juce::AffineTransform::translation (o).followedBy (state.transform); }
    void addTransform (const juce::AffineTransform& t) override { state.transform = t.followedBy (state.transform); }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override { return false; }
    void saveState() override { saved.push_back (state); }
    void restoreState() override;
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}
    void setFill (const juce::FillType& f) override;
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>& r, bool) override { fillRect (r.toFloat()); }
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine (const juce::Line<float>&) override;
    void setFont (const juce::Font& f) override { state.font = f; }
    const juce::Font& getFont() override { return state.font; }
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::FillType fill;
        juce::Font font;
    };
    State state;
    std::vector<State> saved;
    bool textOpen = false;

    void addFill (juce::Path path, bool isRectangle);
    std::vector<Fill> after (size_t from) const { return { fills.begin() + (std::ptrdiff_t) std::min (from, fills.size()), fills.end() }; }
};

// What `component` paints, with or without its children.
std::unique_ptr<DrawingRecorder> record (juce::Component& component, bool withChildren = false);
} // namespace ui_testing
