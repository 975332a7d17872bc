// The drawing kit's colour model: one palette of eight face, text and display tones, and the
// palette both plug-ins draw with.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qor
{
struct Palette
{
    juce::Colour metal;      // mid face tone; highlighted popup-menu row
    juce::Colour metalLight; // top of the plate, light side of a knob
    juce::Colour metalDark;  // bottom of the plate, knob cap; darkened, boxes, menus, buttons
    juce::Colour text;       // cream text; knob scale
    juce::Colour accent;     // gold outlines, pointers, badge, version
    juce::Colour glass;      // dark displays and text boxes
    juce::Colour rim;        // outline of screens
    juce::Colour highlight;  // lavender focus
};

inline const Palette vantor { juce::Colour (0xFF625E3Eu), juce::Colour (0xFF817B56u), juce::Colour (0xFF393923u),
                              juce::Colour (0xFFFFEAD1u), juce::Colour (0xFFE4BD80u), juce::Colour (0xFF0D1120u),
                              juce::Colour (0xFF40324Cu), juce::Colour (0xFFCB9BFFu) };
} // namespace qor
