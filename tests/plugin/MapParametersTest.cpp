// Vantor Map's parameters, buses, fixed answers and identity, checked on the processor that
// the plug-in entry creates.
#include "ProcessorHarness.h"
#include "ui/InstanceIdentity.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
struct Expected
{
    const char* id;
    const char* name;
    float start, end, interval, defaultValue;
    const char* label;
    int versionHint;
    juce::StringArray choices; // empty for float and bool parameters
};

const juce::StringArray routes { "Stereo", "Mid", "Side" };
const juce::StringArray shapes { "Campana", "Pasaaltos", "Estante grave", "Estante agudo", "Pasabajos", "Desactivado" };
const juce::StringArray slopes { "Suave", "Media", "Firme", juce::String::fromUTF8 ("M\xc3\xa1xima") };

std::vector<Expected> expectedTable()
{
    std::vector<Expected> table {
        { "mono", "Mono", 0, 1, 1, 0, "", 1, {} },
        { "width", "Width", 0, 2, 0.01f, 1, "", 1, {} },
        { "pan", "Pan", -1, 1, 0.01f, 0, "", 1, {} },
        { "depth", "Depth", -1, 1, 0.01f, 0, "", 5, {} },
    };
    const float frequencies[] = { 180, 1250, 6500, 55, 110, 9500, 15500 };
    static std::vector<std::string> keep; // keeps the c_str()s of generated IDs alive
    keep.reserve (200);

    for (int n = 1; n <= 7; ++n)
    {
        const bool bell = n <= 3;
        const int hint = bell ? 2 : 3;
        auto text = [&] (const std::string& s) { keep.push_back (s); return keep.back().c_str(); };
        const auto id = [&] (const char* suffix) { return text ("eq" + std::to_string (n) + "_" + suffix); };
        const auto nm = [&] (const char* field) { return text ("EQ " + std::to_string (n) + " " + field); };

        table.push_back ({ id ("frequency"), nm ("Frequency"), bell ? 40.0f : 20.0f, 18000, 1, frequencies[n - 1], "Hz", hint, {} });
        table.push_back ({ id ("gain"), nm ("Gain"), -18, 18, 0.1f, 0, "dB", hint, {} });
        table.push_back ({ id ("q"), nm ("Q"), 0.25f, 8, 0.01f, bell ? 0.8f : 0.71f, "", hint, {} });
        table.push_back ({ id ("route"), nm ("Route"), 0, 2, 1, 0, "", hint, routes });
        table.push_back ({ id ("shape"), nm ("Type"), 0, 5, 1, bell ? 0.0f : 5.0f, "", 3, shapes });
        table.push_back ({ id ("slope"), nm ("Slope"), 0, 3, 1, 0, "", 4, slopes });
        table.push_back ({ id ("pan"), nm ("Pan"), -1, 1, 0.01f, 0, "", hint, {} });
    }
    return table;
}
} // namespace

TEST (MapParameters, MatchTheTableInOrder)
{
    auto processor = createProcessor();
    const auto& params = processor->getParameters();
    const auto table = expectedTable();
    ASSERT_EQ (params.size(), (int) table.size());

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& e = table[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        EXPECT_EQ (p->getVersionHint(), e.versionHint);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValue()), e.defaultValue);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            EXPECT_EQ (choice->choices, e.choices);
        else
            EXPECT_TRUE (e.choices.isEmpty());
    }
}

TEST (MapParameters, SkewsMatchTheirDesign)
{
    auto processor = createProcessor();
    for (int n = 1; n <= 7; ++n)
    {
        auto& frequency = parameter (*processor, "eq" + juce::String (n) + "_frequency");
        SCOPED_TRACE (frequency.getParameterID());
        // 1000 Hz sits at the middle of the control, to single precision.
        EXPECT_FLOAT_EQ (frequency.convertTo0to1 (1000.0f), 0.5f);
        EXPECT_NEAR (frequency.getNormalisableRange().skew, n <= 3 ? 0.23665f : 0.23824f, 1e-5f);
        EXPECT_FLOAT_EQ (parameter (*processor, "eq" + juce::String (n) + "_q").getNormalisableRange().skew, 0.4f);
    }
}

TEST (MapParameters, ChoicesAndBoolCarryTheirIndexAsRawValue)
{
    auto processor = createProcessor();
    setPlain (*processor, "eq2_shape", 4.0f);
    setPlain (*processor, "eq2_slope", 3.0f);
    setPlain (*processor, "mono", 1.0f);
    EXPECT_EQ (parameter (*processor, "eq2_shape").getCurrentValueAsText(), "Pasabajos");
    EXPECT_EQ (parameter (*processor, "eq2_slope").getCurrentValueAsText(), juce::String::fromUTF8 ("M\xc3\xa1xima"));
    EXPECT_FLOAT_EQ (parameter (*processor, "mono").getValue(), 1.0f);
}

TEST (MapBuses, OnlyStereoInAndOutIsAccepted)
{
    auto processor = createProcessor();
    using Set = juce::AudioChannelSet;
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
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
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
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "x");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
}

TEST (MapIdentity, EveryInstanceHasItsOwnIdAndColourFromIt)
{
    auto first = createProcessor();
    auto second = createProcessor();
    auto* a = dynamic_cast<vantor::InstanceIdentity*> (first.get());
    auto* b = dynamic_cast<vantor::InstanceIdentity*> (second.get());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a->instanceId, b->instanceId);

    for (auto* identity : { a, b })
    {
        EXPECT_EQ (identity->instanceId.length(), 16);
        EXPECT_TRUE (identity->instanceId.containsOnly ("0123456789abcdef")) << identity->instanceId;
        EXPECT_EQ (identity->mapColour.load(), identity->instanceId.hashCode() & 7);
        EXPECT_EQ (identity->mapGroup.load(), 1);
        EXPECT_EQ (identity->channel.load(), 1);
        EXPECT_EQ (identity->instanceName(), "Map " + identity->instanceId.getLastCharacters (4));
    }
}

TEST (MapAudio, DefaultSettingsPassAudioBitExactly)
{
    for (int blockSize : { 1, 7, 64, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        auto processor = createProcessor();
        processor->prepareToPlay (48000.0, blockSize);
        const auto input = makeSignal (2, 12000);
        auto output = input;
        processInBlocks (*processor, output, blockSize);
        EXPECT_EQ (maxAbsDifference (input, output), 0.0f);
    }
}
