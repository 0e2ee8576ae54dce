/*
 * Drives schedulers by calling update with chosen elapsed times and checks which callbacks ran, in
 * what order and with what dt. A tick runs the per-frame updates by priority, then the timers, and
 * at its end the functions queued for the engine thread. A timer's first tick only starts it, so
 * many tests begin with update(0.0f). Targets are mostly bare addresses that serve as keys. The
 * script tests install a recording engine in the shared manager, and the queue tests open the
 * engine-thread queue on the fixture's scheduler and close it again.
 */
#include "core/base/Scheduler.h"

#include "core/base/EngineThreadQueue.h"

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "foundation/script/ScriptEngineManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace stage2d {
namespace {

// Distinct addresses to use as opaque targets.
struct Targets {
    // Eight one-byte slots give eight distinct addresses, so valid indexes run from 0 to 7. The
    // tests pass the addresses on as identities and keep nothing in the slots.
    char slots[8] = {};
    void* operator[](int i) { return &slots[i]; }
};

class SchedulerTest : public testing::Test {
protected:
    // Runs while the scheduler member still exists, so objects waiting in the autorelease pool are
    // released before the scheduler goes and before the next test starts.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    Scheduler scheduler;  // a Ref on the stack: the test owns it outright
    Targets targets;
};

// --- the timer rule ----------------------------------------------------------

struct TimerCase {
    const char* name;
    float interval;
    // Counts the firings after the first one: 2 gives three firings and 0 gives one.
    unsigned int repeat;
    float delay;
    std::vector<float> ticks;  // the first tick only starts the timer
    std::vector<float> fired;  // the dt each firing received
    bool stillScheduled;
};

TEST_F(SchedulerTest, TimersFireByTheTimerRule) {
    // The time of the first tick is not counted: with interval 1.0 the 0.3 is ignored and 0.5 +
    // 0.5 gives the firing. With delay 0.5 and interval 0, the ticks 0.3 + 0.3 reach 0.6, so the
    // delayed firing receives 0.5 and a second one in the same tick receives the 0.1 left over.
    const TimerCase cases[] = {
        {"interval 1.0 fires once a full second has accumulated",
         1.0f,
         REPEAT_FOREVER,
         0.0f,
         {0.3f, 0.5f, 0.5f},
         {1.0f},
         true},
        {"a 0.35 s tick on an interval of 0.1 fires three times",
         0.1f,
         REPEAT_FOREVER,
         0.0f,
         {0.0f, 0.35f},
         {0.1f, 0.1f, 0.1f},
         true},
        {"interval 0 fires every tick with the accumulated time",
         0.0f,
         REPEAT_FOREVER,
         0.0f,
         {0.016f, 0.02f, 0.03f},
         {0.02f, 0.03f},
         true},
        {"repeat 2 fires three times and removes itself",
         0.1f,
         2,
         0.0f,
         {0.0f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f},
         {0.1f, 0.1f, 0.1f},
         false},
        {"the delayed firing counts as the first of repeat + 1",
         0.1f,
         2,
         0.2f,
         {0.0f, 0.2f, 0.1f, 0.1f, 0.1f},
         {0.2f, 0.1f, 0.1f},
         false},
        {"delay 0.5 with interval 0 fires twice when the delay is reached",
         0.0f,
         REPEAT_FOREVER,
         0.5f,
         {0.0f, 0.3f, 0.3f},
         {0.5f, 0.3f + 0.3f - 0.5f},
         true},
        {"repeat 0 fires once", 0.1f, 0, 0.0f, {0.0f, 0.5f, 0.5f}, {0.1f}, false},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scheduler for each case, because the cases share one key and one target. On a
        // common scheduler a timer left by an earlier case would only have its interval changed.
        Scheduler local;
        std::vector<float> fired;
        local.schedule([&fired](float dt) { fired.push_back(dt); }, targets[0], c.interval, c.repeat, c.delay, false,
                       "timer");
        for (float tick : c.ticks) local.update(tick);
        ASSERT_EQ(fired.size(), c.fired.size());
        // Remainders such as 0.6 - 0.5 carry rounding errors in single precision, so the values
        // are compared with a tolerance.
        for (size_t i = 0; i < fired.size(); ++i) EXPECT_NEAR(fired[i], c.fired[i], 1e-6f) << i;
        EXPECT_EQ(local.isScheduled("timer", targets[0]), c.stillScheduled);
    }
}

// The three firings use 0.3 of the 0.35 s tick, and about 0.05 s stays on the timer. The two short
// ticks then add 0.04 and 0.02, and only the second brings the sum past 0.1.
TEST_F(SchedulerTest, ALongTickKeepsTheRemainderForTheNextFiring) {
    int fired = 0;
    scheduler.schedule([&fired](float) { ++fired; }, targets[0], 0.1f, false, "t");
    scheduler.update(0.0f);
    scheduler.update(0.35f);
    EXPECT_EQ(fired, 3);
    scheduler.update(0.04f);  // 0.05 + 0.04 < 0.1
    EXPECT_EQ(fired, 3);
    scheduler.update(0.02f);  // 0.05 + 0.06 >= 0.1
    EXPECT_EQ(fired, 4);
}

TEST_F(SchedulerTest, AnIntervalBelowThePrecisionOfTheBacklogFiresOncePerTickInsteadOfForever) {
    // 1 s minus 1 ns is 1 s in single precision: firing can never reduce the
    // backlog. The callback gives up after 1000 firings so that a fault shows
    // as a failure rather than a hang.
    int fired = 0;
    scheduler.schedule(
        [&](float) {
            if (++fired == 1000) scheduler.unschedule("tiny", targets[0]);
        },
        targets[0], 1e-9f, false, "tiny");
    scheduler.update(0.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(fired, 1);
    // The backlog of 1 s is still there, so even a tick of zero length fires the timer once more.
    // It is neither thrown away nor worked off in a single tick.
    scheduler.update(0.0f);
    EXPECT_EQ(fired, 2);
    EXPECT_TRUE(scheduler.isScheduled("tiny", targets[0]));
}

TEST_F(SchedulerTest, ReschedulingAKeyChangesOnlyItsInterval) {
    std::vector<float> first;
    int second = 0;
    scheduler.schedule([&first](float dt) { first.push_back(dt); }, targets[0], 1.0f, REPEAT_FOREVER, 0.0f, false, "k");
    scheduler.update(0.0f);
    scheduler.update(0.5f);
    // Another callback, repeat, delay and paused flag: all ignored.
    scheduler.schedule([&second](float) { ++second; }, targets[0], 0.25f, 0, 5.0f, true, "k");
    scheduler.update(0.0f);  // not restarted: the 0.5 s already counted fire twice now
    // Quarter and half seconds are exact in binary, so the values can be compared with ==. Had the
    // new repeat of 0 been taken over, there would be one firing instead of two.
    EXPECT_EQ(first, (std::vector<float>{0.25f, 0.25f}));
    scheduler.update(0.25f);
    EXPECT_EQ(first.size(), 3u);  // still repeating forever
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(scheduler.isTargetPaused(targets[0]));
}

// Derives from Ref because the selector overloads take a Ref target and a member pointer cast to
// SEL_SCHEDULE. Such a pointer may only be called on an object that really is a SelectorTarget.
class SelectorTarget : public Ref {
public:
    void tick(float dt) { ticks.push_back(dt); }
    void other(float) { ++others; }
    std::vector<float> ticks;
    int others = 0;
};

TEST_F(SchedulerTest, SelectorTimersShareTheTargetsEntryWithKeyedOnes) {
    SelectorTarget target;
    auto tick = static_cast<SEL_SCHEDULE>(&SelectorTarget::tick);
    auto other = static_cast<SEL_SCHEDULE>(&SelectorTarget::other);
    int keyed = 0;
    scheduler.schedule(tick, &target, 0.5f, false);
    scheduler.schedule(tick, &target, 0.25f, false);  // interval only
    scheduler.schedule([&keyed](float) { ++keyed; }, &target, 0.0f, false, "k");
    EXPECT_TRUE(scheduler.isScheduled(tick, &target));
    EXPECT_FALSE(scheduler.isScheduled(other, &target));
    EXPECT_TRUE(scheduler.isScheduled("k", &target));

    scheduler.update(0.0f);
    scheduler.update(0.5f);
    // A single tick of 0.5 gives two firings of 0.25, so the second schedule call changed the
    // interval of the existing timer. A second timer beside the first would have added a firing of
    // 0.5.
    EXPECT_EQ(target.ticks, (std::vector<float>{0.25f, 0.25f}));
    EXPECT_EQ(keyed, 1);

    scheduler.unschedule(tick, &target);
    EXPECT_FALSE(scheduler.isScheduled(tick, &target));
    EXPECT_TRUE(scheduler.isScheduled("k", &target));
    // The target is a local and is destroyed before the fixture's scheduler, so its remaining
    // timer has to go while the target is still alive.
    scheduler.unscheduleAllForTarget(&target);
    EXPECT_FALSE(scheduler.isScheduled("k", &target));
}

// A target whose callback lets go of the last other reference to it (as a
// script that removes its node does) and then goes on with its own state.
class SelfReleasing : public Ref {
public:
    SelfReleasing(Scheduler& scheduler, int& destroyed) : _scheduler(scheduler), _destroyed(destroyed) {}
    ~SelfReleasing() override {
        // Takes the object's update and timers out as it is destroyed, so that no entry goes on
        // pointing at it.
        _scheduler.unscheduleAllForTarget(this);
        ++_destroyed;
    }
    void update(float) {
        // Gives up the reference that came with new. The increment that follows still writes to
        // the object, so it depends on the scheduler holding a reference of its own until the
        // callback returns.
        release();
        ++calls;
    }
    void tick(float) {
        // The same pattern through a selector timer, which reaches the target by another path than
        // the per-frame update and needs the same protection.
        release();
        ++calls;
    }
    int calls = 0;

private:
    Scheduler& _scheduler;
    int& _destroyed;
};

TEST_F(SchedulerTest, ATargetThatLetsGoOfItselfInItsCallbackFinishesTheCall) {
    int destroyed = 0;
    // No pointer to either object is kept here: each one gives up its own creation reference in
    // its callback, and the destroyed counter is the only trace of it.
    scheduler.scheduleUpdate(new SelfReleasing(scheduler, destroyed), 0, false);
    scheduler.schedule(static_cast<SEL_SCHEDULE>(&SelfReleasing::tick), new SelfReleasing(scheduler, destroyed), 0.0f,
                       false);
    scheduler.update(0.0f);  // the update runs; the timer starts
    EXPECT_EQ(destroyed, 1);
    scheduler.update(0.1f);
    EXPECT_EQ(destroyed, 2);
    scheduler.update(0.1f);  // nothing is left to run
    EXPECT_EQ(destroyed, 2);
}

TEST_F(SchedulerTest, NullTargetsEmptyKeysAndUnknownNamesAreIgnored) {
    int fired = 0;
    scheduler.schedule([&fired](float) { ++fired; }, targets[0], 0.0f, false, "k");
    // None of the following calls matches an existing timer or update: an empty key, a null
    // target, an unknown key, the right key with the wrong target, and an unknown script id. The
    // timer "k" has to survive them all and still fire.
    scheduler.unschedule("", targets[0]);
    scheduler.unschedule("k", nullptr);
    scheduler.unschedule("missing", targets[0]);
    scheduler.unschedule("k", targets[1]);
    scheduler.unschedule(static_cast<SEL_SCHEDULE>(nullptr), static_cast<Ref*>(nullptr));
    scheduler.unscheduleUpdate(nullptr);
    scheduler.unscheduleAllForTarget(nullptr);
    scheduler.unscheduleScriptEntry(12345);
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_EQ(fired, 1);
    // Asking about a target that was never scheduled answers not paused.
    EXPECT_FALSE(scheduler.isTargetPaused(targets[1]));
}

// --- per-frame updates -----------------------------------------------------------

TEST_F(SchedulerTest, PerFrameUpdatesRunByPriorityThenRegistrationOrder) {
    std::vector<std::string> order;
    struct Reg {
        int target;
        int priority;
        const char* name;
    } regs[] = {{0, 1, "1a"},
                {1, 0, "0a"},
                {2, -1, "-1a"},
                {3, 0, "0b"},
                {4, 1, "1b"},
                {5, -1, "-1b"},
                {6, SYSTEM_PRIORITY, "system"},
                {7, -5, "-5"}};
    // The registrations are not in priority order, so the expected order can only come from
    // sorting. Entries of equal priority keep the order of registration: "1a" was added first and
    // "1b" fifth, and they still run as neighbours at the end.
    for (const Reg& r : regs) {
        std::string name = r.name;
        scheduler.schedulePerFrame([&order, name](float) { order.push_back(name); }, targets[r.target], r.priority,
                                   false);
    }
    scheduler.update(0.016f);
    EXPECT_EQ(order, (std::vector<std::string>{"system", "-5", "-1a", "-1b", "0a", "0b", "1a", "1b"}));
}

TEST_F(SchedulerTest, RegisteringAgainWithTheSamePriorityChangesNothing) {
    int firstCalls = 0, secondCalls = 0;
    scheduler.schedulePerFrame([&](float) { ++firstCalls; }, targets[0], 3, false);
    // Target and priority match the existing entry, so both the new callback and the paused flag
    // of true are dropped. The first callback still runs and the target does not count as paused.
    scheduler.schedulePerFrame([&](float) { ++secondCalls; }, targets[0], 3, true);
    scheduler.update(0.1f);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_FALSE(scheduler.isTargetPaused(targets[0]));

    // Another priority replaces the entry, callback and flag included.
    scheduler.schedulePerFrame([&](float) { ++secondCalls; }, targets[0], -3, false);
    scheduler.update(0.1f);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
}

TEST_F(SchedulerTest, PerFrameCallbacksMayAddAndRemoveUpdatesDuringATick) {
    std::vector<std::string> order;
    // The inner lambda copies the name pointer, because it is called long after recorder has
    // returned. The pointers come from string literals, so they stay valid; order is held by
    // reference and has to outlive the ticks.
    auto recorder = [&order](const char* name) { return [&order, name](float) { order.push_back(name); }; };
    // a removes c (later in the same list) and itself; b inserts d right after
    // itself (next tick) and e at priority 1 (walked later: same tick).
    scheduler.schedulePerFrame(
        [&](float) {
            order.push_back("a");
            scheduler.unscheduleUpdate(targets[2]);
            scheduler.unscheduleUpdate(targets[0]);
        },
        targets[0], 0, false);
    scheduler.schedulePerFrame(
        [&](float) {
            order.push_back("b");
            scheduler.schedulePerFrame(recorder("d"), targets[3], 0, false);
            scheduler.schedulePerFrame(recorder("e"), targets[4], 1, false);
        },
        targets[1], 0, false);
    scheduler.schedulePerFrame(recorder("c"), targets[2], 0, false);

    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "e"}));
    order.clear();
    scheduler.update(0.1f);
    // b re-registers d and e with their own priorities: no change.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "d", "e"}));
}

