// Vantor Map's editor as the host gets it from createEditor(), on the real processor: layout
// at its size limits, the face, the knobs' texts and typed values, the history buttons, and
// the position plot by rendered pixels and real mouse events, its sources found in the
// analysis of real audio through the processor.
#include "ProcessorHarness.h"
#include "UiTestSupport.h"
#include "ui/panels/GlobalPanel.h"
#include "ui/ProcessorBase.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ui_testing;
using testing_support::plain;

namespace
{
// These are reference colours matched by distance: the position dot, the width handles
// (brightened) and the source glow, and the pad's fill, whose brightness is the baseline a glow
// must exceed.
const juce::Colour redDot { 0xFFFF637Du }, lavender { 0xFFCB9BFFu }, padFill { 0xFF090D18u };

// Each test builds a fresh processor and the editor it hands out. Members are initialised in
// declaration order, so the processor exists before base and editor are taken from it. They are
// destroyed in reverse, so the editor goes before its processor.
class MapEditor : public testing::Test
{
protected:
    std::unique_ptr<juce::AudioProcessor> processor = testing_support::createProcessor();
    vantor::ProcessorBase& base = testing_support::base (*processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor->createEditor() };

    template <typename T = juce::Component>
    T& child (const juce::String& title)
    {
        // Lookup goes by accessible title. A component that is absent or of another type throws,
        // so the test fails with its name instead of dereferencing null.
        auto* c = dynamic_cast<T*> (findByTitle (*editor, title));
        if (c == nullptr)
            throw std::runtime_error ("no " + title.toStdString());
        return *c;
    }
    juce::Slider& knob (const char* caption) { return child<juce::Slider> (caption); }
    // The title holds a non-ASCII character, so it is built from UTF-8 bytes.
    juce::Component& plot() { return child (juce::String::fromUTF8 ("Posición del efecto")); }
    juce::Button& button (const char* text)
    {
        auto* b = findButton (*editor, text);
        if (b == nullptr)
            throw std::runtime_error (std::string ("no button ") + text);
        return *b;
    }

    juce::Label* label (const juce::String& text)
    {
        // Only the editor's direct children are searched. A caption nested inside a panel is not
        // found and comes back as null for the caller to assert on.
        for (auto* c : editor->getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c); l != nullptr && l->getText() == text)
                return l;
        return nullptr;
    }

    // The editor's child under a point (the panel that holds whatever is drawn there).
    juce::Component& panelAt (juce::Point<int> p)
    {
        auto* c = editor->getComponentAt (p);
        // getComponentAt gives the deepest component under the point; climbing until the parent is
        // the editor yields the top-level panel. A point outside the editor gives null and throws.
        while (c != nullptr && c->getParentComponent() != editor.get())
            c = c->getParentComponent();
        if (c == nullptr)
            throw std::runtime_error ("nothing at " + p.toString().toStdString());
        return *c;
    }

    float get (const char* id) { return plain (*processor, id); }
    void set (const char* id, float value) { testing_support::setPlain (*processor, id, value); }

    // The settings made so far are the start: no undo step holds them.
    void startHistory()
    {
        // The state is copied first and the history cleared after. Tests that undo call copyState
        // again just before undo.
        base.parameters.copyState();
        base.undoManager.clearUndoHistory();
    }

    // Runs the message loop until `done` holds or `milliseconds` have passed; whether it held.
    template <typename Condition>
    static bool within (int milliseconds, Condition done)
    {
        // This polls in 2 ms pumps of the message loop against a high-resolution deadline. done()
        // is checked once more after the deadline, so a condition met during the last pump still
        // counts.
        const double end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
            testing_support::pumpMessages (2);
        return done();
    }
};

// The pad and gauge of a plot of size w x h, worked out from the design's numbers: the area
// inset 93 left and right and 26 top and bottom, without its bottom 43 rows; a centred square,
// inset 5; the gauge min(0.43 w, 290) wide, 18 high, centred in the bottom 36 rows.
struct PlotGeometry
{
    // For the default plot, 766 x 274, the area is 580 x 179, so the side is 179. The centre is
    // (93 + 290, 26 + 89.5) = (383, 115.5) and the radius is (179 - 10) / 2 = 84.5. The gauge is
    // min(329.4, 290) = 290 wide, centred at (383, 274 - 36 + 18) = (383, 256).
    explicit PlotGeometry (float w, float h)
    {
        const float areaWidth = w - 186.0f, areaHeight = h - 52.0f - 43.0f;
        // The floor of 12 keeps the radius at least 1 even when the plot is squeezed below its
        // insets.
        const float side = std::max (std::min (areaWidth, areaHeight), 12.0f);
        centre = { 93.0f + areaWidth / 2.0f, 26.0f + areaHeight / 2.0f };
        radius = (side - 10.0f) / 2.0f;
        gaugeWidth = std::min (0.43f * w, 290.0f);
        gaugeCentre = { w / 2.0f, h - 36.0f + 9.0f + 9.0f };
    }
    // This converts unit-disc coordinates to plot pixels. y grows downwards, so positive depth
    // lies below the centre.
    juce::Point<float> at (juce::Point<float> unitDisc) const { return centre + unitDisc * radius; }

