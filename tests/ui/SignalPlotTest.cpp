// The Send's signal plot inside its real editor: where sources are drawn for given columns
// and bands, how large and how strong a focus is, which cells make tendrils, one source
// against two, the fade after the host stops, and sources fed by the real analyzer from real
// audio through the processor. Figures are read from what the plot paints (recorded) and
// from its rendered pixels at scale 1 and 2; expected values are worked out here from the
// plot's geometry: area (15, 37, w - 30, h - 44), column c at x0 + c (w - 30) / 32, band b
// at the bottom minus (b + 0.5) (h - 44) / 40.
#include "DrawingRecorder.h"
#include "ProcessorHarness.h"
#include "UiTestSupport.h"
#include "core/Clock.h"
#include "ui/ProcessorBase.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ui_testing;

namespace
{
const juce::Colour plasma { 0xFF48EFCDu };
const juce::Colour heartColour = plasma.interpolatedWith (juce::Colours::white, 0.76f);
const juce::Colour linkColour = plasma.interpolatedWith (juce::Colours::white, 0.55f);

struct Cell
{
    int column, band;
    float value;
};

vantor::AnalysisGrid gridOf (std::initializer_list<Cell> cells)
{
    vantor::AnalysisGrid grid {};
    for (const auto& c : cells)
        grid[(size_t) (c.band * vantor::analysisPositions + c.column)] = c.value;
    return grid;
}

// The plot's drawing area and a map position in it, for a plot of w x h.
juce::Rectangle<float> areaOf (float w, float h) { return { 15.0f, 37.0f, w - 30.0f, h - 44.0f }; }
juce::Point<float> pointOf (juce::Rectangle<float> area, float column, float band)
{
    return { area.getX() + column * area.getWidth() / 32.0f, area.getBottom() - (band + 0.5f) * area.getHeight() / 40.0f };
}

// A focus's radius at scale 1 from its energy: 4.5 at -70 dB and below, 13.5 at -9 dB and above.
float radiusFor (double energy)
{
    const double level = std::clamp ((10.0 * std::log10 (energy) + 70.0) / 61.0, 0.0, 1.0);
    return (float) (4.5 + 9.0 * level);
}

float brightness (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

class SignalPlot : public testing::Test
{
protected:
    std::unique_ptr<juce::AudioProcessor> processor = testing_support::createProcessor();
    vantor::ProcessorBase& base = testing_support::base (*processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor->createEditor() };
    juce::Component& plot = find (*editor);
    juce::Timer& plotTimer = dynamic_cast<juce::Timer&> (plot);

    // The test ticks the plot itself, one tick at a time.
    void SetUp() override { plotTimer.stopTimer(); }

    static juce::Component& find (juce::Component& parent)
    {
        auto* found = findByTitle (parent, juce::String::fromUTF8 ("SEÑAL DE LA PISTA"));
        if (found == nullptr)
            throw std::runtime_error ("the editor has no signal plot");
        return *found;
    }

    juce::Rectangle<float> area() const { return areaOf ((float) plot.getWidth(), (float) plot.getHeight()); }
    juce::Point<float> pointAt (float column, float band) const { return pointOf (area(), column, band); }

    // The grid as the processor's fresh analysis copy, for enough ticks that the plot's
    // smoothed map has reached it.
    void show (const vantor::AnalysisGrid& grid, int ticks = 80)
    {
        base.analysisCopy = grid;
        base.analysisStamp = vantor::nowMs();
        tick (ticks);
    }
    void tick (int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            plotTimer.timerCallback();
    }

    // What the plot draws after its title: the sources.
    struct Sources
    {
        std::unique_ptr<DrawingRecorder> drawing;
        size_t from;
        std::vector<DrawingRecorder::Fill> radial() const { return drawing->radialGradients (from); }
        std::vector<DrawingRecorder::Fill> linear() const { return drawing->linearGradients (from); }
        std::vector<DrawingRecorder::Fill> solid (juce::Colour c) const { return drawing->solid (c, from); }
    };
    Sources sources() const
    {
        // The foci come after the plot's title, the last text of its background.
        auto drawing = record (plot);
        const size_t from = drawing->texts.empty() ? 0 : drawing->texts.back().fillsBefore;
        return { std::move (drawing), from };
    }

    // No source: the map emptied, the tracking back at its start.
    void silence() { show ({}, 80); }

    // The drawn foci as their halos: centre and radius at scale 1 (1.65 times the halo's).
    struct Focus
    {
        juce::Point<float> centre;
        float radius;
        float haloAlpha;
    };
    std::vector<Focus> foci() const
    {
        std::vector<Focus> found;
        for (const auto& f : sources().radial())
        {
            const auto& gradient = *f.fill.gradient;
            found.push_back ({ gradient.point1, (gradient.point2.x - gradient.point1.x) / 1.65f,
                               gradient.getColourAtPosition (0.0).getFloatAlpha() });
        }
        return found;
    }
};

class SignalPlotRender : public SignalPlot, public testing::WithParamInterface<float>
{
protected:
    float scale() const { return GetParam(); }
    juce::Colour at (const juce::Image& image, juce::Point<float> p) const
    {
        return pixelAt (image, (int) std::floor (p.x), (int) std::floor (p.y), scale());
    }
};
INSTANTIATE_TEST_SUITE_P (Scales, SignalPlotRender, testing::Values (1.0f, 2.0f));
} // namespace

// --- Where and how large -------------------------------------------------------------------

TEST_P (SignalPlotRender, SourceCentreWhereItsColumnAndBandPutItWithTheCrosshairThroughIt)
{
    ASSERT_EQ (plot.getBounds(), juce::Rectangle<int> (14, 107, 772, 200));
    struct Case
    {
        std::initializer_list<Cell> cells;
        juce::Point<float> centre;
    };
    // The drawing area is (15, 37, 742, 156): 742 / 32 pixels a column, 3.9 a band.
    const Case cases[] {
        { { { 16, 19, 1.0f }, { 16, 20, 1.0f } }, { 386.0f, 115.0f } },
        { { { 0, 0, 1.0f } }, { 15.0f, 191.05f } },
        { { { 32, 39, 1.0f } }, { 757.0f, 38.95f } },
        { { { 8, 10, 0.5f }, { 9, 10, 0.5f } }, { 15.0f + 8.5f * 742.0f / 32.0f, 193.0f - 10.5f * 3.9f } },
    };
    for (const auto& c : cases)
    {
        show (gridOf (c.cells));
        const auto drawn = foci();
        ASSERT_EQ (drawn.size(), 1u);
        EXPECT_NEAR (drawn[0].centre.x, c.centre.x, 1e-3f);
        EXPECT_NEAR (drawn[0].centre.y, c.centre.y, 1e-3f);

        // The crosshair: plasma at alpha 0.23 along row round(y) and column round(x), away
        // from the focus; the background two pixels off it.
        const auto image = render (plot, scale());
        const int row = juce::roundToInt (c.centre.y), column = juce::roundToInt (c.centre.x);
        const int farX = column < 386 ? 740 : 30;
        const int farY = row < 115 ? 185 : 45;
        for (auto [onLine, offLine] : { std::pair { juce::Point<int> (farX, row), juce::Point<int> (farX, row + (row < 115 ? 2 : -2)) },
                                        { juce::Point<int> (column, farY), juce::Point<int> (column + (column < 386 ? 2 : -2), farY) } })
        {
            const auto background = pixelAt (image, offLine.x, offLine.y, scale());
            EXPECT_LT (colourDistance (pixelAt (image, onLine.x, onLine.y, scale()), background.interpolatedWith (plasma, 0.23f)), 6)
                << "crosshair at " << onLine.toString() << " for centre " << c.centre.toString();
            EXPECT_GT (colourDistance (background, background.interpolatedWith (plasma, 0.23f)), 20);
        }
    }
}

TEST_P (SignalPlotRender, FocusRadiusFollowsTheSourceEnergyBetweenItsExtremes)
{
    // One cell: the source's energy is the cell's value.
    for (const double energy : { 1.0, 4.0, 1e-4, 1e-7, 6e-8 })
    {
        show (gridOf ({ { 16, 20, (float) energy } }));
        const auto drawn = foci();
        ASSERT_EQ (drawn.size(), 1u) << energy;
        const float expected = radiusFor (energy);
        EXPECT_NEAR (drawn[0].radius, expected, 1e-3f) << energy;
        if (energy >= 1.0)
        {
            EXPECT_NEAR (expected, 13.5f, 1e-6f);
        }
        if (energy <= 1e-7)
        {
            EXPECT_NEAR (expected, 4.5f, 1e-6f);
        }

        // The opaque heart reaches 0.66 of the radius: a pixel lying wholly inside it shows
        // its colour, one lying wholly outside does not. Pixels along the diagonal from the centre.
        const auto image = render (plot, scale());
        const auto centre = drawn[0].centre;
        const float heart = 0.66f * expected;
        const auto pixelBox = [&] (int offset) {
            return juce::Rectangle<float> (std::floor (centre.x) + (float) offset, std::floor (centre.y) + (float) offset, 1.0f, 1.0f);
        };
        const auto farthest = [&] (juce::Rectangle<float> box) {
            return std::max ({ box.getTopLeft().getDistanceFrom (centre), box.getBottomRight().getDistanceFrom (centre),
                               box.getTopRight().getDistanceFrom (centre), box.getBottomLeft().getDistanceFrom (centre) });
        };
        int inside = 0, outside = 0;
        while (farthest (pixelBox (inside + 1)) < heart - 0.3f)
            ++inside;
        while (pixelBox (outside).getConstrainedPoint (centre).getDistanceFrom (centre) < heart + 0.3f)
            ++outside;
        const auto pixel = [&] (int offset) {
            return pixelAt (image, (int) pixelBox (offset).getX(), (int) pixelBox (offset).getY(), scale());
        };
        EXPECT_LT (colourDistance (pixel (0), heartColour), 4) << energy;
        EXPECT_LT (colourDistance (pixel (inside), heartColour), 4) << energy;
        EXPECT_GT (colourDistance (pixel (outside), heartColour), 12) << energy;
    }
}

// --- Tendrils ------------------------------------------------------------------------------

TEST_F (SignalPlot, EachSectorSendsOneTendrilToItsStrongestCellZigzaggingByItsParity)
{
    plot.setSize (772, 444); // 10 pixels a band
    // The centre at column 16 and band 16 exactly: the only cells of its band window (14 to
    // 18) besides it are the hard left and right ones at a sixteenth of its value, so the
    // weighted means come out exact in floats and "straight" is straight.
    const Cell centre { 16, 16, 1.0f };
    const Cell right { 32, 16, 0.0625f }, left { 0, 16, 0.0625f }, above { 16, 25, 0.5f }, below { 16, 7, 0.5f };
    // Nearer cells straight above and below, weaker by their distance.
    const Cell nearAbove { 16, 21, 0.5f }, nearBelow { 16, 11, 0.5f };
    // Up and to the right, in sector 4.
    const Cell upRight { 20, 22, 0.5f };

    struct Case
    {
        std::initializer_list<Cell> cells;
        std::vector<Cell> ends;
    };
    const Case cases[] {
        { { centre, right, left, above, below }, { right, left, above, below } },
        { { centre, right, left, above, below, nearAbove, nearBelow }, { right, left, above, below } },
        { { centre, right, left, above, below, upRight }, { right, left, above, below, upRight } },
    };
    const auto z = pointAt (16.0f, 16.0f);
    for (const auto& c : cases)
    {
        show (gridOf (c.cells));
        ASSERT_EQ (foci().size(), 1u);
        ASSERT_EQ (foci()[0].centre, z);

        // Each tendril's core is the one stroke with a linear gradient, from the centre to its cell.
        const auto cores = sources().linear();
        ASSERT_EQ (cores.size(), c.ends.size());
        for (const auto& end : c.ends)
        {
            const auto p = pointAt ((float) end.column, (float) end.band);
            const auto core = std::find_if (cores.begin(), cores.end(), [&] (const auto& f) {
                return f.fill.gradient->point2.getDistanceFrom (p) < 1e-3f;
            });
            ASSERT_NE (core, cores.end()) << "no tendril to " << end.column << ", " << end.band;
            EXPECT_LT (core->fill.gradient->point1.getDistanceFrom (z), 1e-3f);

            // Straight right is sector 6, left 0, below 9, above 3: even sectors zigzag with
            // the negated amplitude. The largest kink (0.73 of the amplitude) then lies on the
            // side -n for even and +n for odd sectors, n = (-d.y, d.x) / |d|.
            const auto d = p - z;
            const int sector = d.x > 0 && d.y == 0 ? 6 : d.x < 0 && d.y == 0 ? 0 : d.y > 0 && d.x == 0 ? 9 : d.y < 0 && d.x == 0 ? 3 : -1;
            if (sector < 0)
                continue;
            const auto n = juce::Point<float> (-d.y, d.x) / d.getDistanceFromOrigin();
            const auto side = sector % 2 == 0 ? -n : n;
            const auto bounds = core->bounds();
            float reach = 0.0f, otherReach = 0.0f;
            for (auto corner : { bounds.getTopLeft(), bounds.getTopRight(), bounds.getBottomLeft(), bounds.getBottomRight() })
            {
                reach = std::max (reach, (corner - z).getDotProduct (side));
                otherReach = std::max (otherReach, -(corner - z).getDotProduct (side));
            }
            const float amplitude = std::min (0.13f * d.getDistanceFromOrigin(), 17.0f);
            EXPECT_NEAR (reach, 0.73f * amplitude, 1.5f) << "sector " << sector;
            EXPECT_NEAR (otherReach, 0.4f * amplitude, 1.5f) << "sector " << sector;
        }
    }
}

TEST_F (SignalPlot, CellsCloserThanSevenPixelsMakeNoTendril)
{
    // Neighbours one column or one band away, at 6.875 / 7.125 pixels a column and 6.9 / 7.1
    // pixels a band.
    struct Case
    {
        int width, height;
        std::initializer_list<Cell> cells;
        size_t tendrils;
    };
    const Case cases[] {
        { 250, 200, { { 16, 20, 1.0f }, { 15, 20, 0.5f }, { 17, 20, 0.5f } }, 0 },
        { 258, 200, { { 16, 20, 1.0f }, { 15, 20, 0.5f }, { 17, 20, 0.5f } }, 2 },
        { 772, 320, { { 16, 20, 1.0f }, { 16, 19, 0.5f }, { 16, 21, 0.5f } }, 0 },
        { 772, 328, { { 16, 20, 1.0f }, { 16, 19, 0.5f }, { 16, 21, 0.5f } }, 2 },
    };
    for (const auto& c : cases)
    {
        plot.setSize (c.width, c.height);
        show (gridOf (c.cells));
        ASSERT_EQ (foci().size(), 1u);
        EXPECT_EQ (sources().linear().size(), c.tendrils) << c.width << " x " << c.height;
    }
}

// A source asks for a frame each tick; once the last focus has gone, the plot asks for none.
TEST_F (SignalPlot, AsksForFramesOnlyWhileSomethingShows)
{
    show (gridOf ({ { 10, 20, 1.0f } }), 1);
    const auto repaints = countRepaints (plot);
    tick (3);
    EXPECT_EQ (*repaints, 3);

    silence();
    *repaints = 0;
    tick (10);
    EXPECT_EQ (*repaints, 0) << "frames asked for in silence";
}

// --- One source and two --------------------------------------------------------------------

TEST_F (SignalPlot, OneSourceHasTheCrosshairAndNoLink)
{
    show (gridOf ({ { 10, 20, 1.0f } }));
    const auto drawing = sources();
    EXPECT_EQ (drawing.radial().size(), 1u);
    EXPECT_TRUE (drawing.solid (linkColour).empty());
    const auto crosshair = [&] {
        std::vector<juce::Rectangle<float>> lines;
        for (const auto& f : drawing.solid (plasma))
            if (f.isRectangle)
                lines.push_back (f.bounds());
        return lines;
    }();
    ASSERT_EQ (crosshair.size(), 2u);
    const auto z = pointAt (10.0f, 20.0f);
    EXPECT_EQ (crosshair[0], juce::Rectangle<float> (area().getX(), (float) juce::roundToInt (z.y), area().getWidth(), 1.0f));
    EXPECT_EQ (crosshair[1], juce::Rectangle<float> ((float) juce::roundToInt (z.x), area().getY(), 1.0f, area().getHeight()));
}

TEST_F (SignalPlot, SecondSourceIsDimmerAndSmallerByItsEnergyAndLinkedToTheFirst)
{
    // Two single columns 16 apart: two sources. q = sqrt of the weaker's share of the
    // stronger's energy; the second focus has alpha 0.65 + 0.35 q and scale 0.48 + 0.41 q,
    // the link alpha 0.32 + 0.5 q. Both energies are 1 or more, so both levels are 1.
    struct Case
    {
        float left, right, q;
    };
    for (const auto& c : { Case { 1.0f, 1.0f, 1.0f }, Case { 4.0f, 1.0f, 0.5f }, Case { 1.0f, 2.25f, 1.0f / 1.5f } })
    {
        silence(); // each case starts with nothing followed
        show (gridOf ({ { 8, 20, c.left }, { 24, 20, c.right } }));
        const auto drawn = foci();
        ASSERT_EQ (drawn.size(), 2u);
        // The other focus is drawn first, the primary (the stronger; the left one on a tie) last.
        const bool leftLeads = c.left >= c.right;
        const auto primaryAt = pointAt (leftLeads ? 8.0f : 24.0f, 20.0f), otherAt = pointAt (leftLeads ? 24.0f : 8.0f, 20.0f);
        EXPECT_LT (drawn[1].centre.getDistanceFrom (primaryAt), 1e-3f);
        EXPECT_NEAR (drawn[1].radius, 13.5f, 1e-3f);
        EXPECT_NEAR (drawn[1].haloAlpha, 0.78f, 1.0f / 255.0f);
        EXPECT_LT (drawn[0].centre.getDistanceFrom (otherAt), 1e-3f);
        EXPECT_NEAR (drawn[0].radius, (0.48f + 0.41f * c.q) * 13.5f, 1e-3f) << c.q;
        EXPECT_NEAR (drawn[0].haloAlpha, 0.78f * (0.65f + 0.35f * c.q), 1.0f / 255.0f) << c.q;

        const auto drawing = sources();
        const auto link = drawing.solid (linkColour);
        ASSERT_EQ (link.size(), 1u);
        EXPECT_NEAR (link[0].fill.colour.getFloatAlpha(), 0.32f + 0.5f * c.q, 1.0f / 255.0f);
        // It runs from one centre to the other, zigzagging at most 11 pixels off the line.
        const auto bounds = link[0].bounds();
        EXPECT_NEAR (bounds.getX(), std::min (primaryAt.x, otherAt.x), 1.5f);
        EXPECT_NEAR (bounds.getRight(), std::max (primaryAt.x, otherAt.x), 1.5f);
        EXPECT_NEAR (bounds.getHeight(), 11.0f * (1.0f + 0.52f) + 1.45f, 1.5f);
        // One crosshair only: through the primary.
        int crosshairLines = 0;
        for (const auto& f : drawing.solid (plasma))
            crosshairLines += f.isRectangle ? 1 : 0;
        EXPECT_EQ (crosshairLines, 2);
    }
}

TEST_P (SignalPlotRender, LinkAndBothFociShowOnScreen)
{
    show (gridOf ({ { 8, 20, 1.0f }, { 24, 20, 1.0f } }));
    const auto image = render (plot, scale());
    const auto from = pointAt (8.0f, 20.0f), to = pointAt (24.0f, 20.0f);
    EXPECT_LT (colourDistance (at (image, from), heartColour), 4);
    // The primary's crosshair crosses the other heart: look just below it.
    EXPECT_LT (colourDistance (at (image, to.translated (0.0f, 3.0f)), heartColour), 4);

    // The link's first corner, F + 0.18 d + 0.45 o with o = 11 n, n pointing down here; the
    // mirrored point is background.
    const auto d = to - from;
    const auto corner = from + d * 0.18f + juce::Point<float> (0.0f, 0.45f * 11.0f);
    const auto mirror = from + d * 0.18f - juce::Point<float> (0.0f, 0.45f * 11.0f) - juce::Point<float> (0.0f, 1.0f);
    EXPECT_GT (brightness (at (image, corner)), brightness (at (image, mirror)) + 60.0f);

    // With one source the same corner stays dark.
    show (gridOf ({ { 8, 20, 1.0f } }));
    const auto alone = render (plot, scale());
    EXPECT_LT (brightness (at (alone, corner)), brightness (at (alone, mirror)) + 10.0f);
}

// --- Real audio through the processor ------------------------------------------------------

namespace
{
constexpr double rate = 48000.0;

struct Tone
{
    double frequency, amplitude, rightShare; // rightShare: the right channel's share of the energy
};

// Plays the tones through the processor for `seconds`, letting its timer copy the analysis.
void play (juce::AudioProcessor& processor, std::initializer_list<Tone> tones, double seconds, int64_t& position)
{
    constexpr int block = 1024;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int done = 0; done < (int) (seconds * rate); done += block)
    {
        buffer.clear();
        for (int i = 0; i < block; ++i, ++position)
            for (const auto& t : tones)
            {
                const double s = t.amplitude * std::sin (2.0 * M_PI * t.frequency * (double) position / rate);
                buffer.addSample (0, i, (float) (s * std::sqrt (1.0 - t.rightShare)));
                buffer.addSample (1, i, (float) (s * std::sqrt (t.rightShare)));
            }
        processor.processBlock (buffer, midi);
        testing_support::pumpMessages (15);
    }
}

// Where the analyzer puts a panned tone, by its placing rules: the correlated part at the
// position 32 r (r the right channel's energy share), the decorrelated share s at the hard
// left and right columns. Within the tone's own region (one that excludes the far column),
// the weighted mean column is worked out from those parts.
float expectedColumn (double rightShare, bool regionHasLeftEdge, bool regionHasRightEdge)
{
    const double l = std::sqrt (1.0 - rightShare), r = std::sqrt (rightShare);
    const double s = (l - r) * (l - r) / 2.0;
    double weight = 1.0 - s, sum = (1.0 - s) * 32.0 * rightShare;
    if (regionHasLeftEdge)
        weight += s * (1.0 - rightShare);
    if (regionHasRightEdge)
    {
        weight += s * rightShare;
        sum += s * rightShare * 32.0;
    }
    return (float) (sum / weight);
}

// The band coordinate of a frequency: band b spans 40 * 500^(b / 40) to 40 * 500^((b + 1) / 40).
float bandOf (double frequency) { return (float) (40.0 * std::log (frequency / 40.0) / std::log (500.0) - 0.5); }
} // namespace

