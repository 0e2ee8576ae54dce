#include "foundation/base/GameClock.h"

#include "support/DrivenGameClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace stage2d {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(GameClock, ScopedSourcesNestAndPutTheOneBeforeBack) {
    const auto steadyBefore = std::chrono::steady_clock::now();
    const auto unchanged = GameClock::now();
    EXPECT_GE(unchanged, steadyBefore);
    {
        test::DrivenGameClock outer;
        outer.advance(seconds(3));
        EXPECT_EQ(GameClock::now(), outer.now());
        {
            GameClock::TimePoint innerNow{hours(7)};
            const GameClock::ScopedSource inner({[&innerNow] { return innerNow; }, {}});
            EXPECT_EQ(GameClock::now(), innerNow);
        }
        EXPECT_EQ(GameClock::now(), outer.now());
    }
    // The steady clock again: between two readings of it.
    const auto read = GameClock::now();
    EXPECT_GE(read, unchanged);
    EXPECT_LE(read, std::chrono::steady_clock::now());
}

TEST(GameClock, WaitsGoToTheSource) {
    test::DrivenGameClock clock;
    const auto start = clock.now();
    GameClock::sleepFor(milliseconds(500));
    GameClock::sleepFor(milliseconds(250));
    EXPECT_EQ(clock.waited(), milliseconds(750));
    EXPECT_EQ(GameClock::now() - start, milliseconds(750));
}

// A frame measures from the last frame's reading: when a source is put in or
// taken out between two readings, the interval counts from the change (as if
// the new source had always run), never across two clocks whose readings do
// not compare, whichever way the new source lies from the old one.
TEST(GameClock, AnIntervalAcrossAChangeOfSourceCountsFromTheChange) {
    struct Case {
        const char* name;
        GameClock::TimePoint innerStart;
    };
    const Case cases[] = {
        {"behind", GameClock::TimePoint{}},
        {"level", GameClock::TimePoint{hours(1)}},
        {"ahead", GameClock::TimePoint{hours(1000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DrivenGameClock outer;
        const GameClock::Mark beforeTheChange = GameClock::mark();
        outer.advance(seconds(5));
        std::optional<GameClock::Mark> onTheInner;
        {
            GameClock::TimePoint innerNow = c.innerStart;
            const GameClock::ScopedSource inner({[&innerNow] { return innerNow; }, {}});
            innerNow += seconds(2);
            EXPECT_EQ(GameClock::mark().since(beforeTheChange), seconds(2));
            onTheInner = GameClock::mark();
            innerNow += seconds(1);
            EXPECT_EQ(GameClock::mark().since(*onTheInner), seconds(1)) << "one source: the plain difference";
        }
        outer.advance(seconds(3));
        EXPECT_EQ(GameClock::mark().since(*onTheInner), seconds(3));
        // The outer source came back: a new start too, although the readings were on it before.
        EXPECT_EQ(GameClock::mark().since(beforeTheChange), seconds(3));
    }
}

}  // namespace
}  // namespace stage2d