TEST_F(SchedulerTest, ATickAskedForInsideARunningTickIsRefused) {
    // a takes b (its successor in the running list) out, then asks for a
    // tick of its own: that tick would run everything again and free b's
    // entry while the running tick's walk still holds it.
    std::vector<std::string> order;
    auto recorder = [&order](const char* name) { return [&order, name](float) { order.push_back(name); }; };
    // Keeps the test finite if the inner tick were to run after all: the callback would then log a
    // second "a" and return, and the comparison below would fail instead of recursing without end.
    bool inside = false;
    scheduler.schedulePerFrame(
        [&](float) {
            order.push_back("a");
            scheduler.unscheduleUpdate(targets[1]);
            if (inside) return;
            inside = true;
            scheduler.update(0.1f);
            inside = false;
        },
        targets[0], 0, false);
    scheduler.schedulePerFrame(recorder("b"), targets[1], 0, false);
    scheduler.schedulePerFrame(recorder("c"), targets[2], 1, false);

    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
    order.clear();
    // The refusal concerns only the inner call. The next tick from outside runs normally, with b
    // still gone.
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
}

// With "late" inserted, the list reads -5, -3, -2, and the walk reaches the new entry after "x".
// An entry placed directly behind the running one waits for the next tick instead, as "d" does in
// PerFrameCallbacksMayAddAndRemoveUpdatesDuringATick.
TEST_F(SchedulerTest, AnUpdateInsertedFurtherAlongTheRunningListRunsInTheSameTick) {
    std::vector<std::string> order;
    scheduler.schedulePerFrame([&](float) { order.push_back("x"); }, targets[0], -3, false);
    scheduler.schedulePerFrame(
        [&](float) {
            order.push_back("a");
            // After "x" (priority -3 > -5), not directly after the running entry.
            scheduler.schedulePerFrame([&](float) { order.push_back("late"); }, targets[2], -2, false);
        },
        targets[1], -5, false);
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "x", "late"}));
}