TEST_P (SignalPlotRender, PannedSineIsDrawnWhereItPlays)
{
    processor->prepareToPlay (rate, 1024);
    int64_t position = 0;
    play (*processor, { { 1000.0, 0.5, 0.36 } }, 0.6, position);
    ASSERT_NE (base.analysisStamp, 0u) << "the analysis never reached the processor's copy";
    tick (80);

    const auto drawn = foci();
    ASSERT_EQ (drawn.size(), 1u);
    // 1 kHz at 48 kHz falls in band 20 (bins 42 and 43); 36% right is column 11.52.
    const auto expected = pointAt (expectedColumn (0.36, true, true), 20.0f);
    EXPECT_NEAR (expectedColumn (0.36, true, true), 11.52f, 1e-4f);
    EXPECT_NEAR (drawn[0].centre.x, expected.x, 0.05f * area().getWidth() / 32.0f);
    EXPECT_NEAR (drawn[0].centre.y, expected.y, 0.1f * area().getHeight() / 40.0f);

    const auto image = render (plot, scale());
    EXPECT_LT (colourDistance (at (image, expected), heartColour), 4);
}

TEST_P (SignalPlotRender, TwoSinesAtDifferentPlacesAreTwoLinkedSources)
{
    processor->prepareToPlay (rate, 1024);
    int64_t position = 0;
    // A low tone at column 6 and a louder high one at column 26.
    const Tone low { 200.0, 0.35, 6.0 / 32.0 }, high { 3000.0, 0.5, 26.0 / 32.0 };
    play (*processor, { low, high }, 0.6, position);
    tick (80);

    const auto drawn = foci();
    ASSERT_EQ (drawn.size(), 2u);
    const auto lowAt = pointAt (expectedColumn (low.rightShare, true, false), bandOf (low.frequency));
    const auto highAt = pointAt (expectedColumn (high.rightShare, false, true), bandOf (high.frequency));
    // The louder high tone leads and is drawn last; the columns are exact, the bands within
    // one band of the tones' places on the log scale.
    const float column = area().getWidth() / 32.0f, band = area().getHeight() / 40.0f;
    EXPECT_NEAR (drawn[1].centre.x, highAt.x, 0.1f * column);
    EXPECT_NEAR (drawn[1].centre.y, highAt.y, band);
    EXPECT_NEAR (drawn[0].centre.x, lowAt.x, 0.1f * column);
    EXPECT_NEAR (drawn[0].centre.y, lowAt.y, band);
    EXPECT_EQ (sources().solid (linkColour).size(), 1u);

    const auto image = render (plot, scale());
    for (const auto& focus : drawn)
        EXPECT_GT (brightness (at (image, focus.centre)), 200.0f);
}

