// A Vantor Map running in a process of its own (map_agent), for tests across processes:
// started with a peer root and a group, asked one line at a time over pipes. Every answer is
// awaited with a timeout, so an agent that hangs or dies fails the test instead of stalling it.
#pragma once

#include "ChildProcess.h"
#include "ui/ProcessorBase.h"

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support
{
class MapAgent
{
public:
    MapAgent (const std::string& root, int group);
    ~MapAgent();

    // The answer, or an empty string when none came in time.
    juce::String ask (const juce::String& request);

    // Ends the agent's process with SIGKILL, as a crash would: no destructor runs, its view
    // file stays behind.
    void kill();

    std::string id; // empty when the agent did not start

private:
    juce::String readLine();

    testsupport::ChildProcess process;
};

// Runs this process's message loop until the agent answers `request` with `expected`.
bool eventually (MapAgent& agent, const juce::String& request, const juce::String& expected);

// One step of a script played against an agent: a command sent from this process, then the
// answers the agent must come to give (request, answer), each waited for in turn.
struct AgentStep
{
    vantor::Peers::Command command;
    std::vector<std::pair<juce::String, juce::String>> answers;
};

// Once `commander` sees the agent in its group, plays the script step by step.
void playScript (vantor::ProcessorBase& commander, MapAgent& agent, const std::vector<AgentStep>& script);
} // namespace testing_support
