/*
 * Starts map_agent with fork and exec, with pipes as its standard input and output, and reads its
 * "id" line. ask writes one request, flushes and reads one answer line. The destructor sends
 * "quit", waits up to 2 s, then SIGKILLs and reaps. kill ends the child at once and closes both
 * streams.
 */
#include "MapAgentClient.h"
#include "ProcessorHarness.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{
MapAgent::MapAgent (const std::string& root, int group)
{
    int toChild[2], fromChild[2];
    if (pipe (toChild) != 0 || pipe (fromChild) != 0)
        return;
    pid = fork();
    if (pid == 0)
    {
        // The child reads requests from the first pipe and writes answers into the second.
        dup2 (toChild[0], 0);
        dup2 (fromChild[1], 1);
        execl (VANTOR_MAP_AGENT, VANTOR_MAP_AGENT, root.c_str(), std::to_string (group).c_str(), (char*) nullptr);
        // Exit code 127 when exec fails. The parent then reads end of file, and `id` stays empty.
        _exit (127);
    }
    close (toChild[0]);
    close (fromChild[1]);
    input = fdopen (toChild[1], "w");
    output = fdopen (fromChild[0], "r");
    const auto hello = readLine();
    if (hello.startsWith ("id "))
        id = hello.substring (3).toStdString();
}

MapAgent::~MapAgent()
{
    if (input != nullptr)
    {
        std::fputs ("quit\n", input);
        std::fclose (input);
    }
    if (output != nullptr)
        std::fclose (output);
    if (pid > 0)
    {
        int status = 0;
        // Polls every 10 ms, 200 times, about 2 s, before SIGKILL.
        for (int i = 0; i < 200 && waitpid (pid, &status, WNOHANG) == 0; ++i)
            usleep (10000);
        ::kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
    }
}

void MapAgent::kill()
{
    if (pid <= 0)
        return;
    ::kill (pid, SIGKILL);
    int status = 0;
    waitpid (pid, &status, 0);
    pid = -1;
    std::fclose (input); // nothing buffered: every request was flushed
    std::fclose (output);
    // Nulling both streams makes later ask calls return empty and keeps the destructor from
    // closing them again.
    input = output = nullptr;
}

juce::String MapAgent::ask (const juce::String& request)
{
    if (input == nullptr)
        return {};
    std::fputs ((request + "\n").toRawUTF8(), input);
    // Flushing before reading, so the agent has the line before this side blocks waiting for an
    // answer.
    std::fflush (input);
    return readLine();
}

juce::String MapAgent::readLine()
{
    char line[256] {};
    // Reads at most 255 characters. trimEnd strips the newline, and end of file yields an empty
    // string.
    return std::fgets (line, sizeof (line), output) != nullptr ? juce::String (line).trimEnd() : juce::String();
}

bool eventually (MapAgent& agent, const juce::String& request, const juce::String& expected)
{
    // Up to 100 tries with 20 ms of this process's message loop between them.
    for (int i = 0; i < 100; ++i)
    {
        if (agent.ask (request) == expected)
            return true;
        pumpMessages (20);
    }
    return false;
}
} // namespace testing_support
