/*
 * Tests the process-wide clock and the seeded random source. In virtual mode, time moves only when
 * the program sleeps, and a wall-clock start plus those sleeps gives the local time. Malformed
 * timestamps are refused, and one seed replays one sequence of draws. Each clock test resets the
 * clock before and after, because base::clock() keeps its state from one test to the next.
 */
#include "base/clock.h"
#include "base/random.h"

#include <gtest/gtest.h>

#include <vector>

using namespace base;

TEST(Clock, VirtualTimeAdvancesOnlyBySleeps) {
    base::clock().reset();
    base::clock().setVirtual(true);
    auto start = base::clock().nowMs();
    base::clock().sleepMs(65'000);
    EXPECT_EQ(base::clock().nowMs() - start, 65'000);
    base::clock().sleepUntilMs(start + 1000);  // in the past: nothing
    EXPECT_EQ(base::clock().nowMs() - start, 65'000);
    base::clock().reset();
}

TEST(Clock, NowSetsTheWallClockThatRunsWithVirtualTime) {
    base::clock().reset();
    base::clock().setVirtual(true);
    auto t = parseLocalTimestamp("2024-03-01T10:30:00");
    ASSERT_TRUE(t);
    base::clock().setWallStart(*t);
    // The virtual sleep of 90 500 ms moves 10:30:00 to 10:31:30.5, and localTime drops the half
    // second, so tm_sec is 30. tm_year 124 and tm_mon 2 are 2024 and March in std::tm's counting
    // from 1900 and from zero.
    base::clock().sleepMs(90'500);
    std::tm tm = base::clock().localTime();
    EXPECT_EQ(tm.tm_year, 124);
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_hour, 10);
    EXPECT_EQ(tm.tm_min, 31);
    EXPECT_EQ(tm.tm_sec, 30);
    base::clock().reset();
}

TEST(Clock, RejectsMalformedTimestamps) {
    for (const char* bad : {"", "2024-03-01", "2024-13-01T10:00:00", "2024-03-01T10:30:00x",
                            "2024-03-01 10:30:00", "2024-03-01T25:00:00"})
        EXPECT_FALSE(parseLocalTimestamp(bad)) << bad;
}

TEST(Random, ASeedReplaysTheSameSequence) {
    auto draw = [] {
        std::vector<int64_t> v;
        for (int i = 0; i < 20; ++i) v.push_back(randomBelow(1000));
        return v;
    };
    seedRandom(42);
    auto first = draw();
    seedRandom(42);
    EXPECT_EQ(draw(), first);
    for (int64_t x : first) EXPECT_TRUE(x >= 0 && x < 1000);
    // A bound of zero gives 0 rather than a draw.
    EXPECT_EQ(randomBelow(0), 0);
}
