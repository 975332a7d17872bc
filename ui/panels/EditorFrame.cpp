/*
 * Holds the face and controls that the editor built on it shares. The constructor installs the
 * look-and-feel and wires undo and redo to the processor's undo manager. finishConstruction adds
 * the two buttons, sets the size limits and size, and starts a 10 Hz timer that keeps the buttons'
 * enabled states in step with the undo history. The face (plate, screws, badge, title, subtitle
 * and section bar) is painted into a cached layer and copied on later paints.
 */
#include "ui/panels/EditorFrame.h"

#include "ui/kit/Surfaces.h"

namespace vantor
{
namespace
{
void drawScrew (juce::Graphics& g, float cx, float cy)
{
    const auto& p = qor::vantor;
    const auto head = juce::Rectangle<float> (8.2f, 8.2f).withCentre ({ cx, cy });
    // The gradient spans the 8.2-pixel head from top to bottom (cy ± 4.1): light above, dark
    // below.
    g.setGradientFill ({ p.metalLight.brighter (0.25f), cx, cy - 4.1f, p.metalDark.darker (0.7f), cx, cy + 4.1f, false });
    g.fillEllipse (head);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawEllipse (head, 0.75f);
    // The screw's slot slants from lower left to upper right.
    g.drawLine (cx - 2.0f, cy + 1.2f, cx + 2.0f, cy - 1.2f, 1.0f);
}
} // namespace

EditorFrame::EditorFrame (ProcessorBase& p, Texts t) : juce::AudioProcessorEditor (p), processor (p), texts (std::move (t))
{
    setLookAndFeel (&look);
    setOpaque (true); // the plate covers it all: nothing behind it is painted
    undoButton.onClick = [this] {
        processor.parameters.copyState(); // the tree takes its pending values before undoing
        processor.undoManager.undo();
    };
    redoButton.onClick = [this] { processor.undoManager.redo(); };
}

EditorFrame::~EditorFrame()
{
    // Detaches the look-and-feel before `look` goes away, so no component is left pointing to it.
    setLookAndFeel (nullptr);
}

void EditorFrame::finishConstruction (juce::Rectangle<int> limits, juce::Point<int> size)
{
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    setResizable (true, false);
    setResizeLimits (limits.getX(), limits.getY(), limits.getWidth(), limits.getHeight());
    setSize (size.x, size.y);
    // One call at once so the buttons show the right state before the first tick, 100 ms later.
    timerCallback();
    startTimerHz (10);
}

void EditorFrame::timerCallback()
{
    undoButton.setEnabled (processor.undoManager.canUndo());
    redoButton.setEnabled (processor.undoManager.canRedo());
}

juce::Font EditorFrame::titleFont()
{
    return juce::Font ("Baskerville", 34.0f, juce::Font::plain);
}

void EditorFrame::paint (juce::Graphics& g)
{
    // The layer paints the face again only when the size or the pixel scale changes.
    face.draw (g, getLocalBounds(), [this] (juce::Graphics& layer) { paintFace (layer); });
}

void EditorFrame::paintFace (juce::Graphics& g) const
{
    const auto& p = qor::vantor;
    const float w = (float) getWidth(), h = (float) getHeight();
    qor::plate (g, getLocalBounds().toFloat(), p);
    // One screw 8 pixels in from each corner.
    for (auto [x, y] : { std::pair { 8.0f, 8.0f }, { 8.0f, h - 8.0f }, { w - 8.0f, 8.0f }, { w - 8.0f, h - 8.0f } })
        drawScrew (g, x, y);
    qor::badge (g, 18, 10, p);

    g.setColour (p.text);
    g.setFont (titleFont());
    g.drawText (texts.title, 86, 11, 310, 39, juce::Justification::centredLeft, true);

    const juce::Font small (10.0f, juce::Font::bold);
    g.setFont (small);
    g.setColour (p.text.withAlpha (0.92f));
    g.drawText (texts.subtitle, 89, 49, 325, 16, juce::Justification::centredLeft, true);

    g.setColour (p.metalDark.darker (0.22f));
    // The section bar spans the width less 17 pixels on each side. The version text ends at
    // getWidth() - 102 + 75, that is 27 pixels from the right edge, just inside the bar.
    g.fillRoundedRectangle (17.0f, 77.0f, w - 34.0f, 22.0f, 3.0f);
    g.setColour (p.text);
    g.drawText (texts.section, 27, 77, 190, 22, juce::Justification::centredLeft, true);
    g.setColour (p.accent);
    g.drawText (juce::String ("V") + VANTOR_VERSION, getWidth() - 102, 77, 75, 22, juce::Justification::centredRight, true);
}
} // namespace vantor
