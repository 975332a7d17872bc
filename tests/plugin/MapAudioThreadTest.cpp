// Vantor Map's audio thread discipline: processBlock allocates nothing, takes no lock and
// makes no system call while every stage is moving; and the guard that counts them does count.
#include "AudioThreadGuard.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

using namespace testing_support;

// The guard sees what it is there to catch: exactly one allocation (by new or by malloc), one
// lock and one system call each, and nothing in work that has none.
TEST (AudioThreadGuard, CatchesOneAllocationOneLockAndOneSystemCall)
{
    const auto none = countAllocationsAndLocks ([] {});
    EXPECT_EQ (none.allocations, 0);
    EXPECT_EQ (none.locks, 0);

    EXPECT_EQ (countAllocationsAndLocks ([] { int* volatile p = new int (1); delete p; }).allocations, 1);
    EXPECT_EQ (countAllocationsAndLocks ([] { void* volatile p = std::malloc (16); std::free (p); }).allocations, 1);

    std::mutex mutex;
    const auto locked = countAllocationsAndLocks ([&] { const std::lock_guard<std::mutex> lock (mutex); });
    EXPECT_EQ (locked.locks, 1);
    EXPECT_EQ (locked.allocations, 0);

    EXPECT_TRUE (runsWithoutSystemCalls ([] {}));
    EXPECT_FALSE (runsWithoutSystemCalls ([] { ::syscall (SYS_getppid); }));
}

TEST (MapAudio, ProcessBlockAllocatesNothingLocksNothingAndMakesNoSystemCall)
{
    auto processor = createProcessor();
    setPlain (*processor, "depth", 0.5f);
    setPlain (*processor, "eq1_gain", 6);
    setPlain (*processor, "eq4_shape", 2);
    setPlain (*processor, "eq2_pan", -0.3f);
    processor->prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    auto buffer = makeSignal (2, 512);

    // Every stage moving: the host changes values between blocks (outside what is counted),
    // bands retarget and glide, ramps run and analyzer frames complete and publish.
    AudioThreadCounts total;
    for (int block = 0; block < 64; ++block)
    {
        setPlain (*processor, "width", (float) (block % 10) / 5.0f);
        setPlain (*processor, "eq1_frequency", 100.0f + 50.0f * (float) block);
        setPlain (*processor, "depth", (float) (block % 3) / 3.0f - 0.3f);
        const auto counts = countAllocationsAndLocks ([&] { processor->processBlock (buffer, midi); });
        total.allocations += counts.allocations;
        total.locks += counts.locks;
    }
    EXPECT_EQ (total.allocations, 0);
    EXPECT_EQ (total.locks, 0);

    setPlain (*processor, "pan", 0.7f);
    setPlain (*processor, "eq4_frequency", 3000.0f);
    EXPECT_TRUE (runsWithoutSystemCalls ([&] {
        for (int block = 0; block < 64; ++block)
            processor->processBlock (buffer, midi);
    }));
}
