// The Send's window as a remote control: its group panel linked to a Vantor Map running in
// another process sets, undoes and redoes that Map's parameters, and the link drops when the
// Map's process ends.
#include "GlobalPanelFixture.h"
#include "MapAgentClient.h"

#include <gtest/gtest.h>

using namespace ui_testing;

namespace
{
vantor::GlobalPanel* groupPanelOf (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* panel = dynamic_cast<vantor::GlobalPanel*> (child))
            return panel;
    return nullptr;
}
} // namespace

TEST (SendEditorLink, SetsUndoesAndRedoesAMapInAnotherProcessUntilItsProcessEnds)
{
    constexpr int group = 4;
    const auto root = freshPeerRoot();
    auto processor = testing_support::createProcessor();
    auto& base = testing_support::base (*processor);
    base.setPeerRoot (root);
    base.mapGroup = group;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto* panel = groupPanelOf (*editor);
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->getBounds(), juce::Rectangle<int> (14, 495, 772, 176));
    auto& slider = childTitled<juce::Slider> (*panel, "Valor de la instancia seleccionada");
    EXPECT_FALSE (slider.isEnabled()) << "no link yet";

    testing_support::MapAgent map (root, group);
    ASSERT_EQ (map.id.size(), 16u);
    ASSERT_EQ (map.ask ("set pan 1"), "ok"); // its dot at the right end of the map's middle row
    ASSERT_TRUE (pumpUntil ([&] {
        const auto remote = base.peers->remotes.find (map.id);
        return remote != base.peers->remotes.end() && remote->second.view.values[0] == 1.0f;
    }));
    auto& targets = childTitled<juce::ComboBox> (*panel, "Instancia controlada");
    ASSERT_TRUE (pumpUntil ([&] { return targets.getNumItems() == 1; })) << "the panel lists the Map";

    // The map square of a 772 x 176 panel: 97 wide, centred, 39 from the top.
    Pointer (*panel).click ({ 386.0f + 48.5f, 39.0f + 48.5f });
    ASSERT_EQ (panel->selectedInstance(), map.id);
    ASSERT_TRUE (slider.isEnabled());

    const float y = (float) slider.getHeight() / 2.0f;
    Pointer (slider).dragFromTo ({ slider.getPositionOfValue (1.0), y }, { slider.getPositionOfValue (0.25), y });
    EXPECT_TRUE (testing_support::eventually (map, "value pan", "0.25"));
    clickButton (childTitled<juce::Button> (*panel, "Deshacer"));
    EXPECT_TRUE (testing_support::eventually (map, "value pan", "1"));
    clickButton (childTitled<juce::Button> (*panel, "Rehacer"));
    EXPECT_TRUE (testing_support::eventually (map, "value pan", "0.25"));
    EXPECT_FALSE (base.undoManager.canUndo()) << "the edits are the Map's, not in the Send's own history";

    map.kill();
    EXPECT_TRUE (pumpUntil ([&] { return panel->selectedInstance().empty() && ! slider.isEnabled(); }, 10000));
}