    juce::Point<float> centre, gaugeCentre;
    float radius, gaugeWidth;
};

// This is the mean of the three colour channels, 0 to 255; alpha is ignored.
float brightness (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }
} // namespace

// --- Layout -------------------------------------------------------------------------------

TEST_F (MapEditor, LaysOutEveryAreaAtTheMinimumDefaultAndMaximumSize)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> plot, equaliser;
        int rowY, blockX;
    };
    // The knob block is 626 wide and centred, so blockX = (w - 626) / 2, which is 87 at 800 wide.
    // The row starts at the plot's bottom (107 + 274 = 381), and the equaliser starts 98 below it.
    const Case cases[] = {
        { 800, 845, { 17, 107, 766, 274 }, { 17, 479, 766, 172 }, 381, 87 },
        { 680, 775, { 17, 107, 646, 204 }, { 17, 409, 646, 172 }, 311, 27 },
        { 1050, 1000, { 17, 107, 1016, 429 }, { 17, 634, 1016, 172 }, 536, 212 },
    };
    // This is checked before any resize, so the size is the one the editor opens with.
    ASSERT_EQ (editor->getWidth(), 800) << "opens at its default size";
    editor->setVisible (true); // components are found by position only when showing
    ASSERT_EQ (editor->getHeight(), 845);
    for (const auto& c : cases)
    {
        editor->setSize (c.w, c.h);
        SCOPED_TRACE (std::to_string (c.w) + " x " + std::to_string (c.h));
        EXPECT_EQ (plot().getBounds(), c.plot);
        const std::array<const char*, 3> knobs { "Panorama", "Anchura", "Profundidad" };
        for (int k = 0; k < 3; ++k)
        {
            // Knob slots are 104 apart, each 88 wide and inset 8. At the default size the second
            // knob sits at x = 87 + 104 + 8 = 199.
            const int x = c.blockX + 104 * k + 8;
            EXPECT_EQ (knob (knobs[(size_t) k]).getBounds(), juce::Rectangle<int> (x, c.rowY + 21, 88, 67)) << knobs[(size_t) k];
            auto* caption = label (knobs[(size_t) k]);
            ASSERT_NE (caption, nullptr) << knobs[(size_t) k];
            EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (x, c.rowY + 4, 88, 17));
            EXPECT_EQ (caption->getJustificationType(), juce::Justification::centred);
        }
        // The three buttons sit right of the knobs, at 318, 401 and 501 from the block's left
        // edge, 33 below the row's top.
        EXPECT_EQ (button ("Mono").getBounds(), juce::Rectangle<int> (c.blockX + 318, c.rowY + 33, 73, 26));
        EXPECT_EQ (button ("Deshacer").getBounds(), juce::Rectangle<int> (c.blockX + 401, c.rowY + 33, 94, 26));
        EXPECT_EQ (button ("Rehacer").getBounds(), juce::Rectangle<int> (c.blockX + 501, c.rowY + 33, 94, 26));
        EXPECT_EQ (panelAt ({ c.equaliser.getX() + 300, c.equaliser.getY() + 100 }).getBounds(), c.equaliser);
        // The group map: (17, 660, 766, 176) at the default size.
        EXPECT_EQ (panelAt ({ c.w / 2, c.h - 9 - 88 }).getBounds(), juce::Rectangle<int> (17, c.h - 9 - 176, c.w - 34, 176));
        // The bottom panel is the group map, a vantor::GlobalPanel. The probe point is its
        // vertical centre, 88 rows above its bottom.
        EXPECT_NE (dynamic_cast<vantor::GlobalPanel*> (&panelAt ({ c.w / 2, c.h - 9 - 88 })), nullptr);
    }
}

TEST_F (MapEditor, HostResizesOnlyWithinTheLimitsAndTheEditorHasNoCornerOfItsOwn)
{
    EXPECT_TRUE (editor->isResizable());
    EXPECT_FALSE (editor->resizableCorner != nullptr);
    struct Case
    {
        juce::Rectangle<int> asked;
        int w, h;
    };
    for (const auto& c : { Case { { 0, 0, 2000, 2000 }, 1050, 1000 }, Case { { 0, 0, 100, 100 }, 680, 775 },
                           Case { { 0, 0, 900, 900 }, 900, 900 } })
    {
        // Each side is clamped to the limits independently. 2000 x 2000 becomes the maximum 1050 x
        // 1000, 100 x 100 becomes the minimum 680 x 775, and 900 x 900 passes unchanged.
        editor->setBoundsConstrained (c.asked);
        EXPECT_EQ (editor->getWidth(), c.w);
        EXPECT_EQ (editor->getHeight(), c.h);
    }
    // Only the plot takes the extra height: it is h - 571, so 329 at 900 high, matching 274 at 845
    // and 429 at 1000 in the layout cases.
    EXPECT_EQ (plot().getHeight(), 900 - 107 - 9 - 176 - 9 - 172 - 6 - 92);
}

