// The built plug-in bundles in JUCE's own hosting classes: found, instantiated, parameters
// listed, audio processed and state saved and restored, for every format built here.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Both values go to createInstanceFromDescription and to prepareToPlay, and blockSize is also the
// longest chunk process() gives a plug-in.
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// One row per plug-in and format build; each TEST_P of HostedPlugin runs once for every row of
// bundles.
struct Bundle
{
    const char* name;
    const char* format;
    const char* path;       // the bundle on disk, or for VST3 its binary's folder
    const char* identifier; // what the format looks the plug-in up by
    int parameters;         // the plug-in's own, without a host's bypass
};

// The path macros are set at build time. For the VST3 rows the identifier equals the path, but
// SetUp ignores it and looks the plug-in up by the bundle directory instead.
const Bundle bundles[] = {
    { "Vantor Map", "VST3", VANTOR_MAP_VST3, VANTOR_MAP_VST3, 53 },
    { "Vantor Map", "LV2", VANTOR_MAP_LV2, "https://qor.audio/plugins/vantor-map", 53 },
    { "Vantor Send", "VST3", VANTOR_SEND_VST3, VANTOR_SEND_VST3, 42 },
    { "Vantor Send", "LV2", VANTOR_SEND_LV2, "https://qor.audio/plugins/vantor-send", 42 },
};

// Any name other than "VST3" yields the LV2 format, so a new format string in bundles needs its
// own branch here.
std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

class HostedPlugin : public testing::TestWithParam<Bundle>
{
protected:
    // ASSERT_* failures here end SetUp, and gtest then skips the test body, so the tests may rely
    // on format and description being set.
    void SetUp() override
    {
        format = makeFormat (GetParam().format);
        auto bundle = juce::File (GetParam().path);
        if (juce::String (GetParam().format) == "VST3")
            bundle = bundle.getParentDirectory().getParentDirectory();
        ASSERT_TRUE (bundle.exists()) << bundle.getFullPathName();
        // Searching the bundle's parent directory comes before the lookup. For LV2 the lookup
        // below takes the plug-in's URI instead of a file.
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, juce::String (GetParam().format) == "VST3" ? bundle.getFullPathName()
                                                                                         : GetParam().identifier);
        // Exactly one description must result; zero matches or several both fail setup.
        ASSERT_EQ (found.size(), 1);
        description = *found[0];
    }

    // On failure this records a non-fatal failure with JUCE's error text and returns null, so
    // every caller asserts on the result. Buses are enabled before prepareToPlay so the plug-in is
    // prepared with its full layout.
    std::unique_ptr<juce::AudioPluginInstance> instantiate()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
        {
            instance->enableAllBuses();
            instance->prepareToPlay (rate, blockSize);
        }
        return instance;
    }

public:
    // Splits the buffer into chunks of at most blockSize and processes each in place through a
    // buffer that refers to the same channel data. For example 8192 samples give 32 blocks of 256,
    // and 9600 give 37 blocks plus one of 128. The same empty MidiBuffer is passed each time.
    static void process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                            std::min (blockSize, buffer.getNumSamples() - start));
            instance.processBlock (block, midi);
        }
    }

    // Linear search on names up to 100 characters; returns the first match, or nullptr when none
    // matches.
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};

// A fixed seed gives the same 2 × 8192 samples on every call: noise in [-1, 1), since nextFloat
// lies in [0, 1).
juce::AudioBuffer<float> makeSignal()
{
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::Random random (99);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}
// Lets gtest print a Bundle as its name and format in failure messages.
void PrintTo (const Bundle& bundle, std::ostream* os) { *os << bundle.name << " " << bundle.format; }
} // namespace

TEST_P (HostedPlugin, DescribesAStereoEffect)
{
    EXPECT_EQ (description.name, GetParam().name);
    EXPECT_EQ (description.manufacturerName, "Qor");
    if (description.pluginFormatName == "VST3") // JUCE's LV2 hosting reads no version
    {
        EXPECT_EQ (description.version, "0.5.1");
    }
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_P (HostedPlugin, ListsEveryParameter)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    juce::StringArray names;
    for (auto* p : instance->getParameters())
        if (p != instance->getBypassParameter())
            names.add (p->getName (100));

    // The host's bypass parameter is left out of the count, as the parameters field requires.
    EXPECT_EQ (names.size(), GetParam().parameters);
    for (auto name : { "EQ 1 Frequency", "EQ 7 Slope", "EQ 4 Type" })
        EXPECT_TRUE (names.contains (name)) << name;
    // "Depth" must exist exactly in the rows that declare 53 parameters and nowhere else.
    EXPECT_EQ (names.contains ("Depth"), GetParam().parameters == 53);
}

