// What holds for the processor of either plug-in (each test executable links one): at default
// settings it returns its input bit for bit, and a host may destroy it on a thread of its own
// right after giving it a state.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

using namespace testing_support;

namespace
{
// The test signal with the values a gain stage or a careless copy would change: signed zeros,
// subnormals, the smallest normal and values beyond full scale.
juce::AudioBuffer<float> signalWithAwkwardValues (int channels, int samples)
{
    static constexpr float awkward[] { -0.0f, 0.0f, std::numeric_limits<float>::denorm_min(), -1.0e-40f,
                                       std::numeric_limits<float>::min(), 1.5f, -4.0f };
    auto buffer = makeSignal (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; i += 5)
            buffer.setSample (c, i, awkward[(std::size_t) (i / 5 + c) % std::size (awkward)]);
    return buffer;
}
} // namespace

TEST (Processor, DefaultSettingsPassMonoAndStereoBitExactly)
{
    constexpr int samples = 9000;
    for (int channels : { 1, 2 })
        for (int block : { 1, 7, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (channels) + " channels, block " + juce::String (block));
            auto processor = createProcessor();
            processor->prepareToPlay (48000.0, block);
            const auto input = signalWithAwkwardValues (channels, samples);
            auto output = input;
            processInBlocks (*processor, output, block);
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ (std::memcmp (output.getReadPointer (c), input.getReadPointer (c), sizeof (float) * samples), 0)
                    << "channel " << c;
        }
}

// The host's thread loads a state (the values at once, the tree's catching up left to the
// message thread) and destroys the instance at once, while this thread runs the message loop.
TEST (Processor, SurvivesDestructionOnTheHostThreadRightAfterAStateIsLoaded)
{
    auto source = createProcessor();
    setPlain (*source, "eq2_gain", 6.0f);
    const auto state = saveState (*source);
    for (int round = 0; round < 60; ++round)
    {
        auto processor = createProcessor();
        std::atomic<bool> destroyed { false };
        std::thread host ([&] {
            loadState (*processor, state);
            if (round % 2 == 1)
                std::this_thread::sleep_for (std::chrono::milliseconds (1)); // inside the message thread's update more often
            processor.reset();
            destroyed = true;
        });
        EXPECT_TRUE (pumpUntil ([&] { return destroyed.load(); }));
        host.join();
    }
}
