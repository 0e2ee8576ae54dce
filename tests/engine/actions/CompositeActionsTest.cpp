/*
 * Checks how actions that hold other actions divide time, order their children's start, update and
 * stop calls, and refuse children they cannot hold. Some tests call update with a progress from 0
 * to 1, others run the action on a node and advance the manager by seconds. Children report into a
 * shared journal, counter or log, and the expected text there is the contract on call order. Very
 * long chains and spawns check that the work does not go one native frame deeper for each child.
 * Other tests give a composite to one of its own descendants and expect a logged refusal that
 * leaves the tree usable.
 */
#include "ActionTestSupport.h"
#include "actions/ease/ActionEase.h"
#include "actions/instant/ActionInstant.h"
#include "actions/interval/ActionFloat.h"
#include "actions/interval/Repeat.h"
#include "actions/interval/ReverseTime.h"
#include "actions/interval/Sequence.h"
#include "actions/interval/Spawn.h"
#include "actions/interval/TargetedAction.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace stage2d::test {
namespace {

using CompositeActionsTest = ActionTest;

// An instant action that counts its updates.
class CountingInstant : public ActionInstant {
public:
    static CountingInstant* create(int* count) {
        auto* action = new CountingInstant();
        action->_count = count;
        action->autorelease();
        return action;
    }
    void update(float) override { ++*_count; }
    // A clone counts into the same integer as its source, so a count covers the copies too; the
    // integer must outlive them all.
    CountingInstant* clone() const override { return create(_count); }

private:
    int* _count = nullptr;
};

// An interval action that notes, in shared counters, its index when it
// starts and the progress of its last update; light enough for long chains.
struct ChainLog {
    // Every link of a chain points to one log, so started gives the order across the whole chain,
    // while lastUpdated and lastProgress hold just the latest update.
    std::vector<int> started;
    int stopped = 0;
    int lastUpdated = -1;
    float lastProgress = -1.0f;
};

class ChainLink : public ActionInterval {
public:
    static ChainLink* create(ChainLog* log, int index, float duration) {
        auto* action = new ChainLink();
        action->initWithDuration(duration);
        action->_log = log;
        action->_index = index;
        action->autorelease();
        return action;
    }
    void startWithTarget(Node* target) override {
        _log->started.push_back(_index);
        ActionInterval::startWithTarget(target);
    }
    void stop() override {
        ++_log->stopped;
        ActionInterval::stop();
    }
    void update(float t) override {
        _log->lastUpdated = _index;
        _log->lastProgress = t;
    }
    ChainLink* clone() const override { return create(_log, _index, _duration); }
    // The index is negated so that a reversed link can be told from a forward one in the same log:
    // link 5 reports itself as -5.
    ChainLink* reverse() const override { return create(_log, -_index, _duration); }

private:
    ChainLog* _log = nullptr;
    int _index = 0;
};

// True when exactly count starts were logged and the entry at position i is i, so a link that is
// skipped, repeated or out of order makes it false.
bool startedInOrder(const ChainLog& log, int count) {
    if (static_cast<int>(log.started.size()) != count) return false;
    for (int i = 0; i < count; ++i) {
        if (log.started[i] != i) return false;
    }
    return true;
}

TEST_F(CompositeActionsTest, ALongChainRunsEachActionOnceInOrderAndFreesItself) {
    // One nesting level per action: stepping, stopping, copying and freeing
    // must not take one native frame per level.
    constexpr int kCount = 300000;
    ChainLog log;
    Vector<FiniteTimeAction*> links;
    for (int i = 0; i < kCount; ++i) links.pushBack(ChainLink::create(&log, i, 1.0f));
    Sequence* chain = Sequence::create(links);
    ASSERT_NE(chain, nullptr);
    links.clear();
    EXPECT_EQ(chain->getDuration(), static_cast<float>(kCount));

    Node* node = makeNode();
    node->runAction(chain);
    // The first step hands over progress 0 and begins the clock, so the frames below count their
    // time from here.
    manager->update(0.0f);
    EXPECT_EQ(log.lastUpdated, 0);
    EXPECT_EQ(log.lastProgress, 0.0f);
    // One action per frame for a while, each reaching about its middle (the
    // splits are single-precision shares, one per level).
    for (int frame = 1; frame <= 1000; ++frame) {
        // The first frame adds half a second and the later ones a whole second, so after frame n
        // the chain stands at n - 0.5 seconds, in the middle of link n - 1. After 1000 frames,
        // 1000 links have started and 999 have stopped.
        manager->update(frame == 1 ? 0.5f : 1.0f);
        ASSERT_EQ(log.lastUpdated, frame - 1);
        ASSERT_NEAR(log.lastProgress, 0.5f, 1e-2f);
    }
    EXPECT_TRUE(startedInOrder(log, 1000));
    EXPECT_EQ(log.stopped, 999);

    // A frame that skips almost all of it runs each skipped action to its end.
    manager->update(static_cast<float>(kCount - 1000) - 1.0f);
    EXPECT_EQ(log.lastUpdated, kCount - 2);
    EXPECT_NEAR(log.lastProgress, 0.5f, 1e-2f);
    EXPECT_TRUE(startedInOrder(log, kCount - 1));
    EXPECT_EQ(log.stopped, kCount - 2);

    Sequence* copy = chain->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDuration(), chain->getDuration());
    Sequence* back = chain->reverse();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getDuration(), chain->getDuration());

    // Stopping the chain stops the running action.
    chain->stop();
    EXPECT_EQ(log.stopped, kCount - 1);
    node->stopAllActions();

    // The reversed copy runs the last action first.
    log = ChainLog();
    node->runAction(back);
    manager->update(0.0f);
    EXPECT_EQ(log.lastUpdated, -(kCount - 1));
    node->stopAllActions();
    // Emptying the pool drops the references left by autorelease, so the teardown of the long
    // chains is exercised within this test.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST_F(CompositeActionsTest, ANestedChainHandsEachActionItsSliceForwardsAndBackwards) {
    // (a, b, c) of 1, 2 and 4 seconds is ((a, b), c): a covers [0, 1/7], b
    // [1/7, 3/7], c [3/7, 1].
    Node* node = makeNode();
    Vector<FiniteTimeAction*> three;
    three.pushBack(RecordingAction::create(&journal, "a", 1));
    three.pushBack(RecordingAction::create(&journal, "b", 2));
    three.pushBack(RecordingAction::create(&journal, "c", 4));
    Sequence* seq = Sequence::create(three);
    seq->startWithTarget(node);
    // Progress times 7 gives seconds: 0.1 is 0.7 into a; 0.3 is 2.1, so b is at (2.1 - 1) / 2 =
    // 0.55; 0.9 is 6.3, so c is at (6.3 - 3) / 4 = 0.825. Repeating 0.9 updates c again without
    // restarting it.
    seq->update(0.1f);
    seq->update(0.3f);
    seq->update(0.9f);
    seq->update(0.9f);
    EXPECT_EQ(journal,
              std::vector<std::string>({"start a", "update a 0.7", "update a 1", "stop a", "start b", "update b 0.55",
                                        "update b 1", "stop b", "start c", "update c 0.825", "update c 0.825"}));
    // Backwards into the inner pair: c is left at its start and the inner
    // pair starts again, its first child running to its end on the way.
    journal.clear();
    // Now 0.2 is 1.4 seconds, so b is at (1.4 - 1) / 2 = 0.2, and 0.05 is 0.35 seconds, so a is at
    // 0.35. Each child left backwards is updated to 0 before it is stopped. The closing stop
    // reaches the child then running, a.
    seq->update(0.2f);
    seq->update(0.05f);
    seq->stop();
    EXPECT_EQ(journal,
              std::vector<std::string>({"update c 0", "stop c", "start a", "update a 1", "stop a", "start b",
                                        "update b 0.2", "update b 0", "stop b", "start a", "update a 0.35", "stop a"}));
}

