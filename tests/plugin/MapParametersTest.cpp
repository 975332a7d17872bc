// Vantor Map's parameters, buses, fixed answers and identity, checked on the processor that
// the plug-in entry creates.
#include "ExpectedParameters.h"
#include "ProcessorHarness.h"
#include "ui/InstanceIdentity.h"

#include <gtest/gtest.h>

#include <set>

using namespace testing_support;

// The table lists the four global parameters first and then appends the band entries from
// expectedBandParameters (true), so expectParameters is handed globals followed by bands.
TEST (MapParameters, MatchTheTableInOrder)
{
    std::vector<ExpectedParameter> table {
        { "mono", "Mono", 0, 1, 1, 0, "", 1, {} },
        { "width", "Width", 0, 2, 0.01f, 1, "", 1, {} },
        { "pan", "Pan", -1, 1, 0.01f, 0, "", 1, {} },
        { "depth", "Depth", -1, 1, 0.01f, 0, "", 5, {} },
    };
    for (auto& band : expectedBandParameters (true))
        table.push_back (band);

    auto processor = createProcessor();
    expectParameters (*processor, table);
}

TEST (MapParameters, SkewsMatchTheirDesign)
{
    auto processor = createProcessor();
    // Each of the seven bands must put 1000 Hz at the middle of its frequency control. Bands 1 to
    // 3 share one skew and bands 4 to 7 another. With the midpoint fixed, two different skews can
    // only hold if the two groups of bands span different frequency ranges.
    for (int n = 1; n <= 7; ++n)
    {
        auto& frequency = parameter (*processor, "eq" + juce::String (n) + "_frequency");
        SCOPED_TRACE (frequency.getParameterID());
        // 1000 Hz sits at the middle of the control, to single precision.
        EXPECT_FLOAT_EQ (frequency.convertTo0to1 (1000.0f), 0.5f);
        // The 1e-5 tolerance allows for rounding in the stored skew; the Q skew of 0.4 is checked
        // exactly.
        EXPECT_NEAR (frequency.getNormalisableRange().skew, n <= 3 ? 0.23665f : 0.23824f, 1e-5f);
        EXPECT_FLOAT_EQ (parameter (*processor, "eq" + juce::String (n) + "_q").getNormalisableRange().skew, 0.4f);
    }
}

TEST (MapParameters, ChoicesAndBoolCarryTheirIndexAsRawValue)
{
    auto processor = createProcessor();
    // Plain values here are indices: shape 4, slope 3, and mono on as 1.
    setPlain (*processor, "eq2_shape", 4.0f);
    setPlain (*processor, "eq2_slope", 3.0f);
    setPlain (*processor, "mono", 1.0f);
    // Index 4 of the shape choices reads "Pasabajos", so a plain value of 4 selects the fifth
    // choice and not a normalised position.
    EXPECT_EQ (parameter (*processor, "eq2_shape").getCurrentValueAsText(), "Pasabajos");
    EXPECT_EQ (parameter (*processor, "eq2_slope").getCurrentValueAsText(), slopeChoices[3]);
    // Mono is a 0 to 1 switch, so plain 1 is also normalised 1.
    EXPECT_FLOAT_EQ (parameter (*processor, "mono").getValue(), 1.0f);
}

TEST (MapBuses, OnlyStereoInAndOutIsAccepted)
{
    auto processor = createProcessor();
    using Set = juce::AudioChannelSet;
    // Only stereo in to stereo out is accepted. Mono, 5.1, mismatched sets and a disabled input
    // must all be refused.
    const struct
    {
        Set in, out;
        bool accepted;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (supportsLayout (*processor, c.in, c.out), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    // With the default layout the processor has two channels each way, on buses named Input and
    // Output.
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
}

TEST (MapProcessor, GivesTheFixedAnswers)
{
    auto processor = createProcessor();
    EXPECT_EQ (processor->getName(), "Vantor Map");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");
    // The processor has a single unnamed program. Choosing program 3 or renaming program 0 must
    // change neither the current program nor its name.
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "x");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
}

TEST (MapIdentity, EveryInstanceHasItsOwnIdAndAColour)
{
    auto first = createProcessor();
    auto second = createProcessor();
    // The processor itself derives from InstanceIdentity. The ASSERTs stop the test before a null
    // pointer is used.
    auto* a = dynamic_cast<vantor::InstanceIdentity*> (first.get());
    auto* b = dynamic_cast<vantor::InstanceIdentity*> (second.get());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a->instanceId, b->instanceId);

    for (auto* identity : { a, b })
    {
        // The id is 16 lowercase hex characters. The name is "Map " plus the id's last four, so an
        // id ending in "3f0a" is named "Map 3f0a".
        EXPECT_EQ (identity->instanceId.length(), 16);
        EXPECT_TRUE (identity->instanceId.containsOnly ("0123456789abcdef")) << identity->instanceId;
        EXPECT_GE (identity->mapColour.load(), 0);
        EXPECT_LE (identity->mapColour.load(), 7);
        // A new instance starts in group 1 on channel 1, with a colour from 0 to 7.
        EXPECT_EQ (identity->mapGroup.load(), 1);
        EXPECT_EQ (identity->channel.load(), 1);
        EXPECT_EQ (identity->instanceName(), "Map " + identity->instanceId.getLastCharacters (4));
    }
}

// New instances spread over the eight colours: among 200 every colour comes up (a colour left
// out has a chance of 8·(7/8)^200, about 2e-11, for colours drawn evenly).
TEST (MapIdentity, ColoursOfNewInstancesSpreadOverAllEight)
{
    std::set<int> colours;
    for (int i = 0; i < 200; ++i)
    {
        // An InstanceIdentity built on its own draws a colour too. The set keeps only distinct
        // colours, so a size of 8 means every colour came up.
        const vantor::InstanceIdentity identity;
        ASSERT_GE (identity.mapColour.load(), 0);
        ASSERT_LE (identity.mapColour.load(), 7);
        colours.insert (identity.mapColour.load());
    }
    EXPECT_EQ (colours.size(), 8u);
}