TEST_P (HostedPlugin, PassesAudioUnchangedAtDefaultSettings)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    const auto input = makeSignal();
    auto output = input;
    process (*instance, output);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST_P (HostedPlugin, RestoresItsStateInANewInstance)
{
    auto first = instantiate();
    ASSERT_NE (first, nullptr);
    auto* gain = findParameter (*first, "EQ 2 Gain");
    auto* shape = findParameter (*first, "EQ 5 Type");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (shape, nullptr);
    gain->setValueNotifyingHost (0.25f);
    shape->setValueNotifyingHost (0.4f); // "Estante grave"
    auto silence = juce::AudioBuffer<float> (2, blockSize);
    process (*first, silence); // hosts may pass values on at the next block
    // Read after the block, so the text is the value the plug-in reports once it has taken the
    // change.
    const auto gainText = gain->getCurrentValueAsText();

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = instantiate();
    ASSERT_NE (second, nullptr);
    // The second instance is fresh, so matching values can only come from the state blob. The four
    // silent blocks after it give the host time to pass the restored values on.
    second->setStateInformation (state.getData(), (int) state.getSize());
    for (int i = 0; i < 4; ++i)
        process (*second, silence);
    // Both the normalised value (within 1e-6) and the displayed text must match.
    EXPECT_NEAR (findParameter (*second, "EQ 2 Gain")->getValue(), 0.25f, 1e-6f);
    EXPECT_EQ (findParameter (*second, "EQ 2 Gain")->getCurrentValueAsText(), gainText);
    EXPECT_EQ (findParameter (*second, "EQ 5 Type")->getCurrentValueAsText(), "Estante grave");
}

// A host may destroy an instance right after giving it a state, on a thread of its own, while
// the plug-in's message thread is still bringing the parameter tree up to date.
TEST_P (HostedPlugin, SurvivesDestructionRightAfterAStateIsLoaded)
{
    juce::MemoryBlock state;
    {
        auto source = instantiate();
        ASSERT_NE (source, nullptr);
        findParameter (*source, "EQ 2 Gain")->setValueNotifyingHost (0.25f);
        source->getStateInformation (state);
    }
    // Each round creates an instance, loads the state and destroys it at the end of the iteration;
    // odd rounds sleep 1 ms first, so destruction falls at varied moments. The test passes if
    // nothing crashes or hangs.
    for (int round = 0; round < 60; ++round)
    {
        auto instance = instantiate();
        ASSERT_NE (instance, nullptr);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        if (round % 2 == 1)
            juce::Thread::sleep (1); // lands inside the message thread's update more often
    }
}

