// Composites whose durations overflow a float: the sum of two long delays,
// a delay that never ends, a repetition count times a long inner action.
#include "ActionTestSupport.h"
#include "actions/instant/CallFunc.h"
#include "actions/interval/Repeat.h"
#include "actions/interval/Sequence.h"
#include "actions/interval/Spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace stage2d::test {
namespace {

using OverflowingDurationsTest = ActionTest;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool contains(const std::vector<std::string>& journal, const std::string& line) {
    return std::find(journal.begin(), journal.end(), line) != journal.end();
}

// Run by the manager, the first child of each sequence begins and neither it
// nor anything after it ends: at ordinary frames (the progress of an endless
// sequence stays 0), nor at frames that make the elapsed time overflow too
// (infinity / infinity read as the end). The split of 2e38 + 2e38 was 0, so
// the second delay ran first; the pair's split in the outer sequence was NaN,
// which began the call at once.
TEST_F(OverflowingDurationsTest, AnEndlessSequenceKeepsItsChildrenInOrder) {
    struct Case {
        const char* name;
        std::function<FiniteTimeAction*(std::vector<std::string>*, int*)> make;
    };
    const auto call = [](int* calls) { return CallFunc::create([calls] { ++*calls; }); };
    const Case cases[] = {
        {"two delays of 2e38, then a call",
         [&](std::vector<std::string>* j, int* calls) {
             return Sequence::create(RecordingAction::create(j, "a", 2e38f), RecordingAction::create(j, "b", 2e38f),
                                     call(calls), nullptr);
         }},
        {"a delay that never ends, then a call",
         [&](std::vector<std::string>* j, int* calls) {
             return Sequence::create(RecordingAction::create(j, "a", kInfinity), call(calls), nullptr);
         }},
        {"a short action before one that never ends, then a call",
         [&](std::vector<std::string>* j, int* calls) {
             return Sequence::create(RecordingAction::create(j, "a", 5), RecordingAction::create(j, "b", kInfinity),
                                     call(calls), nullptr);
         }},
        {"a spawn of an endless pair and a call after a delay",
         [&](std::vector<std::string>* j, int* calls) {
             return Spawn::create(Sequence::create(RecordingAction::create(j, "a", 3e38f),
                                                   RecordingAction::create(j, "b", 3e38f), call(calls), nullptr),
                                  RecordingAction::create(nullptr, "other", 1), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        int calls = 0;
        Node* node = makeNode();
        FiniteTimeAction* action = c.make(&journal, &calls);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(std::isinf(action->getDuration()));
        node->runAction(action);
        for (float dt : {0.016f, 1.0f, 60.0f}) manager->update(dt);
        EXPECT_EQ(journal, std::vector<std::string>({"start a", "update a 0", "update a 0", "update a 0"}));
        for (int frame = 0; frame < 4; ++frame) manager->update(1.5e38f);
        EXPECT_FALSE(contains(journal, "stop a"));
        EXPECT_FALSE(contains(journal, "start b"));
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(node->getNumberOfRunningActions(), 1);
        EXPECT_FALSE(action->isDone());
        node->stopAllActions();
    }
}

// The count times the inner duration overflows: each repetition keeps its
// share of the progress. The share was 0, and the first update ran every
// repetition (10^8 of them took seconds; 2^32 - 1 nearly two minutes).
TEST_F(OverflowingDurationsTest, ARepeatRunsOnlyTheRepetitionsItsTimeReaches) {
    struct Case {
        float inner;
        unsigned int times;
    };
    const Case cases[] = {{3e38f, 2}, {1e31f, 100000000u}, {1e31f, std::numeric_limits<unsigned int>::max()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.inner << " x " << c.times);
        Node* node = makeNode();
        auto* inner = RecordingAction::create(nullptr, "a", c.inner);
        int stops = 0;
        inner->onStop = [&stops] { ++stops; };
        auto* repeat = Repeat::create(inner, c.times);
        ASSERT_NE(repeat, nullptr);
        EXPECT_TRUE(std::isinf(repeat->getDuration()));
        node->runAction(repeat);
        for (float dt : {0.016f, 1.0f, 60.0f}) manager->update(dt);
        EXPECT_EQ(inner->updates, 3);
        EXPECT_EQ(inner->lastUpdate, 0.0f);
        for (int frame = 0; frame < 4; ++frame) manager->update(1.5e38f);
        EXPECT_EQ(inner->updates, 7);
        EXPECT_EQ(inner->lastUpdate, 0.0f);
        EXPECT_EQ(stops, 0);
        EXPECT_FALSE(repeat->isDone());
        EXPECT_EQ(node->getNumberOfRunningActions(), 1);
        node->stopAllActions();
    }
}

// A delay that never ends, run on its own, stays at its start even when its
// elapsed time overflows.
TEST_F(OverflowingDurationsTest, ADelayThatNeverEndsIsNeverDone) {
    Node* node = makeNode();
    auto* delay = RecordingAction::create(nullptr, "a", kInfinity);
    node->runAction(delay);
    for (int frame = 0; frame < 5; ++frame) manager->update(1.5e38f);
    EXPECT_TRUE(std::isinf(delay->getElapsed()));
    EXPECT_EQ(delay->lastUpdate, 0.0f);
    EXPECT_FALSE(delay->isDone());
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
}

// The shares at float's edge change nothing below it: a sequence of two
// large but finite halves splits where the ordinary rule puts it.
TEST_F(OverflowingDurationsTest, SequencesJustBelowTheEdgeSplitAsBefore) {
    Node* node = makeNode();
    auto* seq = Sequence::create(RecordingAction::create(&journal, "a", 1.5e38f),
                                 RecordingAction::create(&journal, "b", 1.5e38f), nullptr);
    ASSERT_FALSE(std::isinf(seq->getDuration()));
    seq->startWithTarget(node);
    seq->update(0.25f);
    seq->update(0.75f);
    EXPECT_EQ(journal,
              std::vector<std::string>({"start a", "update a 0.5", "update a 1", "stop a", "start b", "update b 0.5"}));
}

}  // namespace
}  // namespace stage2d::test