// --- changes during the timer phase -------------------------------------------

TEST_F(SchedulerTest, ATimerUnscheduledByItsOwnCallbackStopsAtOnce) {
    int fired = 0;
    scheduler.schedule(
        [&](float) {
            ++fired;
            // The 0.35 s tick owes three firings of 0.1 s. Removal inside the first one has to
            // cancel the other two, so a timer must be checked again after each callback and not
            // just once per tick.
            scheduler.unschedule("self", targets[0]);
        },
        targets[0], 0.1f, false, "self");
    scheduler.update(0.0f);
    scheduler.update(0.35f);  // would fire three times
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(scheduler.isScheduled("self", targets[0]));
    scheduler.update(0.35f);
    EXPECT_EQ(fired, 1);
}

TEST_F(SchedulerTest, ALastFiringThatReplacesItsOwnKeyKeepsTheReplacement) {
    // The old timer is exhausted by this firing, but it was already removed by
    // its callback: cancelling it must not take the new timer of the same key.
    std::vector<std::string> fired;
    scheduler.schedule(
        [&](float) {
            fired.push_back("old");
            // This has to come before the schedule call. While the key still exists, scheduling it
            // again only changes the interval, and the "new" callback would be ignored.
            scheduler.unschedule("k", targets[0]);
            scheduler.schedule([&](float) { fired.push_back("new"); }, targets[0], 0.0f, false, "k");
        },
        targets[0], 0.1f, 0, 0.0f, false, "k");
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_TRUE(scheduler.isScheduled("k", targets[0]));
    scheduler.update(0.1f);
    EXPECT_EQ(fired, (std::vector<std::string>{"old", "new"}));
}

