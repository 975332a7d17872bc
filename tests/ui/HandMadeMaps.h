// Maps of a group written by hand: each a real publishing vantor::Peers in this process whose
// view the test sets byte by byte (any name, colour, position, activity), on the real files of
// a group directory. They take commands like a Map, taking a SetValue into their view, or
// ignore them.
#pragma once

#include "core/Peers.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <vector>

namespace ui_testing
{
class HandMadeMaps : private juce::Timer
{
public:
    // The maps publish in `root`'s directory of `group`, ticking `hz` times a second.
    HandMadeMaps (std::string root, int group, int hz = 30);
    ~HandMadeMaps() override;

    struct Map
    {
        Map (const std::string& id, const std::string& root);
        vantor::Peers peers;
        vantor::PeerView view;
        bool appliesValues = true; // a SetValue lands in the view, as a Map publishes it
        std::vector<vantor::Peers::Command> received; // every command taken, in order
    };

    // A new map with this id (16 lower-case hex characters), at the centre, level 0, named
    // by `name` (at most 64 bytes are kept, not checked for UTF-8).
    Map& add (const std::string& id, const std::string& name = "Hecho a mano");
    void remove (const std::string& id);
    Map& operator[] (const std::string& id);

    // Pan and depth as normalised values (peer values 0 and 52).
    static void place (vantor::PeerView& view, float pan, float depth);

    // One round of publishing and scanning for every map.
    void tickAll();

    const std::string root;
    const int group;

private:
    void timerCallback() override { tickAll(); }
    std::vector<std::pair<std::string, std::unique_ptr<Map>>> maps;
};

// A fresh 16-character id that sorts after every id made before it in this process.
std::string nextHandMadeId();
} // namespace ui_testing
