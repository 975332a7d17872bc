/*
 * Records a component's paint instead of drawing it. The current transform, fill and font form one
 * state, which saveState and restoreState push and pop. setFill and each fill call apply the
 * transform that is current at that moment, so every stored Fill is in component coordinates.
 * Glyphs are decoded back to characters and gathered into Text runs, and any fill or fill change
 * closes the open run. The query methods copy the recorded fills from a given index on, and
 * record() runs a component's paint through a juce::Graphics on a new recorder.
 */
#include "DrawingRecorder.h"

namespace ui_testing
{
namespace
{
// The character a font draws with this glyph, among the characters our texts use.
juce::juce_wchar characterOf (const juce::Font& font, int glyph)
{
    // Built once, on the first call. A glyph maps back only to one of these characters, and the
    // first match in this order wins.
    static const juce::String alphabet = juce::String::fromUTF8 (
        "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
        "ÁÉÍÓÚÑÜáéíóúñü");
    auto typeface = font.getTypefacePtr();
    for (auto c : alphabet)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // Each candidate is shaped alone, so its glyph index can be compared with the one that was
        // drawn.
        typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        // Characters that shape to more than one glyph are skipped.
        if (glyphs.size() == 1 && glyphs[0] == glyph)
            return c;
    }
    // A glyph that no listed character produces is recorded as '?'.
    return '?';
}
} // namespace

std::vector<DrawingRecorder::Fill> DrawingRecorder::radialGradients (size_t from) const
{
    std::vector<Fill> found;
    for (const auto& f : after (from))
        if (f.fill.isGradient() && f.fill.gradient->isRadial)
            found.push_back (f);
    return found;
}

std::vector<DrawingRecorder::Fill> DrawingRecorder::linearGradients (size_t from) const
{
    std::vector<Fill> found;
    for (const auto& f : after (from))
        if (f.fill.isGradient() && ! f.fill.gradient->isRadial)
            found.push_back (f);
    return found;
}

std::vector<DrawingRecorder::Fill> DrawingRecorder::solid (juce::Colour colour, size_t from) const
{
    std::vector<Fill> found;
    for (const auto& f : after (from))
        if (f.fill.isColour() && f.fill.colour.withAlpha ((juce::uint8) 255) == colour.withAlpha ((juce::uint8) 255))
            found.push_back (f);
    return found;
}

juce::Rectangle<int> DrawingRecorder::getClipBounds() const
{
    // A huge square is mapped back through the inverse transform, so a paint that asks for its
    // clip area gets everything. The clip calls never shrink anything either.
    return juce::Rectangle<int> (-100000, -100000, 200000, 200000)
        .transformedBy (state.transform.inverted());
}

void DrawingRecorder::restoreState()
{
    // A restore with nothing saved keeps the current state instead of failing.
    if (! saved.empty())
    {
        state = saved.back();
        saved.pop_back();
    }
}

void DrawingRecorder::setFill (const juce::FillType& f)
{
    state.fill = f;
    if (f.isGradient())
    {
        // The gradient points are converted now, with the transform current at setFill. Later
        // setOrigin or addTransform calls therefore do not move a fill that is already set.
        auto& gradient = *state.fill.gradient;
        gradient.point1 = gradient.point1.transformedBy (state.transform);
        gradient.point2 = gradient.point2.transformedBy (state.transform);
    }
    // A fill change ends the text run, so the next glyph starts a new Text.
    textOpen = false;
}

void DrawingRecorder::addFill (juce::Path path, bool isRectangle)
{
    // The path gets the current transform here, so Fill::path is in component coordinates.
    path.applyTransform (state.transform);
    fills.push_back ({ state.fill, std::move (path), isRectangle });
    // A fill between glyphs splits the text, so each Text's fillsBefore marks where in the fill
    // order it was drawn.
    textOpen = false;
}

void DrawingRecorder::fillRect (const juce::Rectangle<float>& r)
{
    juce::Path p;
    p.addRectangle (r);
    // Only fillRect marks its Fill as a rectangle.
    addFill (std::move (p), true);
}

void DrawingRecorder::fillRectList (const juce::RectangleList<float>& list)
{
    for (const auto& r : list)
        fillRect (r);
}

void DrawingRecorder::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    auto p = path;
    // The call's own transform goes first, then addFill applies the state's transform.
    p.applyTransform (t);
    addFill (std::move (p), false);
}

void DrawingRecorder::drawLine (const juce::Line<float>& line)
{
    juce::Path p;
    // A line is recorded as a path one pixel wide.
    p.addLineSegment (line, 1.0f);
    addFill (std::move (p), false);
}

void DrawingRecorder::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    // The glyph's origin is (0, 0) taken through its own transform and then the state's.
    const auto at = juce::Point<float>().transformedBy (t.followedBy (state.transform));
    // A new run starts when none is open, when the font changed, or when the baseline moved more
    // than 1 px. A glyph at y 50.4 continues a run whose last glyph sat at y 50; one at y 52
    // starts a new run. Horizontal gaps never split a run.
    if (! textOpen || texts.back().font != state.font || std::abs (texts.back().last.y - at.y) > 1.0f)
    {
        // first and last both begin at this glyph. fillsBefore is the number of fills recorded so
        // far.
        texts.push_back ({ state.font, {}, at, at, fills.size() });
        textOpen = true;
    }
    auto& text = texts.back();
    text.text << juce::String::charToString (characterOf (state.font, glyphNumber));
    text.last = at;
}

std::unique_ptr<DrawingRecorder> record (juce::Component& component, bool withChildren)
{
    auto recorder = std::make_unique<DrawingRecorder>();
    juce::Graphics g (*recorder);
    // paintEntireComponent is passed true for ignoring alpha, and it paints the children too. The
    // other branch calls only the component's own paint.
    if (withChildren)
        component.paintEntireComponent (g, true);
    else
        component.paint (g);
    return recorder;
}
} // namespace ui_testing
