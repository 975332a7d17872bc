/*
 * Draws the editors' controls in the palette's tones. The constructor fills JUCE's colour table so
 * that stock components such as menus, text boxes and toggles pick up the face's colours. Text
 * buttons get a gradient body with a gold outline, and their font shrinks only when the label
 * would not fit. Rotary sliders are drawn as a knob: an eleven-tick scale, a drop shadow, a body,
 * a cap and a pointer. Angles follow JUCE's rotary convention, radians clockwise from twelve
 * o'clock, which the two helpers turn into points.
 */
#include "ui/kit/Controls.h"

#include <cmath>

namespace qor
{
namespace
{
// A point at `angle` (radians, clockwise from twelve o'clock) and `radius` from the centre.
juce::Point<float> onDial (juce::Point<float> centre, float angle, float radius)
{
    // Screen y grows downward, so y subtracts the cosine: angle 0 gives (cx, cy - r) and angle π/2
    // gives (cx + r, cy).
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void drawRadialLine (juce::Graphics& g, juce::Point<float> centre, float angle, float from, float to, float thickness)
{
    g.drawLine ({ onDial (centre, angle, from), onDial (centre, angle, to) }, thickness);
}
} // namespace

Controls::Controls (Palette p) : palette (p)
{
    const auto box = palette.metalDark.darker (0.32f);
    const auto outline = palette.accent.withAlpha (0.55f);
    // Each pair sets one colour id; any id not listed keeps the V4 default.
    const std::pair<int, juce::Colour> table[] = {
        { juce::Label::textColourId, palette.text },
        { juce::ComboBox::backgroundColourId, box },
        { juce::ComboBox::outlineColourId, outline },
        { juce::ComboBox::textColourId, palette.text },
        { juce::ComboBox::arrowColourId, palette.accent },
        { juce::PopupMenu::backgroundColourId, box },
        { juce::PopupMenu::textColourId, palette.text },
        { juce::PopupMenu::highlightedBackgroundColourId, palette.metal },
        { juce::PopupMenu::highlightedTextColourId, juce::Colours::white },
        { juce::TextButton::buttonColourId, box },
        { juce::TextButton::buttonOnColourId, palette.accent },
        { juce::TextButton::textColourOffId, palette.text },
        { juce::TextButton::textColourOnId, palette.glass },
        { juce::ToggleButton::textColourId, palette.text },
        { juce::ToggleButton::tickColourId, palette.accent },
        { juce::ToggleButton::tickDisabledColourId, outline },
        { juce::TextEditor::backgroundColourId, palette.glass },
        { juce::TextEditor::outlineColourId, outline },
        { juce::TextEditor::focusedOutlineColourId, palette.highlight },
        { juce::TextEditor::textColourId, palette.text },
        { juce::Slider::textBoxBackgroundColourId, palette.glass },
        { juce::Slider::textBoxTextColourId, palette.text },
        { juce::Slider::textBoxOutlineColourId, outline },
        { juce::Slider::backgroundColourId, palette.glass },
        { juce::Slider::trackColourId, palette.accent },
        { juce::Slider::thumbColourId, palette.text },
    };
    for (const auto& [id, colour] : table)
        setColour (id, colour);
}

Controls::~Controls() = default;

void Controls::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                     bool highlighted, bool down)
{
    // Inset by 0.7 so the 0.8-wide outline stays inside the button's bounds.
    const auto body = button.getLocalBounds().toFloat().reduced (0.7f);
    // A pressed button darkens. Otherwise the top brightens, more when hovered (0.19 against 0.1),
    // so the fall to a bottom 0.28 darker reads as raised.
    const auto top = down ? background.darker (0.12f) : background.brighter (highlighted ? 0.19f : 0.1f);
    const auto bottom = background.darker (0.28f);

    g.setGradientFill ({ top, body.getTopLeft(), bottom, body.getBottomLeft(), false });
    g.fillRoundedRectangle (body, 3.0f);
    g.setColour (palette.accent.withAlpha (button.isEnabled() ? 0.62f : 0.27f));
    g.drawRoundedRectangle (body, 3.0f, 0.8f);
}

juce::Font Controls::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    auto font = LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
    // The room JUCE's button text gets between its indents, where it squeezes a label to no
    // less than 0.7 of its width; 0.8 leaves the squeeze mild.
    const int indent = std::min (juce::roundToInt (font.getHeight() * 0.6f),
                                 2 + std::min (button.getHeight(), button.getWidth()) / 4);
    // For example, a button 53 wide and 25 high with a 15-high font: indent = min(9, 2 + 6) = 8
    // and room = 37. A label 50 wide needs 40, so the height becomes 15 * 37 / 40 = 13.875. The
    // font is left alone when room is zero or less.
    const float room = (float) (button.getWidth() - 2 * indent);
    const float needed = 0.8f * font.getStringWidthFloat (button.getButtonText());
    if (needed > room && room > 0.0f)
        font.setHeight (font.getHeight() * room / needed);
    return font;
}

void Controls::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                 float startAngle, float endAngle, juce::Slider&)
{
    const juce::Point<float> centre { (float) x + 0.5f * (float) width, (float) y + 0.5f * (float) height };
    // Keeps 7 pixels outside the body for the scale, which reaches radius + 5.5. The floor of 2
    // keeps a very small slider drawable.
    const float radius = std::max (0.5f * (float) std::min (width, height) - 7.0f, 2.0f);
    const float range = endAngle - startAngle;

    // Eleven ticks at tenths of the sweep; i = 0, 5 and 10 (start, middle, end) are the major
    // ones.
    for (int i = 0; i <= 10; ++i)
    {
        const bool major = i % 5 == 0;
        g.setColour (palette.text.withAlpha (major ? 0.85f : 0.46f));
        drawRadialLine (g, centre, startAngle + (float) i * range / 10.0f, radius + 2.0f, radius + 5.5f,
                        major ? 1.25f : 0.75f);
    }

    const juce::Rectangle<float> body { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
    g.setColour (juce::Colours::black.withAlpha (0.38f));
    // The shadow is the body itself, shifted 2 pixels down under it.
    g.fillEllipse (body.translated (0.0f, 2.0f));

    g.setGradientFill ({ palette.metalLight, body.getTopLeft(), palette.glass, body.getBottomRight(), false });
    g.fillEllipse (body);
    g.setColour (palette.accent.withAlpha (0.7f));
    g.drawEllipse (body, 0.8f);

    // The inset is a fifth of the radius, at most 3: radius 30 gives inset 3 and a cap 54 across;
    // radius 10 gives inset 2 and a cap 16 across.
    const float inset = std::min (0.2f * radius, 3.0f);
    const float capSize = std::max (2.0f * radius - 2.0f * inset, 0.0f);
    const juce::Rectangle<float> cap { body.getX() + inset, body.getY() + inset, capSize, capSize };
    g.setGradientFill ({ palette.metalDark, cap.getTopLeft(), palette.glass, cap.getBottomRight(), false });
    g.fillEllipse (cap);

    g.setColour (palette.accent);
    // The pointer runs from 0.3 to 0.76 of the radius at `position` of the sweep past its start,
    // so position 0.5 points to the middle of the scale.
    drawRadialLine (g, centre, startAngle + position * range, 0.3f * radius, 0.76f * radius, 2.25f);
}
} // namespace qor