TEST_F (SignalPlot, AfterTheHostStopsThePictureFadesFortyPercentATickThenOnlyTheTitleShows)
{
    const auto empty = render (plot);
    processor->prepareToPlay (rate, 1024);
    int64_t position = 0;
    // Quiet, so the focus's level lies between its extremes while it fades.
    play (*processor, { { 1000.0, 0.03, 0.5 } }, 0.4, position);
    ASSERT_NE (base.analysisStamp, 0u);
    tick (80); // the smoothed map is the last copy now
    const float largest = *std::max_element (base.analysisCopy.begin(), base.analysisCopy.end());

    // The host stops: no new analysis, and the copy turns stale 750 ms after its stamp.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (vantor::nowMs() - base.analysisStamp < 750 && juce::Time::getMillisecondCounter() < deadline)
        testing_support::pumpMessages (20);
    ASSERT_GE (vantor::nowMs() - base.analysisStamp, 750u);

    // The first tick at which the largest cell, 60% of itself a tick, is 5e-8 or less.
    int lastTick = 0;
    while (largest * std::pow (0.6, lastTick) > 5e-8)
        ++lastTick;
    ASSERT_LT (largest * std::pow (0.6, lastTick) / 5e-8, 0.99) << "too close to the silence threshold to tell";
    ASSERT_GT (largest * std::pow (0.6, lastTick - 1) / 5e-8, 1.01) << "too close to the silence threshold to tell";
    ASSERT_GT (lastTick, 8);

    auto levelOf = [] (float radius) { return (radius - 4.5f) / 9.0f; };
    float previousLevel = levelOf (foci().at (0).radius);
    for (int n = 1; n < lastTick; ++n)
    {
        tick();
        const auto drawn = foci();
        ASSERT_EQ (drawn.size(), 1u) << "tick " << n;
        const float level = levelOf (drawn[0].radius);
        // The level is 10 log10 of the energy over 61 dB: a 40% fade lowers it by 10 log10(0.6) / 61.
        if (level > 0.0f && level < 1.0f && previousLevel < 1.0f)
        {
            EXPECT_NEAR (std::pow (10.0f, 6.1f * (level - previousLevel)), 0.6f, 0.002f) << "tick " << n;
        }
        previousLevel = level;
    }
    tick();
    EXPECT_TRUE (foci().empty());
    // On the plot (the face behind its corners is the editor's, with the editor's own titles).
    const auto drawing = record (plot);
    std::vector<juce::String> textsOnThePlot;
    for (const auto& text : drawing->texts)
        if (plot.getLocalBounds().toFloat().contains (text.first))
            textsOnThePlot.push_back (text.text);
    ASSERT_EQ (textsOnThePlot.size(), 1u);
    EXPECT_EQ (textsOnThePlot[0], juce::String::fromUTF8 ("SEÑALDELAPISTA"));

    // The title on the empty screen, exactly as before anything played.
    const auto titleOnly = render (plot);
    int differing = 0;
    for (int y = 0; y < plot.getHeight(); ++y)
        for (int x = 0; x < plot.getWidth(); ++x)
            differing += colourDistance (titleOnly.getPixelAt (x, y), empty.getPixelAt (x, y)) > 1 ? 1 : 0;
    EXPECT_EQ (differing, 0);
}
