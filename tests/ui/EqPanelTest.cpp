// The equaliser panel on the plug-in's real processor: layout, the rendered scales, curves
// and handles by pixels at scale 1 and 2, handle drags and band buttons through real mouse
// events with the undo steps and host gestures they make, and typed values.
//
// Built into each plug-in's UI test program: the Map's panel (766 x 172, band pans) and the
// Send's (772 x 146, no band pans).
#include "ProcessorHarness.h"
#include "UiTestSupport.h"
#include "core/EqResponse.h"
#include "ui/panels/EqPanel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ui_testing;
using testing_support::plain;
using vantor::EqPanel;
using vantor::bandId;

namespace
{
// Short names for the field indices that bandId combines with a band number.
constexpr int frequency = vantor::fieldFrequency, gain = vantor::fieldGain, q = vantor::fieldQ,
              route = vantor::fieldRoute, pan = vantor::fieldPan, shape = vantor::fieldShape,
              slope = vantor::fieldSlope;

// Each test gets a new processor and a new panel on it, sized as the editor sizes it for that
// variant. set and get work in plain parameter units.
class PanelTest : public testing::Test
{
protected:
    std::unique_ptr<juce::AudioProcessor> processor = testing_support::createProcessor();
    vantor::ProcessorBase& base = testing_support::base (*processor);
    // The processor's name decides the variant, the size, and whether band pan controls are
    // expected.
    const bool isSend = processor->getName() == "Vantor Send";
    std::unique_ptr<EqPanel> panel;

    void SetUp() override { makePanel (isSend ? 772 : 766, isSend ? 146 : 172); }

    void makePanel (int width, int height)
    {
        // The old panel is destroyed before the new one is built on the same base, so two panels
        // never exist at once.
        panel.reset();
        panel = std::make_unique<EqPanel> (base, isSend ? EqPanel::sendVariant : EqPanel::mapVariant);
        panel->setSize (width, height);
    }

    const EqPanel::Variant& variant() const { return isSend ? EqPanel::sendVariant : EqPanel::mapVariant; }

    void set (int band, int field, float value) { testing_support::setPlain (*processor, bandId (band, field), value); }
    float get (int band, int field) { return plain (*processor, bandId (band, field)); }
    juce::RangedAudioParameter& parameter (int band, int field)
    {
        return testing_support::parameter (*processor, bandId (band, field));
    }

    // The plot by the panel's own size: 32 from the left, 42 from the top, 230 and 19 spare.
    float plotWidth() const { return (float) panel->getWidth() - 32.0f - 230.0f; }
    // Map: 172 − 42 − 19 = 111 px high; Send: 146 − 61 = 85. plotWidth gives Map 766 − 262 = 504
    // and Send 510.
    float plotHeight() const { return (float) panel->getHeight() - 42.0f - 19.0f; }
    // A log axis from 20 Hz that spans a factor of 900, up to 18 kHz. For the Map at 1000 Hz: ln
    // 50 / ln 900 = 0.575, times 504 is 289.9, plus 32 gives 321.9. At 30 Hz the same steps give
    // 62.
    float xOf (float hz) const { return 32.0f + std::log (hz / 20.0f) * plotWidth() / std::log (900.0f); }
    // +18 dB is at the top and the scale runs 66 dB down to −48 at the bottom. For the Map, 6 dB
    // gives 42 + 12/66 × 111 = 62.2, and −48 dB gives 153.
    float yOf (float dB) const { return 42.0f + (18.0f - dB) / 66.0f * plotHeight(); }

    template <typename T = juce::Component>
    T& child (const juce::String& title)
    {
        // Children are found by title, so these tests rely on the panel's Spanish titles.
        return childTitled<T> (*panel, title);
    }
    juce::Slider& slider (const char* title) { return child<juce::Slider> (title); }
    // Buttons are looked up by band number through bandNames, not by their order on screen.
    juce::Button& button (int band) { return child<juce::Button> (EqPanel::bandNames[(size_t) band]); }

    // A failed ASSERT here returns only from this helper; the message names the text that was
    // typed.
    void type (juce::Slider& s, const juce::String& text) { ASSERT_TRUE (typeInto (s, text)) << "typing " << text; }

    void tick() { testing_support::pumpMessages (80); } // the panel's 20 Hz timer

    // Runs the message loop until the panel's timer has brought `condition` about.
    void tickUntil (const std::function<bool()>& condition)
    {
        // Fails the test if pumpUntil gives up before the condition holds.
        ASSERT_TRUE (testing_support::pumpUntil (condition)) << "the panel did not follow the parameters";
    }