// --- Face ---------------------------------------------------------------------------------

class MapEditorRender : public MapEditor, public testing::WithParamInterface<float>
{
};
// Rendering tests run at scales 1 and 2, always passing component coordinates and the scale to
// pixelAt.
INSTANTIATE_TEST_SUITE_P (Scales, MapEditorRender, testing::Values (1.0f, 2.0f));

TEST_P (MapEditorRender, FaceShowsTitleInAFallbackFontSectionBarAndVersion)
{
    const float scale = GetParam();
    const auto image = render (*editor, scale);
    const auto cream = juce::Colour (0xFFFFEAD1u), gold = juce::Colour (0xFFE4BD80u);
    // This counts pixels in the box within distance 40 of the colour, so text is found by its ink
    // rather than by reading it.
    auto countNear = [&] (juce::Rectangle<int> box, juce::Colour colour) {
        int n = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                n += colourDistance (pixelAt (image, x, y, scale), colour) < 40 ? 1 : 0;
        return n;
    };
    // "Baskerville" is missing here: the title still shows, in the fallback typeface.
    EXPECT_GT (countNear ({ 86, 11, 310, 39 }, cream), 150) << "title";
    EXPECT_GT (countNear ({ 89, 49, 325, 16 }, cream), 40) << "subtitle";
    EXPECT_GT (countNear ({ 27, 77, 190, 22 }, cream), 40) << "section title";
    EXPECT_GT (countNear ({ 800 - 102, 77, 75, 22 }, gold), 10) << "version";
    // A zero count here shows that no title ink reaches past its box to the right.
    EXPECT_EQ (countNear ({ 420, 11, 300, 50 }, cream), 0) << "nothing right of the titles";
}

TEST_P (MapEditorRender, KnobTextBoxesShowTheGlassOfTheEqualisersBoxes)
{
    const float scale = GetParam();
    const auto image = render (*editor, scale);
    const juce::Colour glass (0xFF0D1120u);
    for (const char* caption : { "Panorama", "Anchura", "Profundidad" })
    {
        // The box is centred under the knob, 20 high: its left end, clear of the centred text.
        const auto b = knob (caption).getBounds();
        // Profundidad's box is wider: its left end lies 41 left of the knob's centre, the others'
        // 33. The sample, 4 in and 10 above the knob's bottom, falls in the box's middle row.
        const int boxLeft = b.getCentreX() - (juce::String (caption) == "Profundidad" ? 41 : 33);
        EXPECT_LT (colourDistance (pixelAt (image, boxLeft + 4, b.getBottom() - 10, scale), glass), 25) << caption;
    }
}

// --- Knobs --------------------------------------------------------------------------------

TEST_F (MapEditor, KnobsShowPercentsAndDepthInWords)
{
    struct Case
    {
        const char* knob;
        const char* id;
        float value;
        const char* text;
    };
    // Pan reads as a signed number of percent without the % sign, and width as a percent. Depth
    // reads "Centro" at zero, or "Delante" for negative and "Detrás" for positive values, with the
    // size in hundredths.
    const Case cases[] = {
        { "Panorama", "pan", -0.35f, "-35" },         { "Panorama", "pan", 0.0f, "0" },
        { "Anchura", "width", 1.4f, "140%" },         { "Anchura", "width", 0.0f, "0%" },
        { "Profundidad", "depth", 0.0f, "Centro" },   { "Profundidad", "depth", -0.01f, "Delante 1" },
        { "Profundidad", "depth", 0.25f, "Detrás 25" }, { "Profundidad", "depth", -1.0f, "Delante 100" },
    };
    for (const auto& c : cases)
    {
        set (c.id, c.value);
        testing_support::pumpMessages (20); // attachments pass host changes on asynchronously
        // The expected string is compared with what the knob makes of its own current value. This
        // tests the editor's formatting after the attachment has carried the host change over.
        EXPECT_EQ (knob (c.knob).getTextFromValue (knob (c.knob).getValue()), juce::String::fromUTF8 (c.text))
            << c.knob << " at " << c.value;
    }
}

