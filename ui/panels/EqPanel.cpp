/*
 * Draws the equaliser's response and lets the user edit its bands through the processor's
 * parameters, holding only view state such as the edited band and the drag in progress. A 20 Hz
 * timer calls refresh, which reads every band, updates the band buttons and slider visibility, and
 * repaints only when what is drawn has changed. Selecting a band rebinds the value sliders, slope
 * slider and route box to that band's parameters, first ending any open drag. A handle drag begins
 * only after the pointer moves a few pixels, opens one undo transaction with change gestures, and
 * computes values from the press position until mouseUp or a new selection calls finish. Clicking
 * a band button toggles the band as a separate undoable step.
 */
#include "ui/panels/EqPanel.h"

#include "core/EqResponse.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Surfaces.h"
#include "ui/kit/TextEntry.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
namespace
{
// The plot spans 20 Hz to 18 kHz (ln 900) and +18 dB to -48 dB.
constexpr float plotLeft = 32.0f, plotTop = 42.0f;
// The right margin leaves room for the 207-pixel control column laid out in resized; the bottom
// margin holds the frequency labels.
constexpr float plotRightMargin = 230.0f, plotBottomMargin = 19.0f;
// A frequency f sits at ln(f / 20) / ln 900 of the plot width, so 20 Hz is at the left edge, 18
// kHz at the right, and 600 Hz (30 squared is 900) exactly in the middle.
constexpr float lowestHz = 20.0f, frequencySpan = 900.0f, logFrequencySpan = 6.802395f;
// A level sits at (18 - dB) / 66 of the plot height: +18 dB at the top, -48 dB at the bottom, and
// 0 dB at 18/66 of the way down.
constexpr float topDb = 18.0f, levelSpan = 66.0f;
// The curve is sampled at curveSteps + 1 points; hitRadius is how far from a handle centre a press
// still grabs it, and clickTolerance how far the pointer must move before a press becomes a drag.
constexpr int curveSteps = 110;
constexpr float hitRadius = 13.0f, clickTolerance = 3.0f;

// Band indices in the order their buttons are added and laid out from left to right: with
// bandNames below this reads low cut, low shelf, the three bells, high shelf, high cut.
constexpr std::array<int, numBands> bandOrder { 3, 4, 0, 1, 2, 5, 6 };
constexpr std::array<const char*, numBands> bandLabels { "1", "2", "3", "4", "5", "6", "7" };
constexpr std::array<int, 4> valueFields { fieldFrequency, fieldGain, fieldQ, fieldPan };
constexpr std::array<const char*, 4> valueTitles { "Frecuencia", "Ganancia", "Q", "Pan de banda" };
constexpr std::array<const char*, 4> valueCaptions { "Hz", "dB", "Q", "Pan" };

const juce::Colour offHandleColour { 0xFF151B2Bu };
const juce::Colour onHandleLabelColour { 0xFF101620u };

// Shapes that have a gain control; shelves and pass filters are also told apart for handle height,
// drag scaling and slope text.
bool hasGain (int shape) { return shape == shapeBell || shape == shapeLowShelf || shape == shapeHighShelf; }
bool isShelf (int shape) { return shape == shapeLowShelf || shape == shapeHighShelf; }
bool isPass (int shape) { return shape == shapeHighPass || shape == shapeLowPass; }

// Where a band's handle sits vertically: at the level its shape reaches at its frequency.
float handleLevel (const BandSettings& band)
{
    // A shelf's handle sits at half its gain and a pass filter's at -3 dB; any other shape,
    // including off, sits on the 0 dB line.
    if (band.shape == shapeBell) return band.gain;
    if (isShelf (band.shape)) return 0.5f * band.gain;
    if (isPass (band.shape)) return -3.0f;
    return 0.0f;
}

// Integer division drops the remainder, so 5000 is labelled "5k" and 15000 "15k".
juce::String frequencyLabel (int hz) { return hz < 1000 ? juce::String (hz) : juce::String (hz / 1000) + "k"; }

// The band button's icon: the outline of the shape, Wi wide and 15 high from (X, Y).
juce::Path shapeIcon (int shape, float X, float Y, float Wi)
{
    // Y grows downwards, so smaller offsets from Y are the higher points of the icon.
    const float Xr = X + Wi;
    juce::Path p;
    auto shelf = [&] (float left, float right) {
        p.startNewSubPath (X, left);
        p.lineTo (X + 0.24f * Wi, left);
        p.cubicTo (X + 0.47f * Wi, left, X + 0.53f * Wi, right, X + 0.76f * Wi, right);
        p.lineTo (Xr, right);
    };
    switch (shape)
    {
        // A low shelf starts high on the left and ends low on the right; a high shelf is the
        // mirror image.
        case shapeLowShelf: shelf (Y + 2.1f, Y + 11.7f); break;
        case shapeHighShelf: shelf (Y + 11.7f, Y + 2.1f); break;
        case shapeLowPass:
            p.startNewSubPath (X, Y + 2.1f);
            p.lineTo (X + 0.36f * Wi, Y + 2.1f);
            p.cubicTo (X + 0.66f * Wi, Y + 2.1f, X + 0.69f * Wi, Y + 15.0f, Xr, Y + 15.0f);
            break;
        case shapeHighPass:
            p.startNewSubPath (X, Y + 15.0f);
            p.cubicTo (X + 0.31f * Wi, Y + 15.0f, X + 0.34f * Wi, Y + 2.1f, X + 0.64f * Wi, Y + 2.1f);
            p.lineTo (Xr, Y + 2.1f);
            break;
        // Bells, and any other shape value, draw a single bump peaking near the top at the middle.
        default:
            p.startNewSubPath (X, Y + 8.25f);
            p.cubicTo (X + 0.3f * Wi, Y + 8.25f, X + 0.32f * Wi, Y + 0.75f, X + 0.5f * Wi, Y + 0.75f);
            p.cubicTo (X + 0.68f * Wi, Y + 0.75f, X + 0.7f * Wi, Y + 8.25f, Xr, Y + 8.25f);
            break;
    }
    return p;
}
} // namespace

