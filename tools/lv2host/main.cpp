// vantor-lv2host: processes a WAV file through one LV2 plug-in, with its parameters set by
// patch:Set messages, and can keep the plug-in running in real time afterwards.
#include "Assignment.h"
#include "AudioFile.h"
#include "Plugin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vantor::lv2;

constexpr const char* usage =
    "usage: vantor-lv2host [-b FRAMES] [--vary-blocks] [-p ID=VALUE]... [-c SYMBOL=VALUE]...\n"
    "                      [--load-state DIR] [--save-state DIR] [--hold SECONDS]\n"
    "                      BUNDLE_DIR PLUGIN_URI IN.wav OUT.wav\n"
    "  -b FRAMES         maximum (and nominal) block length, default 512\n"
    "  --vary-blocks     run blocks of varying length from 1 to FRAMES\n"
    "  -p ID=VALUE       set parameter ID (plain value) by a patch:Set message before the first block\n"
    "  -c SYMBOL=VALUE   set an input control port\n"
    "  --load-state DIR  restore an LV2 state directory (DIR/state.ttl) before the parameters\n"
    "  --save-state DIR  save the state after the file as an LV2 state directory (jalv -l DIR loads it)\n"
    "  --hold SECONDS    after the file, keep processing silence in real time for SECONDS\n"
    "  BUNDLE_DIR        the plug-in's bundle directory, or \"-\" to search LV2_PATH\n"
    "The sample rate is the input file's; a mono file feeds every input of a stereo plug-in;\n"
    "OUT.wav is 32-bit float with one channel per plug-in audio output.\n";

struct Options
{
    uint32_t blockLength = 512;
    bool varyBlocks = false;
    double holdSeconds = 0;
    std::vector<Assignment> parameters, controls;
    std::string loadState, saveState;
    std::string bundle, uri, input, output;
};

// Bad command lines: reported with the usage text.
struct UsageError : std::invalid_argument
{
    using std::invalid_argument::invalid_argument;
};

// Walks argv once, taking an option's value from the following argument, and requires exactly four
// positional arguments; a value-taking option given last throws UsageError.
Options parseOptions (int argc, char** argv)
{
    Options options;
    std::vector<std::string> positional;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // next advances i itself, so the loop skips the value it consumed.
        const auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError (arg + " needs a value");
            return argv[++i];
        };

        if (arg == "-b")
        {
            const auto frames = parseNumber (next(), "block length");
            // The cast check rejects fractions: 2.5 becomes 2 after the cast and differs; 1 << 20
            // is the upper bound of 1048576.
            if (frames < 1 || frames > 1 << 20 || frames != (uint32_t) frames)
                throw UsageError ("block length must be an integer from 1 to 1048576");
            options.blockLength = (uint32_t) frames;
        }
        else if (arg == "--vary-blocks")
            options.varyBlocks = true;
        else if (arg == "-p")
            options.parameters.push_back (parseAssignment (next()));
        else if (arg == "-c")
            options.controls.push_back (parseAssignment (next()));
        else if (arg == "--load-state")
            options.loadState = next();
        else if (arg == "--save-state")
            options.saveState = next();
        else if (arg == "--hold")
        {
            options.holdSeconds = parseNumber (next(), "hold time");
            if (options.holdSeconds < 0)
                throw UsageError ("hold time must not be negative");
        }
        else if (arg == "-h" || arg == "--help")
        {
            std::cout << usage;
            std::exit (0);
        }
        else if (arg.size() > 1 && arg[0] == '-')
            throw UsageError ("unknown option " + arg);
        else
            positional.push_back (arg);
    }

    if (positional.size() != 4)
        throw UsageError ("expected BUNDLE_DIR PLUGIN_URI IN.wav OUT.wav");
    // An empty bundle makes World load everything on LV2_PATH instead of one bundle.
    options.bundle = positional[0] == "-" ? std::string() : positional[0];
    options.uri = positional[1];
    options.input = positional[2];
    options.output = positional[3];
    return options;
}

// Block lengths for --vary-blocks: a fixed cycle through short, odd and full blocks, so a run
// is reproducible.
class BlockLengthCycle
{
public:
    BlockLengthCycle (uint32_t maximumLength, bool varyLengths) : maximum (maximumLength), vary (varyLengths) {}

    uint32_t next()
    {
        if (! vary)
            return maximum;
        // With a maximum of 512 the cycle gives 1 (0 clamped up), 512, 189, 511, 256, 6, 394, 128,
        // then repeats; the clamp keeps every block between 1 and the maximum.
        static constexpr double fractions[] { 0.0, 1.0, 0.37, 0.999, 0.5, 0.013, 0.77, 0.25 };
        const auto frames = (uint32_t) (fractions[step++ % std::size (fractions)] * maximum);
        return std::max<uint32_t> (1, std::min (frames, maximum));
    }

private:
    uint32_t maximum;
    bool vary;
    // step counts calls and only advances when vary is set.
    size_t step = 0;
};

