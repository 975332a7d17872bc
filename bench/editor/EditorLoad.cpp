// What an open editor costs the message thread: the plug-in's editor in a window on a (virtual)
// display at its default size while a thread plays music through the processor in real time,
// timed by the message thread's own CPU clock over 10 s, against the same 10 s with the window
// closed (the processor's own timer alone). A JUCE application, so that its window works under
// a virtual display: run it with xvfb-run. Prints a table; exit status 0.
#include "ProcessorHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <iostream>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int secondsPerPhase = 10;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double wallSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 1.0e-3;
}
} // namespace

class EditorLoad : public juce::JUCEApplication,
                   private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "editor-load"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        processor = testing_support::createProcessor();
        processor->prepareToPlay (rate, blockSize);
        audio = std::thread ([this] { play(); });
        startPhase();
    }

    void shutdown() override
    {
        window.reset();
        running = false;
        if (audio.joinable())
            audio.join();
        processor.reset();
    }

private:
    // Phase 0 warms up with the window open, 1 measures it open, 2 measures it closed.
    void startPhase()
    {
        if (phase < 2)
            openWindow();
        else
            window.reset();
        cpuAtStart = threadCpuSeconds();
        wallAtStart = wallSeconds();
        startTimer (phase == 0 ? 2000 : secondsPerPhase * 1000);
    }

    void timerCallback() override
    {
        stopTimer();
        const double share = (threadCpuSeconds() - cpuAtStart) / (wallSeconds() - wallAtStart);
        if (phase == 1)
        {
            open = share;
            openSize = window->getContentComponent()->getLocalBounds().getBottomRight();
        }
        if (phase == 2)
        {
            closed = share;
            report();
            quit();
            return;
        }
        ++phase;
        startPhase();
    }

    void openWindow()
    {
        if (window != nullptr)
            return;
        window = std::make_unique<juce::DocumentWindow> ("editor", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (false);
        window->setContentOwned (processor->createEditorIfNeeded(), true);
        window->setVisible (true);
    }

    void report() const
    {
        std::cout << processor->getName() << ": message thread, share of one core over " << secondsPerPhase
                  << " s with music playing\n";
        std::cout << "  editor open at " << openSize.x << " x " << openSize.y << "  " << juce::String (100.0 * open, 2) << " %\n";
        std::cout << "  editor closed              " << juce::String (100.0 * closed, 2) << " %\n";
        std::cout << "  the editor's timers        " << juce::String (100.0 * (open - closed), 2) << " %   (goal: under 8 %)\n";
    }

    // A chord a little left of centre, in real time, block by block.
    void play()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double t = 0.0;
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            for (int i = 0; i < blockSize; ++i, t += 1.0 / rate)
            {
                const double w = juce::MathConstants<double>::twoPi * t;
                const float s = (float) (0.3 * std::sin (220.0 * w) + 0.2 * std::sin (330.0 * w) + 0.1 * std::sin (1760.0 * w));
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, 0.55f * s);
            }
            processor->processBlock (buffer, midi);
            next += std::chrono::microseconds ((int) (1.0e6 * blockSize / rate));
            std::this_thread::sleep_until (next);
        }
    }

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::DocumentWindow> window;
    std::thread audio;
    std::atomic<bool> running { true };
    int phase = 0;
    double cpuAtStart = 0.0, wallAtStart = 0.0, open = 0.0, closed = 0.0;
    juce::Point<int> openSize;
};

START_JUCE_APPLICATION (EditorLoad)
