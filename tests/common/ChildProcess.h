// A test's helper program run as a child process: its standard output read line by line with a
// timeout, so a stuck child fails the test instead of hanging it, and optionally its standard
// input written line by line. The child dies with the test process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport
{
class ChildProcess
{
public:
    enum class Input
    {
        none, // the child's standard input is the test's
        pipe  // lines written with writeLine
    };

    explicit ChildProcess (const std::vector<std::string>& arguments, Input input = Input::none);
    ~ChildProcess(); // kills the child if it still runs
    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    pid_t pid() const { return child; }

    // The next line without its newline; nothing when none came within the timeout or the
    // child closed its output.
    std::optional<std::string> readLine (int timeoutMs);
    bool writeLine (const std::string& line);
    void closeInput();

    void signal (int number);
    int wait(); // the raw wait status
    bool exitsWithin (int timeoutMs);

private:
    pid_t child = -1;
    int output = -1;
    int input = -1;
    std::string buffer;
    bool reaped = false;
};
} // namespace testsupport
