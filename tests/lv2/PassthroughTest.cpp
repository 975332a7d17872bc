// At default settings the plug-in returns its input bit for bit, whatever the block lengths:
// checked through vantor-lv2host as a separate process, on a file with the awkward values
// (signed zeros, denormals, beyond full scale) a careless copy or gain stage would change.
#include "Lv2TestEnvironment.h"
#include "lv2host/AudioFile.h"
#include "lv2host/Plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantor::lv2::test
{
namespace
{
constexpr double sampleRate = 48000;
// 53133 = 1660 × 32 + 13, so even the 32-sample runs end on a partial block.
constexpr size_t numFrames = 53133; // not a multiple of any block length used

// Channel c is shifted in phase and content so that swapped or duplicated channels show.
std::vector<float> testChannel (size_t channel)
{
    // Signed zeros, the smallest denormal, a negative denormal, the smallest normal, and values
    // beyond ±1.
    static constexpr float specials[] { 0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -4.0f,
                                        std::numeric_limits<float>::denorm_min(), -1.0e-40f,
                                        std::numeric_limits<float>::min(), 1.0e-30f };
    std::vector<float> samples (numFrames);
    // The seed differs per channel, and each call rebuilds the same sequence, so a channel made
    // twice is identical.
    uint32_t noise = 12345u + (uint32_t) channel;
    for (size_t i = 0; i < numFrames; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const auto t = (double) i / sampleRate;
        const auto sweep = std::sin (2.0 * M_PI * (40.0 + 9000.0 * t) * t + (double) channel);
        // The signal switches every 4000 samples among sweep, noise and special values; samples
        // 8000 to 11999 give (8000 / 4000) % 3 = 2 and take the specials.
        switch ((i / 4000) % 3)
        {
            case 0: samples[i] = (float) (0.8 * sweep); break;
            // Casting the 32-bit state to int32_t makes it signed, and dividing by 2^31 maps it
            // into [-1, 1).
            case 1: samples[i] = (float) (int32_t) noise / 2147483648.0f; break;
            // Adding channel shifts each channel by one entry, so swapped channels differ.
            default: samples[i] = specials[(i + channel) % std::size (specials)]; break;
        }
    }
    return samples;
}

AudioFile testFile (size_t channels)
{
    AudioFile file;
    file.sampleRate = sampleRate;
    for (size_t c = 0; c < channels; ++c)
        file.channels.push_back (testChannel (c));
    return file;
}

// Index of the first sample whose bits differ, or -1.
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    // A length mismatch is reported as 0, not -1, so truncated output fails the test.
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long) i;
    return -1;
}

AudioFile renderThroughHost (const AudioFile& input, const std::vector<std::string>& hostOptions, const TempDir& dir)
{
    writeFloatWav (dir.file ("in.wav"), input);
    std::vector<std::string> args { config().host };
    args.insert (args.end(), hostOptions.begin(), hostOptions.end());
    // The host gets its options first, then bundle, URI, input file and output file.
    args.insert (args.end(), { config().bundle, config().uri, dir.file ("in.wav"), dir.file ("out.wav") });

    const auto result = runProcess (args, dir);
    // A non-fatal check, so the output file is still read and compared after a bad exit.
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return readAudioFile (dir.file ("out.wav"));
}

struct BlockCase
{
    const char* name;
    std::vector<std::string> hostOptions;
};

void PrintTo (const BlockCase& c, std::ostream* out) { *out << c.name; }

class PassthroughTest : public testing::TestWithParam<BlockCase>
{
};

TEST_P (PassthroughTest, DefaultSettingsReturnTheInputBitExactly)
{
    const TempDir dir;
    const auto input = testFile (2);
    const auto output = renderThroughHost (input, GetParam().hostOptions, dir);

    ASSERT_EQ (output.channels.size(), 2u);
    EXPECT_EQ (output.sampleRate, sampleRate);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ (firstDifference (output.channels[c], input.channels[c]), -1) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P (Blocks, PassthroughTest,
                          testing::Values (BlockCase { "block32", { "-b", "32" } },
                                           BlockCase { "block512", { "-b", "512" } },
                                           BlockCase { "block4096", { "-b", "4096" } },
                                           BlockCase { "varying1to1024", { "-b", "1024", "--vary-blocks" } }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (HostAudioFiles, MonoFileFeedsBothInputsOfAStereoPlugin)
{
    const World world (config().bundle);
    // A temporary instance is made only to count audio inputs; a plug-in that is not stereo skips
    // the test.
    if (Plugin (world, config().uri, sampleRate, { 1, 512, 512 }).numAudioInputs() != 2)
        GTEST_SKIP() << "the plug-in is not stereo";

    const TempDir dir;
    const auto input = testFile (1);
    const auto output = renderThroughHost (input, { "-b", "512" }, dir);

    ASSERT_EQ (output.channels.size(), 2u);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ (firstDifference (output.channels[c], input.channels[0]), -1) << "channel " << c;
}

TEST (HostHold, KeepsRunningInRealTimeAfterTheFileWithoutChangingIt)
{
    const TempDir dir;
    const auto input = testFile (2);
    const auto holdSeconds = 1.0;
    const auto start = std::chrono::steady_clock::now();
    const auto output = renderThroughHost (input, { "--hold", std::to_string (holdSeconds) }, dir);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    // The elapsed time covers the whole host run, so it must last at least the hold time; only
    // channel 0 is compared.
    EXPECT_GE (elapsed.count(), holdSeconds);
    ASSERT_EQ (output.channels.size(), 2u);
    EXPECT_EQ (firstDifference (output.channels[0], input.channels[0]), -1);
}

struct FailureCase
{
    const char* name;
    std::vector<std::string> args; // "IN", "OUT", "BUNDLE", "URI" are replaced
    const char* expectedMessage;
};

void PrintTo (const FailureCase& c, std::ostream* out) { *out << c.name; }

class HostFailureTest : public testing::TestWithParam<FailureCase>
{
};

TEST_P (HostFailureTest, ExitsNonZeroWithAClearMessage)
{
    const TempDir dir;
    writeFloatWav (dir.file ("in.wav"), testFile (2));

    std::vector<std::string> args { config().host };
    for (const auto& arg : GetParam().args)
        args.push_back (arg == "IN" ? dir.file ("in.wav") : arg == "OUT" ? dir.file ("out.wav")
                        : arg == "BUNDLE" ? config().bundle : arg == "URI" ? config().uri : arg);

    const auto result = runProcess (args, dir);
    EXPECT_NE (result.exitCode, 0);
    EXPECT_NE (result.output.find (GetParam().expectedMessage), std::string::npos) << result.output;
    // A failed run must leave no output file behind.
    EXPECT_FALSE (std::filesystem::exists (dir.file ("out.wav")));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, HostFailureTest,
    testing::Values (FailureCase { "unknownParameter", { "-p", "no_such_id=1", "BUNDLE", "URI", "IN", "OUT" }, "no_such_id" },
                     FailureCase { "unknownPlugin", { "BUNDLE", "urn:vantor:none", "IN", "OUT" }, "urn:vantor:none" },
                     FailureCase { "missingInput", { "BUNDLE", "URI", "missing.wav", "OUT" }, "missing.wav" },
                     FailureCase { "badValue", { "-p", "width=wide", "BUNDLE", "URI", "IN", "OUT" }, "wide" },
                     FailureCase { "zeroBlock", { "-b", "0", "BUNDLE", "URI", "IN", "OUT" }, "block length" },
                     FailureCase { "missingArgument", { "BUNDLE", "URI", "IN" }, "usage" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
} // namespace vantor::lv2::test
