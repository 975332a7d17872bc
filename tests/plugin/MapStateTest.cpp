// Vantor Map's saved state: round trips, clamping, upgrades of older versions' states and
// blobs that must be ignored.
#include "ProcessorHarness.h"
#include "ui/ProcessorBase.h"
#include "ui/InstanceIdentity.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
// Reads the whole fixture file as text from the directory named by VANTOR_TEST_FIXTURES.
juce::String fixture (const char* name)
{
    return juce::File (VANTOR_TEST_FIXTURES).getChildFile (name).loadFileAsString();
}

// Moves every parameter away from its default to a legal value of its own.
void setEveryParameter (juce::AudioProcessor& processor)
{
    // Fixed seed, so every run moves the parameters to the same values; nextFloat stays within the
    // normalised 0..1 range that setValueNotifyingHost takes.
    juce::Random random (7);
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
}
} // namespace

TEST (MapState, RoundTripsEveryValueIntoANewInstance)
{
    auto original = createProcessor();
    setEveryParameter (*original);
    // These values lie inside the ranges the clamping test below allows (channel and group up to
    // 16, colour up to 7), so they must come back unchanged.
    base (*original).channel = 9;
    base (*original).mapGroup = 12;
    base (*original).mapColour = 5;
    const auto blob = saveState (*original);

    auto restored = createProcessor();
    loadState (*restored, blob);

    for (auto* p : original->getParameters())
    {
        // Plain values are compared by ID, and the ID is streamed into the failure message so a
        // mismatch names its parameter.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        EXPECT_EQ (plain (*restored, ranged->getParameterID()), plain (*original, ranged->getParameterID()))
            << ranged->getParameterID();
    }
    EXPECT_EQ (base (*restored).channel.load(), 9);
    EXPECT_EQ (base (*restored).mapGroup.load(), 12);
    EXPECT_EQ (base (*restored).mapColour.load(), 5);
    // The instance ID is not part of the state: a restored instance keeps its own ID, which is
    // also why its saved bytes can equal the original's at the final check.
    EXPECT_NE (base (*restored).instanceId, base (*original).instanceId);
    // An unnamed instance saves its displayed name, which the new instance keeps.
    EXPECT_EQ (base (*restored).instanceName(), base (*original).instanceName());
    // Saving the restored instance must give the original blob byte for byte, so a load neither
    // loses nor adds anything.
    EXPECT_EQ (saveState (*restored), blob);
}