TEST_F(CompositeActionsTest, DurationsBelowEpsilonAndNaNAreStoredAsEpsilonAndFinish) {
    Node* node = makeNode();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with everything, so a plain "smaller than epsilon" test would let it
    // through; it is tried beside zero, a negative value and a value just under the limit.
    for (float given : {nan, 0.0f, -1.0f, ActionInterval::kEpsilon / 2}) {
        SCOPED_TRACE(given);
        auto* action = RecordingAction::create(nullptr, "x", given);
        EXPECT_EQ(action->getDuration(), ActionInterval::kEpsilon);
        node->runAction(action);
        // One frame is enough: the action gets its first update at progress 0 and is removed from
        // the node in the same step.
        manager->update(0.016f);
        EXPECT_EQ(action->lastUpdate, 0.0f);
        EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    }
    EXPECT_EQ(RecordingAction::create(nullptr, "x", ActionInterval::kEpsilon)->getDuration(), ActionInterval::kEpsilon);
    EXPECT_EQ(RecordingAction::create(nullptr, "x", 0.5f)->getDuration(), 0.5f);
}

TEST_F(CompositeActionsTest, SequenceSplitsItsProgressAndSwitchesChildren) {
    Node* node = makeNode();
    auto* seq =
        Sequence::create(RecordingAction::create(&journal, "a", 2), RecordingAction::create(&journal, "b", 1), nullptr);
    ASSERT_NE(seq, nullptr);
    EXPECT_FLOAT_EQ(seq->getDuration(), 3.0f);
    seq->startWithTarget(node);
    // The split lies at 2/3. Progress 0.5 is 1.5 of 3 seconds, which puts a at 0.75; 0.8 is 2.4
    // seconds, so a is first finished and stopped, and b then stands at 0.4.
    seq->update(0.5f);
    seq->update(0.8f);
    seq->update(1.0f);
    seq->stop();
    EXPECT_EQ(journal, std::vector<std::string>({"start a", "update a 0.75", "update a 1", "stop a", "start b",
                                                 "update b 0.4", "update b 1", "stop b"}));
}

