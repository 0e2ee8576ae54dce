/*
 * Checks actions that take no time: visibility, placement, removal from the parent and callbacks.
 * Some tests run the action on a node and let manager->update fire it; others call startWithTarget
 * and update by hand to choose the exact progress. Receiver serves as callback target and as
 * argument, and its reference count shows who still holds it. The pool keeps created actions
 * alive, so it is cleared before the counts are expected to drop.
 */
#include "ActionTestSupport.h"
#include "actions/instant/CallFunc.h"
#include "actions/instant/NodeInstants.h"
#include "actions/interval/Repeat.h"
#include "actions/interval/Sequence.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <typeinfo>

namespace stage2d::test {
namespace {

using InstantActionsTest = ActionTest;

TEST_F(InstantActionsTest, VisibilityActionsActInTheirFrameAndLeave) {
    struct Case {
        const char* name;
        ActionInstant* action;
        bool before;
        bool after;
        const std::type_info& reverseType;
    };
    const Case cases[] = {
        {"Show", Show::create(), false, true, typeid(Hide)},
        {"Hide", Hide::create(), true, false, typeid(Show)},
        {"Toggle on", ToggleVisibility::create(), false, true, typeid(ToggleVisibility)},
        {"Toggle off", ToggleVisibility::create(), true, false, typeid(ToggleVisibility)},
    };
    for (const Case& c : cases) {
        Node* node = makeNode();
        node->setVisible(c.before);
        node->runAction(c.action);
        manager->update(0.1f);
        EXPECT_EQ(node->isVisible(), c.after) << c.name;
        EXPECT_EQ(node->getNumberOfRunningActions(), 0) << c.name;
        ActionInstant* reversed = c.action->reverse();
        // typeid of a dereferenced null pointer throws, so this check has to come first; on a real
        // object it gives the dynamic class and not ActionInstant.
        ASSERT_NE(reversed, nullptr);
        EXPECT_EQ(typeid(*reversed), c.reverseType) << c.name;
    }
}

TEST_F(InstantActionsTest, PlaceSetsThePositionAndRemoveSelfLeavesTheParent) {
    Node* parent = makeNode();
    Node* child = Node::create();
    parent->addChild(child);
    child->runAction(Place::create(Vec2(12.0f, -3.0f)));
    manager->update(0.1f);
    EXPECT_EQ(child->getPosition(), Vec2(12.0f, -3.0f));

    // With clean-up the sequence that ends in it goes too, after finishing its step.
    child->runAction(Sequence::create(RecordingAction::create(&journal, "a", 0.0f), RemoveSelf::create(true),
                                      RecordingAction::create(&journal, "b", 5.0f), nullptr));
    EXPECT_EQ(child->getNumberOfRunningActions(), 1);
    // The first recording takes no time, so one update passes it and reaches RemoveSelf, while the
    // 5 second one behind it would have kept the sequence running.
    manager->update(0.1f);
    EXPECT_EQ(parent->getChildrenCount(), 0);
}

TEST_F(InstantActionsTest, CallbacksRunOncePerRepetitionAndOnceInASequence) {
    Node* node = makeNode();
    int repeated = 0, sequenced = 0;
    node->runAction(Repeat::create(CallFunc::create([&] { ++repeated; }), 3));
    // The sequence lasts 2 seconds and the call takes none of it, so the call falls at progress 1
    // / 2 = 0.5. Driving it by hand lets the test land on that point twice.
    auto* seq = Sequence::create(RecordingAction::create(nullptr, "d", 1.0f), CallFunc::create([&] { ++sequenced; }),
                                 RecordingAction::create(nullptr, "e", 1.0f), nullptr);
    seq->startWithTarget(node);
    seq->update(0.5f);
    seq->update(0.5f);  // inside the callback's slot again
    seq->update(0.7f);
    EXPECT_EQ(sequenced, 1);
    manager->update(0.1f);
    EXPECT_EQ(repeated, 3);
}

class Receiver : public Ref {
public:
    void plain() { calls.push_back("plain"); }
    void withNode(Node* node) { calls.push_back(node ? "node" : "null node"); }
    // Reads the pointer as text, so it must be non-null and end in a zero byte, as the array in
    // the test below does.
    void withData(Node*, void* data) { calls.push_back(static_cast<const char*>(data)); }
    void withObject(Ref* object) { calls.push_back(object ? "object" : "null object"); }
    std::vector<std::string> calls;
};

TEST_F(InstantActionsTest, MemberAndFunctionCallbacksAndTheirClones) {
    Node* node = makeNode();
    auto* receiver = new Receiver();
    auto* object = new Receiver();
    char data[] = "data";
    Node* seen = nullptr;
    CallFunc* actions[] = {
        CallFunc::create(receiver, static_cast<SEL_CallFunc>(&Receiver::plain)),
        CallFuncN::create(receiver, static_cast<SEL_CallFuncN>(&Receiver::withNode)),
        __CCCallFuncND::create(receiver, static_cast<SEL_CallFuncND>(&Receiver::withData), data),
        __CCCallFuncO::create(receiver, static_cast<SEL_CallFuncO>(&Receiver::withObject), object),
        CallFuncN::create([&](Node* n) { seen = n; }),
    };
    // The clone is queued right behind its original, which is why the expected calls come in equal
    // pairs.
    for (CallFunc* action : actions) {
        node->runAction(action);
        node->runAction(action->clone());
    }
    // Four of the five actions name receiver, and 4 x 2 = 8; the lambda action adds nothing. The 1
    // is the test's own reference from new.
    const unsigned int receiverRefs = receiver->getReferenceCount();
    EXPECT_EQ(receiverRefs, 1u + 8u);  // each member action and its clone hold it
    manager->update(0.1f);
    EXPECT_EQ(receiver->calls,
              std::vector<std::string>({"plain", "plain", "node", "node", "data", "data", "object", "object"}));
    EXPECT_EQ(seen, node);
    // The update finished the actions and the manager let them go, so clearing the pool destroys
    // them and gives back their references.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(receiver->getReferenceCount(), 1u);
    EXPECT_EQ(object->getReferenceCount(), 1u);
    receiver->release();
    object->release();
}

TEST_F(InstantActionsTest, AFunctionActionGivenATargetStillCallsItsFunctionButItsCloneDoesNothing) {
    Node* node = makeNode();
    int calls = 0;
    auto* action = CallFunc::create([&] { ++calls; });
    auto* holder = new Receiver();
    action->setTargetCallback(holder);
    // The clone takes over the target but not the function, so of the two runs below one adds to
    // calls.
    CallFunc* copy = action->clone();
    EXPECT_EQ(copy->getTargetCallback(), holder);
    action->startWithTarget(node);
    action->update(1.0f);
    copy->startWithTarget(node);
    copy->update(1.0f);
    EXPECT_EQ(calls, 1);
    PoolManager::getInstance()->getCurrentPool()->clear();
    holder->release();
}

// The callback target is held: the action itself, or an action it is inside,
// would hold the action through itself and keep it for ever.
TEST_F(InstantActionsTest, ACallbackTargetThatWouldHoldTheActionThroughItselfIsRefused) {
    auto* action = CallFunc::create([] {});
    // The action sits in sequence and sequence in outer, so the loop tries the action itself, its
    // direct holder and a holder two levels up.
    auto* sequence = Sequence::create(action, CallFunc::create([] {}), nullptr);
    auto* outer = Repeat::create(sequence, 2);
    Node* node = makeNode();
    for (Ref* refused : std::initializer_list<Ref*>{action, sequence, outer}) {
        action->setTargetCallback(refused);
        EXPECT_EQ(action->getTargetCallback(), nullptr);
        EXPECT_FALSE(action->initWithTarget(refused));
        EXPECT_EQ(action->getTargetCallback(), nullptr);
    }
    // A node that does not hold the action is accepted, which gives the refusal below a target to
    // preserve.
    action->setTargetCallback(node);
    EXPECT_EQ(action->getTargetCallback(), node);
    action->setTargetCallback(sequence);
    EXPECT_EQ(action->getTargetCallback(), node) << "a refused target leaves the one held";
    PoolManager::getInstance()->getCurrentPool()->clear();
}

}  // namespace
}  // namespace stage2d::test