// The Map's variant shows band pan; the Send's does not, which also limits the panel to three
// value sliders.
const EqPanel::Variant EqPanel::mapVariant { true,
                                             juce::Colour (0xFFCABEDCu),
                                             juce::Colour (0xFF38304Au),
                                             juce::Colour (0xFF5CE2FFu),
                                             juce::Colour (0xFFCB9BFFu),
                                             juce::Colour (0xFFCB9BFFu).withAlpha (0.75f) };
const EqPanel::Variant EqPanel::sendVariant { false,
                                              juce::Colour (0xFFB2C2D5u),
                                              juce::Colour (0xFF263448u),
                                              juce::Colour (0xFF48EFCDu),
                                              juce::Colour (0xFFA18CEFu),
                                              juce::Colour (0xFFA18CEFu).withAlpha (0.75f) };

const std::array<juce::String, numBands> EqPanel::bandNames {
    "Campana 1", "Campana 2", "Campana 3", "Corte grave", "Estante grave", "Estante agudo", "Corte agudo"
};
const std::array<juce::Colour, numBands> EqPanel::bandColours {
    juce::Colour (0xFFF2D47Eu), juce::Colour (0xFFA3E5A9u), juce::Colour (0xFF80D9F5u), juce::Colour (0xFFF6A29Cu),
    juce::Colour (0xFFEDB77Bu), juce::Colour (0xFFC2A0FAu), juce::Colour (0xFFF0A3D7u)
};

EqPanel::FilterButton::FilterButton() : juce::Button ({}) {}
EqPanel::FilterButton::~FilterButton() = default;

