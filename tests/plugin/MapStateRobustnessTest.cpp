// Vantor Map's state loader against damaged and hostile blobs, and saving and loading on other
// threads while audio runs and the message thread dispatches the timers and deferred updates.
#include "ProcessorHarness.h"
#include "ui/ProcessorBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

// JUCE's Linux message loop step (juce_linux_Messaging.cpp): lets a test be its own message loop.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

float defaultPlain (juce::AudioProcessor& processor, const juce::String& id)
{
    auto& p = parameter (processor, id);
    return p.convertFrom0to1 (p.getDefaultValue());
}

// A prepared processor with every parameter and its identity moved away from the defaults.
std::unique_ptr<juce::AudioProcessor> preparedProcessor (int seed)
{
    auto processor = createProcessor();
    juce::Random random (seed);
    for (auto* p : processor->getParameters())
        p->setValueNotifyingHost (random.nextFloat());

    auto& identity = dynamic_cast<vantor::InstanceIdentity&> (*processor);
    identity.channel = 1 + seed % 16;
    identity.mapGroup = 1 + (seed * 7) % 16;
    identity.mapColour = seed % 8;
    identity.setMapName ("Seed " + juce::String (seed));

    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

// Runs one block of the test signal; true when every output sample is finite.
bool processesFiniteAudio (juce::AudioProcessor& processor)
{
    auto buffer = makeSignal (2, blockSize, sampleRate);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// The first parameter whose plain value is not finite or outside its range, as "id = value";
// empty when every parameter is in range.
std::string parameterOutOfRange (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
        const float value = ranged.convertFrom0to1 (ranged.getValue());
        const auto& range = ranged.getNormalisableRange();
        if (! (std::isfinite (value) && value >= range.start && value <= range.end))
            return (ranged.getParameterID() + " = " + juce::String (value)).toStdString();
    }
    return {};
}

// The wrapped-XML blob layout (magic number, text length, text, terminating zero) around any
// text, well-formed XML or not.
juce::MemoryBlock wrapText (const juce::String& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return blob;
}

// The saved state as text: equal texts are equal blobs, and a difference reads well.
juce::String stateText (juce::AudioProcessor& processor)
{
    return stateXml (processor)->toString (juce::XmlElement::TextFormat().singleLine());
}

void loadBytes (juce::AudioProcessor& processor, const void* data, size_t size)
{
    processor.setStateInformation (data, (int) size);
}

// Loads a blob the loader must reject; true when the settings stayed exactly as saved before
// and the processor still runs.
bool isIgnored (juce::AudioProcessor& processor, const void* data, size_t size)
{
    const auto before = stateText (processor);
    loadBytes (processor, data, size);
    return stateText (processor) == before && processesFiniteAudio (processor);
}

// Sizes of the blobs `isIgnored` failed on, for one readable failure message.
struct Accepted
{
    std::vector<size_t> sizes;

    void check (juce::AudioProcessor& processor, const void* data, size_t size)
    {
        if (! isIgnored (processor, data, size))
            sizes.push_back (size);
    }
};

std::ostream& operator<< (std::ostream& out, const Accepted& accepted)
{
    out << accepted.sizes.size() << " blobs changed the state or broke the audio; sizes:";
    for (auto size : accepted.sizes)
        out << ' ' << size;
    return out;
}

void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace

TEST (MapStateRobustness, RejectedBlobsLeaveTheSettingsUntouched)
{
    auto processor = preparedProcessor (1);
    const juce::String otherTag = R"(<Other channel="3"><PARAM id="width" value="0"/></Other>)";
    const juce::String notXml = "width=0 pan=1 <Vantor";
    const juce::String vantorXml = R"(<Vantor><PARAM id="width" value="0"/></Vantor>)";
    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
    } cases[] = {
        { "empty", {} },
        { "not XML", wrapText (notXml) },
        { "empty text", wrapText ("") },
        { "another root tag", wrapText (otherTag) },
        { "the tag in lower case", wrapText ("<vantor/>") }, // XML tags are case-sensitive
        { "XML without the wrapping", juce::MemoryBlock (vantorXml.toRawUTF8(), vantorXml.getNumBytesAsUTF8()) },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (isIgnored (*processor, c.blob.getData(), c.blob.getSize())) << c.name;

    EXPECT_TRUE (isIgnored (*processor, nullptr, 0));
}

TEST (MapStateRobustness, EveryTruncationOfARealBlobIsIgnoredUntilTheXmlIsComplete)
{
    const auto source = saveState (*preparedProcessor (2));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (source.getData(), (int) source.getSize());
    ASSERT_NE (xml, nullptr);
    // Header, XML text, terminating zero: only the zero may be missing for a complete text.
    const size_t completeLength = source.getSize() - 1;

    auto processor = preparedProcessor (3);
    Accepted accepted;
    for (size_t length = 0; length < completeLength; ++length)
        accepted.check (*processor, source.getData(), length);
    EXPECT_TRUE (accepted.sizes.empty()) << accepted;

    for (size_t length = completeLength; length <= source.getSize(); ++length)
    {
        auto fresh = preparedProcessor (3);
        loadBytes (*fresh, source.getData(), length);
        EXPECT_EQ (stateText (*fresh), xml->toString (juce::XmlElement::TextFormat().singleLine())) << length;
    }
}

TEST (MapStateRobustness, RandomBytesNeverBreakTheProcessor)
{
    auto processor = preparedProcessor (4);
    juce::Random random (20261213);
    juce::MemoryBlock bytes;
    Accepted accepted;
    for (int round = 0; round < 3000; ++round)
    {
        bytes.setSize ((size_t) random.nextInt (512), false);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        // Half the rounds carry a valid header, so the bytes reach the XML parser.
        if (round % 2 == 1 && bytes.getSize() >= 8)
        {
            auto* header = static_cast<juce::uint32*> (bytes.getData());
            header[0] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
            header[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (bytes.getSize() - 8));
        }
        accepted.check (*processor, bytes.getData(), bytes.getSize());
    }
    EXPECT_TRUE (accepted.sizes.empty()) << accepted;
}

// Bytes changed at random in a real blob: many still load (a digit changed is a new value),
// whatever loads must leave every parameter in range and the audio finite.
TEST (MapStateRobustness, MutatedRealBlobsLoadOnlyValuesInRange)
{
    auto processor = preparedProcessor (5);
    const auto source = saveState (*preparedProcessor (6));
    const char replacements[] = { '<', '>', '"', '/', '=', ' ', '-', 'e', '.', '9', 'n', 'a', 'i', 'f', '\0' };
    juce::Random random (77);
    for (int round = 0; round < 2000; ++round)
    {
        juce::MemoryBlock blob (source);
        for (int k = 1 + random.nextInt (3); k > 0; --k)
            blob[(size_t) (8 + random.nextInt ((int) blob.getSize() - 9))] = replacements[random.nextInt ((int) std::size (replacements))];
        loadBytes (*processor, blob.getData(), blob.getSize());
        ASSERT_TRUE (processesFiniteAudio (*processor)) << round;
        ASSERT_EQ (parameterOutOfRange (*processor), "") << round;
    }
}

TEST (MapStateRobustness, NonFiniteValuesTakeTheDefaultAndFiniteOnesAreClamped)
{
    enum Expect { toDefault, toMinimum, toMaximum };
    const struct
    {
        const char* text;
        Expect expect;
    } cases[] = {
        { "nan", toDefault }, { "-nan", toDefault }, { "inf", toDefault }, { "-inf", toDefault },
        { "1e30", toMaximum }, { "-1e30", toMinimum }, { "1e39", toMaximum }, { "-1e300", toMinimum },
        // Beyond what a double holds, however long the exponent: no finite value.
        { "1e400", toDefault }, { "-1e-400", toDefault }, { "1e9999999999", toDefault }, { "-1e-9999999999", toDefault },
    };
    // A float, a skewed float, a choice and a switch: each kind of parameter the Map has.
    const char* ids[] = { "width", "eq2_frequency", "eq5_shape", "mono" };

    for (const auto& c : cases)
        for (const auto* id : ids)
        {
            SCOPED_TRACE (juce::String (id) + " = " + c.text);
            auto processor = preparedProcessor (7);
            loadXml (*processor, juce::String ("<Vantor><PARAM id=\"") + id + "\" value=\"" + c.text + "\"/></Vantor>");

            const auto& range = parameter (*processor, id).getNormalisableRange();
            const float expected = c.expect == toDefault ? defaultPlain (*processor, id)
                                 : c.expect == toMinimum ? range.start : range.end;
            EXPECT_EQ (plain (*processor, id), expected);
            EXPECT_TRUE (processesFiniteAudio (*processor));
            EXPECT_EQ (parameterOutOfRange (*processor), "");
        }
}

// Text that is no number at all still loads as some value inside the range.
TEST (MapStateRobustness, GarbageValuesLoadInsideTheRange)
{
    for (const char* text : { "", "abc", "--", "1e", "0x1p3", "nanx", "\xe2\x82\xac" })
    {
        SCOPED_TRACE (text);
        auto processor = preparedProcessor (8);
        juce::String xml = "<Vantor>";
        for (auto* p : processor->getParameters())
            xml << "<PARAM id=\"" << dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID()
                << "\" value=\"" << juce::String::fromUTF8 (text) << "\"/>";
        loadXml (*processor, xml + "</Vantor>");
        EXPECT_EQ (parameterOutOfRange (*processor), "");
        EXPECT_TRUE (processesFiniteAudio (*processor));
    }
}

// Off the message thread the values change at once and the undo history is left alone; the
// deferred tree replacement on the message thread keeps the values and clears the history.
TEST (MapStateRobustness, LoadingOffTheMessageThreadSetsTheValuesAtOnceAndClearsTheHistoryLater)
{
    auto processor = preparedProcessor (9);
    auto& base = dynamic_cast<vantor::ProcessorBase&> (*processor);
    const auto loaded = saveState (*preparedProcessor (10));

    base.undoManager.beginNewTransaction ("Width");
    base.parameters.state.getChildWithProperty ("id", "width").setProperty ("value", 0.3f, &base.undoManager);
    ASSERT_TRUE (base.undoManager.canUndo());

    std::thread ([&] { loadState (*processor, loaded); }).join();
    EXPECT_EQ (saveState (*processor), loaded) << "before the message thread ran";
    EXPECT_TRUE (base.undoManager.canUndo()) << "the history belongs to the message thread";

    pumpMessages();
    EXPECT_EQ (saveState (*processor), loaded) << "after the message thread ran";
    EXPECT_FALSE (base.undoManager.canUndo());
    EXPECT_TRUE (processesFiniteAudio (*processor));
}

// A host edit made after an off-thread load, before the message thread has caught up, is the
// newest value: the deferred tree replacement must not put the loaded value back.
TEST (MapStateRobustness, AHostEditAfterAnOffThreadLoadSurvivesTheDeferredReplacement)
{
    auto processor = preparedProcessor (11);
    const auto loaded = saveState (*preparedProcessor (12));

    std::thread ([&] { loadState (*processor, loaded); }).join();
    setPlain (*processor, "width", 0.25f);
    pumpMessages();
    EXPECT_FLOAT_EQ (plain (*processor, "width"), 0.25f);
}

TEST (MapStateRobustness, SavingAndLoadingRaceWithAudioAndTheMessageThread)
{
    auto processor = preparedProcessor (13);
    const juce::MemoryBlock blobs[] = { saveState (*preparedProcessor (14)), saveState (*preparedProcessor (15)) };

    std::atomic<bool> running { true };
    std::atomic<long> nonFiniteBlocks { 0 }, blocks { 0 }, unreadableSaves { 0 }, loads { 0 };

    std::thread audio ([&] {
        while (running)
        {
            nonFiniteBlocks += processesFiniteAudio (*processor) ? 0 : 1;
            ++blocks;
        }
    });
    std::thread host ([&] {
        for (size_t i = 0; running; ++i)
        {
            loadState (*processor, blobs[i % 2]);
            ++loads;
            const auto saved = saveState (*processor);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            unreadableSaves += xml != nullptr && xml->hasTagName ("Vantor") ? 0 : 1;
        }
        loadState (*processor, blobs[1]);
    });

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    while (std::chrono::steady_clock::now() < until)
        juce::dispatchNextMessageOnSystemQueue (true);

    running = false;
    audio.join();
    host.join();
    pumpMessages();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (loads.load(), 1);
    EXPECT_EQ (nonFiniteBlocks.load(), 0);
    EXPECT_EQ (unreadableSaves.load(), 0);
    EXPECT_EQ (saveState (*processor), blobs[1]) << "the last state loaded is the one kept";
    EXPECT_EQ (parameterOutOfRange (*processor), "");
}
