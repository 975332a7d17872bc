// The parameter tables as the design gives them, written out independently of the plug-ins'
// own definitions, for checking both plug-ins against.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace testing_support
{
struct ExpectedParameter
{
    juce::String id;
    juce::String name;
    float start, end, interval, defaultValue;
    juce::String label;
    int versionHint;
    juce::StringArray choices; // empty for float and bool parameters
};

// Bands 1 to 7 in layout order: frequency, gain, q, route, shape, slope (and pan).
std::vector<ExpectedParameter> expectedBandParameters (bool withPan);

// Checks `processor`'s parameters against `table`, in order.
void expectParameters (juce::AudioProcessor& processor, const std::vector<ExpectedParameter>& table);

extern const juce::StringArray slopeChoices;
} // namespace testing_support
