// The parameter definitions both plug-ins share: the seven equaliser bands' IDs, ranges,
// defaults and choice lists, the Map's whole parameter set with the peer parameter index that
// numbers it across the group, and the instance colour names.
#pragma once

#include "core/Peers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace vantor
{
constexpr int numBands = 7;
constexpr int numBandFields = 7;

// Field order of a band's parameters everywhere: IDs, raw value tables, peer indices.
enum BandField
{
    fieldFrequency = 0,
    fieldGain,
    fieldQ,
    fieldRoute,
    fieldPan,
    fieldShape,
    fieldSlope
};

// "eq" + (band + 1) + "_" + the field's suffix; band and field 0 to 6.
juce::String bandId (int band, int field);

// Bands 0 to 2 are bells by default, bands 3 to 6 are off.
bool isBellBand (int band);
float defaultFrequency (int band);

juce::StringArray routeNames();
juce::StringArray shapeNames();
juce::StringArray slopeNames();

using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// A float parameter's range that takes a value no float range holds (NaN or an infinity, set by
// a host or anywhere) as `fallback`, the parameter's default: its raw value, the sliders attached
// to it (which JUCE would otherwise keep re-setting to NaN without end) and everything that reads
// it stay finite. Otherwise it converts and snaps exactly as `plain`.
juce::NormalisableRange<float> finiteRange (juce::NormalisableRange<float> plain, float fallback);

// Appends band `band`'s parameters in layout order (frequency, gain, q, route, shape, slope,
// then pan when `withPan`).
void addBandParameters (ParameterList& list, int band, bool withPan);

// The Map's 53 parameters in layout order: mono, width, pan, depth, then each band's. A Send
// builds the same objects to format and step values of the Maps it controls.
ParameterList mapParameters();

// The Map parameter's ID at a peer parameter index 0 to 52, the numbering of views, commands
// and the group panel's parameter chooser: pan, width, mono, the 49 band parameters band by
// band in field order, depth.
juce::String peerParameterId (int index);

// The instance colours' Spanish names, listed by the group panel's colour chooser.
extern const std::array<juce::String, 8> colourNames;
} // namespace vantor