TEST_F (MapEditor, TypedKnobValuesAreReadClampedOrRefused)
{
    struct Case
    {
        const char* knob;
        const char* id;
        const char* typed;
        float expected; // NaN: the value stays as it was
    };
    const Case cases[] = {
        // Pan: a number of percent; out of range clamps.
        { "Panorama", "pan", "-150", -1.0f },
        { "Panorama", "pan", "35", 0.35f },
        { "Panorama", "pan", " -20 ", -0.2f },
        { "Panorama", "pan", "12.5", 0.125f },
        { "Panorama", "pan", "nan", NAN },
        { "Panorama", "pan", "inf", NAN },
        { "Panorama", "pan", "1e999", NAN },
        { "Panorama", "pan", "", NAN },
        { "Panorama", "pan", "abc", NAN },
        // Width: percent, with or without the sign.
        { "Anchura", "width", "35%", 0.35f },
        { "Anchura", "width", "140", 1.4f },
        { "Anchura", "width", "12.5%", 0.125f },
        { "Anchura", "width", "500%", 2.0f },
        { "Anchura", "width", "-10", 0.0f },
        { "Anchura", "width", "nan", NAN },
        { "Anchura", "width", "-inf", NAN },
        { "Anchura", "width", "1e999", NAN },
        { "Anchura", "width", "", NAN },
        { "Anchura", "width", "%", NAN },
        // Depth: its own words, "Delante" in front.
        { "Profundidad", "depth", "Delante 25", -0.25f },
        { "Profundidad", "depth", "detrás 25", 0.25f },
        { "Profundidad", "depth", "25", 0.25f },
        { "Profundidad", "depth", "Delante -25", 0.25f },
        { "Profundidad", "depth", "DELANTE 40%", -0.4f },
        { "Profundidad", "depth", "Centro", 0.0f },
        { "Profundidad", "depth", "12.5", 0.125f },
        { "Profundidad", "depth", "Detrás 12.5", 0.125f },
        { "Profundidad", "depth", "Delante 7.5", -0.075f },
        { "Profundidad", "depth", "Detrás 250", 1.0f },
        { "Profundidad", "depth", "Delante 250", -1.0f },
        { "Profundidad", "depth", "123456789012345678901234567890", 1.0f },
        { "Profundidad", "depth", "nan", NAN },
        { "Profundidad", "depth", "inf", NAN },
        { "Profundidad", "depth", "Delante inf", NAN },
        { "Profundidad", "depth", "1e999", NAN },
        { "Profundidad", "depth", "", NAN },
        { "Profundidad", "depth", "abc", NAN },
        { "Profundidad", "depth", "Detrás", NAN },
    };
    for (const auto& c : cases)
    {
        // The starting values match none of the expected results, so a refused entry, which leaves
        // the value as it was, can be told apart from an accepted one.
        const float before = juce::String (c.id) == "width" ? 0.6f : 0.37f;
        set (c.id, before);
        testing_support::pumpMessages (10);
        ASSERT_TRUE (typeInto (knob (c.knob), juce::String::fromUTF8 (c.typed))) << c.typed;
        const float expected = std::isnan (c.expected) ? before : c.expected;
        // The knobs step in hundredths: 0.125 lands on one of its neighbours.
        EXPECT_NEAR (get (c.id), expected, 0.0051f) << c.knob << ": typed \"" << c.typed << "\"";
    }
}

// --- History buttons ----------------------------------------------------------------------

TEST_F (MapEditor, HistoryButtonsFollowTheUndoHistoryWithinATenthOfASecond)
{
    auto& undo = button ("Deshacer");
    auto& redo = button ("Rehacer");
    // Starting from an empty history, both buttons must be disabled within one timer period.
    startHistory();
    // The editor's 10 Hz timer; a loaded test machine gets 60 ms of slack.
    constexpr int tenth = 160;
    EXPECT_TRUE (within (tenth, [&] { return ! undo.isEnabled() && ! redo.isEnabled(); }));

    // The change is made as a host would make it: one named transaction, with the value set inside
    // a begin/end gesture. Width goes from 1.0, which the undo below restores, to 1.5.
    base.undoManager.beginNewTransaction ("Anchura");
    auto& width = testing_support::parameter (*processor, "width");
    width.beginChangeGesture();
    width.setValueNotifyingHost (width.convertTo0to1 (1.5f));
    width.endChangeGesture();
    base.parameters.copyState();
    EXPECT_TRUE (within (tenth, [&] { return undo.isEnabled(); })) << "something to undo";
    EXPECT_FALSE (redo.isEnabled());

    // Undo and redo change the value at once, so it is checked straight after the click; the
    // buttons follow only at the editor's next timer tick.
    clickButton (undo);
    EXPECT_EQ (get ("width"), 1.0f);
    EXPECT_TRUE (within (tenth, [&] { return redo.isEnabled() && ! undo.isEnabled(); })) << "after the undo";

    clickButton (redo);
    EXPECT_EQ (get ("width"), 1.5f);
    EXPECT_TRUE (within (tenth, [&] { return undo.isEnabled() && ! redo.isEnabled(); })) << "after the redo";
}

// --- Position plot: pixels ----------------------------------------------------------------

class PlotRender : public MapEditorRender
{
protected:
    juce::Image plotImage() { return render (plot(), GetParam()); }
    juce::Colour at (const juce::Image& image, juce::Point<float> p) const
    {
        // Positions are floored to whole component pixels before pixelAt, so (383, 115.5) samples
        // pixel (383, 115).
        return pixelAt (image, (int) std::floor (p.x), (int) std::floor (p.y), GetParam());
    }
};
INSTANTIATE_TEST_SUITE_P (Scales, PlotRender, testing::Values (1.0f, 2.0f));

