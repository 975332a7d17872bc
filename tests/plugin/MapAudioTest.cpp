// Vantor Map's audio path by numbers: the width, mono, pan and depth laws, ramps, block
// splitting, re-preparation, silence and NaN recovery.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;

namespace
{
// Values are plain parameter units, as setPlain takes them, such as Hz, dB or a choice index.
struct Setting
{
    const char* id;
    float value;
};

// Settings are applied before prepareToPlay, so processing starts at them. The width ramp test
// sets after preparing to see a ramp.
std::unique_ptr<juce::AudioProcessor> preparedMap (std::initializer_list<Setting> settings, double rate = 48000.0, int block = 512)
{
    auto processor = createProcessor();
    for (const auto& s : settings)
        setPlain (*processor, s.id, s.value);
    processor->prepareToPlay (rate, block);
    return processor;
}

// The same sine on both channels with separate gains. For example, gains 1 and 0 give a left-only
// signal.
juce::AudioBuffer<float> sine (float frequency, double rate, int samples, float leftGain = 1.0f, float rightGain = 1.0f)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
        buffer.setSample (0, i, v * leftGain);
        buffer.setSample (1, i, v * rightGain);
    }
    return buffer;
}

// Mean power from sample `from` onward in dB. The tests compare differences, so the absolute
// reference cancels.
double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int from)
{
    double sum = 0.0;
    for (int i = from; i < buffer.getNumSamples(); ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return 10.0 * std::log10 (sum / (buffer.getNumSamples() - from));
}
} // namespace

// 4 rates × 5 block sizes × 7 laws give 140 runs, each checked every 37th sample within 1e−5.
// Width 2 doubles the side: (l+r)/2 + (l−r) = 1.5l − 0.5r. Pan attenuates only the far channel, by
// √0.5 at pan 0.5.
TEST (MapAudio, PositionLawsHoldAtEveryRateAndBlockSize)
{
    using Law = std::function<std::pair<float, float> (float, float)>;
    const struct
    {
        const char* name;
        std::initializer_list<Setting> settings;
        Law expected;
    } laws[] = {
        { "mono", { { "mono", 1 } }, [] (float l, float r) { return std::pair { (l + r) / 2, (l + r) / 2 }; } },
        { "width 0", { { "width", 0 } }, [] (float l, float r) { return std::pair { (l + r) / 2, (l + r) / 2 }; } },
        { "width 2", { { "width", 2 } }, [] (float l, float r) { return std::pair { 1.5f * l - 0.5f * r, 1.5f * r - 0.5f * l }; } },
        { "pan 1", { { "pan", 1 } }, [] (float, float r) { return std::pair { 0.0f, r }; } },
        { "pan -1", { { "pan", -1 } }, [] (float l, float) { return std::pair { l, 0.0f }; } },
        { "pan 0.5", { { "pan", 0.5f } }, [] (float l, float r) { return std::pair { std::sqrt (0.5f) * l, r }; } },
        { "mono wins over width", { { "mono", 1 }, { "width", 2 } }, [] (float l, float r) { return std::pair { (l + r) / 2, (l + r) / 2 }; } },
    };

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int block : { 1, 7, 64, 512, 4096 })
            for (const auto& law : laws)
            {
                SCOPED_TRACE (juce::String (law.name) + " at " + juce::String (rate) + " Hz, block " + juce::String (block));
                auto processor = preparedMap (law.settings, rate, block);
                const auto input = makeSignal (2, 6000, rate);
                auto output = input;
                processInBlocks (*processor, output, block);
                for (int i = 0; i < input.getNumSamples(); i += 37)
                {
                    const auto [l, r] = law.expected (input.getSample (0, i), input.getSample (1, i));
                    ASSERT_NEAR (output.getSample (0, i), l, 1e-5f) << "sample " << i;
                    ASSERT_NEAR (output.getSample (1, i), r, 1e-5f) << "sample " << i;
                }
            }
}

// Also in a buffer with a channel more than the stereo pair, which is left alone.
TEST (MapAudio, WidthTwoSpreadsALeftOnlySignal)
{
    // The third channel holds a copy of the left and must come out unchanged, bit for bit.
    for (const int channels : { 2, 3 })
    {
        SCOPED_TRACE (channels);
        auto processor = preparedMap ({ { "width", 2 } });
        const auto stereo = sine (440.0f, 48000.0, 2048, 1.0f, 0.0f);
        juce::AudioBuffer<float> buffer (channels, stereo.getNumSamples());
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, stereo, c, 0, stereo.getNumSamples());
        if (channels == 3)
            buffer.copyFrom (2, 0, stereo, 0, 0, stereo.getNumSamples());
        const auto input = buffer;
        processInBlocks (*processor, buffer, 512);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // With r = 0 the width-2 law gives 1.5·l on the left and −0.5·l on the right.
            ASSERT_NEAR (buffer.getSample (0, i), 1.5f * input.getSample (0, i), 1e-6f);
            ASSERT_NEAR (buffer.getSample (1, i), -0.5f * input.getSample (0, i), 1e-6f);
            if (channels == 3)
            {
                ASSERT_EQ (buffer.getSample (2, i), input.getSample (2, i));
            }
        }
    }
}

