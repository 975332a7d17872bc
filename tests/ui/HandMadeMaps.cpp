/*
 * Runs hand-made peer maps for UI tests. Each Map pairs a vantor::Peers, built from its id and the
 * shared root, with a PeerView that the test edits. A juce::Timer started at hz calls tickAll,
 * which ticks every map's Peers with the group and its view. Every command taken is appended to
 * received, and while appliesValues holds, a SetValue is written into the view, clamped to 0..1.
 */
#include "HandMadeMaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ui_testing
{
HandMadeMaps::Map::Map (const std::string& id, const std::string& root) : peers (id, true, root) {}

HandMadeMaps::HandMadeMaps (std::string r, int g, int hz) : root (std::move (r)), group (g)
{
    startTimerHz (hz);
}

HandMadeMaps::~HandMadeMaps()
{
    stopTimer();
}

HandMadeMaps::Map& HandMadeMaps::add (const std::string& id, const std::string& name)
{
    auto map = std::make_unique<Map> (id, root);
    std::memcpy (map->view.name, name.data(), std::min (name.size(), (size_t) 64));
    place (map->view, 0.5f, 0.5f);
    // The unique_ptr keeps the Map at one address, so this reference stays valid as the vector
    // grows, until the map is removed.
    auto& added = *map;
    maps.emplace_back (id, std::move (map));
    return added; // first published on the next tick, with what the caller sets meanwhile
}

void HandMadeMaps::remove (const std::string& id)
{
    maps.erase (std::remove_if (maps.begin(), maps.end(), [&] (const auto& entry) { return entry.first == id; }),
                maps.end());
}

HandMadeMaps::Map& HandMadeMaps::operator[] (const std::string& id)
{
    for (auto& [mapId, map] : maps)
        if (mapId == id)
            return *map;
    throw std::runtime_error ("no hand-made map " + id);
}

void HandMadeMaps::place (vantor::PeerView& view, float pan, float depth)
{
    view.values[0] = pan;
    view.values[vantor::numPeerValues - 1] = depth;
}

void HandMadeMaps::tickAll()
{
    for (auto& [id, map] : maps)
    {
        auto& m = *map;
        m.peers.tick (group, m.view, [&m] (const vantor::Peers::Command& command) {
            m.received.push_back (command);
            if (m.appliesValues && command.kind == vantor::Peers::Command::SetValue)
                m.view.values[command.index] = juce::jlimit (0.0f, 1.0f, command.value);
        });
    }
}

std::string nextHandMadeId()
{
    static int serial = 0;
    char id[17];
    // The eight zeros plus the serial in eight hex digits make 16 characters. The fixed width
    // makes string order follow the serial: serial 10 gives "000000000000000a".
    std::snprintf (id, sizeof (id), "00000000%08x", ++serial);
    return id;
}
} // namespace ui_testing