TEST_P (PlotRender, DotSitsWhereThePadMapsPanAndDepth)
{
    const PlotGeometry pad (766.0f, 274.0f);
    // At the default size the layout gives the plot 766 x 274, so these are the pad's centre and
    // radius in the rendered plot.
    ASSERT_EQ (pad.centre, juce::Point<float> (383.0f, 115.5f));
    ASSERT_EQ (pad.radius, 84.5f);
    struct Case
    {
        float pan, depth;
        juce::Point<float> disc; // the parameters' square mapped onto the disc
    };
    // The square of pan and depth maps onto the disc keeping direction, with the larger of |pan|
    // and |depth| as the distance. (-0.5, -0.5) lies at distance 0.5 along 45 degrees, giving 0.5
    // x 0.7071 = 0.3536 per axis. (0.5, -1) lies at distance 1 along (0.5, -1) / 1.118 = (0.4472,
    // -0.8944).
    const Case cases[] = {
        { 0.0f, 0.0f, { 0.0f, 0.0f } },
        { 1.0f, 0.0f, { 1.0f, 0.0f } },           // the right edge
        { 1.0f, 1.0f, { 0.7071f, 0.7071f } },     // a corner lands on the circle at 45 degrees
        { -0.5f, -0.5f, { -0.3536f, -0.3536f } }, // half way to the front-left corner
        { 0.5f, -1.0f, { 0.4472f, -0.8944f } },   // the front edge of the square
    };
    for (const auto& c : cases)
    {
        set ("pan", c.pan);
        set ("depth", c.depth);
        testing_support::pumpMessages (20);
        const auto image = plotImage();
        EXPECT_LT (colourDistance (at (image, pad.at (c.disc)), redDot), 30) << c.pan << ", " << c.depth;
        if (c.pan == 1.0f && c.depth == 1.0f)
        {
            // Unmapped, (1, 1) would lie at distance 1.414, outside the circle, and nothing red
            // may show there.
            EXPECT_GT (colourDistance (at (image, pad.at ({ 1.0f, 1.0f })), redDot), 100) << "not outside the circle";
        }
    }
}

TEST_P (PlotRender, WidthGaugeHandlesStayApartAtWidthZero)
{
    const PlotGeometry pad (766.0f, 274.0f);
    const auto handle = lavender.brighter (0.25f);
    // The handles sit width x gauge width / 4 from the gauge centre: 72.5 per unit of width, so
    // 145 at 2. At width 0 each is held 4 off the centre rather than meeting; all are sampled 6
    // above the gauge centre line.
    for (auto [width, offset] : { std::pair { 0.0f, 4.0f }, { 1.0f, 72.5f }, { 2.0f, 145.0f } })
    {
        set ("width", width);
        testing_support::pumpMessages (20);
        const auto image = plotImage();
        for (float side : { -1.0f, 1.0f })
        {
            const auto centre = pad.gaugeCentre + juce::Point<float> (side * offset, -6.0f);
            EXPECT_LT (colourDistance (at (image, centre), handle), 30) << "width " << width << " side " << side;
            // Five pixels further out from each handle, the colour is no longer the handle's.
            EXPECT_GT (colourDistance (at (image, centre + juce::Point<float> (side * 5.0f, 0.0f)), handle), 60);
        }
    }
}

TEST_P (PlotRender, StatusShowsTheParametersInWordsAtTheRight)
{
    struct Case
    {
        float pan, depth;
        const char* text;
    };
    // Pan reads as its percent with L or R, and 0.004, under half a percent, reads as Centro. The
    // two halves are joined by a padded slash.
    const Case cases[] = {
        { -0.4f, 0.25f, "40 L  /  Detrás 25" },
        { 0.0f, 0.25f, "Centro  /  Detrás 25" },
        { 1.0f, -1.0f, "100 R  /  Delante 100" },
        { 0.004f, 0.0f, "Centro  /  Centro" },
    };
    for (const auto& c : cases)
    {
        set ("pan", c.pan);
        set ("depth", c.depth);
        testing_support::pumpMessages (20);
        const auto image = plotImage();
        // The bottom 18 rows of the plot inset 14 and 10, right-aligned: the ink starts one
        // text width left of x = 752.
        const int top = 274 - 10 - 18;
        // The background is sampled at the strip's left end, mid-height; ink is any pixel 60
        // brighter than it.
        const float background = brightness (pixelAt (image, 20, top + 9, GetParam()));
        int firstInk = -1;
        // The scan runs from x = 530, just right of the gauge's end at 383 + 145 = 528, to the
        // text's right edge at 766 - 14 = 752. The first column with ink is the text's left end.
        for (int x = 530; x < 752 && firstInk < 0; ++x) // right of the gauge
            for (int y = top; y < top + 18; ++y)
                if (brightness (pixelAt (image, x, y, GetParam())) > background + 60.0f)
                {
                    firstInk = x;
                    break;
                }
        // The test takes the status to be drawn in a font of height 12. Its measured width then
        // puts the right-aligned ink start at 752 minus the width, within 2.5 pixels.
        const float width = juce::Font (12.0f).getStringWidthFloat (juce::String::fromUTF8 (c.text));
        EXPECT_NEAR ((float) firstInk, 752.0f - width, 2.5f) << c.text;
    }
}

// --- Position plot: mouse -----------------------------------------------------------------

