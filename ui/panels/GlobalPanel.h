// The group map both editors contain: every Vantor Map of the group on one round map (pan
// across, depth downwards with the front at the top) with its colour, name and activity, and
// the controls that pick one of them and set, undo and redo any of its 53 parameters. The Map's
// panel also holds the instance's group, colour and name; the Send's links to one Map.
#pragma once

#include "core/Clock.h"
#include "ui/ProcessorBase.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantor
{
class GlobalPanel : public juce::Component,
                    private juce::Timer
{
public:
    // What differs between the Map's panel and the Send's.
    struct Variant
    {
        bool ownInstance; // the Map lists, draws and controls itself; the Send only the Maps
        juce::Colour text, gridLines;
        juce::String noGroup; // the group chooser's first item, group 0
    };
    static const Variant mapVariant;
    static const Variant sendVariant;

    // `clock`: milliseconds of the peer network's clock, replaceable in tests.
    GlobalPanel (ProcessorBase& processor, const Variant& variant, Peers::Clock clock = nowMs);
    ~GlobalPanel() override;

    // Title, instances and selection, over the backdrop child (screen and grid).
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // The 12 Hz refresh: choosers, name, the list of instances and, unless a sent value is
    // being held, the value slider.
    void refresh();

    // Map geometry, shared by painting and hit testing.
    juce::Rectangle<float> mapSquare() const;
    juce::Point<float> dotPosition (const PeerView&) const;
    juce::Rectangle<int> nameArea() const;
    juce::Rectangle<int> depthArea() const;

    juce::String titleText() const;

    // The id of the instance being controlled: empty for this instance (Map) or none (Send).
    const std::string& selectedInstance() const noexcept { return selectedTarget; }
    // The view of the instance being controlled, looked up anew at every call; null for none.
    const PeerView* selectedView() const;

    // How an instance is listed and labelled: its published name, or "Map " and its id's last
    // four characters when that name is empty, blank or no valid UTF-8.
    static juce::String displayName (const std::string& id, const PeerView& view);

private:
    // The screen and the map grid change only with the size: drawn once into an image that
    // every repaint copies (filling the whole screen is most of a repaint's cost).
    class Backdrop : public juce::Component
    {
    public:
        explicit Backdrop (const GlobalPanel& owner);
        void paint (juce::Graphics&) override;

    private:
        const GlobalPanel& panel;
    };

    ProcessorBase& processor;
    const Variant variant;
    const Peers::Clock clock;

    Backdrop backdrop { *this };

    juce::ComboBox groupBox, colourBox, targetBox, parameterBox;
    juce::TextEditor nameEditor;
    juce::Slider valueSlider;
    juce::TextButton undoButton, redoButton;

    // The instances listed in targetBox, in list order (empty id: this instance), their labels
    // and their item ids. An instance keeps its item id while it is listed, so a pick from a
    // menu opened before the list changed still means the instance that was picked.
    std::vector<std::string> targets;
    juce::StringArray targetNames;
    std::vector<int> targetItemIds;
    std::map<std::string, int, std::less<>> itemIds;
    int lastItemId = 0;

    std::string selectedTarget;
    std::string dragTarget;
    int dragIndex = 0;
    bool dragging = false;
    int shownGroupId = 0, shownColourId = 0; // the choices last set from the state
    juce::String shownName; // what the panel last put in nameEditor; other text is the user's

    // A value sent to a target is shown until the target publishes it, or until holdUntil.
    struct Hold
    {
        std::uint64_t until = 0;
        std::string target;
        int index = 0;
        float value = 0.0f;
        bool untilPublished = false;
    } hold;

    // The Send formats and steps values with parameters built from the Map's definitions,
    // in peer parameter order; the Map uses its own.
    std::array<std::unique_ptr<juce::RangedAudioParameter>, numPeerValues> parameterMirrors;

    void timerCallback() override;

    void buildGroupColourAndName();
    void buildTargetAndParameter();
    void buildValueSlider();
    void buildButtons();

    bool networkCurrent() const;
    // This instance (Map) and then, while the network is open and current, every remote in id
    // order: the order of the list, of drawing and of hit testing.
    template <typename Visit>
    void forEachInstance (Visit&& visit) const;

    int selectedIndex() const;
    const juce::RangedAudioParameter* parameterAt (int index) const;

    static void showChoice (juce::ComboBox&, int& shownId, int id);
    void updateTargetList();
    void updateTarget();
    void updateControl();
    void pickTarget();
    bool holding (std::uint64_t now);

    void sendValue (const std::string& target, int index);
    bool sendToRemote (const std::string& target, Peers::Command command);
    void undoOrRedo (Peers::Command command);
    void commitName();
    void showName();

    void paintInstance (juce::Graphics&, const std::string& id, const PeerView&) const;
    void paintSelection (juce::Graphics&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalPanel)
};
} // namespace vantor
