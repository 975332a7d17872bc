/*
 * Builds, independently of the plug-ins, the expected table for bands 1 to 7 and checks a
 * processor's parameters against it in order. For each parameter it checks id, name, label,
 * version hint, range, default, current value and choices.
 */
#include "ExpectedParameters.h"

#include <gtest/gtest.h>

namespace testing_support
{
namespace
{
const juce::StringArray routes { "Stereo", "Mid", "Side" };
const juce::StringArray shapes { "Campana", "Pasaaltos", "Estante grave", "Estante agudo", "Pasabajos", "Desactivado" };
} // namespace

const juce::StringArray slopeChoices { "Suave", "Media", "Firme", juce::String::fromUTF8 ("M\xc3\xa1xima") };

std::vector<ExpectedParameter> expectedBandParameters (bool withPan)
{
    // Default frequency per band, indexed by n − 1. Band 1 defaults to 180 Hz and band 7 to 15500
    // Hz.
    const float frequencies[] = { 180, 1250, 6500, 55, 110, 9500, 15500 };
    std::vector<ExpectedParameter> table;
    for (int n = 1; n <= 7; ++n)
    {
        // Bands 1 to 3 get version hint 2, a 40 Hz lower frequency bound, a Q default of 0.8 and
        // shape 0. Bands 4 to 7 get hint 3, 20 Hz, 0.71 and shape 5, the last entry of `shapes`.
        const bool bell = n <= 3;
        const int hint = bell ? 2 : 3;
        const auto id = [n] (const char* suffix) { return "eq" + juce::String (n) + "_" + suffix; };
        const auto name = [n] (const char* field) { return "EQ " + juce::String (n) + " " + field; };

        table.push_back ({ id ("frequency"), name ("Frequency"), bell ? 40.0f : 20.0f, 18000, 1, frequencies[n - 1], "Hz", hint, {} });
        table.push_back ({ id ("gain"), name ("Gain"), -18, 18, 0.1f, 0, "dB", hint, {} });
        table.push_back ({ id ("q"), name ("Q"), 0.25f, 8, 0.01f, bell ? 0.8f : 0.71f, "", hint, {} });
        table.push_back ({ id ("route"), name ("Route"), 0, 2, 1, 0, "", hint, routes });
        // Shape always carries hint 3 and slope hint 4, whatever the band.
        table.push_back ({ id ("shape"), name ("Type"), 0, 5, 1, bell ? 0.0f : 5.0f, "", 3, shapes });
        table.push_back ({ id ("slope"), name ("Slope"), 0, 3, 1, 0, "", 4, slopeChoices });
        if (withPan)
            table.push_back ({ id ("pan"), name ("Pan"), -1, 1, 0.01f, 0, "", hint, {} });
    }
    return table;
}

void expectParameters (juce::AudioProcessor& processor, const std::vector<ExpectedParameter>& table)
{
    const auto& params = processor.getParameters();
    // Stops at a count mismatch, so the indexed loop below never reads past either list.
    ASSERT_EQ (params.size(), (int) table.size());

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& e = table[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        // A maximum length of 100 asks for the name untruncated.
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        EXPECT_EQ (p->getVersionHint(), e.versionHint);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        // A freshly created processor must sit at its defaults, so the current value is checked
        // against the default as well.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValue()), e.defaultValue);

        // Only choice parameters compare choice lists. Any other parameter must have an empty list
        // in the table.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            EXPECT_EQ (choice->choices, e.choices);
        else
            EXPECT_TRUE (e.choices.isEmpty());
    }
}
} // namespace testing_support