class PlotMouse : public MapEditor
{
protected:
    // This is the pad geometry of the default plot. mouse is built on plot(), which needs the
    // editor, already made by the MapEditor base before these members.
    const PlotGeometry pad { 766.0f, 274.0f };
    Pointer mouse { plot() };
    std::unique_ptr<HostView> host;

    void SetUp() override
    {
        // The HostView is made after the history is cleared, so it records only what the test then
        // does.
        startHistory();
        host = std::make_unique<HostView> (*processor);
    }
    // Gestures are recorded by parameter index, so ids are turned into indices to compare.
    int index (const char* id) { return testing_support::parameter (*processor, id).getParameterIndex(); }
};

TEST_F (PlotMouse, PressStartsADragOnlyWithinTenPixelsOfTheCircle)
{
    struct Case
    {
        juce::Point<float> press;
        bool drags;
    };
    // Presses 12 pixels beyond the circle, on the left and above, are ignored. Presses 9 pixels
    // beyond, on the left and below, start a drag.
    const Case cases[] = {
        { pad.centre + juce::Point<float> (-(pad.radius + 12.0f), 0.0f), false },
        { pad.centre + juce::Point<float> (0.0f, -(pad.radius + 12.0f)), false },
        { pad.centre + juce::Point<float> (-(pad.radius + 9.0f), 0.0f), true },
        { pad.centre + juce::Point<float> (0.0f, pad.radius + 9.0f), true },
    };
    for (const auto& c : cases)
    {
        // Each case starts from an empty history and a centred pan, so canUndo shows whether that
        // press alone made a step.
        startHistory();
        set ("pan", 0.0f);
        // The drag moves half a radius to the right of the press, wherever the press was.
        mouse.dragFromTo (c.press, c.press + juce::Point<float> (pad.radius / 2.0f, 0.0f));
        EXPECT_EQ (base.undoManager.canUndo(), c.drags) << c.press.toString();
        // Relative to the press: half a radius to the right is half the pan range's half.
        EXPECT_NEAR (get ("pan"), c.drags ? 0.5f : 0.0f, 0.0051f) << c.press.toString();
    }
    // Across all four cases, the gestures the host saw must balance.
    EXPECT_TRUE (host->gesturesBalanced());
}

TEST_F (PlotMouse, DotDragIsOneNamedStepAndStopsAtTheCircle)
{
    mouse.press (pad.centre);
    // Ten steps run out along the diagonal to three radii, far past the circle. Pan and depth
    // clamp at 1, and the dot is held on the circle.
    for (int i = 1; i <= 10; ++i)
        mouse.drag (pad.centre + juce::Point<float> (3.0f, 3.0f) * pad.radius * ((float) i / 10.0f));
    EXPECT_EQ (get ("pan"), 1.0f);
    EXPECT_EQ (get ("depth"), 1.0f);
    // Far outside, the dot stays on the circle at 45 degrees.
    const auto image = render (plot());
    const auto onCircle = pad.at ({ 0.7071f, 0.7071f });
    EXPECT_LT (colourDistance (pixelAt (image, (int) onCircle.x, (int) onCircle.y), redDot), 30);

    // Dragging back inside puts the dot under the pointer again: a quarter radius left of centre
    // is pan -0.25, depth 0.
    mouse.drag (pad.centre + juce::Point<float> (-0.25f * pad.radius, 0.0f)); // back inside
    EXPECT_NEAR (get ("pan"), -0.25f, 0.0051f);
    EXPECT_NEAR (get ("depth"), 0.0f, 0.0051f);
    mouse.release (pad.centre + juce::Point<float> (-0.25f * pad.radius, 0.0f));

    // Moving two parameters in one drag leaves a single undo step, named after the plot.
    EXPECT_EQ (base.undoManager.getUndoDescriptions(), juce::StringArray (juce::String::fromUTF8 ("Posición del efecto")));
    // There are four gestures, a begin and an end for each of pan and depth, with the first two
    // for pan and then depth.
    ASSERT_EQ (host->gestures.size(), 4u);
    EXPECT_EQ (host->gestures[0].parameterIndex, index ("pan"));
    EXPECT_EQ (host->gestures[1].parameterIndex, index ("depth"));
    EXPECT_TRUE (host->gesturesBalanced());

    // The state is copied before the undo, as startHistory does; the one undo restores both
    // parameters to their start.
    base.parameters.copyState();
    base.undoManager.undo();
    EXPECT_EQ (get ("pan"), 0.0f);
    EXPECT_EQ (get ("depth"), 0.0f);
}