TEST_F(SchedulerTest, RemovingTheLastTimerAndSchedulingANewOneInTheSameStepKeepsTheEntry) {
    // Removing one timer moves the running index back, so the new timer in
    // its place is visited (and started) in the same step; removing them all
    // leaves the index alone, so the new timer first starts in the next tick.
    const struct {
        const char* name;
        bool removeAll;
        // Ticks are counted from 0: tick 0 starts the old timer and tick 1 fires it. With 2, the
        // new timer was started during tick 1 and fires in the next one; with 3, it starts in tick
        // 2 and fires one tick later.
        int tickOfFirstFiring;
    } cases[] = {{"unschedule", false, 2}, {"unscheduleAllForTarget", true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduler local;
        std::vector<std::string> fired;
        local.schedule(
            [&](float) {
                fired.push_back("old");
                if (c.removeAll)
                    local.unscheduleAllForTarget(targets[0]);
                else
                    local.unschedule("old", targets[0]);
                // The lookup already answers no while the removed timer's own callback is still
                // running, so the schedule call below creates a new timer.
                EXPECT_FALSE(local.isScheduled("old", targets[0]));
                local.schedule([&](float) { fired.push_back("new"); }, targets[0], 0.0f, false, "new");
            },
            targets[0], 0.0f, REPEAT_FOREVER, 0.0f, false, "old");
        local.update(0.0f);
        local.update(0.1f);
        EXPECT_EQ(fired, (std::vector<std::string>{"old"}));
        // Runs the ticks in which "new" must still be silent: none for the case of 2, and one for
        // the case of 3.
        for (int tick = 2; tick < c.tickOfFirstFiring; ++tick) local.update(0.1f);
        EXPECT_EQ(fired, (std::vector<std::string>{"old"}));
        local.update(0.1f);
        EXPECT_EQ(fired, (std::vector<std::string>{"old", "new"}));
        EXPECT_TRUE(local.isScheduled("new", targets[0]));
    }
}

TEST_F(SchedulerTest, ATimerOfANewTargetCreatedDuringTheTimerPhaseStartsInTheSameTick) {
    int fired = 0;
    // The creator has repeat 0 and is gone after its one firing, so the third tick has only the
    // late timer to run. The 0.1 s of the tick that creates the late timer merely starts it and
    // does not make it fire.
    scheduler.schedule([&](float) { scheduler.schedule([&](float) { ++fired; }, targets[1], 0.0f, false, "late"); },
                       targets[0], 0.0f, 0, 0.0f, false, "creator");
    scheduler.update(0.0f);
    scheduler.update(0.1f);  // creator fires; the new timer starts in this tick
    EXPECT_EQ(fired, 0);
    scheduler.update(0.1f);
    EXPECT_EQ(fired, 1);
}

TEST_F(SchedulerTest, TimerCallbacksMayRemoveOtherTimersAndEverything) {
    std::vector<std::string> fired;
    scheduler.schedule(
        [&](float) {
            fired.push_back("a");
            scheduler.unschedule("b", targets[0]);         // later in the same array
            scheduler.unscheduleAllForTarget(targets[1]);  // a later target
        },
        targets[0], 0.0f, false, "a");
    scheduler.schedule([&](float) { fired.push_back("b"); }, targets[0], 0.0f, false, "b");
    scheduler.schedule([&](float) { fired.push_back("c"); }, targets[1], 0.0f, false, "c");
    scheduler.schedule(
        [&](float) {
            fired.push_back("d");
            scheduler.unscheduleAll();
        },
        targets[2], 0.0f, false, "d");
    scheduler.schedule([&](float) { fired.push_back("e"); }, targets[3], 0.0f, false, "e");
    scheduler.schedulePerFrame([&](float) { fired.push_back("update"); }, targets[4], 0, false);

    // Starts the timers and already runs the per-frame update once. That entry is cleared away, so
    // the next list shows one complete tick.
    scheduler.update(0.0f);
    fired.clear();
    scheduler.update(0.1f);
    // The update comes first because the timers run after it. The callback "a" takes out "b" and
    // "c" before they are reached, and "d" then empties the scheduler, so "e" does not fire and
    // the tick after this one runs nothing.
    EXPECT_EQ(fired, (std::vector<std::string>{"update", "a", "d"}));
    fired.clear();
    scheduler.update(0.1f);
    EXPECT_TRUE(fired.empty());
}

TEST_F(SchedulerTest, APerFrameCallbackMayUnscheduleEverything) {
    int calls = 0;
    scheduler.schedulePerFrame(
        [&](float) {
            ++calls;
            // Empties the scheduler while the per-frame walk is still on this entry. The update of
            // priority 0 and the timer would both come later in the same tick, and neither may run
            // any more, so calls stays at 1.
            scheduler.unscheduleAll();
        },
        targets[0], -1, false);
    scheduler.schedulePerFrame([&](float) { ++calls; }, targets[1], 0, false);
    scheduler.schedule([&](float) { ++calls; }, targets[2], 0.0f, false, "t");
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(calls, 1);
}

// --- pausing ---------------------------------------------------------------------------

TEST_F(SchedulerTest, PausingATargetStopsItsTimersAndItsUpdate) {
    int timer = 0, update = 0;
    scheduler.schedule([&](float) { ++timer; }, targets[0], 0.0f, false, "t");
    scheduler.schedulePerFrame([&](float) { ++update; }, targets[0], 0, false);
    scheduler.update(0.0f);
    scheduler.pauseTarget(targets[0]);
    EXPECT_TRUE(scheduler.isTargetPaused(targets[0]));
    scheduler.update(0.1f);
    EXPECT_EQ(timer, 0);
    // The one update is from the tick before the pause. That tick only started the timer, which is
    // why the timer count is still 0.
    EXPECT_EQ(update, 1);
    scheduler.resumeTarget(targets[0]);
    scheduler.update(0.1f);
    EXPECT_EQ(timer, 1);
    EXPECT_EQ(update, 2);
}

TEST_F(SchedulerTest, ATimerEntryKeepsThePausedFlagOfItsFirstTimer) {
    int fired = 0;
    scheduler.schedule([&](float) { ++fired; }, targets[0], 0.0f, true, "first");
    // The paused flag belongs to the target's entry and not to the single timer. The entry was
    // created paused by the first call, so passing false here does not wake it, and neither timer
    // fires.
    scheduler.schedule([&](float) { ++fired; }, targets[0], 0.0f, false, "second");
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(scheduler.isTargetPaused(targets[0]));
}

TEST_F(SchedulerTest, PauseAllWithAMinimumPriorityLeavesLowerUpdatesRunning) {
    std::vector<int> ran;
    const int priorities[] = {-2, 0, 2};
    for (int i = 0; i < 3; ++i) {
        int p = priorities[i];
        scheduler.schedulePerFrame([&ran, p](float) { ran.push_back(p); }, targets[i], p, false);
    }
    int timer = 0;
    scheduler.schedule([&](float) { ++timer; }, targets[3], 0.0f, false, "t");
    scheduler.update(0.0f);
    ran.clear();

    // The minimum is inclusive, so priorities 0 and 2 are paused and -2 goes on. Timers have no
    // priority: the target that has only a timer is paused as well and is part of the returned
    // set. That set is what resumeTargets needs to undo exactly this pause.
    std::set<void*> paused = scheduler.pauseAllTargetsWithMinPriority(0);
    EXPECT_EQ(paused, (std::set<void*>{targets[1], targets[2], targets[3]}));
    scheduler.update(0.1f);
    EXPECT_EQ(ran, (std::vector<int>{-2}));
    EXPECT_EQ(timer, 0);

    scheduler.resumeTargets(paused);
    ran.clear();
    scheduler.update(0.1f);
    EXPECT_EQ(ran, (std::vector<int>{-2, 0, 2}));
    EXPECT_EQ(timer, 1);

    // Three targets with updates and one with a timer make four.
    EXPECT_EQ(scheduler.pauseAllTargets().size(), 4u);
}

TEST_F(SchedulerTest, UnscheduleAllWithMinPriorityKeepsLowerUpdatesButNoTimers) {
    std::vector<int> ran;
    const int priorities[] = {SYSTEM_PRIORITY, -2, 0, 2};
    for (int i = 0; i < 4; ++i) {
        int p = priorities[i];
        scheduler.schedulePerFrame([&ran, p](float) { ran.push_back(p); }, targets[i], p, false);
    }
    scheduler.schedule([](float) {}, targets[5], 0.0f, false, "t");
    // Here too the minimum is inclusive: -2, 0 and 2 are removed, while SYSTEM_PRIORITY lies below
    // -2 and stays. Timers are removed whatever minimum is given.
    scheduler.unscheduleAllWithMinPriority(-2);
    scheduler.update(0.1f);
    EXPECT_EQ(ran, (std::vector<int>{SYSTEM_PRIORITY}));
    EXPECT_FALSE(scheduler.isScheduled("t", targets[5]));
}

TEST_F(SchedulerTest, TimeScaleScalesWhatUpdatesAndTimersSee) {
    std::vector<float> updates, timers;
    scheduler.setTimeScale(2.0f);
    EXPECT_EQ(scheduler.getTimeScale(), 2.0f);
    scheduler.schedulePerFrame([&](float dt) { updates.push_back(dt); }, targets[0], 0, false);
    scheduler.schedule([&](float dt) { timers.push_back(dt); }, targets[1], 0.0f, false, "t");
    scheduler.update(0.25f);
    scheduler.update(0.25f);
    // Each tick of 0.25 is doubled to 0.5 before any callback sees it. The timer has one value
    // fewer, because its first tick only started it.
    EXPECT_EQ(updates, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(timers, (std::vector<float>{0.5f}));
}

// Stands at namespace scope so that the relay lambda can append to it without capturing anything.
std::string g_schedulerLog;

// A time scale that is no finite number, set from a timer as a script would,
// is refused with one log line: the scale stays and every timer keeps firing.
// (A NaN scale used to make every elapsed time NaN, and no timer fired again.)
TEST_F(SchedulerTest, ATimeScaleThatIsNoFiniteNumberIsRefusedAndTimersGoOn) {
    for (const float refused : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(refused);
        Scheduler local;
        local.setTimeScale(0.5f);
        std::vector<float> fired;
        local.schedule(
            [&](float dt) {
                fired.push_back(dt);
                // Tries the refused value in the first firing only, so exactly one log line is
                // expected although the timer fires four times.
                if (fired.size() == 1) local.setTimeScale(refused);
            },
            targets[0], 0.0f, false, "t");
        g_schedulerLog.clear();
        setLogRelay([](const char* line) { g_schedulerLog += line; });
        local.update(0.0f);
        for (int i = 0; i < 4; ++i) local.update(0.4f);
        // Takes the relay away again before the checks, so that later log lines, including those
        // of other tests, are not collected here.
        setLogRelay(nullptr);
        EXPECT_EQ(local.getTimeScale(), 0.5f);
        // Each tick of 0.4 at the kept scale of 0.5 gives 0.2. A scale that fell back to 1 would
        // show as 0.4 from the second firing on.
        EXPECT_EQ(fired, (std::vector<float>{0.2f, 0.2f, 0.2f, 0.2f}));
        EXPECT_EQ(std::count(g_schedulerLog.begin(), g_schedulerLog.end(), '\n'), 1) << g_schedulerLog;
        EXPECT_NE(g_schedulerLog.find("time scale"), std::string::npos) << g_schedulerLog;
        // The callback refers to fired, which is destroyed before local, so the timer is removed
        // while both still exist.
        local.unscheduleAll();
    }
}

// --- script timers -------------------------------------------------------------------

class ScheduleRecordingEngine : public ScriptEngineProtocol {
public:
    void removeScriptObjectByObject(Ref*) override {}
    // The removal of its handler shows when a script timer has really been destroyed, which can be
    // later than the call that unscheduled it.
    void removeScriptHandler(int handler) override { removedHandlers.push_back(handler); }
    int executeString(const char*) override { return 0; }
    int executeScriptFile(const char*) override { return 0; }
    int executeGlobalFunction(const char*) override { return 0; }
    // Only timer events are recorded; the others answer 0. The firing is stored before onFire
    // runs, so it is kept even if that hook removes the timer or empties the scheduler in the
    // middle of the tick.
    int sendEvent(ScriptEvent* event) override {
        if (event->type != ScriptEventKind::SCHEDULE) return 0;
        auto* data = static_cast<ScheduleEventData*>(event->data);
        fired.emplace_back(data->handler, data->elapse);
        // Timers made with scheduleScriptFunc belong to no node, so the event has to arrive
        // without one.
        EXPECT_EQ(data->node, nullptr);
        if (onFire) onFire(data->handler);
        return 1;
    }
    bool handleAssert(const char*) override { return false; }
    bool parseConfig(ConfigType, const std::string&) override { return false; }

    std::vector<std::pair<int, float>> fired;
    std::vector<int> removedHandlers;
    std::function<void(int)> onFire;
};

class SchedulerScriptTest : public SchedulerTest {
protected:
    void SetUp() override {
        engine = new ScheduleRecordingEngine();
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
    }
    void TearDown() override {
        // The order matters: destroying a script timer reports its handler to the engine. The
        // entries are therefore dropped first, then the pool's references to them, and the manager
        // goes last.
        scheduler.unscheduleAll();
        SchedulerTest::TearDown();
        ScriptEngineManager::destroyInstance();
    }
    ScheduleRecordingEngine* engine = nullptr;
};

TEST_F(SchedulerScriptTest, AScriptTimerFiresAtMostOncePerTickAndKeepsItsBacklog) {
    unsigned int id = scheduler.scheduleScriptFunc(7, 0.1f, false);
    // Created paused and never resumed, so handler 8 must not turn up among the firings below.
    unsigned int pausedId = scheduler.scheduleScriptFunc(8, 0.0f, true);
    EXPECT_NE(id, pausedId);
    scheduler.update(0.0f);
    scheduler.update(0.35f);
    // An ordinary timer would fire three times for this tick, but a script timer fires once and
    // keeps the rest. From 0.35 the backlog falls to 0.25, and the empty ticks below bring it to
    // 0.15 and then to 0.05, which makes three firings in all.
    ASSERT_EQ(engine->fired.size(), 1u);
    EXPECT_EQ(engine->fired[0].first, 7);
    EXPECT_FLOAT_EQ(engine->fired[0].second, 0.1f);
    scheduler.update(0.0f);  // 0.25 left over: fires again
    scheduler.update(0.0f);
    scheduler.update(0.0f);  // 0.05 left: no more
    EXPECT_EQ(engine->fired.size(), 3u);

    scheduler.unscheduleScriptEntry(id);
    // Unscheduling only marks the entry. It stays in the list until the next tick, so its handler
    // has not been given back yet.
    EXPECT_TRUE(engine->removedHandlers.empty());
    // Drops the pool's reference to the entry, so that leaving the list in the next tick destroys
    // it and its handler removal can be seen.
    PoolManager::getInstance()->getCurrentPool()->clear();
    scheduler.update(1.0f);  // the marked entry goes at this tick
    EXPECT_EQ(engine->fired.size(), 3u);
    EXPECT_EQ(engine->removedHandlers, (std::vector<int>{7}));
}

TEST_F(SchedulerScriptTest, AScriptCallbackMayUnscheduleEverything) {
    scheduler.scheduleScriptFunc(1, 0.0f, false);
    scheduler.scheduleScriptFunc(2, 0.0f, false);
    scheduler.scheduleScriptFunc(3, 0.0f, false);
    // With the pool's references gone, the list holds the entries alone. Emptying it inside the
    // callback therefore destroys them, and the removed handlers can be counted at the end.
    PoolManager::getInstance()->getCurrentPool()->clear();
    engine->onFire = [this](int) { scheduler.unscheduleAll(); };
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    // Walked last to first: 3 fires and empties the list; nothing else runs.
    ASSERT_EQ(engine->fired.size(), 1u);
    EXPECT_EQ(engine->fired[0].first, 3);
    // All three handlers are given back, including the one whose callback emptied the list and the
    // two that never fired.
    EXPECT_EQ(engine->removedHandlers.size(), 3u);
}

TEST_F(SchedulerScriptTest, TimersUnscheduledDuringATickLeaveAtItsEndAndKeepTheOrderOfTheRest) {
    std::vector<unsigned int> ids;
    // Handler n has its id at ids[n - 1], which the hook below relies on.
    for (int handler = 1; handler <= 5; ++handler) ids.push_back(scheduler.scheduleScriptFunc(handler, 0.0f, false));
    PoolManager::getInstance()->getCurrentPool()->clear();
    unsigned int lateId = 0;
    engine->onFire = [&](int handler) {
        if (handler == 5) scheduler.unscheduleScriptEntry(ids[4]);  // itself
        // The walk goes from the last entry to the first, so handler 2 is still ahead when handler
        // 4 fires. It has to be skipped although its entry leaves the list only at the end of the
        // tick.
        if (handler == 4) scheduler.unscheduleScriptEntry(ids[1]);  // one not reached yet
        if (handler == 3) {
            scheduler.unscheduleScriptEntry(ids[2]);
            scheduler.unscheduleScriptEntry(ids[2]);  // twice: once is enough
            lateId = scheduler.scheduleScriptFunc(6, 0.0f, false);
        }
    };
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    std::vector<int> order;
    for (const auto& fired : engine->fired) order.push_back(fired.first);
    EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 1}));
    std::vector<int> removed = engine->removedHandlers;
    // Sorted because only the set of removed handlers matters here, not the order in which the
    // entries are destroyed. Handler 3 must appear once although it was unscheduled twice.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<int>{2, 3, 5}));

    engine->fired.clear();
    engine->onFire = nullptr;
    scheduler.unscheduleScriptEntry(ids[1]);  // already gone: nothing
    scheduler.update(0.1f);                   // the timer scheduled late starts counting here
    scheduler.update(0.1f);
    order.clear();
    for (const auto& fired : engine->fired) order.push_back(fired.first);
    // The remaining list is 1, 4, 6, walked backwards. In the first of the two ticks handler 6
    // only starts, so 4 and 1 fire; in the second all three fire, with 6 in front.
    EXPECT_EQ(order, (std::vector<int>{4, 1, 6, 4, 1}));
    EXPECT_NE(lateId, 0u);
}

