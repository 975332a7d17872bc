// The group map panel on the plug-in's real processor, in a group directory of its own under
// the test's peer root, beside hand-made Maps of that group; the panel's clock can be stopped.
#pragma once

#include "HandMadeMaps.h"
#include "ProcessorHarness.h"
#include "UiTestSupport.h"
#include "ui/panels/GlobalPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace ui_testing
{
// Runs the message loop until `condition` holds or `milliseconds` have passed.
template <typename Condition>
bool pumpUntil (Condition condition, int milliseconds = 5000)
{
    for (int waited = 0; ! condition() && waited < milliseconds; waited += 10)
        testing_support::pumpMessages (10);
    return condition();
}

// A root for group directories that no other test uses.
inline std::string freshPeerRoot()
{
    static int serial = 0;
    return testing_support::peerRoot().getChildFile ("panel" + juce::String (++serial)).getFullPathName().toStdString();
}

class GlobalPanelTest : public testing::Test
{
protected:
    using GlobalPanel = vantor::GlobalPanel;
    static constexpr int group = 3;
    static constexpr int height = 176;

    const std::string root = freshPeerRoot();
    std::unique_ptr<juce::AudioProcessor> processor = testing_support::createProcessor();
    vantor::ProcessorBase& base = testing_support::base (*processor);
    const bool isSend = processor->getName() == "Vantor Send";
    HandMadeMaps maps { root, group };
    std::unique_ptr<GlobalPanel> panel;

    // The panel's clock: the real one unless a test stops it at a value.
    static inline std::uint64_t stoppedAt = 0;
    static std::uint64_t panelClock() { return stoppedAt != 0 ? stoppedAt : vantor::nowMs(); }

    void SetUp() override
    {
        stoppedAt = 0;
        base.setPeerRoot (root);
        base.mapGroup = group;
        makePanel (editorWidth(), height);
    }

    void TearDown() override
    {
        panel.reset();
        stoppedAt = 0;
    }

    int editorWidth() const { return isSend ? 772 : 766; }
    const GlobalPanel::Variant& variant() const { return isSend ? GlobalPanel::sendVariant : GlobalPanel::mapVariant; }

    void makePanel (int width, int h)
    {
        panel.reset();
        panel = std::make_unique<GlobalPanel> (base, variant(), &panelClock);
        panel->setSize (width, h);
    }

    template <typename T = juce::Component>
    T& child (const juce::String& title)
    {
        return childTitled<T> (*panel, title);
    }
    juce::ComboBox& targetBox() { return child<juce::ComboBox> ("Instancia controlada"); }
    juce::ComboBox& parameterBox() { return child<juce::ComboBox> (juce::String::fromUTF8 ("Parámetro")); }
    juce::ComboBox& groupBox() { return child<juce::ComboBox> ("Grupo"); }
    juce::Slider& valueSlider() { return child<juce::Slider> ("Valor de la instancia seleccionada"); }
    juce::Button& undoButton() { return child<juce::Button> ("Deshacer"); }
    juce::Button& redoButton() { return child<juce::Button> ("Rehacer"); }

    static juce::StringArray itemTexts (juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }

    // What the value slider's text box shows.
    juce::String valueText()
    {
        for (auto* c : valueSlider().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c))
                return label->getText();
        return {};
    }

    // The number of entries the panel lists: this instance (Map) and the other Maps.
    int listed (int otherMaps) const { return otherMaps + (isSend ? 0 : 1); }

    // Waits until the panel lists `otherMaps` Maps besides itself.
    bool listsMaps (int otherMaps)
    {
        return pumpUntil ([&] { return targetBox().getNumItems() == listed (otherMaps); });
    }

    // Where the map square puts a view with normalised pan p and depth q, computed from the
    // panel's size independently of the panel.
    juce::Point<float> expectedDot (float p, float q) const
    {
        const float w = (float) panel->getWidth(), h = (float) panel->getHeight();
        const float side = std::max (0.0f, std::max (0.0f, std::max (0.0f, h - 35.0f) - 36.0f) - 8.0f);
        const float a = 2.0f * p - 1.0f, b = 2.0f * q - 1.0f, d = std::hypot (a, b);
        const float m = std::max (std::abs (a), std::abs (b));
        const float x = d > 0.0f ? a * m / d : 0.0f, y = d > 0.0f ? b * m / d : 0.0f;
        return { w / 2.0f + x * side / 2.0f, 39.0f + side / 2.0f + y * side / 2.0f };
    }

    void click (juce::Point<float> at) { Pointer (*panel).click (at); }

    // A hand-made Map at pan p and depth q, listed by the panel.
    HandMadeMaps::Map& addMap (const std::string& id, float p, float q, const std::string& name = "Hecho a mano")
    {
        auto& map = maps.add (id, name);
        HandMadeMaps::place (map.view, p, q);
        return map;
    }

    // Drags the value slider from one value to another as a hand does.
    void dragSlider (double from, double to)
    {
        auto& s = valueSlider();
        const float y = (float) s.getHeight() / 2.0f;
        Pointer (s).dragFromTo ({ s.getPositionOfValue (from), y }, { s.getPositionOfValue (to), y });
    }
};
} // namespace ui_testing
