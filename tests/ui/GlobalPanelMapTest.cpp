// The Map's group map with other real Map processors in this process, each with its own peers
// on the same group directory: the list, the own instance edited through the command path as
// named undo steps, one command per drag landing as one undo step at the target, the hold
// while the target's user drags the same parameter, the name editor, the colour and group
// choosers.
#include "GlobalPanelFixture.h"

using namespace ui_testing;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

class MapGroupTest : public GlobalPanelTest
{
protected:
    std::vector<std::unique_ptr<juce::AudioProcessor>> others;

    vantor::ProcessorBase& addMapProcessor (const juce::String& name)
    {
        others.push_back (testing_support::createProcessor());
        auto& map = testing_support::base (*others.back());
        map.setPeerRoot (root);
        map.mapGroup = group;
        map.setMapName (name);
        return map;
    }

    static juce::RangedAudioParameter& pan (vantor::ProcessorBase& map) { return *map.peerParameter (0); }

    // The settings so far are the start: no undo step holds them.
    static void startHistory (vantor::ProcessorBase& map)
    {
        map.parameters.copyState();
        map.undoManager.clearUndoHistory();
    }

    void type (const juce::String& text)
    {
        auto& editor = child<juce::TextEditor> ("Nombre de esta instancia");
        for (auto c : text)
            editor.keyPressed (juce::KeyPress ((int) c, {}, c));
    }

    juce::TextEditor& nameEditor() { return child<juce::TextEditor> ("Nombre de esta instancia"); }
};

// Counts the host's notices that saved state other than parameters changed.
struct StateNotices : juce::AudioProcessorListener
{
    explicit StateNotices (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~StateNotices() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.nonParameterStateChanged && ! details.parameterInfoChanged && ! details.programChanged ? 1 : 0;
    }
    juce::AudioProcessor& processor;
    int count = 0;
};
} // namespace

TEST_F (MapGroupTest, AFreshMapAloneListsItselfAndShowsItsLivePanorama)
{
    EXPECT_EQ (itemTexts (targetBox()), juce::StringArray ("Esta instancia"));
    EXPECT_EQ (targetBox().getText(), "Esta instancia");
    EXPECT_TRUE (pumpUntil ([&] { return panel->titleText() == "MAPA GLOBAL  /  1 EFECTO"; }));
    EXPECT_EQ (valueText(), "0.00");

    testing_support::setPlain (*processor, "pan", -0.3f);
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (valueSlider().getValue() - 0.35) < 1e-6; }));
    EXPECT_EQ (valueText(), "-0.30");
}

TEST_F (MapGroupTest, ThreeMapsListThemselvesFirstAndTheOthersInIdOrder)
{
    auto& b = addMapProcessor ("Reverb B");
    auto& c = addMapProcessor (utf8 ("Sala ñ"));
    ASSERT_TRUE (listsMaps (2));
    const bool bFirst = b.instanceId < c.instanceId;
    EXPECT_EQ (itemTexts (targetBox()), juce::StringArray ("Esta instancia", bFirst ? "Reverb B" : utf8 ("Sala ñ"),
                                                           bFirst ? utf8 ("Sala ñ") : "Reverb B"));
    EXPECT_EQ (panel->titleText(), "MAPA GLOBAL  /  3 EFECTOS");
}

TEST_F (MapGroupTest, OwnEditsTakeTheCommandPathAsNamedUndoStepsTheHostSees)
{
    startHistory (base);
    HostView host (*processor);
    dragSlider (0.5, 0.9);
    EXPECT_NEAR (pan (base).getValue(), 0.9f, 1e-6f);
    EXPECT_EQ (base.undoManager.getUndoDescriptions(), juce::StringArray ("Pan"));
    ASSERT_EQ (host.gestures.size(), 2u);
    EXPECT_EQ (host.gestures[0].parameterIndex, pan (base).getParameterIndex());
    EXPECT_TRUE (host.gesturesBalanced());

    clickButton (undoButton());
    EXPECT_NEAR (pan (base).getValue(), 0.5f, 1e-6f);
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (valueSlider().getValue() - 0.5) < 1e-6; }));
    clickButton (redoButton());
    EXPECT_NEAR (pan (base).getValue(), 0.9f, 1e-6f);

    // A discrete parameter steps on its own steps: eq2_shape has six.
    parameterBox().setSelectedId (3 + 7 + 5 + 1, juce::sendNotificationSync);
    EXPECT_NEAR (valueSlider().getInterval(), 0.2, 1e-9);
    valueSlider().setValue (0.61, juce::sendNotificationSync);
    EXPECT_EQ (testing_support::plain (*processor, "eq2_shape"), 3.0f);
    EXPECT_EQ (base.undoManager.getUndoDescription(), "EQ 2 Type");
}

