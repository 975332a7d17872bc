// Cost of one tick with nothing due, of a publish, and of a scan of a group directory holding
// 1, 16 or 64 other maps' view files and 100 command files of other instances. "allocs" counts
// heap allocations per iteration: a steady-state tick makes none.
#include "PeerTestSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
std::atomic<long> allocations { 0 };
}

// Counting replacements of the global allocation functions (malloc and free underneath, which
// GCC cannot see are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
using namespace peerstest;
using vantor::Peers;

constexpr std::uint64_t start = 10'000'000;
constexpr int group = 1;

std::string idNumber (int k)
{
    char text[17];
    std::snprintf (text, sizeof (text), "%016x", k);
    return text;
}

void tickOnce (Peers& peers, const vantor::PeerView& view = {})
{
    peers.tick (group, view, [] (const Peers::Command&) {});
}

// A mapping of a view file made by another Peers, to restamp it between timed scans.
struct ViewMapping
{
    explicit ViewMapping (const std::string& path)
    {
        const int fd = ::open (path.c_str(), O_RDWR | O_CLOEXEC);
        bytes = ::mmap (nullptr, Peers::Wire::size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close (fd);
    }
    ~ViewMapping() { ::munmap (bytes, Peers::Wire::size); }
    void* bytes;
};

void reportAllocations (benchmark::State& state, long before)
{
    state.counters["allocs"] = benchmark::Counter ((double) (allocations - before), benchmark::Counter::kAvgIterations);
}

void tickWithNothingDue (benchmark::State& state)
{
    TempRoot temp;
    FakeClock::set (start);
    Peers peers (idNumber (1), true, temp.root(), FakeClock::read);
    vantor::PeerView view;
    tickOnce (peers, view);

    const long before = allocations;
    for (auto _ : state)
        tickOnce (peers, view);
    reportAllocations (state, before);
}
BENCHMARK (tickWithNothingDue);

void publish (benchmark::State& state)
{
    TempRoot temp;
    FakeClock::set (start);
    Peers peers (idNumber (1), true, temp.root(), FakeClock::read);
    tickOnce (peers);
    ViewMapping own (temp.directory (group) + "/v-" + idNumber (1));
    Peers::Wire wire (own.bytes);
    const auto view = viewCarrying (7);

    const long before = allocations;
    std::uint64_t stamp = start;
    for (auto _ : state)
        wire.write (view, ++stamp);
    reportAllocations (state, before);
}
BENCHMARK (publish);

// One tick of a map whose scan is due; the other maps' stamps are renewed untimed in between.
void scan (benchmark::State& state)
{
    TempRoot temp;
    const int maps = (int) state.range (0);
    FakeClock::set (start);

    std::vector<std::unique_ptr<Peers>> others;
    std::vector<std::unique_ptr<ViewMapping>> otherViews;
    for (int k = 0; k < maps; ++k)
    {
        others.push_back (std::make_unique<Peers> (idNumber (100 + k), true, temp.root(), FakeClock::read));
        tickOnce (*others.back());
        otherViews.push_back (std::make_unique<ViewMapping> (temp.directory (group) + "/v-" + idNumber (100 + k)));
    }
    for (int k = 0; k < (int) state.range (1); ++k)
        writeFile (temp.directory (group) + "/c-" + idNumber (100) + "-" + idNumber (200) + "-" + std::to_string (k + 1),
                   encodeMessage (start, (std::uint64_t) k + 1, 0, 3, 0.5f));

    Peers peers (idNumber (1), true, temp.root(), FakeClock::read);
    const auto view = viewCarrying (3);
    tickOnce (peers, view);

    const long before = allocations;
    std::uint64_t now = start;
    for (auto _ : state)
    {
        state.PauseTiming();
        now += Peers::scanPeriod;
        FakeClock::set (now);
        for (auto& other : otherViews)
            Peers::Wire (other->bytes).write (view, now);
        state.ResumeTiming();

        tickOnce (peers, view);
    }
    reportAllocations (state, before);
    if (peers.remotes.size() != (std::size_t) maps)
        state.SkipWithError ("not every map was seen");
}
BENCHMARK (scan)->ArgNames ({ "maps", "foreignCommands" })->ArgsProduct ({ { 1, 16, 64 }, { 0, 100 } })->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
