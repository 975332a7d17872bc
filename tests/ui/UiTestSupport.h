// Helpers for editor tests: components rendered into images with no display, pixels read
// from them, real mouse events sent to a component, and the host's view of gestures.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace ui_testing
{
// Counts the repaints `component` asks for (its children's included), with no display: JUCE
// hands every repaint of a visible component to its cached image first. The component owns
// the counting image (it cannot be rendered while it has it); the test keeps the count.
std::shared_ptr<int> countRepaints (juce::Component& component);

// The whole component painted at `scale` (children included), as a host's window would show it.
juce::Image render (juce::Component& component, float scale = 1.0f);

// A pixel at component coordinates (x, y) of an image rendered at `scale`: the average of the
// scale x scale device pixels that make up that component pixel.
juce::Colour pixelAt (const juce::Image& image, int x, int y, float scale = 1.0f);

// How far apart two colours are: the largest difference of their red, green and blue.
int colourDistance (juce::Colour a, juce::Colour b);

// A child (at any depth) by its accessibility title; null when there is none.
juce::Component* findByTitle (juce::Component& parent, const juce::String& title);

// A child (at any depth) by its title, of type T; throws when there is none.
template <typename T = juce::Component>
T& childTitled (juce::Component& parent, const juce::String& title)
{
    auto* c = dynamic_cast<T*> (findByTitle (parent, title));
    if (c == nullptr)
        throw std::runtime_error ("no " + title.toStdString());
    return *c;
}

// A button (at any depth, the shallowest first) by the text it shows; null when there is none.
juce::Button* findButton (juce::Component& parent, const juce::String& text);

// Types `text` into a slider's text box and presses Return, as a user does; false when the
// slider has no text box or the box did not take the Return.
bool typeInto (juce::Slider& slider, const juce::String& text);

// One mouse button's press, moves and release on a component, as JUCE would deliver them.
class Pointer
{
public:
    explicit Pointer (juce::Component& target) : component (target) {}
    void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void drag (juce::Point<float> to);
    void release (juce::Point<float> at);
    // Press, then release at the same point.
    void click (juce::Point<float> at);
    // Press, move in `steps` steps, release: a drag as a hand makes it.
    void dragFromTo (juce::Point<float> from, juce::Point<float> to, int steps = 8);

private:
    juce::MouseEvent event (juce::Point<float> at, bool dragged) const;
    juce::Component& component;
    juce::Point<float> downAt;
    juce::Time downTime;
    juce::ModifierKeys modifiers;
    bool moved = false;
};

// Clicks a button where it is, with a real press and release.
void clickButton (juce::Button& button);

// What a host sees of gestures and edits: every begin and end, in order, by parameter index.
class HostView : private juce::AudioProcessorListener
{
public:
    explicit HostView (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostView() override { processor.removeListener (this); }

    struct Event
    {
        int parameterIndex;
        bool begin;
    };
    std::vector<Event> gestures;
    std::vector<int> changedParameters;

    // Whether every begin has its end, in order, for each parameter.
    bool gesturesBalanced() const;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changedParameters.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.push_back ({ index, true }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.push_back ({ index, false }); }

    juce::AudioProcessor& processor;
};

} // namespace ui_testing