void EqPanel::FilterButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Trimming one pixel and shifting by half a pixel puts the outline on pixel centres so its
    // thin lines stay sharp.
    const auto r = getLocalBounds().toFloat().withTrimmedRight (1.0f).withTrimmedBottom (1.0f).translated (0.5f, 0.5f);
    const bool on = getToggleState();

    // The fill brightens with interaction: pressed wins over hovered, hovered over toggled on, and
    // an off, idle button is nearly transparent.
    g.setColour (bandColour.withAlpha (down ? 0.32f : highlighted ? 0.22f : on ? 0.15f : 0.04f));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (bandColour.withAlpha (isCurrent ? 0.95f : on ? 0.48f : 0.30f));
    g.drawRoundedRectangle (r, 4.0f, isCurrent ? 1.5f : 0.8f);

    // The icon is at most 34 pixels wide and keeps 4 pixels of margin on each side in narrower
    // buttons.
    const float iconWidth = std::min (r.getWidth() - 8.0f, 34.0f);
    const float iconX = r.getX() + (r.getWidth() - iconWidth) / 2.0f;
    const float iconY = r.getY() + (r.getHeight() - 15.0f) / 2.0f;
    g.setColour (bandColour.withAlpha (highlighted || on ? 1.0f : 0.62f));
    // bandShape comes from the band's last non-off shape, so an off band's button still shows what
    // it would switch back to.
    g.strokePath (shapeIcon (bandShape, iconX, iconY, iconWidth),
                  juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Buttons are added in bandOrder so their child order follows the row's left-to-right order.
EqPanel::EqPanel (ProcessorBase& p, const Variant& v) : processor (p), variant (v)
{
    for (int band : bandOrder)
    {
        auto& button = buttons[(size_t) band];
        button.setTitle (bandNames[(size_t) band]);
        button.setToggleable (true);
        button.setTooltip ("Activar o desactivar: " + bandNames[(size_t) band]);
        button.onClick = [this, band] { clickBand (band); };
        addAndMakeVisible (button);
    }

    routeBox.addItem (juce::String::fromUTF8 ("Estéreo"), 1);
    routeBox.addItem ("Mid", 2);
    routeBox.addItem ("Side", 3);
    routeBox.setTitle (juce::String::fromUTF8 ("Estéreo / Mid / Side"));
    addAndMakeVisible (routeBox);

    for (int i = 0; i < numValueSliders(); ++i)
    {
        auto& slider = valueSliders[(size_t) i];
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 64, 21);
        slider.setTitle (valueTitles[(size_t) i]);
        slider.setColour (juce::Slider::trackColourId, variant.track);
        addAndMakeVisible (slider);
    }

    slopeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    slopeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, true, 78, 21);
    slopeSlider.setTitle ("Pendiente");
    slopeSlider.setTooltip ("Cambia la pendiente del filtro");
    slopeSlider.setColour (juce::Slider::trackColourId, variant.track);
    addAndMakeVisible (slopeSlider);

    // selectedBand starts at -1, so this call passes select's same-band check and binds every
    // control to band 0 before the first refresh.
    select (0);
    startTimerHz (20);
}

EqPanel::~EqPanel()
{
    // Ends a drag still in progress so its change gestures are closed and its values recorded
    // before the panel goes away.
    finish();
}

juce::RangedAudioParameter& EqPanel::bandParameter (int band, int field) const
{
    return *processor.parameters.getParameter (bandId (band, field));
}

BandSettings EqPanel::readBand (int band) const
{
    // The Send's band pan is forced to 0 here, so its plot and handles never reflect a pan value.
    auto settings = processor.currentBandSettings ((size_t) band);
    if (! variant.bandPan)
        settings.pan = 0.0f;
    return settings;
}

// --- Geometry -----------------------------------------------------------------------------

juce::Rectangle<float> EqPanel::plotArea() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Each subtraction is clamped at zero, so a component smaller than the margins gets an empty
    // plot instead of a negative size; an 800 by 300 panel gives a plot 538 wide and 239 high.
    return { plotLeft, plotTop, std::max (0.0f, std::max (0.0f, w - plotLeft) - plotRightMargin),
             std::max (0.0f, std::max (0.0f, h - plotTop) - plotBottomMargin) };
}

float EqPanel::xOfFrequency (float hz) const
{
    return plotLeft + std::log (hz / lowestHz) * plotArea().getWidth() / logFrequencySpan;
}

float EqPanel::yOfLevel (float dB) const
{
    return plotTop + (topDb - dB) / levelSpan * plotArea().getHeight();
}

juce::Point<float> EqPanel::handleAt (const BandSettings& band) const
{
    return { xOfFrequency (band.frequency), yOfLevel (handleLevel (band)) };
}

