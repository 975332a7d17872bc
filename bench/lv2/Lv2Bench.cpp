// ns per stereo frame of an LV2 plug-in's run() at 48 kHz, for a few block lengths: peer LV2
// equalisers from the distribution as anchors, and a given bundle at default settings and with
// parameters sent by patch:Set. Prints one table.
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
using vantor::bench::medianNsPerSample;
using vantor::bench::printRow;
using vantor::bench::timedRounds;

constexpr double sampleRate = 48000;
constexpr uint32_t blockLengths[] { 32, 512, 4096 };
constexpr size_t framesPerRound = 480000; // ten seconds of audio

struct Case
{
    std::string name;
    std::string bundle; // empty: found on LV2_PATH
    std::string uri;
    std::vector<Assignment> controls, parameters;
};

// Every band of each peer switched on and boosting, so none can skip its filters.
std::vector<Case> peerCases()
{
    Case lsp { "LSP para EQ x16 stereo, 8 bells IIR", {}, "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", { { "mode", 0 } }, {} };
    for (int band = 0; band < 8; ++band)
    {
        const auto n = std::to_string (band);
        lsp.controls.insert (lsp.controls.end(), { { "ft_" + n, 1 }, { "f_" + n, 100.0f * (float) (1 << band) / 2 },
                                                   { "g_" + n, 2 }, { "q_" + n, 1 } });
    }

    Case fil4 { "x42 fil4 stereo, all sections", {}, "http://gareus.org/oss/lv2/fil4#stereo",
                { { "enable", 1 }, { "HighPass", 1 }, { "LowPass", 1 }, { "LSsec", 1 }, { "HSsec", 1 }, { "LSgain", 6 }, { "HSgain", 6 } }, {} };
    for (int section = 1; section <= 4; ++section)
        fil4.controls.insert (fil4.controls.end(), { { "sec" + std::to_string (section), 1 }, { "gain" + std::to_string (section), 6 } });

    Case calf { "Calf Equalizer 8 Band, all bands", {}, "http://calf.sourceforge.net/plugins/Equalizer8Band",
                { { "hp_active", 1 }, { "lp_active", 1 }, { "ls_active", 1 }, { "hs_active", 1 }, { "ls_level", 2 }, { "hs_level", 2 } }, {} };
    for (int peak = 1; peak <= 4; ++peak)
        calf.controls.insert (calf.controls.end(), { { "p" + std::to_string (peak) + "_active", 1 }, { "p" + std::to_string (peak) + "_level", 2 } });

    return { lsp, fil4, calf };
}

// Median ns per frame over several rounds, after one warm-up round.
double measure (const World& world, const Case& c, uint32_t block)
{
    Plugin plugin (world, c.uri, sampleRate, { 1, block, block });
    for (const auto& [symbol, value] : c.controls)
        plugin.setControl (symbol, value);
    for (const auto& [id, value] : c.parameters)
        plugin.setParameter (id, value);

    uint32_t noise = 1;
    for (size_t channel = 0; channel < plugin.numAudioInputs(); ++channel)
        for (uint32_t i = 0; i < block; ++i)
            plugin.audioInput (channel)[i] = 0.25f * (float) (int32_t) (noise = noise * 1664525u + 1013904223u) / 2147483648.0f;

    const auto runs = std::max<size_t> (1, framesPerRound / block);
    return medianNsPerSample ([&] {
        for (size_t r = 0; r < runs; ++r)
            plugin.run (block);
    }, (double) (runs * block));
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
