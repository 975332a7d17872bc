// Vantor Map against the peer equalisers, head to head: the Map's whole processBlock with every
// stage moving, with every stage set and at its defaults, and each peer's LV2 run() with all
// its bands boosting, one round of each in turn, so that a slow spell of the machine slows all
// of them alike. Prints the median ns per stereo sample of each at a few block lengths, and how
// the Map's moving row compares with each peer round by round.
#include "PeerEqualisers.h"
#include "common/RoundTable.h"
#include "plugins/Settings.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
using namespace vantor::bench;

constexpr double sampleRate = 48000;
constexpr int blockLengths[] { 32, 512, 4096 };
constexpr int samplesPerRound = 480000; // ten seconds of audio
constexpr int rounds = 15;              // timed, after one warm-up round of each
constexpr size_t mapRows = 3;           // the Map's rows come first, every stage moving the first of them

// One contender at one block length: runs a round, returns its ns per stereo sample.
using Round = std::function<double()>;

struct Contender
{
    std::string name;
    std::function<Round (int block)> prepare; // null Round: it cannot run here
};

std::vector<Contender> contenders (const vantor::lv2::World& world)
{
    auto map = [] (Setting setting) {
        return [setting] (int block) -> Round {
            auto processor = createInLayout (juce::AudioChannelSet::stereo());
            auto r = std::make_shared<ProcessorRounds> (std::move (processor), setting, sampleRate, block, samplesPerRound);
            return [r] { return (*r)().count() / r->samplesPerRound(); };
        };
    };
    std::vector<Contender> all { { "Vantor Map, every stage moving", map (everyStageMoving) },
                                 { "Vantor Map, every stage set, still", map (everyStageStill) },
                                 { "Vantor Map, default settings", map (defaults) } };
    for (const Case& peer : peerCases())
        all.push_back ({ peer.name, [&world, peer] (int block) -> Round {
                            try
                            {
                                auto r = std::make_shared<Lv2Rounds> (world, peer, sampleRate, (uint32_t) block, samplesPerRound);
                                return [r] { return (*r)().count() / r->framesPerRound(); };
                            }
                            catch (const std::exception&)
                            {
                                return {};
                            }
                        } });
    return all;
}

std::string cell (const char* format, double value)
{
    char text[32];
    std::snprintf (text, sizeof text, format, value);
    return text;
}
} // namespace

int main()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040); // flush denormals to zero, as audio hosts do
#endif
    const juce::ScopedJuceInitialiser_GUI juce; // the processor's timers need a message manager
    const vantor::lv2::World world;
    const auto all = contenders (world);

    // times[contender][block][round]
    std::vector<std::vector<std::vector<double>>> times (all.size(), std::vector<std::vector<double>> (std::size (blockLengths)));
    for (size_t b = 0; b < std::size (blockLengths); ++b)
    {
        std::vector<Round> running;
        for (const auto& c : all)
            running.push_back (c.prepare (blockLengths[b]));
        for (int round = 0; round <= rounds; ++round)
            for (size_t c = 0; c < all.size(); ++c)
                if (running[c])
                {
                    const double ns = running[c]();
                    if (round > 0)
                        times[c][b].push_back (ns);
                }
    }

    std::printf ("ns per stereo sample, %.0f Hz: the Map's processBlock and the peers' LV2 run() one round of each\n"
                 "in turn, median of %d rounds of %d samples\n",
                 sampleRate, rounds, samplesPerRound);
    std::vector<std::string> header;
    for (const auto block : blockLengths)
        header.push_back ("block " + std::to_string (block));
    printRow ("contender", header);
    for (size_t c = 0; c < all.size(); ++c)
    {
        std::vector<std::string> cells;
        for (size_t b = 0; b < std::size (blockLengths); ++b)
            cells.push_back (times[c][b].empty() ? "(missing)" : cell ("%.1f", median (times[c][b])));
        printRow (all[c].name, cells);
    }

    // Round by round: the peer's time over the Map's in the same round, with every stage moving.
    std::printf ("\npeer / Vantor Map with every stage moving, same round: median (lowest)\n");
    printRow ("peer", header);
    for (size_t c = mapRows; c < all.size(); ++c)
    {
        std::vector<std::string> cells;
        for (size_t b = 0; b < std::size (blockLengths); ++b)
        {
            if (times[c][b].empty())
            {
                cells.push_back ("(missing)");
                continue;
            }
            std::vector<double> ratios;
            for (size_t r = 0; r < times[c][b].size(); ++r)
                ratios.push_back (times[c][b][r] / times[0][b][r]);
            cells.push_back (cell ("%.2f", median (ratios)) + cell (" (%.2f)", *std::min_element (ratios.begin(), ratios.end())));
        }
        printRow (all[c].name, cells);
    }
    return 0;
}
