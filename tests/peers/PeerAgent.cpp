// One peer instance in a process of its own, for the multi-process tests:
//   map <root> <group> <id>                                  a map ticking at 30 Hz; prints "open",
//                                                            then "applied <index> <value>" per SetValue
//   send <root> <group> <id> <target> <index> <count>        sends count SetValues (k/1000) to target
//   writer <root> <group> <id> <milliseconds>                rewrites its view as fast as it can;
//                                                            prints "writing", then the writes made
#include "PeerTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
using vantor::Peers;
using Clock = std::chrono::steady_clock;

// 33333 µs is one tick at 30 Hz.
constexpr auto tickPeriod = std::chrono::microseconds (33333);

int runMap (const std::string& root, int group, const std::string& id)
{
    Peers peers (id, true, root);
    vantor::PeerView view;
    std::snprintf (view.name, sizeof (view.name), "agent %s", id.c_str());
    bool announced = false;

    // next advances by a fixed period and sleep_until waits for it, so a slow tick does not push
    // later ticks back. A tick that ends after next does not sleep at all.
    for (auto next = Clock::now();; next += tickPeriod)
    {
        // Each SetValue is stored into the view so that the next publish carries it. The line is
        // flushed at once so the test sees it without waiting on buffered output.
        peers.tick (group, view, [&view] (const Peers::Command& command) {
            if (command.kind != Peers::Command::SetValue)
                return;
            view.values[command.index] = command.value;
            std::printf ("applied %d %.6f\n", command.index, (double) command.value);
            std::fflush (stdout);
        });

        // "open" is printed once, on the first tick after which isOpen holds.
        if (! announced && peers.isOpen())
        {
            announced = true;
            std::printf ("open\n");
            std::fflush (stdout);
        }
        std::this_thread::sleep_until (next);
    }
}

int runSend (const std::string& root, int group, const std::string& id, const std::string& target, int index, int count)
{
    Peers peers (id, false, root);
    // Waits up to 3000 ms, ticking every 5 ms, for the target to appear among the remotes; if it
    // never does, the process exits with 2.
    if (! peerstest::tickUntil (peers, group, [&] { return peers.remotes.count (target) > 0; }, 3000, 5))
        return 2;

    bool allSent = true;
    for (int k = 1; k <= count; ++k)
    {
        // command is evaluated before the &&, so every value is still sent after a failure, and
        // any failure makes the exit code 1. Values are k/1000: a count of 30 sends 0.001 through
        // 0.030.
        allSent = peers.command (target, Peers::Command::setValue (index, (float) k / 1000.0f)) && allSent;
        peers.tick (group, {}, [] (const Peers::Command&) {});
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }
    return allSent ? 0 : 1;
}

int runWriter (const std::string& root, int group, const std::string& id, int milliseconds)
{
    Peers peers (id, true, root);
    // One tick creates and publishes the view file. The file is then mapped shared and written
    // directly through Wire, with no write period in between. The process exits with 2 if the file
    // can't be opened or mapped.
    peers.tick (group, {}, [] (const Peers::Command&) {});
    const auto path = Peers::directoryFor (root, group) + "/v-" + id;
    const int fd = ::open (path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    void* bytes = fd < 0 ? MAP_FAILED : ::mmap (nullptr, Peers::Wire::size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (bytes == MAP_FAILED)
        return 2;

    Peers::Wire wire (bytes);
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
    std::uint32_t k = 1;
    // Writes 1 to 64 go in before "writing" is printed, so a reader that maps the file finds a
    // complete view; each write carries k as both the view's counter and its stamp.
    for (; k <= 64; ++k)
        wire.write (peerstest::viewCarrying (k), k);
    std::printf ("writing\n");
    std::fflush (stdout);

    // After that come bursts of 64 writes until time is up; the clock is read only between bursts.
    while (Clock::now() < end)
        for (int burst = 0; burst < 64; ++burst, ++k)
            wire.write (peerstest::viewCarrying (k), k);

    // k is one past the last counter written.
    std::printf ("%u\n", k);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "map" && argc == 5)
        return runMap (argv[2], std::atoi (argv[3]), argv[4]);
    if (mode == "send" && argc == 8)
        return runSend (argv[2], std::atoi (argv[3]), argv[4], argv[5], std::atoi (argv[6]), std::atoi (argv[7]));
    if (mode == "writer" && argc == 6)
        return runWriter (argv[2], std::atoi (argv[3]), argv[4], std::atoi (argv[5]));
    // Any other mode or argument count exits with 64.
    std::fprintf (stderr, "usage: see the head of PeerAgent.cpp\n");
    return 64;
}