juce::Point<float> EqPanel::handlePosition (int band) const
{
    return handleAt (readBand (band));
}

// --- Editing ------------------------------------------------------------------------------

void EqPanel::select (int band)
{
    // Negative indices and reselecting the current band do nothing, so the bindings are not
    // rebuilt on every click of the same band.
    if (band < 0 || band == selectedBand)
        return;

    // An open drag belongs to the previously selected band, so it is ended before selectedBand
    // changes.
    finish();
    selectedBand = band;

    for (int i = 0; i < numValueSliders(); ++i)
    {
        auto& slider = valueSliders[(size_t) i];
        // The old attachment is destroyed before the new one is made, so the slider is never bound
        // to two band parameters at once.
        valueAttachments[(size_t) i].reset();
        valueAttachments[(size_t) i] = std::make_unique<SliderAttachment> (
            processor.parameters, bandId (band, valueFields[(size_t) i]), slider);
        qor::refuseNonNumbers (slider);
    }

    slopeAttachment.reset();
    slopeAttachment = std::make_unique<SliderAttachment> (processor.parameters, bandId (band, fieldSlope), slopeSlider);
    // Resetting the shown shape makes refresh see a change and redraw the slope text in the new
    // band's terms, unless the new band's effective shape is itself off.
    shownShape = shapeOff;
    slopeSlider.textFromValueFunction = [this] (double value) { return slopeText (value); };

    routeAttachment.reset();
    routeAttachment = std::make_unique<ComboBoxAttachment> (processor.parameters, bandId (band, fieldRoute), routeBox);
    refresh();
}

juce::String EqPanel::slopeText (double value) const
{
    // The slope parameter is read as a step from 0 to 3; pass filters show it as 12, 24, 36 or 48
    // dB/oct, other shapes by slopeNames.
    const int s = juce::jlimit (0, 3, juce::roundToInt (value));
    if (isPass (shownShape))
        return juce::String (12 * (s + 1)) + " dB/oct";
    return slopeNames()[s];
}

void EqPanel::setBandEnabled (int band, bool enabled, bool undoable)
{
    // The current shape is remembered before the band is switched off, so enabling it later
    // restores that shape.
    const int shape = readBand (band).shape;
    if (shape != shapeOff)
        lastShape[(size_t) band] = shape;

    // A temporary attachment with a no-op callback writes the plain shape value as one complete
    // gesture, recorded by the undo manager only when undoable is true.
    juce::ParameterAttachment attachment (bandParameter (band, fieldShape), [] (float) {},
                                          undoable ? &processor.undoManager : nullptr);
    attachment.setValueAsCompleteGesture ((float) (enabled ? lastShape[(size_t) band] : (int) shapeOff));
}

// What the panel draws from: it repaints only when this changes, not on every tick.
bool EqPanel::Shown::operator== (const Shown& other) const
{
    return selectedBand == other.selectedBand && sampleRate == other.sampleRate && bands == other.bands;
}

void EqPanel::refresh()
{
    // The sample rate is part of what is shown because the plotted curve depends on it.
    Shown now { {}, selectedBand, processor.sampleRate.load() };
    for (int i = 0; i < numBands; ++i)
        now.bands[(size_t) i] = readBand (i);
    // The comparison is made before shown is overwritten, and its result decides the repaint at
    // the end.
    const bool changed = ! (now == shown);
    shown = now;

    for (int i = 0; i < numBands; ++i)
    {
        const int shape = now.bands[(size_t) i].shape;
        if (shape != shapeOff)
            lastShape[(size_t) i] = shape;

        auto& button = buttons[(size_t) i];
        button.bandColour = bandColours[(size_t) i];
        button.bandShape = lastShape[(size_t) i];
        button.isCurrent = i == selectedBand;
        button.setToggleState (shape != shapeOff, juce::dontSendNotification);
    }

    // An off band shows the controls of the shape it would return to, so its sliders stay in place
    // while it is off.
    const int shape = now.bands[(size_t) selectedBand].shape;
    const int effective = shape == shapeOff ? lastShape[(size_t) selectedBand] : shape;
    // Gain shows for bells and shelves, Q only for bells, and slope for the other non-off shapes;
    // Q and slope share one row, so exactly one of them is visible for any shape other than off.
    valueSliders[1].setVisible (hasGain (effective));
    valueSliders[2].setVisible (effective == shapeBell);
    slopeSlider.setVisible (effective != shapeBell && effective != shapeOff);

    // The slope text depends on the shape, so it is re-rendered only when the shown shape changes.
    if (effective != shownShape)
    {
        shownShape = effective;
        slopeSlider.updateText();
    }
    if (changed)
        repaint();
}