TEST_F (MapGroupTest, ADragReachesAnotherMapAsOneUndoStepAndWaitsForItsUsersDrag)
{
    auto& b = addMapProcessor ("Reverb B");
    pan (b).setValueNotifyingHost (0.2f);
    startHistory (b);
    ASSERT_TRUE (listsMaps (1));
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (base.peers->remotes.at (b.instanceId.toStdString()).view.values[0] - 0.2f) < 1e-6f; }));
    click (expectedDot (0.2f, 0.5f));
    ASSERT_EQ (panel->selectedInstance(), b.instanceId.toStdString());

    dragSlider (0.2, 0.8);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (pan (b).getValue() - 0.8f) < 1e-6f; }));
    testing_support::pumpMessages (200);
    b.parameters.copyState();
    EXPECT_EQ (b.undoManager.getUndoDescriptions(), juce::StringArray ("Pan")) << "one command, one step";

    // B's user is dragging pan: B keeps the command until that drag ends, and publishes 0.8
    // meanwhile. The slider shows the value sent for 500 ms, then B's, then B's new value.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (valueSlider().getValue() - 0.8) < 1e-6; }));
    pan (b).beginChangeGesture();
    const auto sent = vantor::nowMs();
    stoppedAt = sent;
    dragSlider (0.8, 0.4);
    testing_support::pumpMessages (400);
    EXPECT_NEAR (pan (b).getValue(), 0.8f, 1e-6f) << "held by B";
    EXPECT_NEAR (valueSlider().getValue(), 0.4, 1e-3);
    stoppedAt = sent + 500;
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (valueSlider().getValue() - 0.8) < 1e-6; }));
    pan (b).endChangeGesture();
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (valueSlider().getValue() - 0.4) < 1e-6; }));
    EXPECT_NEAR (pan (b).getValue(), 0.4f, 1e-6f);
}

TEST_F (MapGroupTest, TheNameIsCommittedTrimmedAndCutOnReturnOrFocusLoss)
{
    const auto before = base.instanceName();
    auto& editor = nameEditor();
    editor.setText ({}, false);
    type (utf8 ("Reverberación grande")); // 20 characters
    EXPECT_EQ (editor.getText(), utf8 ("Reverberación gr"));
    testing_support::pumpMessages (300); // refreshes while typing
    EXPECT_EQ (base.instanceName(), before);
    EXPECT_EQ (editor.getText(), utf8 ("Reverberación gr"));

    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return base.instanceName() == utf8 ("Reverberación gr"); }));
    EXPECT_TRUE (pumpUntil ([&] { return juce::String::fromUTF8 (base.ownView.name) == utf8 ("Reverberación gr"); }));

    StateNotices notices (*processor);
    editor.setText ({}, false);
    type ("  Sala  ");
    editor.focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_TRUE (pumpUntil ([&] { return base.instanceName() == "Sala"; }));
    EXPECT_EQ (notices.count, 1);
    EXPECT_TRUE (pumpUntil ([&] { return editor.getText() == "Sala"; }));
}

TEST_F (MapGroupTest, ColourAndGroupChoosersStoreTheirChoiceAndTellTheHost)
{
    auto& colourBox = child<juce::ComboBox> ("Color");
    base.mapColour = 0; // a new instance's colour comes from its random id
    ASSERT_TRUE (pumpUntil ([&] { return colourBox.getSelectedId() == 1; }));
    StateNotices notices (*processor);
    EXPECT_EQ (colourBox.getItemText (5), utf8 ("Ámbar"));
    colourBox.setSelectedId (4); // as the chooser's menu reports a pick: later, by a message
    panel->refresh();            // a refresh before that message does not undo the pick
    EXPECT_TRUE (pumpUntil ([&] { return base.mapColour.load() == 3; }));
    EXPECT_EQ (notices.count, 1);
    EXPECT_TRUE (pumpUntil ([&] { return base.ownView.colour == 0xFFEF91BBu; }));

    // State restored elsewhere shows up.
    base.mapColour = 6;
    EXPECT_TRUE (pumpUntil ([&] { return colourBox.getSelectedId() == 7; }));

    // Another group: the Map selected here is no longer listed, and the panel falls back.
    auto& b = addMapProcessor ("Reverb B");
    ASSERT_TRUE (listsMaps (1));
    targetBox().setSelectedId (targetBox().getItemId (1));
    ASSERT_TRUE (pumpUntil ([&] { return panel->selectedInstance() == b.instanceId.toStdString(); }));
    groupBox().setSelectedId (5); // "Grupo 4"
    panel->refresh();
    EXPECT_TRUE (pumpUntil ([&] { return base.mapGroup.load() == 4; }));
    EXPECT_EQ (notices.count, 2);
    EXPECT_TRUE (listsMaps (0));
    EXPECT_EQ (panel->selectedInstance(), "");
    groupBox().setSelectedId (1); // "Mapa privado"
    EXPECT_TRUE (pumpUntil ([&] { return base.mapGroup.load() == 0; }));
    EXPECT_EQ (panel->titleText(), "MAPA GLOBAL  /  1 EFECTO");
}
