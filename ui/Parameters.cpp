/*
 * Builds the shared parameter objects from per-band tables: makeBandParameter picks each band
 * field's range, default and version hint, and addBandParameters appends a band in layout order.
 * Every float range goes through finiteRange, so a non-finite value snaps to the default.
 * peerParameterId maps the group's flat index onto the same IDs.
 */
#include "ui/Parameters.h"

#include <cmath>

namespace vantor
{
namespace
{
// Both tables are indexed by BandField, so their order must match the enum's.
constexpr std::array<const char*, numBandFields> suffix { "frequency", "gain", "q", "route",
                                                          "pan", "shape", "slope" };
constexpr std::array<const char*, numBandFields> fieldNames { "Frequency", "Gain", "Q", "Route",
                                                              "Pan", "Type", "Slope" };
// One default frequency per band, indexed by band 0 to 6.
constexpr std::array<float, numBands> defaults { 180.0f, 1250.0f, 6500.0f, 55.0f,
                                                 110.0f, 9500.0f, 15500.0f };
constexpr float topFrequency = 18000.0f;

// Band parameters appeared over several versions; the hint keeps hosts' automation stable.
int versionHint (int band, int field)
{
    // Shape and slope carry their own hints; the other fields get 2 on bands 0 to 2 and 3 on the
    // rest.
    if (field == fieldShape) return 3;
    if (field == fieldSlope) return 4;
    return isBellBand (band) ? 2 : 3;
}

// Skew that puts 1000 Hz at the middle of the control, in single precision.
float frequencySkew (float start)
{
    // For start 40: log(0.5) / log(960 / 17960) is about -0.693 / -2.929 = 0.237, and (960 /
    // 17960) raised to 0.237 is 0.5.
    return std::log (0.5f) / std::log ((1000.0f - start) / (topFrequency - start));
}

juce::String bandName (int band, int field)
{
    return "EQ " + juce::String (band + 1) + " " + fieldNames[(size_t) field];
}

std::unique_ptr<juce::RangedAudioParameter> makeBandParameter (int band, int field)
{
    const juce::ParameterID id { bandId (band, field), versionHint (band, field) };
    const auto name = bandName (band, field);
    const bool bell = isBellBand (band);

    switch (field)
    {
        case fieldFrequency:
        {
            // Bell bands start at 40 Hz, the others at 20 Hz; both end at topFrequency and share
            // the skew formula.
            const float start = bell ? 40.0f : 20.0f;
            return std::make_unique<juce::AudioParameterFloat> (
                id, name, finiteRange ({ start, topFrequency, 1.0f, frequencySkew (start) }, defaultFrequency (band)),
                defaultFrequency (band), juce::AudioParameterFloatAttributes().withLabel ("Hz"));
        }
        case fieldGain:
            return std::make_unique<juce::AudioParameterFloat> (
                id, name, finiteRange ({ -18.0f, 18.0f, 0.1f, 1.0f }, 0.0f), 0.0f,
                juce::AudioParameterFloatAttributes().withLabel ("dB"));
        case fieldQ:
            return std::make_unique<juce::AudioParameterFloat> (
                id, name, finiteRange ({ 0.25f, 8.0f, 0.01f, 0.4f }, bell ? 0.8f : 0.71f), bell ? 0.8f : 0.71f);
        case fieldRoute:
            return std::make_unique<juce::AudioParameterChoice> (id, name, routeNames(), 0);
        case fieldPan:
            return std::make_unique<juce::AudioParameterFloat> (
                id, name, finiteRange ({ -1.0f, 1.0f, 0.01f, 1.0f }, 0.0f), 0.0f);
        case fieldShape:
            // Bands 0 to 2 start at shapeNames index 0 and the rest at index 5, the last entry.
            return std::make_unique<juce::AudioParameterChoice> (id, name, shapeNames(), bell ? 0 : 5);
        case fieldSlope:
        default:
            return std::make_unique<juce::AudioParameterChoice> (id, name, slopeNames(), 0);
    }
}
} // namespace

juce::NormalisableRange<float> finiteRange (juce::NormalisableRange<float> plain, float fallback)
{
    // The conversion lambdas ignore the start, end and interval JUCE passes and call plain's own
    // functions, so skew and snapping behave exactly as plain's.
    juce::NormalisableRange<float> range { plain.start, plain.end,
                                           [plain] (float, float, float v) { return plain.convertFrom0to1 (v); },
                                           [plain] (float, float, float v) { return plain.convertTo0to1 (v); },
                                           [plain, fallback] (float, float, float v) {
                                               return std::isfinite (v) ? plain.snapToLegalValue (v) : fallback;
                                           } };
    range.interval = plain.interval; // what attached sliders step by
    range.skew = plain.skew;
    return range;
}

const std::array<juce::String, 8> colourNames {
    "Violeta", "Mandarina", "Cian", "Rosa", "Lima", juce::String::fromUTF8 ("Ámbar"), "Azul", "Coral"
};

juce::String bandId (int band, int field)
{
    return "eq" + juce::String (band + 1) + "_" + suffix[(size_t) field];
}

bool isBellBand (int band) { return band < 3; }

float defaultFrequency (int band) { return defaults[(size_t) band]; }

juce::StringArray routeNames() { return { "Stereo", "Mid", "Side" }; }

juce::StringArray shapeNames()
{
    return { "Campana", "Pasaaltos", "Estante grave", "Estante agudo", "Pasabajos", "Desactivado" };
}

juce::StringArray slopeNames() { return { "Suave", "Media", "Firme", juce::String::fromUTF8 ("Máxima") }; }

ParameterList mapParameters()
{
    ParameterList list;
    // Order here is the layout order: mono, width, pan, depth, then 7 bands of 7, 53 in all;
    // depth's version hint is 5, the others 1.
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mono", 1 }, "Mono", false));
    list.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "width", 1 }, "Width", finiteRange ({ 0.0f, 2.0f, 0.01f }, 1.0f), 1.0f));
    list.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "pan", 1 }, "Pan", finiteRange ({ -1.0f, 1.0f, 0.01f }, 0.0f), 0.0f));
    list.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "depth", 5 }, "Depth", finiteRange ({ -1.0f, 1.0f, 0.01f }, 0.0f), 0.0f));

    for (int band = 0; band < numBands; ++band)
        addBandParameters (list, band, true);
    return list;
}

juce::String peerParameterId (int index)
{
    // Index 3 gives k = 0, eq1_frequency; index 10 gives k = 7, band 1 field 0, eq2_frequency;
    // index 51 gives k = 48, eq7_slope.
    constexpr int firstBandIndex = 3, depthIndex = numPeerValues - 1;
    if (index == 0) return "pan";
    if (index == 1) return "width";
    if (index == 2) return "mono";
    if (index == depthIndex) return "depth";
    const int k = index - firstBandIndex;
    return bandId (k / numBandFields, k % numBandFields);
}

void addBandParameters (ParameterList& list, int band, bool withPan)
{
    // Pan is left out of this loop and appended last, so layout order differs from BandField
    // order; with withPan false a band has six parameters.
    for (int field : { fieldFrequency, fieldGain, fieldQ, fieldRoute, fieldShape, fieldSlope })
        list.push_back (makeBandParameter (band, field));

    if (withPan)
        list.push_back (makeBandParameter (band, fieldPan));
}
} // namespace vantor