// The same equaliser settings give the same numbers in both plug-ins, the Map's width law holds
// through its VST3, and the Send equalises a mono track as both channels of a stereo one.
TEST (HostedPlugins, SendAndMapEqualiseAlikeMapNarrowsAndSendEqualisesMonoAsStereo)
{
    juce::VST3PluginFormat format;
    juce::String error;
    // Walks two folders up to the bundle, as SetUp does, and returns null when nothing is found.
    // The shared error string keeps the text of the last failed creation. Unlike instantiate, it
    // neither searches paths nor enables buses.
    auto load = [&] (const char* binaryFolder) {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, juce::File (binaryFolder).getParentDirectory().getParentDirectory().getFullPathName());
        EXPECT_EQ (found.size(), 1);
        return found.isEmpty() ? nullptr : format.createInstanceFromDescription (*found[0], rate, blockSize, error);
    };
    auto map = load (VANTOR_MAP_VST3);
    auto send = load (VANTOR_SEND_VST3);
    ASSERT_NE (map, nullptr) << error;
    ASSERT_NE (send, nullptr) << error;

    // Both instances get the same four normalised values and are prepared only after the values
    // are set.
    for (auto* instance : { map.get(), send.get() })
    {
        HostedPlugin::findParameter (*instance, "EQ 2 Gain")->setValueNotifyingHost (0.8f);
        HostedPlugin::findParameter (*instance, "EQ 2 Route")->setValueNotifyingHost (0.5f);
        HostedPlugin::findParameter (*instance, "EQ 4 Type")->setValueNotifyingHost (0.2f);
        HostedPlugin::findParameter (*instance, "EQ 4 Frequency")->setValueNotifyingHost (0.3f);
        instance->prepareToPlay (rate, blockSize);
    }
    const auto input = makeSignal();
    auto fromMap = input, fromSend = input;
    HostedPlugin::process (*map, fromMap);
    HostedPlugin::process (*send, fromSend);
    float worst = 0.0f, change = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            worst = std::max (worst, std::abs (fromMap.getSample (c, i) - fromSend.getSample (c, i)));
            change = std::max (change, std::abs (fromSend.getSample (c, i) - input.getSample (c, i)));
        }
    // The outputs must be bit-identical, and change above 0.1 shows the settings really altered
    // the signal, so the equality is not just two untouched copies of the input.
    EXPECT_EQ (worst, 0.0f);
    EXPECT_GT (change, 0.1f);

    // The Map's own law through the VST3: width 0 sums to mono, (L + R) / 2 on both sides.
    HostedPlugin::findParameter (*map, "EQ 2 Gain")->setValueNotifyingHost (0.5f);
    HostedPlugin::findParameter (*map, "EQ 4 Type")->setValueNotifyingHost (1.0f);
    HostedPlugin::findParameter (*map, "Width")->setValueNotifyingHost (0.0f);
    map->prepareToPlay (rate, blockSize);
    // 9600 silent samples, 200 ms at 48 kHz, run first so the new values are in effect before the
    // measured pass.
    juce::AudioBuffer<float> settle (2, 9600); // the host passes values on with the next blocks
    settle.clear();
    HostedPlugin::process (*map, settle);
    auto narrowed = input;
    HostedPlugin::process (*map, narrowed);
    // Every 11th sample of both channels is compared with (L + R) / 2 within 1e-5; for L = 0.4 and
    // R = -0.2 both outputs must be 0.1.
    for (int i = 0; i < input.getNumSamples(); i += 11)
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR (narrowed.getSample (c, i), (input.getSample (0, i) + input.getSample (1, i)) / 2, 1e-5f) << i;

    // The Send on a mono track gives what it gives a stereo track of the same signal twice, on
    // the left channel; both from a fresh start (the host stops and restarts it).
    const auto restartWith = [&send] (const juce::AudioChannelSet& channels) {
        // Resources are released before the layout changes and the plug-in is prepared again
        // afterwards. The function returns whether the layout was accepted, so the caller can
        // assert on it.
        send->releaseResources();
        auto layout = send->getBusesLayout();
        layout.inputBuses.getReference (0) = channels;
        layout.outputBuses.getReference (0) = channels;
        const bool accepted = send->setBusesLayout (layout);
        send->prepareToPlay (rate, blockSize);
        return accepted;
    };
    // Both channels hold the first 4096 samples of input's channel 0.
    juce::AudioBuffer<float> twin (2, 4096);
    for (int c = 0; c < 2; ++c)
        twin.copyFrom (c, 0, input, 0, 0, 4096);
    ASSERT_TRUE (restartWith (juce::AudioChannelSet::stereo()));
    HostedPlugin::process (*send, twin);

    ASSERT_TRUE (restartWith (juce::AudioChannelSet::mono()));
    juce::AudioBuffer<float> mono (1, 4096);
    mono.copyFrom (0, 0, input, 0, 0, 4096);
    HostedPlugin::process (*send, mono);
    int differing = 0; // a NaN differs too
    float changeToInput = 0.0f;
    for (int i = 0; i < mono.getNumSamples(); ++i)
    {
        // Exact != comparison; a NaN compares unequal to everything, itself included, so it is
        // counted.
        differing += mono.getSample (0, i) != twin.getSample (0, i) ? 1 : 0;
        changeToInput = std::max (changeToInput, std::abs (mono.getSample (0, i) - input.getSample (0, i)));
    }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (changeToInput, 0.1f) << "the equaliser acts on the mono track";
}

// Test names are the plug-in name without spaces followed by the format.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::ValuesIn (bundles),
                          [] (const auto& testInfo) {
                              return juce::String (testInfo.param.name).removeCharacters (" ").toStdString()
                                     + testInfo.param.format;
                          });