    // The settings made so far are the start: no undo step holds them.
    void startHistory()
    {
        // copyState writes the pending parameter values into the state tree, so they land in the
        // history before it is cleared. The same call is made before each later undo check.
        base.parameters.copyState();
        base.undoManager.clearUndoHistory();
    }
};

class PanelRender : public PanelTest, public testing::WithParamInterface<float>
{
protected:
    // The display scale, 1 or 2, from the instantiation below.
    float scale() const { return GetParam(); }
    juce::Colour at (const juce::Image& image, float x, float y) const
    {
        // Positions are in logical pixels, rounded to the nearest one; pixelAt applies the scale.
        return pixelAt (image, juce::roundToInt (x), juce::roundToInt (y), scale());
    }
};
// Each PanelRender test runs once at scale 1 and once at scale 2.
INSTANTIATE_TEST_SUITE_P (Scales, PanelRender, testing::Values (1.0f, 2.0f));

// A plain average of red, green and blue, from 0 to 255.
float brightness (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

// How many pixels of a box are much brighter than the box's darkest pixel (text on the screen).
int brightPixels (const juce::Image& image, juce::Rectangle<int> box, float scale)
{
    // The first pass finds the darkest pixel; the second counts pixels more than 50 above it. An
    // even background therefore counts 0, whatever its colour, and an empty box counts 0.
    float darkest = 255.0f;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            darkest = std::min (darkest, brightness (pixelAt (image, x, y, scale)));
    int count = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            count += brightness (pixelAt (image, x, y, scale)) > darkest + 50.0f ? 1 : 0;
    return count;
}
} // namespace

// --- Layout -------------------------------------------------------------------------------

TEST_F (PanelTest, LaysOutButtonsChooserAndSlidersAtTheEditorsSize)
{
    // The right-hand control column starts 6 px further right in the Send. The chooser sits 77 px
    // into it.
    const int column = isSend ? 608 : 602;
    EXPECT_EQ (child (juce::String::fromUTF8 ("Estéreo / Mid / Side")).getBounds(), juce::Rectangle<int> (column + 77, 6, 76, 24));
    EXPECT_EQ (slider ("Frecuencia").getBounds(), juce::Rectangle<int> (column, 34, 154, 25));
    EXPECT_EQ (slider ("Ganancia").getBounds(), juce::Rectangle<int> (column, 59, 154, 25));
    EXPECT_EQ (slider ("Q").getBounds(), juce::Rectangle<int> (column, 84, 154, 25));
    EXPECT_EQ (slider ("Pendiente").getBounds(), slider ("Q").getBounds());
    if (isSend)
        EXPECT_EQ (findByTitle (*panel, "Pan de banda"), nullptr);
    else
        EXPECT_EQ (slider ("Pan de banda").getBounds(), juce::Rectangle<int> (column, 109, 154, 25));

    // Band buttons left to right: low cut, low shelf, the bells, high shelf, high cut.
    const std::array<int, 7> order { 3, 4, 0, 1, 2, 5, 6 };
    // Map buttons are 72 px apart. Send buttons after the first are 73 apart and one pixel wider
    // (see the width check below).
    const std::array<int, 7> mapLefts { 34, 106, 178, 250, 322, 394, 466 };
    const std::array<int, 7> sendLefts { 34, 106, 179, 252, 325, 398, 471 };
    for (size_t k = 0; k < order.size(); ++k)
    {
        const auto bounds = button (order[k]).getBounds();
        EXPECT_EQ (bounds.getX(), (isSend ? sendLefts : mapLefts)[k]) << "button " << k;
        EXPECT_EQ (bounds.getY(), 8);
        EXPECT_EQ (bounds.getHeight(), 27);
        EXPECT_EQ (bounds.getWidth(), isSend && k > 0 ? 69 : 68);
    }
}

// --- Rendering ----------------------------------------------------------------------------

TEST_P (PanelRender, GridLinesAndLabelsWhereTheScalesPutThem)
{
    const auto image = render (*panel, scale());
    // The plot's bottom edge: 153 in the Map.
    const float bottom = 42.0f + plotHeight();

    // Frequency lines (30 Hz to 15 kHz), in the map's panel at 62, 100, 151, ... 522.
    const std::array<int, 15> lines { 30, 50, 100, 200, 300, 500, 750, 1000, 1500, 2000, 3000, 5000, 7500, 10000, 15000 };
    if (! isSend)
    {
        EXPECT_EQ (juce::roundToInt (xOf (30.0f)), 62);
    }
    // For the Map this row is 12 px above 153, about −40.9 dB, where nothing else is drawn.
    const float row = bottom - 12.0f; // below the flat curves and the handles
    for (int hz : lines)
    {
        const float x = (float) juce::roundToInt (xOf ((float) hz));
        const bool minor = hz == 750 || hz == 1500 || hz == 7500;
        // The background is sampled 3 px right of the line, since a minor line is expected at 65 %
        // of the way from the background to the grid colour.
        const auto background = at (image, x + 3.0f, row);
        const auto expected = minor ? background.interpolatedWith (variant().grid, 0.65f) : variant().grid;
        EXPECT_LT (colourDistance (at (image, x, row), expected), 8) << hz << " Hz";

        // A 12 × 12 box centred on the line, 3 px below the plot, where that line's label would
        // be.
        const juce::Rectangle<int> label { (int) x - 6, juce::roundToInt (bottom) + 3, 12, 12 };
        if (minor)
            EXPECT_EQ (brightPixels (image, label, scale()), 0) << hz << " Hz has no label";
        else
            EXPECT_GT (brightPixels (image, label, scale()), 3) << hz << " Hz is labelled";
    }

    // Level lines at +18, 0 (under the curves), -12, -24, -48 dB; numbers on the left.
    for (int dB : { 18, -12, -24, -48 })
    {
        // Level lines are checked at x 80, clear of the numbers, which are looked for between x 8
        // and 26.
        const float y = (float) juce::roundToInt (yOf ((float) dB));
        EXPECT_LT (colourDistance (at (image, 80.0f, y), variant().grid), 8) << dB << " dB";
        EXPECT_GT (brightPixels (image, { 8, (int) y - 5, 18, 10 }, scale()), 3) << dB << " dB is labelled";
    }
    if (! isSend)
    {
        EXPECT_EQ (juce::roundToInt (yOf (-48.0f)), 153);
    }
}

TEST_P (PanelRender, NarrowPlotDropsTheLabelsOf200And2kAnd15k)
{
    // 600 − 32 − 230 leaves a plot 338 px wide.
    makePanel (600, 172); // a plot 338 wide
    const auto image = render (*panel, scale());
    const int labelTop = juce::roundToInt (42.0f + plotHeight()) + 3;
    for (int hz : { 200, 2000, 15000, 100, 1000, 10000 })
    {
        const int x = juce::roundToInt (xOf ((float) hz));
        // At this width every other major label is dropped, while 100 Hz, 1 kHz and 10 kHz stay.
        const bool dropped = hz == 200 || hz == 2000 || hz == 15000;
        EXPECT_EQ (brightPixels (image, { x - 6, labelTop, 12, 12 }, scale()) > 3, ! dropped) << hz << " Hz";
    }
}

TEST_P (PanelRender, HandlesSitWhereTheirBandsPutThem)
{
    set (0, frequency, 1000.0f);
    set (0, gain, 6.0f);
    // A high-pass's handle sits at its frequency (55 Hz here, band 3's start) and at −3 dB.
    set (3, shape, 1.0f); // a high-pass at -3 dB
    set (4, shape, 2.0f);
    set (4, gain, 12.0f); // a low shelf's handle at half its gain
    set (5, frequency, 4000.0f); // off: a dark handle at 0 dB
    const auto image = render (*panel, scale());

    if (! isSend)
    {
        EXPECT_NEAR (xOf (1000.0f), 321.8f, 0.05f);
        EXPECT_NEAR (yOf (6.0f), 62.2f, 0.05f);
    }
    struct Handle
    {
        int band;
        float hz, dB;
        bool off;
    };
    for (auto h : { Handle { 0, 1000.0f, 6.0f, false }, Handle { 3, 55.0f, -3.0f, false },
                    Handle { 4, 110.0f, 6.0f, false }, Handle { 5, 4000.0f, 0.0f, true } })
    {
        const juce::Point<float> centre { xOf (h.hz), yOf (h.dB) };
        // Where the test expects the handle and where the panel reports it must agree within 0.01
        // px.
        EXPECT_LT (centre.getDistanceFrom (panel->handlePosition (h.band)), 0.01f) << "band " << h.band;
        const auto colour = EqPanel::bandColours[(size_t) h.band];
        // Inside the handle, 3.5 px right and 2.5 px up from its centre. The second sample, 9 px
        // right and 9 px down (12.7 px away), must lie outside it.
        const auto fill = at (image, centre.x + 3.5f, centre.y - 2.5f);
        EXPECT_LT (colourDistance (fill, h.off ? juce::Colour (0xFF151B2Bu) : colour), 30) << "band " << h.band;
        EXPECT_GT (colourDistance (at (image, centre.x + 9.0f, centre.y + 9.0f), colour), 60) << "band " << h.band;
    }
}

TEST_P (PanelRender, CurvesAreTheEqualisersResponse)
{
    set (0, frequency, 500.0f);
    set (0, gain, 9.0f);
    set (0, q, 2.0f);
    set (1, frequency, 3000.0f);
    set (1, gain, -12.0f);
    set (1, route, 2.0f); // side only: the curves part
    set (3, shape, 1.0f);
    set (3, frequency, 80.0f);
    set (3, route, 1.0f); // mid only
    set (6, shape, 4.0f);
    set (6, frequency, 9000.0f);
    const auto image = render (*panel, scale());

    // The panel's own reading of each band drives eqResponse, so the expected curve comes from the
    // same settings the panel draws.
    std::array<vantor::BandSettings, 7> bands;
    for (int b = 0; b < 7; ++b)
        bands[(size_t) b] = panel->readBand (b);

    // In each sampled column, the rows close to a curve's colour centre on its level.
    auto centreOfCurve = [&] (int x, juce::Colour colour, int tolerance) {
        float sum = 0.0f;
        int count = 0;
        // Rows from 6 px above the plot to 6 px below it.
        for (int y = 36; y < juce::roundToInt (42.0f + plotHeight()) + 6; ++y)
            if (colourDistance (pixelAt (image, x, y, scale()), colour) < tolerance)
            {
                sum += (float) y;
                ++count;
            }
        // The mean row plus 0.5 gives the pixel's centre; −1 means no matching pixel in that
        // column.
        return count > 0 ? sum / (float) count + 0.5f : -1.0f;
    };
    int checked[2] = { 0, 0 };
    // j = 6, 13, …, 104: fifteen columns spread across the plot.
    for (int j = 6; j <= 104; j += 7)
    {
        const float t = (float) j / 110.0f;
        const int x = juce::roundToInt (32.0f + t * plotWidth());
        // The inverse of xOf, taken at the centre of column x.
        const float hz = 20.0f * std::pow (900.0f, ((float) x + 0.5f - 32.0f) / plotWidth());
        auto levelAt = [&] (bool side) { return yOf (vantor::eqResponse (bands, hz, base.sampleRate.load(), side)); };
        const bool apart = std::abs (levelAt (true) - levelAt (false)) > 3.0f; // else the thin mid curve hides the side's
        for (bool side : { false, true })
        {
            const float expected = levelAt (side);
            // Expected levels outside rows 36 to 5 below the plot are skipped. So is the side
            // level when it is within 3 px of the mid level.
            if (expected <= 36.0f || expected >= 42.0f + plotHeight() + 5.0f || (side && ! apart))
                continue; // clipped away, or under the other curve
            auto underAHandle = [&] (int band) {
                return panel->handlePosition (band).getDistanceFrom ({ (float) x, expected }) < 9.0f;
            };
            // Columns within 9 px of any handle are skipped.
            if (underAHandle (0) || underAHandle (1) || underAHandle (2) || underAHandle (3) || underAHandle (4)
                || underAHandle (5) || underAHandle (6))
                continue; // handles are drawn over the curves
            const auto colour = side ? variant().side : variant().mid;
            // The side curve gets a wider colour tolerance and a looser position check.
            const float drawn = centreOfCurve (x, colour, side ? 70 : 45);
            ASSERT_GT (drawn, 0.0f) << (side ? "side" : "mid") << " curve missing at x " << x;
            EXPECT_NEAR (drawn, expected, side ? 2.0f : 1.5f) << (side ? "side" : "mid") << " curve at " << hz << " Hz";
            ++checked[side ? 1 : 0];
        }
    }
    // Enough columns must survive the skips for the comparison to count.
    EXPECT_GE (checked[0], 8) << "mid curve columns compared";
    EXPECT_GE (checked[1], 4) << "side curve columns compared";
}

// The panel follows the parameters on its timer, but asks for a frame only when what it draws
// has changed: none while nothing moves, one soon after the host moves a band it is not editing.
TEST_F (PanelTest, RepaintsOnlyWhenWhatItDrawsChanges)
{
    // The panel is made visible so countRepaints can see its frame requests.
    panel->setVisible (true);
    // Three bands past the edited one, wrapped around, so it is never the edited band.
    const int other = (panel->editedBand() + 3) % vantor::numBands;
    // One tick lets the panel settle before frames are counted.
    tick();
    const auto repaints = countRepaints (*panel);
    for (int i = 0; i < 6; ++i)
        tick();
    EXPECT_EQ (*repaints, 0) << "frames asked for while nothing changed";

    // A 4 dB change to a band the panel is not editing.
    set (other, gain, get (other, gain) + 4.0f);
    tickUntil ([&] { return *repaints > 0; });
}

TEST_F (PanelTest, SlidersFollowTheEditedBandsShape)
{
    struct Case
    {
        int band;
        float shapeValue;
        bool gainShown, qShown, slopeShown;
        std::vector<juce::String> slopeTexts; // slope 0 to 3
    };
    const std::vector<Case> cases {
        { 0, 0.0f, true, true, false, {} },
        { 3, 1.0f, false, false, true, { "12 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct" } },
        { 4, 2.0f, true, false, true, { "Suave", "Media", "Firme", juce::String::fromUTF8 ("Máxima") } },
        { 5, 3.0f, true, false, true, { "Suave", "Media", "Firme", juce::String::fromUTF8 ("Máxima") } },
        { 6, 4.0f, false, false, true, { "12 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct" } },
        { 3, 5.0f, false, false, true, { "12 dB/oct" } }, // off: as its last shape, a high-pass
        { 1, 5.0f, true, true, false, {} },              // off: a bell
    };
    for (const auto& c : cases)
    {
        set (c.band, shape, c.shapeValue);
        // A click both selects its band and switches it on or off. Selecting another band first
        // makes the next click a selection. Two clicks on this band switch it twice, which leaves
        // the shape as set; the check below confirms this.
        clickButton (button (c.band == 0 ? 1 : 0)); // select another band first, then this one
        clickButton (button (c.band));
        clickButton (button (c.band)); // two clicks: selected, shape as it was
        tick();
        ASSERT_EQ (panel->editedBand(), c.band);
        ASSERT_EQ (get (c.band, shape), c.shapeValue);
        EXPECT_TRUE (slider ("Frecuencia").isVisible());
        EXPECT_EQ (slider ("Ganancia").isVisible(), c.gainShown) << "band " << c.band << " shape " << c.shapeValue;
        EXPECT_EQ (slider ("Q").isVisible(), c.qShown) << "band " << c.band << " shape " << c.shapeValue;
        EXPECT_EQ (slider ("Pendiente").isVisible(), c.slopeShown) << "band " << c.band << " shape " << c.shapeValue;
        // Slope values 0 to 3 are checked against the slider's text for each.
        for (size_t s = 0; s < c.slopeTexts.size(); ++s)
        {
            set (c.band, slope, (float) s);
            tick();
            EXPECT_EQ (slider ("Pendiente").getTextFromValue ((double) s), c.slopeTexts[s]);
        }
    }
}

TEST_P (PanelRender, CaptionsOnlyBesideVisibleSliders)
{
    set (0, shape, 1.0f); // a high-pass: frequency and slope, no gain, no q
    // The sliders follow the shape on the panel's timer.
    tickUntil ([&] { return slider ("Pendiente").isVisible(); });
    const auto image = render (*panel, scale());
    auto captionText = [&] (const char* title) {
        const auto b = slider (title).getBounds();
        // The caption's box: 47 × 17, starting 53 px left of its slider.
        return brightPixels (image, { b.getX() - 53, b.getY() + 4, 47, 17 }, scale());
    };
    EXPECT_GT (captionText ("Frecuencia"), 3);
    EXPECT_EQ (captionText ("Ganancia"), 0);
    // The slope slider shares the Q slider's bounds, so its caption is in that row.
    EXPECT_GT (captionText ("Pendiente"), 3); // "Pend." in the q row
}

// --- Handle dragging ----------------------------------------------------------------------

TEST_F (PanelTest, PressWithoutMovingThreePixelsSelectsAndChangesNothing)
{
    // HostView keeps the gestures the processor reports to a host.
    HostView host (*processor);
    Pointer mouse (*panel);
    const auto handle = panel->handlePosition (1);
    mouse.press (handle);
    // An offset of (2, 2) is √8 ≈ 2.83 px, under the 3 px that starts a drag.
    mouse.drag (handle + juce::Point<float> (2.0f, 2.0f)); // 2.8 pixels
    mouse.release (handle + juce::Point<float> (2.0f, 2.0f));
    base.parameters.copyState();

    EXPECT_EQ (panel->editedBand(), 1);
    // 1250 Hz is band 1's frequency before any change.
    EXPECT_EQ (get (1, frequency), 1250.0f);
    EXPECT_FALSE (base.undoManager.canUndo());
    EXPECT_TRUE (host.gestures.empty());
}

TEST_F (PanelTest, DragMovesFrequencyAndGainAsOneNamedStepTheHostSeesAsOneGesture)
{
    set (0, frequency, 1000.0f);
    startHistory();
    HostView host (*processor);
    Pointer mouse (*panel);
    const auto start = panel->handlePosition (0);

    // Up by 6 dB of plot and right by a third of the axis (900^(1/3) = 9.65).
    mouse.press (start);
    // A third of the width multiplies the frequency by 900^(1/3) ≈ 9.65, so 1000 Hz becomes about
    // 9655. Up 6/66 of the height adds 6 dB.
    const juce::Point<float> moved { plotWidth() / 3.0f, -6.0f / 66.0f * plotHeight() };
    for (int i = 1; i <= 10; ++i)
        mouse.drag (start + moved * ((float) i / 10.0f));
    EXPECT_NEAR (get (0, frequency), 1000.0f * std::cbrt (900.0f), 1.0f);
    EXPECT_NEAR (get (0, gain), 6.0f, 0.051f);

    // Back at the press point: the values at the press, exactly.
    mouse.drag (start);
    EXPECT_EQ (get (0, frequency), 1000.0f);
    EXPECT_EQ (get (0, gain), 0.0f);
    mouse.drag (start + moved);
    mouse.release (start + moved);

    EXPECT_TRUE (host.gesturesBalanced());
    const int f = parameter (0, frequency).getParameterIndex(), g = parameter (0, gain).getParameterIndex();
    // Two parameters, each begun and ended once, with frequency begun first and gain second.
    ASSERT_EQ (host.gestures.size(), 4u);
    EXPECT_EQ (host.gestures[0].parameterIndex, f);
    EXPECT_EQ (host.gestures[1].parameterIndex, g);

    // One undo step, named after the band.
    EXPECT_EQ (base.undoManager.getUndoDescriptions(), juce::StringArray ("EQ Campana 1"));
    base.parameters.copyState();
    base.undoManager.undo();
    EXPECT_EQ (get (0, frequency), 1000.0f);
    EXPECT_EQ (get (0, gain), 0.0f);
    EXPECT_FALSE (base.undoManager.canUndo());
}

TEST_F (PanelTest, DragClampsAtTheParameterRanges)
{
    set (0, frequency, 1000.0f);
    set (4, shape, 2.0f); // low shelf: its gain moves twice as fast as its handle
    Pointer mouse (*panel);

    // Half the plot width to the right from 1000 Hz asks for 30 kHz.
    auto start = panel->handlePosition (0);
    // Half the width from 1000 Hz asks for 1000 × 900^0.5 = 30 kHz, which clamps to 18 kHz. A full
    // plot height up clamps the gain at +18.
    mouse.dragFromTo (start, start + juce::Point<float> (plotWidth() / 2.0f, -plotHeight()));
    EXPECT_EQ (get (0, frequency), 18000.0f);
    EXPECT_EQ (get (0, gain), 18.0f);

    start = panel->handlePosition (0);
    mouse.dragFromTo (start, start + juce::Point<float> (-2.0f * plotWidth(), 2.0f * plotHeight()));
    EXPECT_EQ (get (0, frequency), 40.0f); // the bells' lowest
    EXPECT_EQ (get (0, gain), -18.0f);

    start = panel->handlePosition (4);
    // Up 3 dB of plot gives the shelf 6 dB of gain, and its handle still ends under the mouse.
    mouse.dragFromTo (start, start + juce::Point<float> (0.0f, -3.0f / 66.0f * plotHeight()));
    EXPECT_NEAR (get (4, gain), 6.0f, 0.051f);
    EXPECT_LT (panel->handlePosition (4).getDistanceFrom (start + juce::Point<float> (0.0f, -3.0f / 66.0f * plotHeight())), 0.1f)
        << "the shelf's handle followed the mouse";
}

TEST_F (PanelTest, PassBandsMoveOnlySideways)
{
    set (3, shape, 1.0f);
    Pointer mouse (*panel);
    const auto start = panel->handlePosition (3);
    // A pass band's gain stays 0, and its handle keeps to the −3 dB row.
    mouse.dragFromTo (start, start + juce::Point<float> (40.0f, -40.0f));
    EXPECT_GT (get (3, frequency), 55.0f);
    EXPECT_EQ (get (3, gain), 0.0f);
    EXPECT_NEAR (panel->handlePosition (3).y, yOf (-3.0f), 0.01f);
}

TEST_F (PanelTest, DraggingABandThatIsOffSwitchesItOnInTheSameUndoStep)
{
    ASSERT_EQ (get (3, shape), 5.0f); // "Corte grave" starts off
    startHistory();
    HostView host (*processor);
    Pointer mouse (*panel);
    const auto start = panel->handlePosition (3);
    // Band 3's first shape is a high-pass.
    mouse.dragFromTo (start, start + juce::Point<float> (30.0f, 0.0f));

    EXPECT_EQ (get (3, shape), 1.0f); // its last shape: a high-pass
    EXPECT_GT (get (3, frequency), 55.0f);
    EXPECT_TRUE (host.gesturesBalanced());
    // The switch-on and the move form one undo step, and one undo reverts both.
    EXPECT_EQ (base.undoManager.getUndoDescriptions(), juce::StringArray ("EQ Corte grave"));

    base.parameters.copyState();
    base.undoManager.undo();
    EXPECT_EQ (get (3, shape), 5.0f);
    EXPECT_EQ (get (3, frequency), 55.0f);
}

TEST_F (PanelTest, PressTakesTheNearestHandleAndTheLowerBandOnATie)
{
    for (int band : { 0, 1 })
    {
        set (band, frequency, 1000.0f);
        set (band, gain, 3.0f);
    }
    set (2, frequency, 1100.0f); // a few pixels right of the other two
    set (2, gain, 3.0f);
    Pointer mouse (*panel);

    // Bands 0 and 1 sit on the same spot.
    mouse.click (panel->handlePosition (1));
    EXPECT_EQ (panel->editedBand(), 0) << "two handles on one spot: the lower band";

    // 13 px misses, and 12 px hits (below), so the hit radius lies between 12 and 13.
    mouse.click (panel->handlePosition (2) + juce::Point<float> (0.0f, 13.0f));
    EXPECT_EQ (panel->editedBand(), 0) << "13 pixels away is no hit";

    mouse.click (panel->handlePosition (2) + juce::Point<float> (1.0f, 0.0f));
    EXPECT_EQ (panel->editedBand(), 2) << "the nearest handle";

    mouse.click (panel->handlePosition (0) + juce::Point<float> (-12.0f, 0.0f));
    EXPECT_EQ (panel->editedBand(), 0) << "12 pixels away is a hit";
}

TEST_F (PanelTest, SecondPressDuringADragLeavesTheGestureWhole)
{
    HostView host (*processor);
    Pointer mouse (*panel);
    const auto start = panel->handlePosition (0);
    mouse.press (start);
    mouse.drag (start + juce::Point<float> (20.0f, 0.0f));
    // A second pointer's right-button press on another handle during the drag.
    Pointer (*panel).press (panel->handlePosition (1), juce::ModifierKeys::rightButtonModifier);
    mouse.drag (start + juce::Point<float> (40.0f, 0.0f));
    mouse.release (start + juce::Point<float> (40.0f, 0.0f));

    EXPECT_EQ (panel->editedBand(), 0);
    EXPECT_TRUE (host.gesturesBalanced());
    // The drag stays a single undo step.
    EXPECT_EQ (base.undoManager.getUndoDescriptions().size(), 1);
}

TEST_F (PanelTest, ClosingDuringADragEndsItsGestures)
{
    HostView host (*processor);
    Pointer mouse (*panel);
    const auto start = panel->handlePosition (0);
    mouse.press (start);
    mouse.drag (start + juce::Point<float> (20.0f, -10.0f));
    // Destroying the panel mid-drag still ends both gestures: two begins and two ends.
    panel.reset();
    EXPECT_EQ (host.gestures.size(), 4u);
    EXPECT_TRUE (host.gesturesBalanced());
}

// --- Band buttons -------------------------------------------------------------------------

TEST_F (PanelTest, BandButtonSelectsAndSwitchesItsBandAsOneUndoStep)
{
    // Band 5 set to shape 3, so switching it off and on again shows it returns to 3.
    set (5, shape, 3.0f);
    startHistory();
    HostView host (*processor);

    clickButton (button (1)); // a bell that is on goes off
    EXPECT_EQ (panel->editedBand(), 1);
    EXPECT_EQ (get (1, shape), 5.0f);
    EXPECT_FALSE (button (1).getToggleState());

    // Band 3 has never been on, so a click turns it on as a high-pass.
    clickButton (button (3)); // never on: its first shape, a high-pass
    EXPECT_EQ (get (3, shape), 1.0f);
    EXPECT_TRUE (button (3).getToggleState());

    clickButton (button (5));
    EXPECT_EQ (get (5, shape), 5.0f);
    clickButton (button (5)); // back on as the shape it had
    EXPECT_EQ (get (5, shape), 3.0f);

    // Four clicks give four undo steps. Each click's gesture pair makes 8 gestures in all.
    EXPECT_EQ (base.undoManager.getUndoDescriptions().size(), 4);
    EXPECT_TRUE (host.gesturesBalanced());
    EXPECT_EQ (host.gestures.size(), 8u);

    // One click, one step back.
    const std::vector<std::pair<int, float>> undone { { 5, 5.0f }, { 5, 3.0f }, { 3, 5.0f }, { 1, 0.0f } };
    // Steps are undone newest first. Each undo restores the shape the band had before that click.
    for (const auto& [band, shapeBefore] : undone)
    {
        base.parameters.copyState();
        ASSERT_TRUE (base.undoManager.undo());
        EXPECT_EQ (get (band, shape), shapeBefore) << "band " << band;
    }
    EXPECT_FALSE (base.undoManager.canUndo());
}

TEST_P (PanelRender, ButtonsShowTheirStateAndIcon)
{
    set (0, shape, 5.0f); // off
    // The toggle follows the parameter on the panel's timer.
    tickUntil ([&] { return ! button (0).getToggleState(); });
    const auto image = render (*panel, scale());
    auto glow = [&] (int band) {
        const auto b = button (band).getBounds();
        // A sample 4 px inside the button's bottom-left corner, away from the icon.
        return brightness (at (image, (float) b.getX() + 4.0f, (float) b.getBottom() - 4.0f));
    };
    EXPECT_GT (glow (1), glow (0) + 2.0f) << "an enabled band's button is filled brighter";

    // The icon of band 3's 68 x 27 button lies in (17, 6) to (51, 21).
    const auto b = button (3).getBounds();
    EXPECT_GT (brightPixels (image, { b.getX() + 17, b.getY() + 6, 34, 15 }, scale()), 20);
    // The left margin, from x 3 to 13, holds no bright pixels.
    EXPECT_EQ (brightPixels (image, { b.getX() + 3, b.getY() + 6, 10, 15 }, scale()), 0);
}

// --- Typed values -------------------------------------------------------------------------

TEST_F (PanelTest, TypedTextThatIsNoFiniteNumberChangesNothing)
{
    struct Case
    {
        const char* text;
        float expected; // NaN: unchanged
    };
    // Out-of-range numbers clamp (30000 to 18000, 5 to 40), and "1e3" reads as 1000.
    const Case cases[] = {
        { "nan", NAN }, { "NaN", NAN }, { "inf", NAN }, { "-inf", NAN }, { "1e999", NAN }, { "", NAN },
        { "abc", NAN }, { "  ", NAN },  { "Hz", NAN },  { "2000", 2000.0f }, { " 250 Hz", 250.0f },
        { "30000", 18000.0f }, { "5", 40.0f }, { "1e3", 1000.0f },
    };
    auto& box = slider ("Frecuencia");
    for (const auto& c : cases)
    {
        // Reset to 1234 each time, so a rejected entry is visible as no change.
        set (0, frequency, 1234.0f);
        type (box, c.text);
        const float expected = std::isnan (c.expected) ? 1234.0f : c.expected;
        EXPECT_EQ (get (0, frequency), expected) << "typed \"" << c.text << "\"";
        EXPECT_EQ (box.getValue(), expected) << "typed \"" << c.text << "\"";
    }

    set (0, gain, 3.0f);
    type (slider ("Ganancia"), "nan");
    type (slider ("Q"), "inf");
    EXPECT_EQ (get (0, gain), 3.0f);
    // 0.8 is Q's value before any change; the typed "inf" left it there.
    EXPECT_EQ (get (0, q), 0.8f);
    if (! isSend)
    {
        // −1e999 overflows to −infinity and is refused, so pan stays 0; −0.5 is then taken.
        type (slider ("Pan de banda"), "-1e999");
        EXPECT_EQ (get (0, pan), 0.0f);
        type (slider ("Pan de banda"), "-0.5");
        EXPECT_EQ (get (0, pan), -0.5f);
    }
}

TEST_F (PanelTest, ARawValueThatIsNotFiniteReadsAsTheDefaultEverywhere)
{
    // Band 0 is the edited one: its sliders are attached to what the host sets.
    for (int field : { frequency, gain, q, shape })
        parameter (0, field).setValueNotifyingHost (NAN);
    testing_support::pumpMessages (100); // the attachments follow asynchronously
    // The defaults for band 0: 180 Hz and a Q of 0.8.
    EXPECT_EQ (slider ("Frecuencia").getValue(), 180.0f);
    EXPECT_EQ (slider ("Q").getValue(), 0.8f);

    const auto settings = base.currentBandSettings (0);
    EXPECT_EQ (settings.frequency, 180.0f);
    EXPECT_EQ (settings.gain, 0.0f);
    EXPECT_EQ (settings.q, 0.8f);
    EXPECT_EQ (settings.shape, 0);
    EXPECT_TRUE (std::isfinite (panel->handlePosition (0).x));
    if (! isSend)
        testing_support::parameter (*processor, "mono").setValueNotifyingHost (NAN); // a switch keeps NaN

    // The saved state carries the defaults, and the audio stays finite.
    const auto xml = testing_support::stateXml (*processor);
    ASSERT_NE (xml, nullptr);
    // No NaN reaches the saved state, in any letter case.
    EXPECT_FALSE (xml->toString().containsIgnoreCase ("nan"));
    processor->prepareToPlay (48000.0, 512);
    auto signal = testing_support::makeSignal (2, 4096);
    testing_support::processInBlocks (*processor, signal, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (signal.getSample (ch, i)));
    // The panel draws with these values as well.
    render (*panel); // and the panel draws it

    // A Map publishes the defaults' normalised values in its view.
    if (! isSend)
    {
        testing_support::pumpMessages (150); // the processor's timer writes the view
        for (int field : { frequency, gain, q, shape })
        {
            auto& p = parameter (0, field);
            const size_t index = 3 + (size_t) field; // pan, width, mono, then band by band
            EXPECT_EQ (base.ownView.values[index], p.getDefaultValue()) << p.getParameterID();
        }
        // The mono switch publishes 0 in the view, even though it keeps NaN.
        EXPECT_EQ (base.ownView.values[2], 0.0f) << "mono";
    }
}