AudioFile process (Plugin& plugin, const AudioFile& input, bool varyBlocks)
{
    const auto inputs = plugin.numAudioInputs();
    // Accepts equal counts, or a mono file for a plug-in with two or more inputs; a stereo file
    // into a mono plug-in throws.
    if (input.channels.size() != inputs && ! (input.channels.size() == 1 && inputs > 1))
        throw std::runtime_error ("the file has " + std::to_string (input.channels.size()) + " channels, the plug-in "
                                  + std::to_string (inputs) + " audio inputs");

    AudioFile output;
    output.sampleRate = input.sampleRate;
    // Output channels are sized to the whole file up front so each block copies into place.
    output.channels.assign (plugin.numAudioOutputs(), std::vector<float> (input.numFrames()));

    BlockLengthCycle blocks (plugin.maxBlockLength(), varyBlocks);
    for (size_t start = 0; start < input.numFrames();)
    {
        // The final block is cut to the frames left, so a 1000-frame file at block 512 runs 512
        // then 488.
        const auto frames = (uint32_t) std::min<size_t> (blocks.next(), input.numFrames() - start);
        for (size_t i = 0; i < inputs; ++i)
        {
            // Clamping the channel index makes a mono file feed its channel 0 to every input.
            const auto& source = input.channels[std::min (i, input.channels.size() - 1)];
            std::copy_n (source.begin() + (ptrdiff_t) start, frames, plugin.audioInput (i));
        }
        // Queued parameters reach the plug-in on the first of these calls.
        plugin.run (frames);
        for (size_t o = 0; o < output.channels.size(); ++o)
            std::copy_n (plugin.audioOutput (o), frames, output.channels[o].begin() + (ptrdiff_t) start);
        start += frames;
    }
    return output;
}

// Real-time pace lets the plug-in's own threads and timers run as they would in a live host.
void hold (Plugin& plugin, double sampleRate, double seconds)
{
    // Inputs are zeroed once: the loop below never writes them, so they stay silent for every
    // block.
    for (size_t i = 0; i < plugin.numAudioInputs(); ++i)
        std::fill_n (plugin.audioInput (i), plugin.maxBlockLength(), 0.0f);

    const auto blockDuration = std::chrono::duration<double> (plugin.maxBlockLength() / sampleRate);
    // At 48000 Hz and 512 frames a block lasts about 10.7 ms, so 2 seconds gives ceil(187.5) = 188
    // blocks; 0 seconds gives none.
    const auto blocks = (size_t) std::ceil (seconds / blockDuration.count());
    const auto start = std::chrono::steady_clock::now();
    for (size_t block = 0; block < blocks; ++block)
    {
        plugin.run (plugin.maxBlockLength());
        // Sleeping until an absolute time measured from start, not for a fixed span, keeps the
        // time spent in run() from adding up as drift.
        std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration * (double) (block + 1)));
    }
}

int run (const Options& options)
{
    const auto input = readAudioFile (options.input);
    if (input.numFrames() == 0)
        throw std::runtime_error ("\"" + options.input + "\" holds no audio");

    // world is declared first so it outlives plugin, which keeps a reference to it.
    const World world (options.bundle);
    Plugin plugin (world, options.uri, input.sampleRate, { 1, options.blockLength, options.blockLength });
    // Loaded state comes first, so command-line controls and parameters override what it holds.
    if (! options.loadState.empty())
        plugin.loadStateDirectory (options.loadState);
    for (const auto& [symbol, value] : options.controls)
        plugin.setControl (symbol, value);
    for (const auto& [id, value] : options.parameters)
        plugin.setParameter (id, value);

    // The output is written before the state save and hold, so a failure in either still leaves
    // OUT.wav.
    writeFloatWav (options.output, process (plugin, input, options.varyBlocks));
    if (! options.saveState.empty())
        plugin.saveStateDirectory (options.saveState);
    hold (plugin, input.sampleRate, options.holdSeconds);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Any std::invalid_argument, UsageError included, prints the usage and exits with 2; other
    // exceptions exit with 1.
    try
    {
        return run (parseOptions (argc, argv));
    }
    catch (const std::invalid_argument& error)
    {
        std::cerr << "vantor-lv2host: " << error.what() << "\n" << usage;
        return 2;
    }
    catch (const std::exception& error)
    {
        std::cerr << "vantor-lv2host: " << error.what() << "\n";
        return 1;
    }
}
