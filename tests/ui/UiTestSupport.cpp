/*
 * Helpers that let editor tests run with no display. Components are painted into snapshots, and
 * the pixels are read back averaged over the render scale. Component trees are searched by title
 * or by button text, and slider text boxes are typed into. Pointer builds JUCE mouse events from a
 * remembered press position, time and modifiers. HostView's recorded gesture begins and ends are
 * checked for balance.
 */
#include "UiTestSupport.h"

#include "ProcessorHarness.h"

#include <map>

namespace ui_testing
{
juce::Image render (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::Colour pixelAt (const juce::Image& image, int x, int y, float scale)
{
    // The scale is rounded to a whole number of device pixels. At scale 2, component pixel (3, 4)
    // averages device pixels x 6..7, y 8..9, and a scale of 1.5 is treated as 2.
    const int n = juce::roundToInt (scale);
    int r = 0, g = 0, b = 0, a = 0;
    for (int dy = 0; dy < n; ++dy)
        for (int dx = 0; dx < n; ++dx)
        {
            const auto c = image.getPixelAt (x * n + dx, y * n + dy);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
            a += c.getAlpha();
        }
    const int count = n * n;
    // Integer division truncates each channel average, so averages of 10 and 11 give 10.
    return juce::Colour ((juce::uint8) (r / count), (juce::uint8) (g / count), (juce::uint8) (b / count),
                         (juce::uint8) (a / count));
}

// Alpha is ignored. For example, (10, 20, 30) against (13, 15, 30) gives 5.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

// The search is depth-first, so a match inside an earlier child's subtree wins over a later
// sibling with the same title.
juce::Component* findByTitle (juce::Component& parent, const juce::String& title)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getTitle() == title)
            return child;
        if (auto* found = findByTitle (*child, title))
            return found;
    }
    return nullptr;
}

std::shared_ptr<int> countRepaints (juce::Component& component)
{
    struct Counter final : juce::CachedComponentImage
    {
        std::shared_ptr<int> count = std::make_shared<int> (0);
        void paint (juce::Graphics&) override {}
        // Every invalidation adds one, whether it covers the whole component or an area.
        bool invalidateAll() override { return ++*count > 0; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++*count > 0; }
        void releaseResources() override {}
    };
    auto counter = std::make_unique<Counter>();
    // A second owner of the count is taken before release(). The component then owns the Counter
    // and may delete it, but the test's shared_ptr keeps the number alive.
    auto count = counter->count;
    component.setCachedComponentImage (counter.release()); // the component deletes it
    *count = 0; // not the repaint that taking the image asks for
    return count;
}

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    // The parent's own buttons first: an editor's "Deshacer" before its group panel's.
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    // Subtrees are searched only after none of the direct children matched, so the shallowest
    // button wins at each level.
    for (auto* child : parent.getChildren())
        if (auto* found = findButton (*child, text))
            return found;
    return nullptr;
}

bool typeInto (juce::Slider& slider, const juce::String& text)
{
    // Only the first Label child is used. If it gives no editor, the result is false at once.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->showEditor();
            auto* editor = label->getCurrentTextEditor();
            if (editor == nullptr)
                return false;
            editor->setText (text);
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            // The editor hands Return on through the message queue.
            for (int waited = 0; label->getCurrentTextEditor() != nullptr && waited < 5000; waited += 5)
                testing_support::pumpMessages (5);
            return label->getCurrentTextEditor() == nullptr;
        }
    return false;
}

juce::MouseEvent Pointer::event (juce::Point<float> at, bool dragged) const
{
    // The event and original component are both the target, and positions are in its local
    // coordinates. The down position and time come from the last press, and the click count is
    // always 1.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             modifiers,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             juce::Time::getCurrentTime(),
             downAt,
             downTime,
             1,
             dragged };
}

void Pointer::press (juce::Point<float> at, juce::ModifierKeys mods)
{
    downAt = at;
    downTime = juce::Time::getCurrentTime();
    modifiers = mods;
    moved = false;
    component.mouseDown (event (at, false));
}

void Pointer::drag (juce::Point<float> to)
{
    // The flag sticks once set: dragging away and back to the press point still reports a drag.
    moved = moved || to != downAt;
    component.mouseDrag (event (to, moved));
}

void Pointer::release (juce::Point<float> at)
{
    moved = moved || at != downAt;
    // The event is built before the modifiers are cleared, so mouseUp still sees the held button
    // as JUCE reports it. The next press starts from clean modifiers.
    const auto e = event (at, moved);
    modifiers = {};
    component.mouseUp (e);
}

void Pointer::click (juce::Point<float> at)
{
    press (at);
    release (at);
}

void Pointer::dragFromTo (juce::Point<float> from, juce::Point<float> to, int steps)
{
    press (from);
    for (int i = 1; i <= steps; ++i)
        drag (from + (to - from) * ((float) i / (float) steps));
    release (to);
}

void clickButton (juce::Button& button)
{
    Pointer (button).click (button.getLocalBounds().getCentre().toFloat());
}

bool HostView::gesturesBalanced() const
{
    // Each parameter's count must stay 0 or 1. A second begin, or an end before its begin, fails
    // at once. Different parameters may interleave: begin 3, begin 5, end 3, end 5 is balanced.
    std::map<int, int> open;
    for (const auto& g : gestures)
    {
        open[g.parameterIndex] += g.begin ? 1 : -1;
        if (open[g.parameterIndex] < 0 || open[g.parameterIndex] > 1)
            return false;
    }
    // Every gesture must also be closed at the end.
    for (const auto& [index, count] : open)
        if (count != 0)
            return false;
    return true;
}

} // namespace ui_testing
