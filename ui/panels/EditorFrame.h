// What both editors share: the look-and-feel they install, the face (plate, screws, badge,
// title, subtitle, section bar with the version) and the "Deshacer" and "Rehacer" buttons,
// enabled while the processor's undo history allows them. Each editor adds its own contents.
#pragma once

#include "ui/ProcessorBase.h"
#include "ui/kit/CachedLayer.h"
#include "ui/kit/Controls.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantor
{
class EditorFrame : public juce::AudioProcessorEditor,
                    private juce::Timer
{
public:
    struct Texts
    {
        juce::String title, subtitle, section;
    };

    EditorFrame (ProcessorBase& processor, Texts texts);
    ~EditorFrame() override;

    void paint (juce::Graphics&) override;

    // The title's typeface, with JUCE's fallback where the system has none by that name.
    static juce::Font titleFont();

protected:
    // First member: every child of an editor is destroyed before the look it uses.
    qor::Controls look { qor::vantor };
    ProcessorBase& processor;
    juce::TextButton undoButton { "Deshacer" }, redoButton { "Rehacer" };

    // Adds the two buttons (after the editor's other children, as they are listed), sets
    // the editor's size limits and size, and starts the 10 Hz button update.
    void finishConstruction (juce::Rectangle<int> limits, juce::Point<int> size);

private:
    const Texts texts;
    qor::CachedLayer face { true }; // the children's frequent repaints copy it instead of painting it
    void paintFace (juce::Graphics&) const;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorFrame)
};
} // namespace vantor
