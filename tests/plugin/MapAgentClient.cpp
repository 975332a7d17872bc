#include "MapAgentClient.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace testing_support
{
namespace
{
// Generous: a sanitized agent starting JUCE, or processing a tenth of a second of audio, on a
// busy machine.
constexpr int answerTimeoutMs = 30000;
} // namespace

MapAgent::MapAgent (const std::string& root, int group)
    : process ({ VANTOR_MAP_AGENT, root, std::to_string (group) }, testsupport::ChildProcess::Input::pipe)
{
    const auto hello = readLine();
    if (hello.startsWith ("id "))
        id = hello.substring (3).toStdString();
}

MapAgent::~MapAgent()
{
    process.writeLine ("quit");
    process.closeInput();
    process.exitsWithin (2000); // then the process is killed
}

void MapAgent::kill()
{
    process.signal (SIGKILL);
    process.wait();
}

juce::String MapAgent::ask (const juce::String& request)
{
    process.writeLine (request.toStdString());
    return readLine();
}

juce::String MapAgent::readLine()
{
    return juce::String (process.readLine (answerTimeoutMs).value_or (""));
}

bool eventually (MapAgent& agent, const juce::String& request, const juce::String& expected)
{
    return pumpUntil ([&] { return agent.ask (request) == expected; });
}

void playScript (vantor::ProcessorBase& commander, MapAgent& agent, const std::vector<AgentStep>& script)
{
    ASSERT_TRUE (pumpUntil ([&] { return commander.peers->remotes.count (agent.id) == 1; }));
    for (const auto& step : script)
    {
        ASSERT_TRUE (commander.peers->command (agent.id, step.command));
        for (const auto& [request, answer] : step.answers)
            EXPECT_TRUE (eventually (agent, request, answer)) << request << " -> " << agent.ask (request) << ", not " << answer;
    }
}
} // namespace testing_support