// The parameter tree writes its pending values into its state, so the undo manager records
// them in the transaction that is current now.
void EqPanel::flushState()
{
    processor.parameters.copyState();
}

void EqPanel::finish()
{
    handleHeld = false;
    if (! dragActive)
        return;

    // Gestures are ended in the same order and on the same parameters that mouseDrag began them;
    // dragGain was fixed at drag start, so a gain gesture is ended only if one was begun.
    bandParameter (selectedBand, fieldFrequency).endChangeGesture();
    if (dragGain)
        bandParameter (selectedBand, fieldGain).endChangeGesture();
    flushState();
    dragActive = false;
}

void EqPanel::clickBand (int band)
{
    // Selecting first makes the toggled band the edited one and ends any drag on the previous
    // band.
    select (band);
    // The first flush records edits still pending before the toggle; the second records the toggle
    // itself at once.
    flushState();
    setBandEnabled (band, readBand (band).shape == shapeOff, true);
    flushState();
    refresh();
}

void EqPanel::timerCallback()
{
    refresh();
}

void EqPanel::setPlain (juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    // The value is clamped to the parameter's plain range before normalising, so a drag past the
    // range pins the parameter at its end.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (juce::jlimit (range.start, range.end, value)));
}

// --- Handle dragging ----------------------------------------------------------------------

void EqPanel::mouseDown (const juce::MouseEvent& e)
{
    if (dragActive)
        return; // a second button pressed during a drag leaves the open gesture alone

    // The nearest handle within hitRadius wins; with equal distances the lower band index is kept
    // because the comparison is strict.
    int hit = -1;
    float nearest = hitRadius;
    for (int i = 0; i < numBands; ++i)
    {
        const float distance = e.position.getDistanceFrom (handlePosition (i));
        if (distance < nearest)
        {
            nearest = distance;
            hit = i;
        }
    }
    if (hit < 0)
        return;

    // A press only selects and arms the drag; nothing is written until mouseDrag sees enough
    // movement, so a plain click on a handle changes no value.
    select (hit);
    handleHeld = true;
    downPosition = e.position;
    startSettings = readBand (hit);
}

void EqPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! handleHeld)
        return;

    const auto delta = e.position - downPosition;
    if (! dragActive)
    {
        // Movements under three pixels from the press are ignored, keeping small jitters during a
        // click from editing the band.
        if (std::hypot (delta.x, delta.y) < clickTolerance)
            return;

        // Pending edits are flushed before the new transaction starts, so they are not merged into
        // this drag's undo step.
        flushState();
        processor.undoManager.beginNewTransaction ("EQ " + bandNames[(size_t) selectedBand]);
        // Dragging an off band turns it on without its own undo entry, and startSettings takes the
        // restored shape so dragGain and the gain scale follow the shape the band becomes.
        if (startSettings.shape == shapeOff)
        {
            setBandEnabled (selectedBand, true, false);
            startSettings.shape = lastShape[(size_t) selectedBand];
        }
        dragGain = hasGain (startSettings.shape);
        bandParameter (selectedBand, fieldFrequency).beginChangeGesture();
        if (dragGain)
            bandParameter (selectedBand, fieldGain).beginChangeGesture();
        dragActive = true;
    }

    // From the press, never incrementally: back at the press point the values are the press's.
    const auto plot = plotArea();
    // Moving the full plot width multiplies the frequency by 900, the plot's own span, so the
    // handle follows the pointer; from 1000 Hz, half the width gives 30 kHz, which setPlain clamps
    // to the parameter's range.
    if (plot.getWidth() > 0.0f)
        setPlain (bandParameter (selectedBand, fieldFrequency),
                  startSettings.frequency * std::pow (frequencySpan, delta.x / plot.getWidth()));
    if (dragGain && plot.getHeight() > 0.0f)
    {
        // A shelf's handle sits at half its gain, so its gain moves twice as far per pixel; with a
        // 330-pixel plot, 50 pixels upwards adds 10 dB to a bell and 20 dB to a shelf.
        const float scale = isShelf (startSettings.shape) ? 2.0f * levelSpan : levelSpan;
        setPlain (bandParameter (selectedBand, fieldGain), startSettings.gain - delta.y * scale / plot.getHeight());
    }
    refresh();
}

