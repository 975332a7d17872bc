// ns per stereo frame of an LV2 plug-in's run() at 48 kHz, for a few block lengths: peer LV2
// equalisers from the distribution as anchors, and a given bundle at default settings and with
// parameters sent by patch:Set. Prints one table.
#include "PeerEqualisers.h"
#include "common/RoundTable.h"
#include "lv2host/Assignment.h"
#include "lv2host/Plugin.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
using namespace vantor::lv2;
using vantor::bench::Case;
using vantor::bench::Lv2Rounds;
using vantor::bench::medianNsPerSample;
using vantor::bench::peerCases;
using vantor::bench::printRow;
using vantor::bench::timedRounds;

constexpr double sampleRate = 48000;
constexpr uint32_t blockLengths[] { 32, 512, 4096 };
constexpr size_t framesPerRound = 480000; // ten seconds of audio

// Median ns per frame over several rounds, after one warm-up round.
double measure (const World& world, const Case& c, uint32_t block)
{
    Lv2Rounds rounds (world, c, sampleRate, block, framesPerRound);
    return medianNsPerSample (rounds, rounds.framesPerRound());
}

void benchmark (const Case& c)
{
    std::vector<std::string> cells;
    try
    {
        const World world (c.bundle);
        for (const auto block : blockLengths)
        {
            char text[32];
            std::snprintf (text, sizeof text, "%.1f", measure (world, c, block));
            cells.push_back (text);
        }
    }
    catch (const std::exception& error)
    {
        cells.push_back (std::string ("(") + error.what() + ")");
    }
    printRow (c.name, cells);
}

constexpr const char* usage = "usage: vantor-lv2-bench [BUNDLE_DIR PLUGIN_URI [ID=VALUE]... [-- BUNDLE_DIR PLUGIN_URI [ID=VALUE]...]...]\n"
                              "  Times the peer equalisers and, for each bundle given, its plug-in at default\n"
                              "  settings and with the ID=VALUE parameters sent by patch:Set.\n";

// One bundle's arguments: its default row and, with assignments, its row set by patch:Set.
void addBundleCases (const std::vector<std::string>& args, std::vector<Case>& cases)
{
    if (args.size() < 2 || args[0][0] == '-')
        throw std::invalid_argument ("expected BUNDLE_DIR PLUGIN_URI");
    const auto shortName = args[1].substr (args[1].find_last_of ("/#:") + 1);
    Case tested { shortName + ", default settings", args[0], args[1], {}, {} };
    cases.push_back (tested);
    if (args.size() == 2)
        return;
    tested.name = shortName + ", set by patch:Set";
    for (auto it = args.begin() + 2; it != args.end(); ++it)
        tested.parameters.push_back (parseAssignment (*it));
    cases.push_back (tested);
}
} // namespace

int main (int argc, char** argv)
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040); // flush denormals to zero, as audio hosts do
#endif
    std::vector<Case> cases = peerCases();
    try
    {
        std::vector<std::string> group;
        for (int i = 1; i <= argc; ++i)
        {
            if (i < argc && std::string (argv[i]) != "--")
            {
                group.emplace_back (argv[i]);
                continue;
            }
            if (! group.empty() || i < argc)
                addBundleCases (group, cases);
            group.clear();
        }
    }
    catch (const std::invalid_argument& error)
    {
        std::cerr << "vantor-lv2-bench: " << error.what() << "\n" << usage;
        return 2;
    }

    std::printf ("ns per stereo frame of run(), %.0f Hz, median of %d rounds of %zu frames\n", sampleRate, timedRounds, framesPerRound);
    std::vector<std::string> header;
    for (const auto block : blockLengths)
        header.push_back ("block " + std::to_string (block));
    printRow ("plug-in / setting", header);
    for (const auto& c : cases)
        benchmark (c);
    return 0;
}
