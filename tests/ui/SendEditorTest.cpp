// The Send's own window on its real processor: where its areas go at the smallest, default
// and largest sizes, the texts of its face, and "Deshacer" and "Rehacer" on the processor's
// undo history, driven by real mouse events.
#include "DrawingRecorder.h"
#include "ProcessorHarness.h"
#include "UiTestSupport.h"
#include "ui/ProcessorBase.h"
#include "ui/panels/EqPanel.h"

#include <gtest/gtest.h>

using namespace ui_testing;

namespace
{
class SendEditor : public testing::Test
{
protected:
    std::unique_ptr<juce::AudioProcessor> processor = testing_support::createProcessor();
    vantor::ProcessorBase& base = testing_support::base (*processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor->createEditor() };

    template <typename T = juce::Component>
    T& child (const std::function<bool (juce::Component&)>& matches)
    {
        for (auto* c : editor->getChildren())
            if (matches (*c))
                if (auto* found = dynamic_cast<T*> (c))
                    return *found;
        throw std::runtime_error ("no such child");
    }
    juce::Component& plot()
    {
        return child ([] (auto& c) { return c.getTitle() == juce::String::fromUTF8 ("SEÑAL DE LA PISTA"); });
    }
    vantor::EqPanel& eqPanel()
    {
        return child<vantor::EqPanel> ([] (auto& c) { return dynamic_cast<vantor::EqPanel*> (&c) != nullptr; });
    }
    juce::Button& button (const char* text)
    {
        return child<juce::Button> ([text] (auto& c) {
            auto* b = dynamic_cast<juce::Button*> (&c);
            return b != nullptr && b->getButtonText() == text;
        });
    }

    // Polls the message loop until `done` holds, for at most two seconds.
    template <typename Condition>
    bool waitFor (Condition done)
    {
        for (int waited = 0; ! done() && waited < 2000; waited += 10)
            testing_support::pumpMessages (10);
        return done();
    }

    juce::RangedAudioParameter& bandParameter (int band, int field)
    {
        return testing_support::parameter (*processor, vantor::bandId (band, field));
    }
};
} // namespace

TEST_F (SendEditor, AreasStackFromTheBottomAtEverySize)
{
    // Content (14, 107, W - 28, H - 107); from its bottom: margin 9, group panel 176, gap 9,
    // equaliser panel 146, gap 6, button row 27 with the two buttons in its right 173 pixels
    // (86 and the rest, each less 2 left and right and 1 top and bottom); the plot the rest.
    struct Case
    {
        int width, height;
        juce::Rectangle<int> plot, undo, redo, eq;
    };
    const Case cases[] {
        // The default size, as the design gives it.
        { 800, 680, { 14, 107, 772, 200 }, { 615, 308, 82, 25 }, { 701, 308, 83, 25 }, { 14, 340, 772, 146 } },
        // The smallest: the plot is still 120 high, the equaliser panel keeps its 146.
        { 680, 600, { 14, 107, 652, 120 }, { 495, 228, 82, 25 }, { 581, 228, 83, 25 }, { 14, 260, 652, 146 } },
        // The largest: 1000 - 107 - 9 - 176 - 9 - 146 - 6 - 27 leaves the plot 520 high.
        { 1050, 1000, { 14, 107, 1022, 520 }, { 865, 628, 82, 25 }, { 951, 628, 83, 25 }, { 14, 660, 1022, 146 } },
    };
    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        EXPECT_EQ (plot().getBounds(), c.plot) << c.width << " x " << c.height;
        EXPECT_EQ (button ("Deshacer").getBounds(), c.undo) << c.width << " x " << c.height;
        EXPECT_EQ (button ("Rehacer").getBounds(), c.redo) << c.width << " x " << c.height;
        EXPECT_EQ (eqPanel().getBounds(), c.eq) << c.width << " x " << c.height;
    }
}

