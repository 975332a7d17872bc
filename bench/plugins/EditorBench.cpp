// The Send editor's cost on the message thread. Prints two tables:
// 1. One paint of the signal plot at the default size (772 x 200) with two sources found in
//    real analysed audio (a low tone left, a high tone right), at scale 1 and 2: median
//    milliseconds over rounds of paints into an image, as the window's software renderer does.
// 2. The message thread's share of one core while audio plays on a thread of its own, first
//    with no editor (the processor's own timer), then with the editor open in a window, which
//    needs a display: run it under `xvfb-run -a`.
// usage: vantor-send-editor-bench [seconds per window measurement, default 10]
#include "ProcessorHarness.h"
#include "ui/ProcessorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <time.h>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// A low tone mostly left and a high one mostly right: two sources with tendrils.
struct Player
{
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;
    std::int64_t position = 0;

    void play (juce::AudioProcessor& processor)
    {
        for (int i = 0; i < block; ++i, ++position)
        {
            const double t = (double) position / rate;
            const double low = 0.3 * std::sin (2.0 * M_PI * 180.0 * t), high = 0.25 * std::sin (2.0 * M_PI * 2800.0 * t);
            buffer.setSample (0, i, (float) (0.9 * low + 0.35 * high));
            buffer.setSample (1, i, (float) (0.43 * low + 0.94 * high));
        }
        processor.processBlock (buffer, midi);
    }
};

double cpuSecondsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
         + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) * 1e-6;
}

juce::Component& signalPlot (juce::Component& editor)
{
    for (auto* c : editor.getChildren())
        if (c->getTitle() == juce::String::fromUTF8 ("SEÑAL DE LA PISTA"))
            return *c;
    throw std::runtime_error ("no signal plot");
}

double cpuMsOfThisThread()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e3 + (double) t.tv_nsec * 1e-6;
}

// Median milliseconds of one plot paint, over rounds of 50 paints: the painting thread's CPU
// time, which other work on a shared machine does not stretch as it stretches wall time.
double paintMs (juce::Component& plot, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) plot.getWidth() * scale),
                       juce::roundToInt ((float) plot.getHeight() * scale), true);
    std::vector<double> rounds;
    for (int round = 0; round < 21; ++round)
    {
        const double start = cpuMsOfThisThread();
        for (int i = 0; i < 50; ++i)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            plot.paint (g);
        }
        rounds.push_back ((cpuMsOfThisThread() - start) / 50.0);
    }
    std::nth_element (rounds.begin(), rounds.begin() + 10, rounds.end());
    return rounds[10];
}

void paintTable()
{
    auto processor = testing_support::createProcessor();
    processor->prepareToPlay (rate, block);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto& plot = signalPlot (*editor);
    std::printf ("signal plot paint, %d x %d, no source yet    CPU ms (median)\n", plot.getWidth(), plot.getHeight());
    for (float scale : { 1.0f, 2.0f })
        std::printf ("  scale %.0f                                    %.3f\n", scale, paintMs (plot, scale));
    Player player;
    for (int i = 0; i < 60; ++i) // 0.6 s of audio, copied by the processor's timer, smoothed by the plot's
    {
        player.play (*processor);
        testing_support::pumpMessages (10);
    }
    std::printf ("signal plot paint, %d x %d, two sources   CPU ms (median)\n", plot.getWidth(), plot.getHeight());
    for (float scale : { 1.0f, 2.0f })
        std::printf ("  scale %.0f                                    %.3f\n", scale, paintMs (plot, scale));
}

// Plays audio in real time on its own thread for as long as it lives.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::nanoseconds ((std::int64_t) (1e9 * block / rate));
        while (running)
        {
            player.play (processor);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioProcessor& processor;
    Player player;
    std::atomic<bool> running { true };
    std::thread thread;
};

// Measures the message thread's CPU share over `seconds` of wall time, then calls `done`.
class ShareMeter : private juce::Timer
{
public:
    ShareMeter (double measureSeconds, std::function<void (double)> whenDone) : seconds (measureSeconds), done (std::move (whenDone))
    {
        startTimer (1000); // settle first
    }

private:
    void timerCallback() override
    {
        if (startWall == 0.0)
        {
            startWall = juce::Time::getMillisecondCounterHiRes();
            startCpu = cpuSecondsOfThisThread();
            startTimer ((int) (seconds * 1000.0));
            return;
        }
        stopTimer();
        const double wall = (juce::Time::getMillisecondCounterHiRes() - startWall) / 1000.0;
        done ((cpuSecondsOfThisThread() - startCpu) / wall);
    }

    double seconds, startWall = 0.0, startCpu = 0.0;
    std::function<void (double)> done;
};

class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor& editor) : DocumentWindow ("Vantor Send", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editor, true);
        setVisible (true);
    }
};

class Bench : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "vantor-send-editor-bench"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise (const juce::String& arguments) override
    {
        const double seconds = arguments.isEmpty() ? 10.0 : arguments.getDoubleValue();
        paintTable();
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::printf ("no display: the window measurement needs one (xvfb-run -a)\n");
            quit();
            return;
        }
        processor = testing_support::createProcessor();
        processor->prepareToPlay (rate, block);
        audio = std::make_unique<AudioThread> (*processor);
        std::printf ("message thread, %% of one core, audio playing, %.0f s each\n", seconds);
        meter = std::make_unique<ShareMeter> (seconds, [this, seconds] (double alone) {
            std::printf ("  processor alone, no editor                %.2f\n", 100.0 * alone);
            std::fflush (stdout);
            editor.reset (processor->createEditor());
            window = std::make_unique<EditorWindow> (*editor);
            meter = std::make_unique<ShareMeter> (seconds, [this, alone] (double withEditor) {
                std::printf ("  editor open in a window                   %.2f\n", 100.0 * withEditor);
                std::printf ("  the editor's share                        %.2f\n", 100.0 * (withEditor - alone));
                quit();
            });
        });
    }

    void shutdown() override
    {
        meter.reset();
        window.reset();
        editor.reset();
        audio.reset();
        processor.reset();
    }

private:
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<EditorWindow> window;
    std::unique_ptr<ShareMeter> meter;
};
} // namespace

START_JUCE_APPLICATION (Bench)
