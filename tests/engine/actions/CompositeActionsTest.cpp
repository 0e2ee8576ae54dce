#include "ActionTestSupport.h"
#include "actions/instant/ActionInstant.h"
#include "actions/interval/ActionFloat.h"
#include "actions/interval/Repeat.h"
#include "actions/interval/ReverseTime.h"
#include "actions/interval/Sequence.h"
#include "actions/interval/Spawn.h"
#include "actions/interval/TargetedAction.h"

#include <gtest/gtest.h>

#include <cmath>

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
    CountingInstant* clone() const override { return create(_count); }

private:
    int* _count = nullptr;
};

TEST_F(CompositeActionsTest, SequenceSplitsItsProgressAndSwitchesChildren) {
    Node* node = makeNode();
    auto* seq =
        Sequence::create(RecordingAction::create(&journal, "a", 2), RecordingAction::create(&journal, "b", 1), nullptr);
    ASSERT_NE(seq, nullptr);
    EXPECT_FLOAT_EQ(seq->getDuration(), 3.0f);
    seq->startWithTarget(node);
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
    journal.clear();
    repeat->update(0.2f);
    EXPECT_NEAR(inner->lastUpdate, 0.6f, 1e-6);
    repeat->update(0.5f);  // crosses 1/3
    EXPECT_NEAR(inner->lastUpdate, 0.5f - 1.0f / 3.0f, 1e-6);
    repeat->update(1.0f);
    EXPECT_TRUE(repeat->isDone());
    int ones = 0;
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

TEST_F(CompositeActionsTest, CallbacksRunOncePerRepetitionAndOnceInASequence) {
    Node* node = makeNode();
    int repeated = 0, sequenced = 0;
    node->runAction(Repeat::create(CountingInstant::create(&repeated), 3));
    node->runAction(Sequence::create(RecordingAction::create(nullptr, "d", 0.5f), CountingInstant::create(&sequenced),
                                     RecordingAction::create(nullptr, "e", 0.5f), nullptr));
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
    manager->update(1.25f);
    EXPECT_FLOAT_EQ(inner->lastUpdate, 0.75f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    EXPECT_FALSE(forever->isDone());
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_TRUE(logged("RepeatForever::initWithAction error:action is nullptr!"));
}

TEST_F(CompositeActionsTest, SpawnPadsTheShorterChildAndStartsBoth) {
    Node* node = makeNode();
    auto* shortOne = RecordingAction::create(&journal, "short", 1);
    auto* longOne = RecordingAction::create(&journal, "long", 3);
    auto* spawn = Spawn::create(shortOne, longOne, nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 3.0f);
    spawn->startWithTarget(node);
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
    reversed->update(0.25f);
    EXPECT_EQ(original->updates, 0);  // the given action is never used
    EXPECT_EQ(journal, std::vector<std::string>({"start a", "update a 0.75"}));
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
    a->runAction(targeted);
    EXPECT_EQ(targeted->getTarget(), a);
    EXPECT_EQ(inner->getTarget(), b);
    EXPECT_EQ(TargetedAction::create(b, nullptr), nullptr);
    EXPECT_TRUE(logged("TargetedAction::initWithTarget error: action is nullptr!"));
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
    reversed->startWithTarget(node);
    reversed->update(0.5f);
    EXPECT_EQ(journal, std::vector<std::string>({"start b'", "update b' 0.75"}));
}

}  // namespace
}  // namespace stage2d::test