TEST_F (PlotMouse, WidthHandlesWidenOutwardsByOneAQuarterOfTheGauge)
{
    struct Case
    {
        float width;       // at the press
        float pressOffset; // from the gauge centre
        float move;        // pixels to the right
        float expected;
    };
    const float quarter = pad.gaugeWidth / 4.0f; // 72.5
    // Each handle sits width quarters from the centre and changes width by one per quarter of
    // pointer travel. Pressed on the right at width 1, moving half a quarter outwards gives 1.5.
    // Pressed near the left handle and moved half a quarter to the right, inwards, gives 0.5.
    const Case cases[] = {
        { 1.0f, quarter, quarter / 2.0f, 1.5f },           // right handle outwards
        { 1.0f, -quarter + 11.0f, quarter / 2.0f, 0.5f },  // left handle inwards, 11 pixels off it
        { 1.0f, -quarter, -3.0f * quarter, 2.0f },         // clamps at 200%
        { 0.0f, 10.0f, quarter, 1.0f },                    // width 0: the zones meet at the centre
        { 0.0f, -10.0f, -quarter / 2.0f, 0.5f },           // and the left one widens leftwards
        { 1.0f, quarter, -2.0f * quarter, 0.0f },          // inwards past the centre clamps at 0
    };
    for (const auto& c : cases)
    {
        set ("width", c.width);
        testing_support::pumpMessages (20);
        // The history and the recorded gestures are cleared after width is set, so each case
        // counts only its own "Anchura" step and two gestures.
        startHistory();
        host->gestures.clear();
        const auto start = pad.gaugeCentre + juce::Point<float> (c.pressOffset, 0.0f);
        mouse.dragFromTo (start, start + juce::Point<float> (c.move, 0.0f));
        EXPECT_NEAR (get ("width"), c.expected, 0.0051f) << c.width << " pressed at " << c.pressOffset;
        EXPECT_EQ (base.undoManager.getUndoDescriptions(), juce::StringArray ("Anchura"));
        ASSERT_EQ (host->gestures.size(), 2u);
        EXPECT_EQ (host->gestures[0].parameterIndex, index ("width"));
        EXPECT_TRUE (host->gesturesBalanced());
    }
    // Back at width 1 the handles are at ±72.5, for two clicks that must miss them.
    set ("width", 1.0f);
    testing_support::pumpMessages (20);
    startHistory();
    mouse.click (pad.gaugeCentre + juce::Point<float> (quarter + 13.0f, 0.0f)); // 13 beside: no handle
    mouse.click (pad.gaugeCentre + juce::Point<float> (quarter, 14.0f));         // 14 below: none
    EXPECT_FALSE (base.undoManager.canUndo());
}

TEST_F (PlotMouse, SecondPressDuringADragLeavesTheStepAndGesturesWhole)
{
    // A drag of the dot is under way when a right-button press from a second pointer lands on the
    // right width handle, 72.5 from the gauge centre at width 1.
    mouse.press (pad.centre);
    mouse.drag (pad.centre + juce::Point<float> (20.0f, 0.0f));
    Pointer (plot()).press (pad.gaugeCentre + juce::Point<float> (72.5f, 0.0f), juce::ModifierKeys::rightButtonModifier);
    mouse.drag (pad.centre + juce::Point<float> (40.0f, 0.0f));
    mouse.release (pad.centre + juce::Point<float> (40.0f, 0.0f));

    // The second press changes nothing: pan follows the first pointer to 40 / 84.5 = 0.473, and
    // width stays 1. There is one step, with the dot drag's four gestures.
    EXPECT_NEAR (get ("pan"), 40.0f / pad.radius, 0.0051f);
    EXPECT_EQ (get ("width"), 1.0f);
    EXPECT_EQ (base.undoManager.getUndoDescriptions().size(), 1);
    EXPECT_EQ (host->gestures.size(), 4u);
    EXPECT_TRUE (host->gesturesBalanced());
}

TEST_F (PlotMouse, ClosingTheEditorDuringADragEndsItsGesturesAndStep)
{
    mouse.press (pad.centre);
    mouse.drag (pad.centre + juce::Point<float> (20.0f, -10.0f));
    // Destroying the editor mid-drag must close the drag: four balanced gestures reach the host,
    // and the step can still be undone back to the start.
    editor.reset();
    EXPECT_EQ (host->gestures.size(), 4u);
    EXPECT_TRUE (host->gesturesBalanced());
    base.parameters.copyState();
    base.undoManager.undo();
    EXPECT_EQ (get ("pan"), 0.0f);
    EXPECT_EQ (get ("depth"), 0.0f);
}

TEST_F (PlotMouse, GroupCommandForADraggedParameterWaitsForTheRelease)
{
    auto& pan = testing_support::parameter (*processor, "pan");
    mouse.press (pad.centre);
    mouse.drag (pad.centre + juce::Point<float> (pad.radius / 2.0f, 0.0f));
    // While the drag holds pan at 0.5, a group command sets peer value 0, which is pan, to the
    // normalised form of -0.8.
    base.applyCommand (vantor::Peers::Command::setValue (0, pan.convertTo0to1 (-0.8f))); // peer index 0: pan
    testing_support::pumpMessages (100); // a few of the processor's ticks
    EXPECT_NEAR (get ("pan"), 0.5f, 0.0051f) << "the drag's value holds";
    mouse.release (pad.centre + juce::Point<float> (pad.radius / 2.0f, 0.0f));

    // After the release, the held command lands within two seconds.
    EXPECT_TRUE (within (2000, [&] { return std::abs (get ("pan") + 0.8f) < 0.001f; }));
    const auto steps = base.undoManager.getUndoDescriptions();
    // getUndoDescriptions lists the newest step first, so the command's step is at 0 and the older
    // drag at 1.
    ASSERT_EQ (steps.size(), 2);
    EXPECT_EQ (steps[1], juce::String::fromUTF8 ("Posición del efecto")) << "the drag, whole";
    EXPECT_TRUE (host->gesturesBalanced());
}

