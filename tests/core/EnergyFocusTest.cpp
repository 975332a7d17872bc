// Source finding in a grid: one and two sources, the conditions for a second one, the
// hysteresis of the followed source, and fading of stale copies.
#include "core/EnergyFocus.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor
{
namespace
{
constexpr std::uint64_t now = 100000;

struct Peak
{
    int column;
    int band;
    float energy;
};

AnalysisGrid gridOf (const std::vector<Peak>& peaks)
{
    AnalysisGrid grid {};
    for (const Peak& p : peaks)
        grid[(std::size_t) (p.band * analysisPositions + p.column)] += p.energy;
    return grid;
}

// One tick with a fresh copy, no smoothing delay.
SourceTracker trackOnce (const std::vector<Peak>& peaks)
{
    SourceTracker tracker;
    tracker.update (gridOf (peaks), now, now, 1.0f);
    return tracker;
}

TEST (SourceFinding, OneColumnIsOneSourceOverTheWholeWidth)
{
    const SourceTracker t = trackOnce ({ { 16, 20, 1.0f } });
    ASSERT_EQ (t.sourceCount, 1);
    EXPECT_FLOAT_EQ (t.sources[0].x, 16.0f);
    EXPECT_FLOAT_EQ (t.sources[0].y, 20.0f);
    EXPECT_EQ (t.sources[0].firstColumn, 0);
    EXPECT_EQ (t.sources[0].lastColumn, 32);
    EXPECT_FLOAT_EQ (t.sources[0].energy, 1.0f);
    EXPECT_FLOAT_EQ (t.sources[0].peak, 1.0f);
    EXPECT_EQ (t.sources[1].energy, 0.0f);
    EXPECT_EQ (t.primaryIndex, 0);
    EXPECT_FLOAT_EQ (t.trackedPosition, 16.0f);
}

TEST (SourceFinding, WindowCentresOnStrongestBand)
{
    // The window is the strongest band ± 2; band 30 lies outside it.
    const SourceTracker t = trackOnce ({ { 10, 10, 1.0f }, { 12, 11, 1.0f }, { 11, 30, 0.5f } });
    ASSERT_EQ (t.sourceCount, 1);
    EXPECT_FLOAT_EQ (t.sources[0].x, 11.0f);
    EXPECT_FLOAT_EQ (t.sources[0].y, 10.5f);
    EXPECT_FLOAT_EQ (t.sources[0].energy, 2.5f);
}

struct SplitCase
{
    const char* name;
    std::vector<Peak> peaks;
    int sources;
    int split; // last column of region 0 when there are two sources
};

TEST (SourceFinding, SecondSourceConditions)
{
    const SplitCase cases[] {
        { "six apart", { { 10, 20, 1 }, { 16, 20, 1 } }, 2, 12 },
        { "five apart", { { 10, 20, 1 }, { 15, 20, 1 } }, 1, 0 },
        { "far apart, unequal", { { 4, 5, 1 }, { 28, 30, 0.3f } }, 2, 6 },
        { "second below 7.5 %", { { 4, 20, 1 }, { 28, 20, 0.07f } }, 1, 0 },
        { "second just above 7.5 %", { { 4, 20, 1 }, { 28, 20, 0.08f } }, 2, 6 },
        { "valley above 62 %", { { 8, 20, 1 }, { 14, 20, 1 }, { 10, 20, 0.5f }, { 11, 20, 0.5f }, { 12, 20, 0.5f } }, 1, 0 },
        { "valley below 62 %", { { 8, 20, 1 }, { 14, 20, 1 }, { 10, 20, 0.3f }, { 11, 20, 0.3f }, { 12, 20, 0.3f } }, 2, 10 },
        // Columns 19 and 29 are too close to the main peak to count, but carry energy: the
        // peak at 4 leaves less than 6 % of the total on its side, then just over 6 %.
        { "side share below 6 %", { { 24, 20, 1 }, { 19, 20, 0.15f }, { 29, 20, 0.15f }, { 4, 20, 0.08f } }, 1, 0 },
        { "side share above 6 %", { { 24, 20, 1 }, { 19, 20, 0.15f }, { 29, 20, 0.15f }, { 4, 20, 0.1f } }, 2, 6 },
    };
    for (const auto& c : cases)
    {
        const SourceTracker t = trackOnce (c.peaks);
        ASSERT_EQ (t.sourceCount, c.sources) << c.name;
        if (c.sources == 2)
        {
            EXPECT_EQ (t.sources[0].lastColumn, c.split) << c.name;
            EXPECT_EQ (t.sources[1].firstColumn, c.split + 1) << c.name;
            EXPECT_EQ (t.sources[1].lastColumn, 32) << c.name;
        }
        else
            EXPECT_EQ (t.sources[1].energy, 0.0f) << c.name;
    }
}

TEST (SourceFinding, WithoutTrackedPositionTheStrongerIsFollowed)
{
    EXPECT_EQ (trackOnce ({ { 4, 20, 0.5f }, { 28, 20, 1.0f } }).primaryIndex, 1);
    EXPECT_EQ (trackOnce ({ { 4, 20, 1.0f }, { 28, 20, 0.5f } }).primaryIndex, 0);
    EXPECT_EQ (trackOnce ({ { 4, 20, 1.0f }, { 28, 20, 1.0f } }).primaryIndex, 0);
}

struct Tick
{
    std::uint64_t time;
    float rightEnergy; // the left source has energy 1
    int primary;
    bool pending;
};

// Following the left source; the right one grows stronger. A switch happens only after
// more than 259 ms of the right source being over 1.25 times as strong, without a break.
TEST (SourceFinding, MainSourceFollowsUnderHysteresis)
{
    const Tick ticks[] {
        { 0, 0.5f, 0, false },    // first tick: the stronger, left
        { 33, 1.2f, 0, false },   // stronger but not by 1.25
        { 66, 1.3f, 0, true },    // pending from 66
        { 300, 1.3f, 0, true },   // 234 ms
        { 325, 1.3f, 0, true },   // 259 ms: not more than 259
        { 326, 1.3f, 1, false },  // 260 ms: switch
        { 400, 0.9f, 1, false },  // now following the right one; the left is not 1.25 × stronger
        { 450, 0.7f, 1, true },   // left 1/0.7 = 1.43 ×: pending from 450
        { 600, 0.85f, 1, false }, // break: 1/0.85 = 1.18 ×
        { 650, 0.7f, 1, true },   // pending again from 650
        { 900, 0.7f, 1, true },   // 250 ms: not yet
        { 911, 0.7f, 0, false },  // 261 ms: back to the left
    };
    SourceTracker tracker;
    for (const Tick& tick : ticks)
    {
        tracker.update (gridOf ({ { 4, 20, 1.0f }, { 28, 20, tick.rightEnergy } }), now + tick.time, now + tick.time, 1.0f);
        ASSERT_EQ (tracker.sourceCount, 2) << "at " << tick.time;
        EXPECT_EQ (tracker.primaryIndex, tick.primary) << "at " << tick.time;
        EXPECT_EQ (tracker.pendingSwitchTime != 0, tick.pending) << "at " << tick.time;
        EXPECT_EQ (tracker.trackedPosition, tracker.sources[(std::size_t) tick.primary].x);
    }
}

struct StaleCase
{
    const char* name;
    std::uint64_t stamp;
};

TEST (SourceFinding, StaleCopiesFadeToNoSource)
{
    const StaleCase cases[] { { "no stamp", 0 }, { "from the future", now + 1 }, { "750 ms old", now - 750 } };
    const AnalysisGrid grid = gridOf ({ { 16, 20, 1.0f } });
    for (const auto& c : cases)
    {
        SourceTracker tracker;
        tracker.update (grid, now, now, 0.5f);
        ASSERT_EQ (tracker.sourceCount, 1);
        float expected = 0.5f;
        int ticks = 0;
        while (tracker.sourceCount != 0)
        {
            tracker.update (grid, c.stamp, now, 0.5f);
            expected *= 0.5f;
            ++ticks;
            EXPECT_FLOAT_EQ (tracker.smoothed[20 * analysisPositions + 16], expected) << c.name;
        }
        EXPECT_LE (expected, 5e-8f) << c.name;
        EXPECT_GT (expected * 2, 5e-8f) << c.name << ": gone on the first tick at or below the limit";
        EXPECT_EQ (tracker.trackedPosition, -1.0f);
        EXPECT_EQ (tracker.sources[0].energy, 0.0f);
        ASSERT_LT (ticks, 100);
    }
    // 749 ms old is still fresh.
    SourceTracker tracker;
    tracker.update (grid, now - 749, now, 0.5f);
    EXPECT_FLOAT_EQ (tracker.smoothed[20 * analysisPositions + 16], 0.5f);
}
} // namespace
} // namespace vantor
