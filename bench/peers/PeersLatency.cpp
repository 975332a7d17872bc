// End-to-end latency of one remote edit between two map processes ticking at 30 Hz: a SetValue
// is sent, applied by the target's handler, published in its view, and seen in the sender's copy
// of that view. Prints p50, p99 and max over 200 edits, each sent at a random moment after the
// previous one was confirmed.
//
//   peers_latency [edits]
#include "core/Peers.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using vantor::Peers;
using SteadyClock = std::chrono::steady_clock;

constexpr auto tickPeriod = std::chrono::microseconds (33333);
constexpr int group = 1;
constexpr std::uint8_t editedIndex = 17;
const std::string targetId = "00000000000000aa";
const std::string senderId = "00000000000000bb";

float valueOfEdit (int edit) { return (float) (edit % 1000) / 1000.0f; }

// The target: applies each SetValue to its view and notes when, by edit number.
[[noreturn]] void runTarget (const std::string& root, std::uint64_t* appliedAt, int edits)
{
    Peers peers (targetId, true, root);
    vantor::PeerView view;
    for (auto next = SteadyClock::now();; next += tickPeriod)
    {
        peers.tick (group, view, [&] (const Peers::Command& command) {
            view.values[command.index] = command.value;
            const int edit = (int) std::lround (command.value * 1000.0f);
            if (edit >= 1 && edit <= edits)
                appliedAt[edit] = vantor::nowMs();
        });
        std::this_thread::sleep_until (next);
    }
}

struct Percentiles
{
    std::uint64_t p50, p99, max;
};

Percentiles percentiles (std::vector<std::uint64_t> samples)
{
    std::sort (samples.begin(), samples.end());
    const auto at = [&] (double q) { return samples[(std::size_t) std::min<double> ((double) samples.size() - 1, q * (double) samples.size())]; };
    return { at (0.50), at (0.99), samples.back() };
}
} // namespace

int main (int argc, char** argv)
{
    const int edits = std::clamp (argc > 1 ? std::atoi (argv[1]) : 200, 1, 999);
    char pattern[] = "/tmp/vantor-peers-latency-XXXXXX";
    if (::mkdtemp (pattern) == nullptr)
        return 1;
    const std::string root = std::string (pattern) + "/g";

    auto* appliedAt = static_cast<std::uint64_t*> (::mmap (nullptr, sizeof (std::uint64_t) * 1000, PROT_READ | PROT_WRITE,
                                                           MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    const pid_t target = ::fork();
    if (target == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        runTarget (root, appliedAt, edits);
    }

    // The sender's message loop: its 30 Hz tick, and the user's edits, which come at any moment
    // between ticks: the next one a random 0 to 200 ms after the last was confirmed.
    Peers peers (senderId, true, root);
    vantor::PeerView view;
    std::mt19937 random (7);
    std::uniform_int_distribution<int> pause (0, 200);
    std::vector<std::uint64_t> toApplied, toConfirmed;
    int edit = 0;
    bool awaiting = false;
    std::uint64_t sentAt = 0;
    auto nextTick = SteadyClock::now();
    auto nextEdit = nextTick + std::chrono::milliseconds (300);
    const auto deadline = nextTick + std::chrono::seconds (10 + edits);

    while ((int) toConfirmed.size() < edits && SteadyClock::now() < deadline)
    {
        if (! awaiting && nextEdit < nextTick)
        {
            std::this_thread::sleep_until (nextEdit);
            sentAt = vantor::nowMs();
            awaiting = peers.command (targetId, Peers::Command::setValue (editedIndex, valueOfEdit (edit + 1)));
            if (awaiting)
                ++edit;
            else
                nextEdit += tickPeriod; // the target is not seen yet
            continue;
        }

        std::this_thread::sleep_until (nextTick);
        nextTick += tickPeriod;
        peers.tick (group, view, [] (const Peers::Command&) {});
        const auto remote = peers.remotes.find (targetId);
        if (awaiting && remote != peers.remotes.end() && remote->second.view.values[editedIndex] == valueOfEdit (edit))
        {
            awaiting = false;
            toConfirmed.push_back (vantor::nowMs() - sentAt);
            toApplied.push_back (appliedAt[edit] - sentAt);
            nextEdit = SteadyClock::now() + std::chrono::milliseconds (pause (random));
        }
    }

    ::kill (target, SIGKILL);
    ::waitpid (target, nullptr, 0);
    peers.close();
    std::filesystem::remove_all (pattern);

    if (toConfirmed.size() != (std::size_t) edits)
    {
        std::printf ("only %zu of %d edits confirmed\n", toConfirmed.size(), edits);
        return 1;
    }

    const auto applied = percentiles (toApplied);
    const auto confirmed = percentiles (toConfirmed);
    std::printf ("remote edit latency over %d edits, 30 Hz ticks, write every 65 ms, scan every 85 ms\n", edits);
    std::printf ("%-28s %8s %8s %8s\n", "", "p50 ms", "p99 ms", "max ms");
    std::printf ("%-28s %8llu %8llu %8llu\n", "sent -> applied at target", (unsigned long long) applied.p50,
                 (unsigned long long) applied.p99, (unsigned long long) applied.max);
    std::printf ("%-28s %8llu %8llu %8llu\n", "sent -> confirmed in view", (unsigned long long) confirmed.p50,
                 (unsigned long long) confirmed.p99, (unsigned long long) confirmed.max);
    return 0;
}