// --- functions from other threads ----------------------------------------------------

// Functions reach a scheduler through the engine-thread queue open on it.
class SchedulerQueueTest : public SchedulerTest {
protected:
    void SetUp() override { setEngineThreadScheduler(&scheduler); }
    void TearDown() override {
        // Closes the queue before the fixture's scheduler is destroyed, so that it is never open
        // on a scheduler that no longer exists.
        setEngineThreadScheduler(nullptr);
        SchedulerTest::TearDown();
    }
};

TEST_F(SchedulerQueueTest, QueuedFunctionsRunAtTheEndOfTheNextTickInOrder) {
    std::vector<std::string> order;
    scheduler.performFunctionInEngineThread([&] {
        order.push_back("f1");
        // Queued while the functions of this tick are already running, so it waits for the next
        // tick. A function that keeps queueing itself can therefore not hold a tick open.
        scheduler.performFunctionInEngineThread([&] { order.push_back("queued by f1"); });
    });
    scheduler.performFunctionInEngineThread([&] { order.push_back("f2"); });
    scheduler.schedulePerFrame([&](float) { order.push_back("update"); }, targets[0], 0, false);
    scheduler.schedule([&](float) { order.push_back("timer"); }, targets[1], 0.0f, false, "t");
    scheduler.update(0.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"update", "f1", "f2"}));
    order.clear();
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"update", "timer", "queued by f1"}));
}