void EqPanel::mouseUp (const juce::MouseEvent&)
{
    finish();
}

// --- Layout and painting ------------------------------------------------------------------

void EqPanel::resized()
{
    const auto plot = plotArea();
    juce::Rectangle<int> row (juce::roundToInt (plot.getX()), 8, juce::roundToInt (plot.getWidth()), 27);
    for (size_t k = 0; k < bandOrder.size(); ++k)
    {
        // Each button takes an equal share of the width still left and the last takes the
        // remainder, so rounding leaves no gap; a 700-pixel row gives the first button 100 pixels.
        const int piece = k + 1 == bandOrder.size() ? row.getWidth() : row.getWidth() / (int) (bandOrder.size() - k);
        buttons[(size_t) bandOrder[k]].setBounds (row.removeFromLeft (piece).reduced (2, 0));
    }

    auto area = getLocalBounds().reduced (10, 6);
    routeBox.setBounds (area.removeFromTop (24).removeFromRight (78).reduced (1, 0));
    area.removeFromTop (4);
    // The column's sliders are trimmed 53 pixels on the left, the strip where paintColumnCaptions
    // draws their captions.
    auto column = area.removeFromRight (207);
    for (int i = 0; i < numValueSliders(); ++i)
        valueSliders[(size_t) i].setBounds (column.removeFromTop (25).withTrimmedLeft (53));
    // The slope slider takes the Q slider's row; refresh shows only one of them at a time.
    slopeSlider.setBounds (valueSliders[2].getBounds());
}

void EqPanel::paint (juce::Graphics& g)
{
    qor::screen (g, getLocalBounds().toFloat(), qor::vantor);

    g.setFont (juce::Font (11.0f));
    g.setColour (bandColours[(size_t) selectedBand]);
    g.drawFittedText (bandNames[(size_t) selectedBand], getWidth() - 215, 6, 124, 24,
                      juce::Justification::centredLeft, 1);
    paintColumnCaptions (g);
    paintScales (g);

    const auto plot = plotArea();
    juce::Graphics::ScopedSaveState clip (g);
    // The clip extends six pixels past the plot, the radius of a handle, so handles at the edges
    // stay whole while the curve is cut at the plot.
    g.reduceClipRegion (juce::roundToInt (plot.getX() - 6.0f), juce::roundToInt (plot.getY() - 6.0f),
                        juce::roundToInt (plot.getWidth() + 12.0f), juce::roundToInt (plot.getHeight() + 12.0f));

    std::array<BandSettings, numBands> bands;
    for (int i = 0; i < numBands; ++i)
        bands[(size_t) i] = readBand (i);

    // The side curve is drawn first and wider, so the mid curve stays visible on top where the two
    // coincide.
    paintCurve (g, bands, true);
    paintCurve (g, bands, false);
    paintHandles (g, bands);
}

void EqPanel::paintColumnCaptions (juce::Graphics& g) const
{
    g.setColour (variant.text);
    // Captions are drawn only for visible sliders, so the shared row shows "Q" or "Pend."
    // according to which slider refresh has shown.
    auto caption = [&g] (const juce::Slider& slider, const char* text) {
        if (slider.isVisible())
            g.drawText (text, slider.getX() - 53, slider.getY(), 47, 25, juce::Justification::centredRight, true);
    };
    for (int i = 0; i < numValueSliders(); ++i)
        caption (valueSliders[(size_t) i], valueCaptions[(size_t) i]);
    caption (slopeSlider, "Pend.");
}

