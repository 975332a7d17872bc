// Vantor Send's processor: its parameters, buses, a mono track, and its saved state,
// including a Map's state loaded into a Send.
#include "ExpectedParameters.h"
#include "ProcessorHarness.h"
#include "ui/ProcessorBase.h"
#include "ui/InstanceIdentity.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testing_support;

TEST (SendParameters, AreTheMapsBandsWithoutPan)
{
    auto processor = createProcessor();
    expectParameters (*processor, expectedBandParameters (false));
    // The Send has no pan parameters, so looking one up throws.
    EXPECT_THROW (parameter (*processor, "eq3_pan"), std::runtime_error);
    EXPECT_EQ (processor->getName(), "Vantor Send");
}

TEST (SendBuses, AcceptMonoOrStereoThroughout)
{
    auto processor = createProcessor();
    using Set = juce::AudioChannelSet;
    // Input and output must be the same set, either mono or stereo; mixed layouts and surround are
    // rejected.
    EXPECT_TRUE (supportsLayout (*processor, Set::mono(), Set::mono()));
    EXPECT_TRUE (supportsLayout (*processor, Set::stereo(), Set::stereo()));
    EXPECT_FALSE (supportsLayout (*processor, Set::mono(), Set::stereo()));
    EXPECT_FALSE (supportsLayout (*processor, Set::stereo(), Set::mono()));
    EXPECT_FALSE (supportsLayout (*processor, Set::create5point1(), Set::create5point1()));
}

// A mono track comes out as the left channel of a stereo track carrying it twice; a mid-routed
// cut changes it, a side-routed one does not (mono has no side).
TEST (SendAudio, MonoTrackIsEqualisedAsBothChannels)
{
    for (const auto& [route, changes] : { std::pair { 1.0f, true }, std::pair { 2.0f, false } })
    {
        SCOPED_TRACE (route);
        // Route is init-captured because structured bindings cannot be captured directly before
        // C++20; each call builds a fresh processor with band 2 cut by 12 and sent to that route.
        auto equalised = [route = route] (int channels) {
            auto processor = createProcessor();
            setPlain (*processor, "eq2_gain", -12.0f);
            setPlain (*processor, "eq2_route", route);
            processor->prepareToPlay (48000.0, 512);
            auto buffer = makeSignal (1, 9600);
            // Widening keeps channel 0, and copying it into channel 1 makes the stereo case carry
            // the mono signal twice.
            buffer.setSize (channels, 9600, true);
            if (channels == 2)
                buffer.copyFrom (1, 0, buffer, 0, 0, 9600);
            processInBlocks (*processor, buffer, 512);
            return buffer;
        };
        const auto mono = equalised (1), twin = equalised (2);
        // Exact bitwise comparison over all 9600 samples, not a tolerance: the twin's left channel
        // must equal the mono output exactly.
        EXPECT_EQ (std::memcmp (mono.getReadPointer (0), twin.getReadPointer (0), sizeof (float) * 9600), 0);
        // makeSignal's fixed seed rebuilds the unprocessed input; a difference above 0.01 counts
        // as the cut having changed the signal.
        EXPECT_EQ (maxAbsDifference (makeSignal (1, 9600), mono) > 0.01f, changes);
    }
}

TEST (SendState, SavesExactlyChannelAndGroupBesideTheParameters)
{
    auto processor = createProcessor();
    base (*processor).channel = 4;
    base (*processor).mapGroup = 9;
    const auto xml = stateXml (*processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Vantor");
    // Only channel and mapGroup are saved; a Send writes no colour or name.
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "channel");
    EXPECT_EQ (xml->getIntAttribute ("channel"), 4);
    EXPECT_EQ (xml->getAttributeName (1), "mapGroup");
    EXPECT_EQ (xml->getIntAttribute ("mapGroup"), 9);
    // The child count must be the same after loading a Map's state below, so the Map-only values
    // loaded there do not persist.
    EXPECT_EQ (xml->getNumChildElements(), 42);
    // Two saves in a row must give identical bytes.
    EXPECT_EQ (saveState (*processor), saveState (*processor));
}

TEST (SendState, TakesOverAMapStatesEqualiserChannelAndGroup)
{
    auto processor = createProcessor();
    const int colour = base (*processor).mapColour;
    const auto name = base (*processor).instanceName();
    // A Map's state with a group above range, Map-only attributes, eq2_pan which the Send lacks,
    // and a NaN frequency.
    loadXml (*processor, R"(<Vantor channel="7" mapGroup="17" mapColour="3" mapName="Hall">
        <PARAM id="mono" value="1"/><PARAM id="width" value="0.2"/><PARAM id="depth" value="0.9"/>
        <PARAM id="eq2_gain" value="-6.5"/><PARAM id="eq2_pan" value="0.8"/>
        <PARAM id="eq5_shape" value="3"/><PARAM id="eq5_frequency" value="nan"/></Vantor>)");

    EXPECT_EQ (base (*processor).channel.load(), 7);
    // 17 clamps to the top group, 16.
    EXPECT_EQ (base (*processor).mapGroup.load(), 16);
    // Colour and name stay as they were before loading, because a Send takes neither from a Map's
    // state.
    EXPECT_EQ (base (*processor).mapColour.load(), colour);
    EXPECT_EQ (base (*processor).instanceName(), name);
    EXPECT_FLOAT_EQ (plain (*processor, "eq2_gain"), -6.5f);
    EXPECT_EQ (parameter (*processor, "eq5_shape").getCurrentValueAsText(), "Estante agudo");
    EXPECT_FLOAT_EQ (plain (*processor, "eq5_frequency"), 110.0f); // nan takes the default
    EXPECT_FLOAT_EQ (plain (*processor, "eq1_shape"), 0.0f);       // missing: the default

    const auto xml = stateXml (*processor);
    // The Map-only attributes loaded above do not reappear in the Send's own saved state.
    EXPECT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getNumChildElements(), 42);
}