TEST_F(CompositeActionsTest, SequenceRunsASkippedFirstChildAndAnInstantOneExactlyOnce) {
    Node* node = makeNode();
    int calls = 0;
    auto* seq =
        Sequence::create(CountingInstant::create(&calls), RecordingAction::create(&journal, "move", 1), nullptr);
    seq->startWithTarget(node);
    // The instant child takes none of the duration, so the first update is already past its slot:
    // it must be run on the way, once, and the progress of the other child stays 0.3 and 0.6.
    seq->update(0.3f);
    seq->update(0.6f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(journal, std::vector<std::string>({"start move", "update move 0.3", "update move 0.6"}));

    // Updated again inside the instant child's slot, it is not run again.
    calls = 0;
    auto* back = Sequence::create(RecordingAction::create(nullptr, "m", 1), CountingInstant::create(&calls), nullptr);
    back->startWithTarget(node);
    back->update(1.0f);
    back->update(1.0f);
    EXPECT_EQ(calls, 1);
}

TEST_F(CompositeActionsTest, SequenceCreationFormsAndTheirErrors) {
    auto* lone = Sequence::create(RecordingAction::create(nullptr, "a", 1.5f));
    ASSERT_NE(lone, nullptr);
    EXPECT_FLOAT_EQ(lone->getDuration(), 1.5f);
    EXPECT_EQ(Sequence::create(static_cast<FiniteTimeAction*>(nullptr)), nullptr);

    Vector<FiniteTimeAction*> three;
    for (float d : {1.0f, 2.0f, 4.0f}) three.pushBack(RecordingAction::create(nullptr, "x", d));
    auto* chain = Sequence::create(three);
    ASSERT_NE(chain, nullptr);
    EXPECT_FLOAT_EQ(chain->getDuration(), 7.0f);
    EXPECT_EQ(Sequence::create(Vector<FiniteTimeAction*>()), nullptr);

    // Both two-action factories give null when either child is missing; the sequence is tried
    // without its second child and the spawn without its first.
    EXPECT_EQ(Sequence::createWithTwoActions(RecordingAction::create(nullptr, "a", 1), nullptr), nullptr);
    EXPECT_TRUE(logged("Sequence::initWithTwoActions error: action is nullptr!!"));
    EXPECT_EQ(Spawn::createWithTwoActions(nullptr, RecordingAction::create(nullptr, "a", 1)), nullptr);
    EXPECT_TRUE(logged("Spawn::initWithTwoActions error: action is nullptr!"));

    auto* seq =
        Sequence::create(RecordingAction::create(nullptr, "a", 1), RecordingAction::create(nullptr, "b", 1), nullptr);
    seq->startWithTarget(nullptr);
    EXPECT_TRUE(logged("Sequence::startWithTarget error: target is nullptr!"));
}

TEST_F(CompositeActionsTest, RepeatFinishesEveryCrossedRepetitionBeforeTheCurrentOne) {
    Node* node = makeNode();
    auto* inner = RecordingAction::create(&journal, "a", 1);
    auto* repeat = Repeat::create(inner, 3);
    EXPECT_FLOAT_EQ(repeat->getDuration(), 3.0f);
    repeat->startWithTarget(node);
    // Drops the line written by the start, leaving the updates and stops to be counted.
    journal.clear();
    // With three repetitions each takes a third of the progress, so 0.2 is 0.2 * 3 = 0.6 of the
    // first one.
    repeat->update(0.2f);
    EXPECT_NEAR(inner->lastUpdate, 0.6f, 1e-6);
    repeat->update(0.5f);  // crosses 1/3
    // The step that crosses a boundary hands the inner action the plain distance past it, 0.5 -
    // 1/3, about 0.167, without multiplying by the count as the step at 0.2 does.
    EXPECT_NEAR(inner->lastUpdate, 0.5f - 1.0f / 3.0f, 1e-6);
    repeat->update(1.0f);
    EXPECT_TRUE(repeat->isDone());
    int ones = 0;
    // The comparison adds 1 for each matching line; three full endings show that no repetition was
    // skipped by the jump from 0.5 to 1.
    for (const std::string& line : journal) ones += line == "update a 1";
    EXPECT_EQ(ones, 3);
    EXPECT_EQ(journal.back(), "stop a");
}

TEST_F(CompositeActionsTest, RepeatOfAnInstantActionRunsEveryRepetitionInItsFirstUpdate) {
    Node* node = makeNode();
    int calls = 0;
    node->runAction(Repeat::create(CountingInstant::create(&calls), 3));
    manager->update(0.1f);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);

    // A count of 0 is done after its first step, which shows the inner start.
    auto* inner = RecordingAction::create(nullptr, "a", 1);
    node->runAction(Repeat::create(inner, 0));
    manager->update(0.1f);
    EXPECT_EQ(inner->lastUpdate, 0.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

// Repetitions of an action that takes no time all run in the update that
// reaches the first: a count from a script (-1 arrives as 2^32 - 1) kept that
// update, and the frame, going for hours. Past the bound the count is refused
// with a log line; an action that takes time is repeated any number of times.
TEST_F(CompositeActionsTest, RepeatRefusesMoreRepetitionsOfAnActionWithoutTimeThanOneUpdateShouldRun) {
    constexpr unsigned int most = Repeat::kMaxRepetitionsAtOnce;
    // The largest unsigned value is what -1 turns into when converted to unsigned int.
    constexpr unsigned int wrapped = std::numeric_limits<unsigned int>::max();
    const struct {
        const char* name;
        float inner;  // < 0: an instant action
        unsigned int times;
        bool refused;
    } cases[] = {
        {"instant, at the bound", -1, most, false},
        {"instant, past the bound", -1, most + 1, true},
        {"instant, a wrapped -1", -1, wrapped, true},
        {"no duration, a wrapped -1", 0, wrapped, true},
        {"a millisecond, a wrapped -1", 0.001f, wrapped, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the message count to this case alone.
        CapturedLog log;
        int calls = 0;
        // The cast gives both branches a common pointer type; the two classes are siblings, and
        // the conditional would not compile without it.
        FiniteTimeAction* inner = c.inner < 0 ? static_cast<FiniteTimeAction*>(CountingInstant::create(&calls))
                                              : RecordingAction::create(nullptr, "a", c.inner);
        Repeat* repeat = Repeat::create(inner, c.times);
        EXPECT_EQ(repeat == nullptr, c.refused);
        EXPECT_EQ(log.count("would all run in one update"), c.refused ? 1 : 0);
        // Only the instant action at the bound goes on to run. The millisecond case would need
        // over four million seconds to finish, and a null repeat must not be used after a failed
        // expectation, which does not end the test.
        if (repeat == nullptr || c.refused || c.inner >= 0) continue;
        makeNode()->runAction(repeat);
        manager->update(0.1f);
        EXPECT_EQ(calls, static_cast<int>(c.times));
    }

    // An action without time given to a repeat made with a long one keeps
    // the repeat's count: refused too, the repeat keeps its action.
    CapturedLog log;
    auto* longInner = RecordingAction::create(nullptr, "long", 1);
    Repeat* repeat = Repeat::create(longInner, wrapped);
    ASSERT_NE(repeat, nullptr);
    int calls = 0;
    // The setter returns nothing, so a refusal shows only in the unchanged inner action and the
    // log line.
    repeat->setInnerAction(CountingInstant::create(&calls));
    EXPECT_EQ(repeat->getInnerAction(), longInner);
    EXPECT_EQ(log.count("would all run in one update"), 1);
}

TEST_F(CompositeActionsTest, CallbacksRunOncePerRepetitionAndOnceInASequence) {
    Node* node = makeNode();
    int repeated = 0, sequenced = 0;
    node->runAction(Repeat::create(CountingInstant::create(&repeated), 3));
    node->runAction(Sequence::create(RecordingAction::create(nullptr, "d", 0.5f), CountingInstant::create(&sequenced),
                                     RecordingAction::create(nullptr, "e", 0.5f), nullptr));
    // Ten frames of a quarter second go well past the one-second sequence, so a callback fired
    // again after its slot, or after the end, would show in the counts.
    for (int frame = 0; frame < 10; ++frame) manager->update(0.25f);
    EXPECT_EQ(repeated, 3);
    EXPECT_EQ(sequenced, 1);
}

TEST_F(CompositeActionsTest, RepeatForeverCarriesTheOverrunIntoTheNextCycle) {
    Node* node = makeNode();
    auto* inner = RecordingAction::create(&journal, "a", 1);
    auto* forever = RepeatForever::create(inner);
    node->runAction(forever);
    manager->update(0.0f);
    manager->update(0.5f);
    // The clock goes from 0.5 to 1.75 seconds. The first cycle ends at 1, and the remaining 0.75
    // is given to the next cycle in the same frame, so the loop does not lose time at slow frame
    // rates.
    manager->update(1.25f);
    EXPECT_FLOAT_EQ(inner->lastUpdate, 0.75f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    EXPECT_FALSE(forever->isDone());
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_TRUE(logged("RepeatForever::initWithAction error:action is nullptr!"));
}

TEST_F(CompositeActionsTest, ALongSpawnStartsEachActionOnceAndFreesItself) {
    // A list nested to one side took a native frame an action to step, copy
    // and free: 100,000 overflowed the stack when the spawn went.
    constexpr int kCount = 100000;
    ChainLog log;
    Vector<FiniteTimeAction*> links;
    // Durations go 1, 2, 3, 1, 2, 3 and so on, so the spawn lasts 3 seconds and two links in three
    // are shorter than it and need padding.
    for (int i = 0; i < kCount; ++i) links.pushBack(ChainLink::create(&log, i, static_cast<float>(1 + i % 3)));
    Spawn* spawn = Spawn::create(links);
    ASSERT_NE(spawn, nullptr);
    links.clear();
    EXPECT_EQ(spawn->getDuration(), 3.0f);

    Node* node = makeNode();
    node->runAction(spawn);
    manager->update(0.0f);
    // Each once: the longest at the start, the padded ones at their first step.
    std::vector<int> started = log.started;
    // Padded links start later than the longest ones, so the raw order is not by index; sorting
    // leaves a check that each index appears exactly once.
    std::sort(started.begin(), started.end());
    EXPECT_TRUE(startedInOrder(ChainLog{started}, kCount));
    // The last link has index 99999 and lasts 1 + 99999 % 3 = 1 second, so its slot is over at 1.5
    // seconds and this step brings it to its end.
    manager->update(1.5f);
    EXPECT_EQ(log.lastUpdated, kCount - 1);  // every child steps, in order
    Spawn* copy = spawn->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDuration(), 3.0f);
    Spawn* back = spawn->reverse();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getDuration(), 3.0f);
    manager->update(2.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    EXPECT_GE(log.stopped, kCount);
}

TEST_F(CompositeActionsTest, SpawnPadsTheShorterChildAndStartsBoth) {
    Node* node = makeNode();
    auto* shortOne = RecordingAction::create(&journal, "short", 1);
    auto* longOne = RecordingAction::create(&journal, "long", 3);
    auto* spawn = Spawn::create(shortOne, longOne, nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 3.0f);
    spawn->startWithTarget(node);
    // Half of 3 seconds is past the short child's single second, so it is already brought to its
    // end. Going back to 0.2 is 0.6 seconds, which enters its slot again at 0.6.
    spawn->update(0.5f);
    EXPECT_EQ(longOne->lastUpdate, 0.5f);
    EXPECT_EQ(shortOne->lastUpdate, 1.0f);  // its slot is the first third
    spawn->update(0.2f);
    EXPECT_NEAR(shortOne->lastUpdate, 0.6f, 1e-6);
}

TEST_F(CompositeActionsTest, ReverseTimePlaysACopyBackwards) {
    Node* node = makeNode();
    auto* original = RecordingAction::create(&journal, "a", 2);
    auto* reversed = ReverseTime::create(original);
    EXPECT_FLOAT_EQ(reversed->getDuration(), 2.0f);
    reversed->startWithTarget(node);
    // The copy is updated at 1 - 0.25 = 0.75. It writes to the same journal as the original, so
    // the original's own update count is what shows that it was left alone.
    reversed->update(0.25f);
    EXPECT_EQ(original->updates, 0);  // the given action is never used
    EXPECT_EQ(journal, std::vector<std::string>({"start a", "update a 0.75"}));
    // Reversing twice gives back an action of the wrapped kind, not a ReverseTime around another
    // ReverseTime.
    ActionInterval* forward = reversed->reverse();
    ASSERT_NE(forward, nullptr);
    EXPECT_NE(dynamic_cast<RecordingAction*>(forward), nullptr);
}

TEST_F(CompositeActionsTest, ReverseTimeOfASequenceRunsItsChildrenBackwards) {
    Node* node = makeNode();
    auto* seq =
        Sequence::create(RecordingAction::create(&journal, "a", 1), RecordingAction::create(&journal, "b", 1), nullptr);
    auto* reversed = ReverseTime::create(seq);
    reversed->startWithTarget(node);
    journal.clear();
    // Progress 0 is the sequence's end, so it has to run through a to reach b at 1. Then 0.25
    // becomes 0.75, the middle of b, and 0.75 becomes 0.25: b is returned to 0 and stopped, and a
    // is started again at its middle.
    reversed->update(0.0f);
    reversed->update(0.25f);
    reversed->update(0.75f);
    EXPECT_EQ(journal, std::vector<std::string>({"start a", "update a 1", "stop a", "start b", "update b 1",
                                                 "update b 0.5", "update b 0", "stop b", "start a", "update a 0.5"}));
}

TEST_F(CompositeActionsTest, TargetedActionRunsOnItsForcedTargetAndRefusesANullAction) {
    Node* a = makeNode();
    Node* b = makeNode();
    auto* inner = RecordingAction::create(nullptr, "x", 1);
    auto* targeted = TargetedAction::create(b, inner);
    ASSERT_NE(targeted, nullptr);
    // The outer action keeps the node it was run on as its target, while the inner one is started
    // on the forced node.
    a->runAction(targeted);
    EXPECT_EQ(targeted->getTarget(), a);
    EXPECT_EQ(inner->getTarget(), b);
    EXPECT_EQ(TargetedAction::create(b, nullptr), nullptr);
    EXPECT_TRUE(logged("TargetedAction::initWithTarget error: action is nullptr!"));
}

TEST_F(CompositeActionsTest, ACompositeRefusesAnActionThatHoldsIt) {
    // Each case makes `outer`, which holds `inner` (or is it), then gives
    // `outer` to `inner` through an init function or an inner-action setter.
    // Taken, the composite would be inside itself: stepping, stopping,
    // copying and reversing it would recurse without end.
    struct Made {
        // The outer composite is run after the attempt to show it is undamaged; refusal is the
        // function name that begins the expected log line.
        FiniteTimeAction* outer;
        std::function<void()> giveOuterToInner;
        std::string refusal;
    };
    struct Case {
        const char* name;
        std::function<Made()> make;
    };
    auto delay = [] { return DelayTime::create(0.1f); };
    const Case cases[] = {
        {"a sequence given itself",
         [&] {
             auto* seq = Sequence::createWithTwoActions(delay(), delay());
             // The inner lambda captures by value because it is called after this one has returned
             // and its local pointers are gone.
             return Made{seq, [=] { EXPECT_FALSE(seq->initWithTwoActions(seq, DelayTime::create(0.1f))); },
                         "Sequence::initWithTwoActions"};
         }},
        {"a spawn given the sequence holding it",
         [&] {
             auto* spawn = Spawn::createWithTwoActions(delay(), delay());
             auto* outer = Sequence::createWithTwoActions(delay(), spawn);
             return Made{outer, [=] { EXPECT_FALSE(spawn->initWithTwoActions(DelayTime::create(0.1f), outer)); },
                         "Spawn::initWithTwoActions"};
         }},
        {"a repeat given the sequence holding it",
         [&] {
             auto* repeat = Repeat::create(delay(), 2);
             auto* outer = Sequence::createWithTwoActions(repeat, delay());
             return Made{outer, [=] { repeat->setInnerAction(outer); }, "Repeat::setInnerAction"};
         }},
        {"a spawn given the top of a tree it is deep inside",
         [&] {
             // From the top down, spawn lies under a sequence, a repeat, an ease, a spawn, a
             // targeted action and a sequence. The search for it has to pass through each of these
             // kinds, so a composite that did not show its children would hide the cycle.
             auto* spawn = Spawn::createWithTwoActions(Repeat::create(ReverseTime::create(delay()), 1), delay());
             auto* targeted = TargetedAction::create(makeNode(), Sequence::createWithTwoActions(spawn, delay()));
             auto* ease = EaseIn::create(Spawn::createWithTwoActions(targeted, delay()), 2.0f);
             auto* top = Sequence::createWithTwoActions(delay(), Repeat::create(ease, 1));
             return Made{top, [=] { EXPECT_FALSE(spawn->initWithTwoActions(top, DelayTime::create(0.1f))); },
                         "Spawn::initWithTwoActions"};
         }},
        {"an ease given the repeat holding it",
         [&] {
             auto* ease = EaseIn::create(delay(), 2.0f);
             auto* outer = Repeat::create(ease, 2);
             // The cast has initWithAction looked up in the base class, the one named in the
             // expected log line.
             return Made{outer, [=] { EXPECT_FALSE(static_cast<ActionEase*>(ease)->initWithAction(outer)); },
                         "ActionEase::initWithAction"};
         }},
        {"a reverse given the spawn holding it",
         [&] {
             auto* reverse = ReverseTime::create(delay());
             auto* outer = Spawn::createWithTwoActions(reverse, delay());
             return Made{outer, [=] { EXPECT_FALSE(reverse->initWithAction(outer)); }, "ReverseTime::initWithAction"};
         }},
        {"a targeted action given the sequence holding it",
         [&] {
             Node* other = makeNode();
             auto* targeted = TargetedAction::create(other, delay());
             auto* outer = Sequence::createWithTwoActions(targeted, delay());
             return Made{outer, [=] { EXPECT_FALSE(targeted->initWithTarget(other, outer)); },
                         "TargetedAction::initWithTarget"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases expect the same spawn message, so lines from an earlier case must be removed
        // or they could satisfy this check.
        loggedLines().clear();
        Made made = c.make();
        made.giveOuterToInner();
        EXPECT_TRUE(
            logged(made.refusal + " error: the action given holds this one; a composite cannot be inside itself"));
        // The composite is still a tree: it copies, reverses and runs to its end.
        EXPECT_NE(made.outer->clone(), nullptr);
        // The result is not looked at; the call only has to return, which it would not do on a
        // cycle.
        made.outer->reverse();
        Node* node = makeNode();
        manager->addAction(made.outer, node, false);
        // The longest of these trees lasts about 0.3 seconds, so twelve steps of 0.1 finish it
        // even with the first one spent at progress 0.
        for (int i = 0; i < 12; ++i) manager->update(0.1f);
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0u);
    }
}

TEST_F(CompositeActionsTest, ActionFloatDeliversItsInterpolatedValue) {
    Node* node = makeNode();
    std::vector<float> values;
    auto* action = ActionFloat::create(2.0f, 10.0f, 20.0f, [&](float v) { values.push_back(v); });
    node->runAction(action);
    manager->update(0.0f);
    manager->update(1.0f);
    manager->update(1.0f);
    EXPECT_EQ(values, std::vector<float>({10.0f, 15.0f, 20.0f}));
    values.clear();
    // The reversed action swaps the two ends but calls the same callback, so its values land in
    // the same vector, which is why that was cleared.
    ActionFloat* back = action->reverse();
    back->startWithTarget(node);
    back->update(0.0f);
    back->update(1.0f);
    EXPECT_EQ(values, std::vector<float>({20.0f, 10.0f}));
}

TEST_F(CompositeActionsTest, ClonesStartFreshAndReversesSwapTheOrder) {
    Node* node = makeNode();
    auto* seq =
        Sequence::create(RecordingAction::create(&journal, "a", 1), RecordingAction::create(&journal, "b", 2), nullptr);
    seq->startWithTarget(node);
    seq->update(0.9f);
    Sequence* copy = seq->clone();
    EXPECT_EQ(copy->getTarget(), nullptr);
    EXPECT_FLOAT_EQ(copy->getDuration(), 3.0f);
    Sequence* reversed = seq->reverse();
    journal.clear();
    // The reversed b, journalled as b', now comes first and takes 2 of the 3 seconds, so 0.5 is
    // 1.5 / 2 = 0.75 of it. The clone and the reverse are both taken while the source is running,
    // and neither takes over its state.
    reversed->startWithTarget(node);
    reversed->update(0.5f);
    EXPECT_EQ(journal, std::vector<std::string>({"start b'", "update b' 0.75"}));
}

}  // namespace
}  // namespace stage2d::test