// Tone levels through the depth stage at 48 kHz, worked out from its design: the one-pole
// low-pass y += (1 − e^(−2π·1800/48000))·(x − y) mixed in by 0.68·depth behind, then the level
// lowered by 7·depth dB; in front the mix is 0.28·depth (negative) at full level.
TEST (MapAudio, DepthDarkensAndLowersBehindAndBrightensInFront)
{
    // Levels are measured from sample 4800 (100 ms) to skip the start-up, relative to the
    // unprocessed sine. At 100 Hz the low-pass barely differs from its input, so depth 1 gives
    // almost exactly −7 dB.
    const double rate = 48000.0;
    const struct
    {
        float depth, frequency;
        double levelDb;
    } cases[] = {
        { 1, 100, -7.011 },    { 1, 1000, -7.969 },   { 1, 1800, -9.396 },  { 1, 10000, -14.472 },
        { 0.5f, 3000, -5.566 }, { 0.5f, 10000, -6.498 }, { -1, 100, 0.007 },   { -1, 1800, 1.073 },
        { -1, 10000, 1.883 },  { -0.5f, 3000, 0.773 },  { 0, 10000, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("depth " + juce::String (c.depth) + " at " + juce::String (c.frequency) + " Hz");
        auto processor = preparedMap ({ { "depth", c.depth } }, rate);
        auto buffer = sine (c.frequency, rate, 24000);
        processInBlocks (*processor, buffer, 512);
        const double measured = rmsDb (buffer, 0, 4800) - rmsDb (sine (c.frequency, rate, 24000), 0, 4800);
        EXPECT_NEAR (measured, c.levelDb, 0.05);
    }
}

// Separate processors, so the in-band and out-of-band tones each start from a fresh state.
TEST (MapAudio, BandPanMovesItsBandOnly)
{
    // A bell at 1 kHz panned hard right: a 1 kHz tone leans right, a 100 Hz tone stays put.
    auto processor = preparedMap ({ { "eq2_frequency", 1000 }, { "eq2_q", 2 }, { "eq2_pan", 1 } });
    auto inBand = sine (1000.0f, 48000.0, 24000);
    processInBlocks (*processor, inBand, 512);
    EXPECT_GT (rmsDb (inBand, 1, 4800) - rmsDb (inBand, 0, 4800), 6.0);

    auto processor2 = preparedMap ({ { "eq2_frequency", 1000 }, { "eq2_q", 2 }, { "eq2_pan", 1 } });
    auto outOfBand = sine (100.0f, 48000.0, 24000);
    processInBlocks (*processor2, outOfBand, 512);
    EXPECT_NEAR (rmsDb (outOfBand, 1, 4800) - rmsDb (outOfBand, 0, 4800), 0.0, 0.5);
}

// A constant left input with a silent right shows the ramp directly. Width goes from where it
// starts to 0, so the left output goes from 1 down to 0.5 over 720 samples, 15 ms at 48 kHz.
TEST (MapAudio, WidthChangeRampsOverFifteenMilliseconds)
{
    auto processor = preparedMap ({});
    juce::AudioBuffer<float> buffer (2, 2048);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, 1.0f); // constant left, silent right: left out = (1 + w) / 2
        buffer.setSample (1, i, 0.0f);
    }
    setPlain (*processor, "width", 0.0f);
    processInBlocks (*processor, buffer, 2048);

    // Each sample moves 0.5/720. The first sample is already one step in, sample 359 is 360 steps
    // in (0.75), and sample 719 reaches 0.5.
    EXPECT_NEAR (buffer.getSample (0, 0), 1.0f - 0.5f / 720.0f, 1e-5f);
    EXPECT_NEAR (buffer.getSample (0, 359), 0.75f, 1e-3f);
    EXPECT_NEAR (buffer.getSample (0, 719), 0.5f, 1e-5f);
    EXPECT_NEAR (buffer.getSample (0, 2047), 0.5f, 1e-6f);
    for (int i = 1; i < 720; ++i)
        ASSERT_NEAR (buffer.getSample (0, i - 1) - buffer.getSample (0, i), 0.5f / 720.0f, 1e-5f) << i;
}