TEST_F(SchedulerQueueTest, DroppedAndDestroyedQueuesNeverRunTheirFunctions) {
    // Each queued closure holds a copy of this pointer. A use count back at 1 proves that the
    // closure was destroyed, and not merely that it did not run.
    auto token = std::make_shared<int>(0);
    int ran = 0;
    scheduler.performFunctionInEngineThread([&ran, token] { ++ran; });
    scheduler.removeAllFunctionsToBePerformedInEngineThread();
    scheduler.update(0.1f);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(token.use_count(), 1);
    {
        Scheduler doomed;
        setEngineThreadScheduler(&doomed);
        doomed.performFunctionInEngineThread([&ran, token] { ++ran; });
        doomed.schedule([&ran](float) { ++ran; }, targets[0], 0.0f, false, "t");
        doomed.schedulePerFrame([&ran](float) { ++ran; }, targets[0], 0, false);
        // Moves the queue back before doomed is destroyed, so that it does not stay open on a dead
        // scheduler. The function, the timer and the update all remain in doomed and have to
        // vanish with it.
        setEngineThreadScheduler(&scheduler);
    }
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(token.use_count(), 1);
}

// A program or tool that ticks a scheduler of its own hands it work through
// the scheduler's own entry: the work runs at the end of that scheduler's
// tick, from any thread, whether the engine-thread queue is open on another
// scheduler or on none, and never on a scheduler it was not handed to.
TEST_F(SchedulerQueueTest, AFunctionRunsAtTheEndOfTheTickOfTheSchedulerItWasHandedTo) {
    for (const bool queueOpenElsewhere : {true, false}) {
        SCOPED_TRACE(queueOpenElsewhere ? "queue open on another scheduler" : "queue closed");
        setEngineThreadScheduler(queueOpenElsewhere ? &scheduler : nullptr);
        std::vector<std::string> order;
        Scheduler own;
        own.schedulePerFrame([&](float) { order.push_back("update"); }, targets[0], 0, false);
        // Joined at once, so this function is certain to be queued before the next one and the
        // expected order does not depend on thread timing.
        std::thread([&] { own.performFunctionInEngineThread([&] { order.push_back("from a thread"); }); }).join();
        own.performFunctionInEngineThread([&] { order.push_back("from the engine thread"); });
        EXPECT_EQ(own.pendingEngineThreadFunctionCount(), 2u);
        // Ticks the other scheduler first: it must not pick up work handed to own, even in the
        // case where the engine-thread queue is open on it.
        scheduler.update(0.1f);
        EXPECT_TRUE(order.empty());
        own.update(0.1f);
        EXPECT_EQ(order, (std::vector<std::string>{"update", "from a thread", "from the engine thread"}));
    }
    // Shows that with the queue closed the functions did not go into its store of waiting work,
    // but to the scheduler they were handed to.
    EXPECT_EQ(discardClosedEngineThreadWork(), 0u);
}

