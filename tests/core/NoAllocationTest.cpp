// The audio thread's calls never allocate: counted, not assumed.
#include "AllocationCounter.h"
#include "core/Analyzer.h"
#include "core/Band.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vantor
{
namespace
{
using test::allocationsOnThisThread;

// If the counter missed allocations, the zero count in the next test would prove nothing.
TEST (NoAllocation, CounterSeesAllocations)
{
    const std::size_t before = allocationsOnThisThread();
    // One allocation holds the vector object and another its 100 ints, hence at least two.
    auto vector = std::make_unique<std::vector<int>> (100);
    EXPECT_GE (allocationsOnThisThread() - before, 2u);
    // Plain malloc is checked only where the counter reports that it hooks it; there each call
    // counts exactly once.
    if (test::countsMalloc())
    {
        const std::size_t beforeMalloc = allocationsOnThisThread();
        // The volatile pointer keeps the malloc and free pair from being optimised away.
        void* volatile p = std::malloc (64);
        std::free (p);
        EXPECT_EQ (allocationsOnThisThread() - beforeMalloc, 1u);
    }
}

// Seven bands and the analyzer as a processor runs them: per-block retargeting, gliding and
// settled blocks with a ramping matrix, the end-of-block check, a NaN, several published grids
// and their reading.
TEST (NoAllocation, AudioThreadCalls)
{
    // Allocated before the count starts, so only the calls under test are counted.
    auto bands = std::make_unique<std::array<Band, 7>>();
    auto analyzer = std::make_unique<Analyzer>();
    auto copy = std::make_unique<AnalysisGrid>();
    std::uint64_t stamp = 0;

    // prepare is inside the counted span, so preparing must not allocate either.
    const std::size_t before = allocationsOnThisThread();
    analyzer->prepare (96000);
    for (int b = 0; b < 7; ++b)
        (*bands)[(std::size_t) b].prepare (96000, { 100.0f * (float) (b + 1), 6.0f, 1.0f, 0.5f, b % 3, b % 6, b % 4 });
    int settledBlocks = 0, glidingBlocks = 0;
    // The first two entries ramp over 500 samples, which ends inside each 512-sample block; the
    // other two hold.
    const auto matrix = Band::MatrixRamp { { LinearRamp { 1, -0.001f, 0.5f, 500 }, LinearRamp { 0, 0.001f, 0.5f, 500 },
                                             LinearRamp::constant (0), LinearRamp::constant (1) } };
    for (int block = 0; block < 100; ++block)
    {
        // Band b is retargeted in blocks b and b + 10 only. From block 20 on, the bands can
        // settle, so both the gliding and the settled paths run.
        for (int b = 0; b < 7; ++b)
            if (block % 10 == b && block < 20)
                (*bands)[(std::size_t) b].setTarget ({ 300.0f * (float) (b + 1), -6.0f, 4.0f, -0.5f, (b + 1) % 3, (b + 2) % 6, (b + 1) % 4 });
        std::array<float, 512> left, right;
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            // A NaN in block 50 runs the recovery path under the count.
            left[n] = block == 50 && n == 7 ? NAN : std::sin (0.01f * (float) n);
            right[n] = 0.5f * left[n];
        }
        (Band::allSettled (bands->data(), 7) ? settledBlocks : glidingBlocks) += 1;
        Band::processEqMatrixPanBlock (bands->data(), 7, &matrix, left.data(), right.data(), 512);
        // Even blocks use the block push and odd blocks the per-sample push, so both analyzer
        // entry points are counted.
        if (block % 2 == 0)
            analyzer->pushBlock (left.data(), right.data(), 512);
        else
            for (std::size_t n = 0; n < left.size(); ++n)
                analyzer->push (left[n], right[n]);
        for (Band& band : *bands)
            band.finishBlock();
    }
    analyzer->finish();
    const bool read = analyzer->readGrid (*copy, stamp);
    // Everything from prepare through readGrid must have allocated nothing.
    EXPECT_EQ (allocationsOnThisThread() - before, 0u);
    EXPECT_TRUE (read) << "the run published grids";
    EXPECT_GT (settledBlocks, 10);
    EXPECT_GT (glidingBlocks, 10);
}
} // namespace
} // namespace vantor
