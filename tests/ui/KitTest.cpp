// The drawing kit by pixels: the plate's brushed rows, the screen's face and shadow, the
// badge's bounds and emblem, the knob's pointer and the buttons' outline, at scale 1 and 2.
#include "UiTestSupport.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Surfaces.h"

#include <gtest/gtest.h>

using namespace ui_testing;

namespace
{
const juce::Colour paper { 0xFFFFFFFFu };

// An image of component size (w, h) at `scale`, painted white, and drawn on by `draw`.
template <typename Draw>
juce::Image drawn (int w, int h, float scale, Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (paper);
    draw (g);
    return image;
}

float brightness (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

class Scaled : public testing::TestWithParam<float>
{
};
INSTANTIATE_TEST_SUITE_P (Scales, Scaled, testing::Values (1.0f, 2.0f));
} // namespace

// Every third row from row 1 is drawn faintly dark (odd rows) or light (even rows) over the
// gradient; the rows between follow the gradient alone.
TEST_P (Scaled, PlateBrushedRowsEveryThirdRowAlternatingDarkAndLight)
{
    const float scale = GetParam();
    for (int height : { 845, 100 })
    {
        const auto image = drawn (40, height, scale, [&] (juce::Graphics& g) {
            qor::plate (g, { 0.0f, 0.0f, 40.0f, (float) height }, qor::vantor);
        });
        auto level = [&] (int row) { return brightness (pixelAt (image, 20, row, scale)); };

        int lines = 0;
        for (int row = 4; row < height - 5; ++row)
        {
            const float between = 0.5f * (level (row - 1) + level (row + 1));
            const bool textured = row % 3 == 1;
            if (textured)
            {
                const float step = level (row) - between;
                EXPECT_GT (std::abs (step), 1.5f) << "row " << row << " of " << height;
                EXPECT_EQ (step > 0.0f, row % 2 == 0) << "row " << row << ": light rows are the even ones";
                ++lines;
            }
            else if (row % 3 == 0)
            {
                EXPECT_LE (std::abs (level (row) - level (row - 1)), 1.0f) << "row " << row << " is plain";
            }
        }
        EXPECT_EQ (lines, (height - 5 - 4 + 2) / 3) << "texture rows between the edges";
        // The face runs from the light tone at the top to the dark one at the bottom.
        EXPECT_GT (level (5), level (height - 6) + 10.0f);
    }
}

TEST_P (Scaled, PlateOnePixelHighHasNoTexture)
{
    const float scale = GetParam();
    const auto a = drawn (40, 1, scale, [] (juce::Graphics& g) { qor::plate (g, { 0.0f, 0.0f, 40.0f, 1.0f }, qor::vantor); });
    EXPECT_NE (pixelAt (a, 20, 0, scale), paper) << "gradient and edges are still drawn";
}

TEST_P (Scaled, ScreenCoversItsRectangleAndItsShadowSpillsTwoSidewaysOneUpThreeDown)
{
    const float scale = GetParam();
    const juce::Rectangle<float> r { 20.0f, 30.0f, 100.0f, 50.0f };
    const auto image = drawn (140, 100, scale, [&] (juce::Graphics& g) { qor::screen (g, r, qor::vantor); });
    auto at = [&] (int x, int y) { return pixelAt (image, x, y, scale); };

    // The face is the dark glass, lighter at the top than at the bottom.
    EXPECT_LT (colourDistance (at (70, 78), qor::vantor.glass), 12);
    EXPECT_GT (brightness (at (70, 32)), brightness (at (70, 78)) + 3.0f);

    // Shadow: just outside on the left, right and below; not past it, and not above.
    EXPECT_LT (brightness (at (19, 55)), 250.0f);
    EXPECT_LT (brightness (at (120, 55)), 250.0f);
    EXPECT_LT (brightness (at (70, 82)), 250.0f);
    EXPECT_EQ (at (17, 55), paper);
    EXPECT_EQ (at (122, 55), paper);
    EXPECT_EQ (at (70, 84), paper);
    EXPECT_EQ (at (70, 28), paper);
}

TEST_P (Scaled, EmptyScreenStillShadowsItsCorner)
{
    const float scale = GetParam();
    const auto image = drawn (20, 20, scale, [] (juce::Graphics& g) { qor::screen (g, { 10.0f, 10.0f, 0.0f, 0.0f }, qor::vantor); });
    EXPECT_LT (brightness (pixelAt (image, 10, 11, scale)), 250.0f);
    EXPECT_EQ (pixelAt (image, 10, 16, scale), paper);
}

TEST_P (Scaled, BadgeCoversItsBoxWithTheEmblemAndTheGoldCaption)
{
    const float scale = GetParam();
    const auto image = drawn (100, 90, scale, [] (juce::Graphics& g) { qor::badge (g, 18, 10, qor::vantor); });
    auto at = [&] (int x, int y) { return pixelAt (image, x, y, scale); };

    // (18, 10) to (73, 70), rounded corners.
    for (auto outside : { juce::Point<int> { 17, 40 }, { 73, 40 }, { 45, 9 }, { 45, 70 }, { 18, 10 } })
        EXPECT_EQ (at (outside.x, outside.y), paper) << outside.toString();
    for (auto inside : { juce::Point<int> { 19, 40 }, { 71, 40 }, { 45, 11 }, { 45, 68 } })
        EXPECT_LT (brightness (at (inside.x, inside.y)), 60.0f) << inside.toString();

    // Gold in the emblem box (22, 12, 47, 44) and in the caption box (18, 54, 55, 13).
    auto goldPixels = [&] (juce::Rectangle<int> box) {
        int count = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (colourDistance (at (x, y), qor::vantor.accent) < 90 && at (x, y).getRed() > 140)
                    ++count;
        return count;
    };
    EXPECT_GT (goldPixels ({ 22, 12, 47, 44 }), 150);
    EXPECT_GT (goldPixels ({ 18, 55, 55, 12 }), 15);
    EXPECT_EQ (goldPixels ({ 25, 67, 41, 2 }), 0) << "the caption stays in its box";
}

TEST (Emblem, EmbeddedSquareRgbImageCroppedToItsTop92Point5Percent)
{
    const auto& emblem = qor::badgeEmblem();
    ASSERT_TRUE (emblem.isValid());
    EXPECT_EQ (emblem.getWidth(), 1254);
    EXPECT_EQ (emblem.getHeight(), 1160);
    EXPECT_FALSE (emblem.hasAlphaChannel());
    EXPECT_EQ (&emblem, &qor::badgeEmblem()) << "decoded once";
}

namespace
{
// A rotary slider on the kit's look, rendered alone.
juce::Image knob (int size, double position, float scale, float start = juce::MathConstants<float>::pi * 1.2f,
                  float end = juce::MathConstants<float>::pi * 2.8f)
{
    qor::Controls look (qor::vantor);
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setRotaryParameters (start, end, true);
    slider.setRange (0.0, 1.0);
    slider.setValue (position);
    slider.setSize (size, size);
    auto image = render (slider, scale);
    slider.setLookAndFeel (nullptr);

    return image;
}

// The pixel that holds the point at `angle` and `radius` from the knob's centre.
juce::Point<int> onDial (int size, float angle, float radius)
{
    const float c = 0.5f * (float) size;
    return { (int) std::floor (c + radius * std::sin (angle)), (int) std::floor (c - radius * std::cos (angle)) };
}
} // namespace

TEST_P (Scaled, KnobPointerPointsAtTheValueOnTheScale)
{
    const float scale = GetParam();
    const float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
    const int size = 100;
    const float radius = 43.0f; // half the side less 7
    for (double position : { 0.0, 0.25, 0.75, 1.0 })
    {
        const auto image = knob (size, position, scale, start, end);
        const float angle = start + (float) position * (end - start);
        const auto pointer = onDial (size, angle, 0.55f * radius);
        EXPECT_LT (colourDistance (pixelAt (image, pointer.x, pointer.y, scale), qor::vantor.accent), 40)
            << "pointer at " << position;
        const auto away = onDial (size, angle + juce::MathConstants<float>::pi, 0.55f * radius);
        EXPECT_GT (colourDistance (pixelAt (image, away.x, away.y, scale), qor::vantor.accent), 80);

        // Major ticks at the ends and the middle of the scale, outside the body.
        for (float tick : { start, 0.5f * (start + end), end })
        {
            const auto p = onDial (size, tick, radius + 3.75f);
            EXPECT_GT (pixelAt (image, p.x, p.y, scale).getAlpha(), 100) << "tick at " << tick;
        }
    }
}

TEST (Knob, TinyKnobAndEqualAnglesStillDraw)
{
    const auto tiny = knob (18, 0.5, 1.0f);
    EXPECT_GT (pixelAt (tiny, 9, 9).getAlpha(), 0) << "a radius of 2 is still drawn";

    const float angle = juce::MathConstants<float>::pi * 0.5f;
    const auto collapsed = knob (100, 0.3, 1.0f, angle, angle);
    const auto onRadius = onDial (100, angle, 47.0f);
    const auto offRadius = onDial (100, angle + 1.0f, 47.0f);
    EXPECT_GT (pixelAt (collapsed, onRadius.x, onRadius.y).getAlpha(), 100) << "every tick on one radius";
    EXPECT_EQ (pixelAt (collapsed, offRadius.x, offRadius.y).getAlpha(), 0);
}

TEST_P (Scaled, ButtonOutlineFadesWhenDisabled)
{
    const float scale = GetParam();
    qor::Controls look (qor::vantor);
    auto outlineOf = [&] (bool enabled, int height) {
        juce::TextButton button ("Deshacer");
        button.setLookAndFeel (&look);
        button.setEnabled (enabled);
        button.setSize (94, height);
        const auto image = render (button, scale);
        button.setLookAndFeel (nullptr);
        return image;
    };
    const auto enabled = outlineOf (true, 26), disabled = outlineOf (false, 26);
    // The outline runs along the left edge; the body's gradient inside it is the same.
    EXPECT_GT (pixelAt (enabled, 0, 13, scale).getAlpha(), pixelAt (disabled, 0, 13, scale).getAlpha() + 15);
    EXPECT_LT (colourDistance (pixelAt (enabled, 47, 3, scale), pixelAt (disabled, 47, 3, scale)), 3);
    // Lighter at the top of the body than at its bottom.
    EXPECT_GT (brightness (pixelAt (enabled, 10, 4, scale)), brightness (pixelAt (enabled, 10, 22, scale)));

    EXPECT_TRUE (outlineOf (true, 1).isValid()) << "a button one pixel high draws";
}

TEST (TextButtons, LabelsFitTheirButtonsWithoutAnEllipsis)
{
    qor::Controls look (qor::vantor);
    struct Case
    {
        int width;
        const char* text;
        bool keepsTheUsualSize;
    };
    for (auto c : { Case { 94, "Deshacer", true }, Case { 94, "Rehacer", true }, Case { 63, "Deshacer", false },
                    Case { 53, "Rehacer", false } })
    {
        juce::TextButton button (c.text);
        button.setSize (c.width, 26);
        const auto font = look.getTextButtonFont (button, 26);
        const float room = (float) c.width - 16.0f; // JUCE's indents at this height
        EXPECT_LE (0.7f * font.getStringWidthFloat (c.text), room) << c.text << " in " << c.width;
        EXPECT_EQ (font.getHeight() == juce::Font (15.6f).getHeight(), c.keepsTheUsualSize) << c.text << " in " << c.width;
    }
}
