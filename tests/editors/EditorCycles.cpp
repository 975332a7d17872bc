// Opens and closes a built plug-in's editor again and again in JUCE's own hosting classes while
// another thread processes audio through the plug-in, as a user does in a host during playback.
// A JUCE application, so that its windows work under a virtual display with no window manager.
//
// Usage: editor-cycles FORMAT BUNDLE IDENTIFIER CYCLES [WIDTHxHEIGHT]
//   FORMAT VST3 or LV2; BUNDLE the bundle folder; IDENTIFIER the LV2 URI (unused for VST3);
//   WIDTHxHEIGHT the size every opened editor must have (none: any size).
// Exit status 0 when every cycle opened an editor of the expected size and closed it.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int ticksOpen = 3; // of the 15 ms cycle timer: the editor's own timers run and it paints

std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& formatName, const juce::File& bundle,
                                                 const juce::String& identifier, juce::String& error)
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (formatName == "VST3")
        format = std::make_unique<juce::VST3PluginFormat>();
    else
        format = std::make_unique<juce::LV2PluginFormat>();
    format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, formatName == "VST3" ? bundle.getFullPathName() : identifier);
    if (found.size() != 1)
    {
        error = "found " + juce::String (found.size()) + " plug-ins";
        return nullptr;
    }
    return format->createInstanceFromDescription (*found[0], rate, blockSize, error);
}

// A window holding the host's view of the plug-in's editor.
class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("editor", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (false);
        setContentOwned (editor, true);
        setVisible (true);
    }
};
} // namespace

class EditorCycles : public juce::JUCEApplication,
                     private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "editor-cycles"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();
        if (args.size() < 4)
            return fail ("usage: editor-cycles FORMAT BUNDLE IDENTIFIER CYCLES [WIDTHxHEIGHT]");
        cycles = args[3].getIntValue();
        if (args.size() > 4)
            expectedSize = { args[4].upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                             args[4].fromFirstOccurrenceOf ("x", false, false).getIntValue() };

        juce::String error;
        instance = load (args[0], juce::File (args[1]), args[2], error);
        if (instance == nullptr)
            return fail ("cannot load: " + error);
        instance->enableAllBuses();
        instance->prepareToPlay (rate, blockSize);
        audio = std::thread ([this] { processUntilStopped(); });
        startTimer (15);
    }

    void shutdown() override
    {
        stopTimer();
        window.reset();
        running = false;
        if (audio.joinable())
            audio.join();
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
        std::cout << "editor opened and closed " << closed << " times, " << blocks.load() << " audio blocks processed\n";
    }

    void systemRequestedQuit() override { quit(); }

private:
    void timerCallback() override
    {
        if (window == nullptr)
            return open();
        if (++ticks < ticksOpen)
            return;

        const auto size = window->getContentComponent()->getLocalBounds().getBottomRight();
        if (! expectedSize.isOrigin() && size != expectedSize)
            return fail ("the editor is " + size.toString() + ", expected " + expectedSize.toString());
        window.reset();
        if (++closed == cycles)
        {
            if (blocks.load() == 0)
                return fail ("no audio was processed");
            stopTimer();
            quit();
        }
    }

    void open()
    {
        auto* editor = instance->createEditorIfNeeded();
        if (editor == nullptr)
            return fail ("no editor");
        window = std::make_unique<EditorWindow> (editor);
        ticks = 0;
    }

    void processUntilStopped()
    {
        juce::AudioBuffer<float> buffer (std::max (2, instance->getTotalNumInputChannels()), blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (running)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            instance->processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (5)); // about real time
        }
    }

    void fail (const juce::String& why)
    {
        std::cerr << "FAIL: " << why << " (after " << closed << " cycles)\n";
        stopTimer();
        setApplicationReturnValue (1);
        quit();
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<EditorWindow> window;
    std::thread audio;
    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    juce::Point<int> expectedSize;
    int cycles = 0, closed = 0, ticks = 0;
};

START_JUCE_APPLICATION (EditorCycles)