// Controls of the loop are taken out between two passes: only from the
// front while the loop ticks, so nothing queued before one is overtaken;
// from anywhere while it does not. The rest runs at the tick, in order.
TEST_F(SchedulerQueueTest, ControlsAreTakenFromTheFrontWhileTheLoopTicksAndFromAnywhereWhileItDoesNot) {
    std::vector<std::string> order;
    const auto control = [&](const char* name) {
        postToEngineThread([&order, name] { order.push_back(name); }, EngineThreadWork::Control);
    };
    // Leaves out the kind, so these functions are ordinary work that cannot be taken out between
    // passes and has to wait for a tick.
    const auto work = [&](const char* name) { postToEngineThread([&order, name] { order.push_back(name); }); };
    control("c1");
    work("w1");
    control("c2");
    EXPECT_TRUE(runNextEngineThreadControl(&scheduler, true));
    EXPECT_FALSE(runNextEngineThreadControl(&scheduler, true));  // w1 is in front of c2
    EXPECT_EQ(order, (std::vector<std::string>{"c1"}));
    // With false the control may come from behind other work, so c2 is taken past w1. After that
    // only w1 is left; it is no control, so the next call finds nothing.
    EXPECT_TRUE(runNextEngineThreadControl(&scheduler, false));
    EXPECT_FALSE(runNextEngineThreadControl(&scheduler, false));
    EXPECT_EQ(order, (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ(scheduler.pendingEngineThreadFunctionCount(), 1u);
    Scheduler other;
    control("c3");
    EXPECT_FALSE(runNextEngineThreadControl(&other, false));  // not the scheduler the queue is open on
    // The tick runs whatever is still queued, controls included, in the order of posting. A
    // control that nobody took out in time is therefore late but not lost.
    scheduler.update(0.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"c1", "c2", "w1", "c3"}));
}

}  // namespace
}  // namespace stage2d