void EqPanel::paintScales (juce::Graphics& g) const
{
    const auto plot = plotArea();
    // The 0 dB line is drawn brighter than the others as the reference level.
    for (int level : { -48, -24, -12, 0, 18 })
    {
        const int y = juce::roundToInt (yOfLevel ((float) level));
        g.setColour (variant.text.withAlpha (0.82f));
        g.drawText (juce::String (level), 1, y - 7, 25, 14, juce::Justification::centredRight, false);
        g.setColour (level == 0 ? variant.grid.brighter (0.55f) : variant.grid);
        g.drawHorizontalLine (y, plot.getX(), plot.getRight());
    }

    g.setFont (juce::Font (10.0f));
    const int labelTop = juce::roundToInt (plot.getBottom()) + 2;
    for (int hz : { 30, 50, 100, 200, 300, 500, 750, 1000, 1500, 2000, 3000, 5000, 7500, 10000, 15000 })
    {
        const int x = juce::roundToInt (xOfFrequency ((float) hz));
        // Below 430 pixels of plot width, 200 Hz, 2 kHz and 15 kHz lose their labels as well, so
        // the remaining labels do not crowd; their lines stay, lighter.
        const bool narrow = plot.getWidth() < 430.0f;
        const bool minor = hz == 750 || hz == 1500 || hz == 7500 || (narrow && (hz == 200 || hz == 2000 || hz == 15000));
        g.setColour (minor ? variant.grid.withAlpha (0.65f) : variant.grid);
        g.drawVerticalLine (x, plot.getY(), plot.getBottom());
        if (minor)
            continue;
        g.setColour (variant.text);
        g.drawText (frequencyLabel (hz), x - 13, labelTop, 26, 15, juce::Justification::centred, false);
    }
}

void EqPanel::paintCurve (juce::Graphics& g, const std::array<BandSettings, numBands>& bands, bool side) const
{
    const auto plot = plotArea();
    const double rate = processor.sampleRate.load();
    juce::Path curve;
    // The points are spaced evenly in log frequency from 20 Hz to 18 kHz, matching xOfFrequency,
    // so each point's x is simply its fraction of the width.
    for (int j = 0; j <= curveSteps; ++j)
    {
        const float t = (float) j / (float) curveSteps;
        const float level = eqResponse (bands, lowestHz * std::pow (frequencySpan, t), rate, side);
        const juce::Point<float> point { plot.getX() + t * plot.getWidth(), yOfLevel (level) };
        if (j == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    // The side flag passed to eqResponse picks which of the two responses is evaluated, and the
    // same flag picks its colour and stroke width.
    g.setColour (side ? variant.side.withAlpha (0.72f) : variant.mid.withAlpha (0.96f));
    g.strokePath (curve, juce::PathStrokeType (side ? 3.0f : 1.6f));
}

void EqPanel::paintHandles (juce::Graphics& g, const std::array<BandSettings, numBands>& bands) const
{
    g.setFont (juce::Font (10.0f));
    for (int j = 0; j < numBands; ++j)
    {
        const auto& band = bands[(size_t) j];
        const auto colour = bandColours[(size_t) j];
        const bool off = band.shape == shapeOff;
        const auto centre = handleAt (band);
        const auto circle = juce::Rectangle<float> (12.0f, 12.0f).withCentre (centre);

        // An on band's handle is filled with its colour and labelled dark; an off band's is filled
        // dark and labelled in its colour.
        g.setColour (off ? offHandleColour : colour);
        g.fillEllipse (circle);
        const bool edited = j == selectedBand;
        g.setColour (colour.withAlpha (edited ? 1.0f : 0.65f));
        g.drawEllipse (circle, edited ? 2.0f : 1.0f);

        g.setColour (off ? colour : onHandleLabelColour);
        g.drawText (bandLabels[(size_t) j], juce::roundToInt (centre.x) - 5, juce::roundToInt (centre.y) - 6, 10, 12,
                    juce::Justification::centred, false);
    }
}
} // namespace vantor
