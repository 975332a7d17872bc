// The peer LV2 equalisers the benchmarks measure our plug-ins against, every band of each
// switched on and boosting so that none can skip its filters; how a case is given, and timed
// rounds of its run().
#pragma once

#include "lv2host/Assignment.h"
#include "lv2host/Plugin.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor::bench
{
struct Case
{
    std::string name;
    std::string bundle; // empty: found on LV2_PATH
    std::string uri;
    std::vector<vantor::lv2::Assignment> controls, parameters;
};

inline std::vector<Case> peerCases()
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

// Rounds of run() on one instance of a case at one block length, its input noise.
class Lv2Rounds
{
public:
    Lv2Rounds (const vantor::lv2::World& world, const Case& c, double sampleRate, uint32_t block, size_t framesPerRound)
        : plugin (world, c.uri, sampleRate, { 1, block, block }), blockLength (block),
          runs (std::max<size_t> (1, framesPerRound / block))
    {
        for (const auto& [symbol, value] : c.controls)
            plugin.setControl (symbol, value);
        for (const auto& [id, value] : c.parameters)
            plugin.setParameter (id, value);

        uint32_t noise = 1;
        for (size_t channel = 0; channel < plugin.numAudioInputs(); ++channel)
            for (uint32_t i = 0; i < block; ++i)
                plugin.audioInput (channel)[i] = 0.25f * (float) (int32_t) (noise = noise * 1664525u + 1013904223u) / 2147483648.0f;
    }

    double framesPerRound() const { return (double) (runs * blockLength); }

    // One round; returns its time.
    std::chrono::duration<double, std::nano> operator()()
    {
        const auto start = std::chrono::steady_clock::now();
        for (size_t r = 0; r < runs; ++r)
            plugin.run (blockLength);
        return std::chrono::steady_clock::now() - start;
    }

private:
    vantor::lv2::Plugin plugin;
    uint32_t blockLength;
    size_t runs;
};
} // namespace vantor::bench