// --- Position plot: sources from the analysis of real audio -------------------------------

class PlotSources : public PlotRender
{
protected:
    const PlotGeometry pad { 766.0f, 274.0f };
    // The phase persists across play calls, so consecutive buffers join into one continuous sine.
    double phase = 0.0;

    // A 1 kHz sine in the left, the right or both channels, through the processor.
    void play (bool left, bool right, int samples = 4096)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            const float s = 0.5f * (float) std::sin (phase);
            // 1 kHz at 48 kHz advances 2π/48 per sample, 48 samples per cycle, at amplitude 0.5.
            phase += juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
            buffer.setSample (0, i, left ? s : 0.0f);
            buffer.setSample (1, i, right ? s : 0.0f);
        }
        // Audio is fed in 512-sample blocks, the block size SetUp prepares with.
        testing_support::processInBlocks (*processor, buffer, 512);
    }

    // Plays until the dot shows at `disc` on the rendered plot; whether it did within 5 s.
    bool playUntilDotAt (bool left, bool right, juce::Point<float> disc)
    {
        // Each round plays 4096 samples, about 85 ms of audio, then pumps messages for 40 ms,
        // renders the plot and checks the colour at where.
        const auto where = pad.at (disc);
        const double end = juce::Time::getMillisecondCounterHiRes() + 5000.0;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            play (left, right);
            testing_support::pumpMessages (40);
            if (colourDistance (at (plotImage(), where), redDot) < 30)
                return true;
        }
        return false;
    }

    // The rate must be 48 kHz for play's phase step to make 1 kHz.
    void SetUp() override { processor->prepareToPlay (48000.0, 512); }
};
INSTANTIATE_TEST_SUITE_P (Scales, PlotSources, testing::Values (1.0f, 2.0f));

TEST_P (PlotSources, SineInTheLeftChannelShowsItsSourceAtTheLeftWhilePanStaysCentred)
{
    // A sine in the left channel only places the source on the left edge, disc (-1, 0).
    ASSERT_TRUE (playUntilDotAt (true, false, { -1.0f, 0.0f })) << "the dot follows the source to the left edge";
    const auto image = plotImage();
    // The pan parameter is 0, yet the centre shows no dot: while sound plays, the dot follows the
    // source.
    EXPECT_GT (colourDistance (at (image, pad.centre), redDot), 100) << "not at the pan parameter";
    // The source's glow around the dot: lavender a few pixels from it, inside the pad.
    const auto glow = at (image, pad.at ({ -1.0f, 0.0f }) + juce::Point<float> (9.0f, -6.0f));
    // At (9, -6) from the dot, the glow must be 40 brighter than the pad's fill.
    EXPECT_GT (brightness (glow), brightness (padFill) + 40.0f);
    EXPECT_GT (glow.getBlue(), glow.getGreen() + 20) << "lavender";
    EXPECT_EQ (get ("pan"), 0.0f);

    // Silence: the dot returns to the pan parameter.
    const double end = juce::Time::getMillisecondCounterHiRes() + 5000.0;
    bool back = false;
    // Silent 4096-sample buffers are processed until the dot is back at the centre, or five
    // seconds pass.
    while (! back && juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::AudioBuffer<float> silence (2, 4096);
        silence.clear();
        testing_support::processInBlocks (*processor, silence, 512);
        testing_support::pumpMessages (40);
        back = colourDistance (at (plotImage(), pad.centre), redDot) < 30;
    }
    EXPECT_TRUE (back);
}

TEST_P (PlotSources, OneSourceDrawsNoSecondGlowAtTheLeftEdge)
{
    ASSERT_TRUE (playUntilDotAt (false, true, { 1.0f, 0.0f }));
    // Five more rounds of right-channel sine give the display further updates before it is
    // rendered.
    for (int round = 0; round < 5; ++round)
    {
        play (false, true);
        testing_support::pumpMessages (40);
    }
    const auto image = plotImage();
    ASSERT_GT (brightness (at (image, pad.at ({ 1.0f, 0.0f }) + juce::Point<float> (-9.0f, -6.0f))), brightness (padFill) + 40.0f)
        << "the source's own glow shows";
    // An unused record reads as a source at column 0: a glow at the left edge of the pad.
    const auto leftEdge = pad.at ({ -1.0f, 0.0f });
    float brightest = 0.0f;
    for (float dy = -3.0f; dy <= 3.0f; dy += 1.0f)
        for (float dx = -3.0f; dx <= 3.0f; dx += 1.0f)
            brightest = std::max (brightest, brightness (at (image, leftEdge + juce::Point<float> (dx, dy))));
    // The brightest pixel in a 7 x 7 patch around the left-edge point must stay under 80.
    EXPECT_LT (brightest, 80.0f) << "only the pad's dark fill and grid lines";
}