TEST (MapAudio, ABlockOfNoSamplesChangesNothing)
{
    auto withEmpty = preparedMap ({});
    auto without = preparedMap ({});
    setPlain (*withEmpty, "pan", 1.0f);
    setPlain (*without, "pan", 1.0f);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // An empty block must not advance the pan ramp, or `withEmpty` would differ from `without`
    // below.
    withEmpty->processBlock (empty, midi);

    auto a = makeSignal (2, 2000), b = a;
    processInBlocks (*withEmpty, a, 2000);
    processInBlocks (*without, b, 2000);
    EXPECT_EQ (maxAbsDifference (a, b), 0.0f);
    // Pan 1 silences the left, so a zero left sample by sample 1999 shows the ramp finished.
    EXPECT_EQ (a.getSample (0, 1999), 0.0f); // and the pan did arrive
}

// Whole or in blocks of any size, settled or while every stage glides and ramps towards new
// settings (gains, pans, frequencies, routes, width, pan and depth), the output is the same.
TEST (MapAudio, SplittingABlockChangesNothing)
{
    // `busy` is applied before preparing. `moved` is applied after preparing only when `gliding`,
    // so every stage is ramping while the blocks are split.
    const std::initializer_list<Setting> busy { { "width", 1.6f }, { "pan", -0.3f }, { "depth", 0.4f },
                                                { "eq1_gain", 6 }, { "eq1_pan", 0.5f }, { "eq4_shape", 1 },
                                                { "eq4_slope", 3 }, { "eq6_shape", 3 }, { "eq6_gain", -5 },
                                                { "eq3_route", 2 }, { "eq3_gain", 9 } };
    const std::initializer_list<Setting> moved { { "width", 0.4f }, { "pan", 0.6f }, { "depth", -0.5f },
                                                 { "eq1_gain", -3 }, { "eq1_pan", -0.8f }, { "eq2_frequency", 3000 },
                                                 { "eq2_gain", 4 }, { "eq3_route", 1 }, { "eq6_gain", 5 } };
    const auto input = makeSignal (2, 20000);
    for (const bool gliding : { false, true })
    {
        SCOPED_TRACE (gliding ? "gliding" : "settled");
        auto prepared = [&] {
            auto processor = preparedMap (busy);
            for (const auto& s : moved)
                if (gliding)
                    setPlain (*processor, s.id, s.value);
            return processor;
        };
        auto whole = input;
        // The reference processes all 20000 samples in one call.
        processInBlocks (*prepared(), whole, 20000);

        // A fixed seed makes the random sizes repeat from run to run. Block −1 selects random
        // sizes from 1 to 900.
        juce::Random random (3);
        for (int block : { 1, 7, 64, 512, 4096, -1 })
        {
            SCOPED_TRACE (block);
            auto processor = prepared();
            auto split = input;
            juce::MidiBuffer midi;
            for (int start = 0; start < split.getNumSamples();)
            {
                const int n = std::min (block > 0 ? block : 1 + random.nextInt (900), split.getNumSamples() - start);
                // The part refers into `split`'s own channels at offset `start`, so each block is
                // processed in place.
                juce::AudioBuffer<float> part (split.getArrayOfWritePointers(), 2, start, n);
                processor->processBlock (part, midi);
                start += n;
            }
            EXPECT_LT (maxAbsDifference (whole, split), 1e-5f);
        }
    }
}