TEST_F (SendEditor, OpensAtItsDefaultSizeWithinItsLimits)
{
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 680);
    EXPECT_TRUE (editor->isResizable());
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 680);
    EXPECT_EQ (limits->getMinimumHeight(), 600);
    EXPECT_EQ (limits->getMaximumWidth(), 1050);
    EXPECT_EQ (limits->getMaximumHeight(), 1000);
}

TEST_F (SendEditor, FaceReadsVantorSendWithItsSubtitleSectionAndVersion)
{
    const auto drawing = record (*editor);
    juce::StringArray texts;
    for (const auto& t : drawing->texts)
        texts.add (t.text);
    // The badge's maker first; spaces draw no glyph.
    EXPECT_EQ (texts, juce::StringArray ({ "QOR", "VANTORSEND", "CONTROLDELRETORNO", "PISTADEORIGEN", "V0.5.1" }));

    // The version sits at the right end of the section bar: right-aligned in (W - 102, 77, 75, 22).
    const auto& version = drawing->texts.back();
    const float end = version.last.x + version.font.getStringWidthFloat ("1");
    EXPECT_NEAR (end, 800.0f - 27.0f, 1.0f);
    // The section title at the bar's left, the title and subtitle right of the badge.
    EXPECT_NEAR (drawing->texts[3].first.x, 27.0f, 0.5f);
    EXPECT_NEAR (drawing->texts[1].first.x, 86.0f, 0.5f);
    EXPECT_NEAR (drawing->texts[2].first.x, 89.0f, 0.5f);
}

TEST_F (SendEditor, UndoAndRedoAreEnabledByTheHistoryAndActOnIt)
{
    auto& undo = button ("Deshacer");
    auto& redo = button ("Rehacer");
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());

    auto& gain = bandParameter (0, vantor::fieldGain);
    base.undoManager.beginNewTransaction ("EQ");
    gain.setValueNotifyingHost (gain.convertTo0to1 (6.0f));
    base.parameters.copyState();
    ASSERT_TRUE (waitFor ([&] { return undo.isEnabled(); }));
    EXPECT_FALSE (redo.isEnabled());

    clickButton (undo);
    EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValue()), 0.0f);
    ASSERT_TRUE (waitFor ([&] { return redo.isEnabled() && ! undo.isEnabled(); }));

    clickButton (redo);
    EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValue()), 6.0f);
    EXPECT_TRUE (waitFor ([&] { return undo.isEnabled() && ! redo.isEnabled(); }));
}

TEST_F (SendEditor, UndoRightAfterAnEqualiserDragRemovesTheWholeDrag)
{
    auto& undo = button ("Deshacer");
    auto& frequency = bandParameter (0, vantor::fieldFrequency);
    auto& gain = bandParameter (0, vantor::fieldGain);
    auto value = [] (juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); };

    // An earlier step, so "Deshacer" is enabled when the drag ends.
    base.undoManager.beginNewTransaction ("earlier");
    auto& q = bandParameter (0, vantor::fieldQ);
    q.setValueNotifyingHost (q.convertTo0to1 (2.0f));
    base.parameters.copyState();
    ASSERT_TRUE (waitFor ([&] { return undo.isEnabled(); }));
    const float frequencyBefore = value (frequency), gainBefore = value (gain);

    // A drag in many small moves, then the click at once, with no message in between.
    auto& panel = eqPanel();
    const auto from = panel.handlePosition (0);
    Pointer (panel).dragFromTo (from, from + juce::Point<float> (90.0f, -30.0f), 20);
    ASSERT_NE (value (frequency), frequencyBefore);
    ASSERT_NE (value (gain), gainBefore);
    clickButton (undo);

    EXPECT_FLOAT_EQ (value (frequency), frequencyBefore);
    EXPECT_FLOAT_EQ (value (gain), gainBefore);
    EXPECT_FLOAT_EQ (value (q), 2.0f);
    EXPECT_EQ (base.undoManager.getUndoDescriptions(), juce::StringArray ("earlier"));
}