TEST (MapState, SavingTwiceGivesTheSameBytesAndNoInstanceId)
{
    auto processor = createProcessor();
    setEveryParameter (*processor);
    const auto first = saveState (*processor);
    EXPECT_EQ (saveState (*processor), first);

    const auto xml = stateXml (*processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Vantor");
    // The instance ID must not appear anywhere in the XML text, in any attribute or child.
    EXPECT_FALSE (xml->toString().contains (base (*processor).instanceId));
    const juce::StringArray ours { "channel", "mapGroup", "mapColour", "mapName" };
    juce::StringArray last;
    // The processor's own attributes must come last, after whatever the parameter state writes,
    // and in exactly this order; the loop reads the final four names.
    for (int i = xml->getNumAttributes() - 4; i < xml->getNumAttributes(); ++i)
        last.add (xml->getAttributeName (i));
    EXPECT_EQ (last, ours);
}

// Numbers past 32 bits clamp like any other; text that is not a number counts as absent.
TEST (MapState, ClampsOutOfRangeNumbersIgnoresOtherTextAndTrimsTheName)
{
    // Each case loads only its attributes into a fresh instance; a colour of -1 means the colour
    // the instance had before loading, and a null name skips the name check.
    const struct
    {
        const char* attributes;
        // Channel and group clamp to 0..16 and colour to 0..7; truncated to 32 bits, 4294967297
        // would be 1 and 4294967299 would be 3, both in range, so expecting the maxima shows the
        // whole number is clamped. With those attributes absent or unreadable, channel and group
        // come out as 1.
        int channel, group, colour;
        // The name is trimmed and then cut: "Reverb Hall Left Big" is 20 characters and keeps its
        // first 16; a name of only spaces trims to empty.
        const char* name;
    } cases[] = {
        { R"(mapGroup="40" mapColour="9" channel="99")", 16, 16, 7, nullptr },
        { R"(mapGroup="-3" mapColour="-1" channel="-5")", 0, 0, 0, nullptr },
        { R"(mapGroup="4294967297" mapColour="4294967297" channel="4294967299")", 16, 16, 7, nullptr },
        { R"(mapGroup="-2147483648" mapColour="-2147483648" channel="-2147483648")", 0, 0, 0, nullptr },
        { R"(mapGroup="two" mapColour="" channel="1e")", 1, 1, -1, nullptr },
        { R"(mapName="  Reverb Hall Left Big  ")", 1, 1, -1, "Reverb Hall Left" },
        { R"(mapName="   ")", 1, 1, -1, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto processor = createProcessor();
        // Read before loading because an absent or unreadable mapColour leaves the colour
        // untouched, and this test does not fix what the starting colour is.
        const int colourBefore = base (*processor).mapColour;
        loadXml (*processor, juce::String ("<Vantor ") + c.attributes + "/>");
        EXPECT_EQ (base (*processor).channel.load(), c.channel);
        EXPECT_EQ (base (*processor).mapGroup.load(), c.group);
        EXPECT_EQ (base (*processor).mapColour.load(), c.colour < 0 ? colourBefore : c.colour);
        if (c.name != nullptr)
        {
            // mapName is read while holding the instance's nameLock.
            const juce::ScopedLock lock (base (*processor).nameLock);
            EXPECT_EQ (base (*processor).mapName, c.name);
        }
    }
}

TEST (MapState, UpgradesAStateFromTheThreeBellVersion)
{
    auto processor = createProcessor();
    setEveryParameter (*processor); // whatever the instance had before must not survive
    loadXml (*processor, fixture ("map-v2-bells-only.xml"));

    EXPECT_FLOAT_EQ (plain (*processor, "width"), 1.5f);
    EXPECT_FLOAT_EQ (plain (*processor, "eq1_frequency"), 200.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "eq2_gain"), -4.5f);
    EXPECT_FLOAT_EQ (plain (*processor, "eq2_route"), 2.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "eq3_pan"), -1.0f);
    for (int n = 1; n <= 3; ++n)
    {
        EXPECT_EQ (parameter (*processor, "eq" + juce::String (n) + "_shape").getCurrentValueAsText(), "Campana");
        EXPECT_EQ (parameter (*processor, "eq" + juce::String (n) + "_slope").getCurrentValueAsText(), "Suave");
    }
    // Bands 4 to 7 are absent from the three-bell state; each must come in with shape
    // "Desactivado" and its own frequency, index n - 4 giving 55 for band 4 through 15500 for band
    // 7.
    const float extraFrequencies[] = { 55, 110, 9500, 15500 };
    for (int n = 4; n <= 7; ++n)
    {
        const auto prefix = "eq" + juce::String (n) + "_";
        EXPECT_EQ (parameter (*processor, prefix + "shape").getCurrentValueAsText(), "Desactivado");
        EXPECT_FLOAT_EQ (plain (*processor, prefix + "frequency"), extraFrequencies[n - 4]);
        EXPECT_FLOAT_EQ (plain (*processor, prefix + "q"), 0.71f);
        EXPECT_FLOAT_EQ (plain (*processor, prefix + "gain"), 0.0f);
        EXPECT_FLOAT_EQ (plain (*processor, prefix + "pan"), 0.0f);
    }
    // depth is absent from this older state too, so it must be 0 after loading rather than the
    // random value set above.
    EXPECT_FLOAT_EQ (plain (*processor, "depth"), 0.0f);
    EXPECT_EQ (base (*processor).channel.load(), 3);
    EXPECT_EQ (base (*processor).mapGroup.load(), 2);
    EXPECT_EQ (base (*processor).instanceName(), "Hall");
}

TEST (MapState, UpgradesAStateFromBeforeDepth)
{
    auto processor = createProcessor();
    // depth starts at 0.7, so reading 0 afterwards shows the loader resets a parameter the older
    // state lacks instead of keeping the current value.
    setPlain (*processor, "depth", 0.7f);
    loadXml (*processor, fixture ("map-v4-no-depth.xml"));
    EXPECT_FLOAT_EQ (plain (*processor, "depth"), 0.0f);
    EXPECT_EQ (parameter (*processor, "eq4_shape").getCurrentValueAsText(), "Pasaaltos");
    // The expected text is built with fromUTF8 from explicit bytes, so the non-ASCII character
    // compares as the same characters the parameter reports.
    EXPECT_EQ (parameter (*processor, "eq4_slope").getCurrentValueAsText(), juce::String::fromUTF8 ("M\xc3\xa1xima"));
    EXPECT_EQ (parameter (*processor, "eq7_shape").getCurrentValueAsText(), "Pasabajos");
    EXPECT_FLOAT_EQ (plain (*processor, "eq7_frequency"), 12000.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "mono"), 1.0f);
    EXPECT_EQ (base (*processor).mapGroup.load(), 0);
    EXPECT_EQ (base (*processor).channel.load(), 16);
}
