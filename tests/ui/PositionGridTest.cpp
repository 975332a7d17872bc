// The depth text the knob, the plot and the group map show, and the round grid by pixels.
#include "UiTestSupport.h"
#include "ui/panels/PositionGrid.h"

#include <gtest/gtest.h>

TEST (PositionDepthText, RoundsToWholePercentsWithoutASign)
{
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "Centro" },        { 0.004f, "Centro" },      { -0.004f, "Centro" },    { -0.01f, "Delante 1" },
        { -0.35f, "Delante 35" },  { 0.25f, "Detrás 25" },    { 1.0f, "Detrás 100" },   { -1.0f, "Delante 100" },
        { 0.006f, "Detrás 1" },
    };
    for (const auto& [depth, text] : cases)
        EXPECT_EQ (vantor::positionDepthText (depth), juce::String::fromUTF8 (text)) << depth;
}

TEST (PositionGrid, DarkDiscWithThreeCirclesAndACross)
{
    juce::Image image (juce::Image::ARGB, 120, 120, true);
    {
        juce::Graphics g (image);
        vantor::drawPositionGrid (g, { 10.0f, 10.0f, 100.0f, 100.0f });
    }
    const juce::Colour disc { 0xFF090D18u };
    using ui_testing::colourDistance;
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0) << "outside the disc";
    EXPECT_LT (colourDistance (image.getPixelAt (35, 45), disc), 4) << "inside, off the lines";
    // The cross runs through the centre (60, 60), half a pixel either side of it.
    EXPECT_GT (colourDistance (image.getPixelAt (80, 60), disc), 10) << "the horizontal line";
    EXPECT_GT (colourDistance (image.getPixelAt (80, 59), disc), 10) << "the horizontal line";
    EXPECT_LT (colourDistance (image.getPixelAt (80, 62), disc), 4) << "one line wide";
    EXPECT_GT (colourDistance (image.getPixelAt (60, 30), disc), 10) << "the vertical line";
    EXPECT_LT (colourDistance (image.getPixelAt (62, 30), disc), 4) << "one line wide";
    // Circles of diameter 33, 66 and 100 cross the horizontal line right of the centre.
    for (float radius : { 16.5f, 33.0f, 49.5f })
    {
        const int x = (int) std::floor (60.0f + radius * 0.7071f), y = (int) std::floor (60.0f - radius * 0.7071f);
        EXPECT_GT (colourDistance (image.getPixelAt (x, y), disc), 6) << "circle of radius " << radius;
    }
}
