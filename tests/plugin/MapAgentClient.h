// A Vantor Map running in a process of its own (map_agent), for tests across processes:
// started with a peer root and a group, asked one line at a time over pipes.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>
#include <sys/types.h>

namespace testing_support
{
class MapAgent
{
public:
    MapAgent (const std::string& root, int group);
    ~MapAgent();

    juce::String ask (const juce::String& request);

    // Ends the agent's process with SIGKILL, as a crash would: no destructor runs, its view
    // file stays behind.
    void kill();

    std::string id; // empty when the agent did not start

private:
    juce::String readLine();

    pid_t pid = -1;
    FILE* input = nullptr;
    FILE* output = nullptr;
};

// Runs this process's message loop until the agent answers `request` with `expected`.
bool eventually (MapAgent& agent, const juce::String& request, const juce::String& expected);
} // namespace testing_support
