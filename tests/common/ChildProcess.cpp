/*
 * Runs a program as a child process, with its standard output and optionally its standard input
 * connected through pipes opened close-on-exec, so only the ends moved onto descriptors 0 and 1
 * survive exec. The constructor forks and execs. readLine gathers chunks from the output pipe into
 * buffer and hands out whole lines until a deadline. signal, wait and exitsWithin share the reaped
 * flag, so a reaped child is neither signalled nor waited for again. The destructor kills and
 * reaps a child that is still unreaped.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport
{
namespace
{
[[noreturn]] void fail (const std::string& what)
{
    // The message carries the system's text for the errno the failing call left.
    throw std::runtime_error (what + ": " + std::strerror (errno));
}

void makePipe (int ends[2])
{
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        fail ("pipe");
}

int millisecondsUntil (std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
    // A passed deadline clamps to 0 rather than going negative: 5 ms late gives 0, which callers
    // treat as no time left.
    return (int) std::max<long long> (0, left.count());
}
} // namespace

ChildProcess::ChildProcess (const std::vector<std::string>& arguments, Input inputKind)
{
    // toChild stays -1 with Input::none, so the child keeps the test's standard input and input
    // stays -1.
    int fromChild[2], toChild[2] { -1, -1 };
    makePipe (fromChild);
    if (inputKind == Input::pipe)
    {
        makePipe (toChild);
        ::signal (SIGPIPE, SIG_IGN); // a child that died fails the test through writeLine, not the test process
    }

    // Taken before fork so the child can tell its parent already died before PR_SET_PDEATHSIG took
    // effect.
    const pid_t parent = ::getpid();
    child = ::fork();
    if (child < 0)
        fail ("fork");

    if (child == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        // The death signal fires only for a parent exit after prctl; a changed parent means the
        // test process is already gone.
        if (::getppid() != parent)
            ::_exit (127);
        ::dup2 (fromChild[1], STDOUT_FILENO);
        // dup2 copies lack O_CLOEXEC, so they outlive exec while the original pipe ends close.
        if (toChild[0] >= 0)
            ::dup2 (toChild[0], STDIN_FILENO);
        // execv takes argv[0] as the program's path, with no PATH search.
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    ::close (fromChild[1]);
    // With the parent's write end closed, read returns 0 once the child closes its output.
    output = fromChild[0];
    if (toChild[0] >= 0)
    {
        ::close (toChild[0]);
        input = toChild[1];
    }
}

ChildProcess::~ChildProcess()
{
    // Closing input first lets a child reading its standard input see end of file.
    closeInput();
    if (! reaped)
    {
        signal (SIGKILL);
        wait();
    }
    ::close (output);
}

std::optional<std::string> ChildProcess::readLine (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        // Lines already buffered from an earlier chunk return without polling.
        if (const auto end = buffer.find ('\n'); end != std::string::npos)
        {
            auto line = buffer.substr (0, end);
            buffer.erase (0, end + 1);
            return line;
        }

        pollfd ready { output, POLLIN, 0 };
        const int left = millisecondsUntil (deadline);
        // poll gives 0 on timeout and -1 on error, including an interrupted call; both end the
        // read.
        if (left <= 0 || ::poll (&ready, 1, left) <= 0)
            return std::nullopt;

        char chunk[256];
        const auto n = ::read (output, chunk, sizeof (chunk));
        // At end of file a partial line stays in buffer and is not returned.
        if (n <= 0)
            return std::nullopt;
        buffer.append (chunk, (std::size_t) n);
    }
}

bool ChildProcess::writeLine (const std::string& line)
{
    const auto text = line + "\n";
    // A short write, a broken pipe (SIGPIPE is ignored) or no input pipe gives false.
    return input >= 0 && ::write (input, text.data(), text.size()) == (ssize_t) text.size();
}

void ChildProcess::closeInput()
{
    if (input >= 0)
        ::close (input);
    input = -1;
}

void ChildProcess::signal (int number)
{
    if (! reaped)
        ::kill (child, number);
}

int ChildProcess::wait()
{
    int status = 0;
    // After reaping, status stays 0, so a repeated wait does not return the first status.
    if (! reaped && ::waitpid (child, &status, 0) == child)
        reaped = true;
    return status;
}

bool ChildProcess::exitsWithin (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    int status = 0;
    while (! reaped)
    {
        // Checks without blocking every 10 ms until the child is reaped or the deadline passes.
        if (::waitpid (child, &status, WNOHANG) == child)
            reaped = true;
        else if (millisecondsUntil (deadline) == 0)
            return false;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}
} // namespace testsupport