// While the depth stage is transparent its low-pass keeps following the signal, in blocks of
// any size, so turning depth on later starts from the signal and not from silence.
TEST (MapAudio, TransparentDepthKeepsItsLowPassReady)
{
    constexpr float level = 0.5f;
    // 10^(−7·0.8/20) ≈ 0.525. At DC the low-pass equals its input, so only the level drop remains.
    const float behind = std::pow (10.0f, -7.0f * 0.8f / 20.0f); // depth 0.8's level at DC
    auto dc = juce::AudioBuffer<float> (2, 24000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (dc.getWritePointer (c), level, dc.getNumSamples());
    const auto noise = makeSignal (2, 24000);

    // `first` with depth transparent, then depth 0.8 switched on for `then`, in blocks of `block`.
    auto switchDepthOn = [] (const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& then, int block) {
        auto processor = preparedMap ({ { "eq2_gain", 6 } });
        auto before = first;
        processInBlocks (*processor, before, block);
        setPlain (*processor, "depth", 0.8f);
        auto after = then;
        processInBlocks (*processor, after, block);
        return after;
    };
    std::vector<juce::AudioBuffer<float>> outputs;
    for (int block : { 512, 1, 33 })
    {
        SCOPED_TRACE (block);
        const auto after = switchDepthOn (dc, dc, block);
        for (int i = 0; i < after.getNumSamples(); ++i)
            ASSERT_GE (after.getSample (0, i), level * behind - 1e-4f) << "sample " << i << " dips below the new level";
        EXPECT_NEAR (after.getSample (0, after.getNumSamples() - 1), level * behind, 1e-4f);

        // Switched on right after noise, the output depends on where the low-pass was.
        outputs.push_back (switchDepthOn (noise, noise, block));
    }
    // The noise runs in blocks of 512, 1 and 33 must agree within 1e−5, so the low-pass's position
    // cannot depend on block size.
    EXPECT_LT (maxAbsDifference (outputs[0], outputs[1]), 1e-5f);
    EXPECT_LT (maxAbsDifference (outputs[0], outputs[2]), 1e-5f);
}

// The reused processor has filter state and ramps from 44.1 kHz. After re-preparing at 96 kHz it
// must match a fresh processor exactly, difference 0.
TEST (MapAudio, PreparingAgainRestartsCleanly)
{
    const std::initializer_list<Setting> settings { { "depth", 0.8f }, { "eq2_gain", 12 }, { "eq2_pan", -0.7f }, { "width", 0.3f } };
    auto reused = preparedMap (settings, 44100.0, 256);
    auto noise = makeSignal (2, 5000, 44100.0);
    processInBlocks (*reused, noise, 256);
    reused->prepareToPlay (96000.0, 1024);

    auto fresh = preparedMap (settings, 96000.0, 1024);
    const auto input = makeSignal (2, 9000, 96000.0);
    auto a = input, b = input;
    processInBlocks (*reused, a, 1024);
    processInBlocks (*fresh, b, 1024);
    EXPECT_EQ (maxAbsDifference (a, b), 0.0f);
}

TEST (MapAudio, SilenceAfterSoundEndsInExactZeros)
{
    const struct
    {
        const char* name;
        std::initializer_list<Setting> settings;
    } cases[] = {
        { "depth behind", { { "depth", 0.9f } } },
        { "depth in front", { { "depth", -1 } } },
        { "narrow loud bell", { { "eq1_gain", 18 }, { "eq1_q", 8 }, { "eq1_frequency", 60 } } },
        { "band pan", { { "eq2_pan", 1 } } },
        { "steep low-pass", { { "eq5_shape", 4 }, { "eq5_slope", 3 }, { "eq5_frequency", 200 } } },
        { "steep high-pass", { { "eq4_shape", 1 }, { "eq4_slope", 3 }, { "eq4_frequency", 20 } } },
        { "side shelf", { { "eq6_shape", 2 }, { "eq6_gain", 18 }, { "eq6_route", 2 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = preparedMap (c.settings);
        auto sound = makeSignal (2, 4800);
        processInBlocks (*processor, sound, 512);

        juce::AudioBuffer<float> silence (2, 512);
        juce::MidiBuffer midi;
        int block = 0;
        // At most 48000·20/512 = 1875 blocks, about 20 s at 48 kHz. The loop stops at the first
        // block that is all exact zeros.
        for (; block < 48000 * 20 / 512; ++block)
        {
            silence.clear();
            processor->processBlock (silence, midi);
            if (silence.getMagnitude (0, 512) == 0.0f)
                break;
        }
        EXPECT_EQ (silence.getMagnitude (0, 512), 0.0f) << "still not exact zeros after 20 s of silence";
    }
}

// After a block with a bad sample the Map sounds as a freshly prepared one fed the same input,
// once the start-up transient is over.
TEST (MapAudio, NanOrInfinityInTheInputPoisonsNothingBeyondItsBlock)
{
    const std::initializer_list<Setting> settings { { "depth", 0.5f }, { "eq1_gain", 6 }, { "eq1_pan", 0.4f }, { "eq4_shape", 1 } };
    // The first 2400 samples (50 ms at 48 kHz) after the bad block are not compared.
    constexpr int transient = 2400;
    for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (poison);
        auto processor = preparedMap (settings);
        juce::MidiBuffer midi;
        auto bad = makeSignal (2, 512);
        // One bad sample at index 100 of the left channel in a single block.
        bad.setSample (0, 100, poison);
        processor->processBlock (bad, midi);

        auto next = makeSignal (2, 9600), expected = next;
        processInBlocks (*processor, next, 512);
        // The reference is a fresh Map with the same settings, fed the same following signal.
        processInBlocks (*preparedMap (settings), expected, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = transient; i < next.getNumSamples(); ++i)
                ASSERT_NEAR (next.getSample (c, i), expected.getSample (c, i), 1.0e-5f) << "channel " << c << " sample " << i;
    }
}
