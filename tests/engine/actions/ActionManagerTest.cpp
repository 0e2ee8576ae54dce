#include "actions/manager/ActionManager.h"

#include "ActionTestSupport.h"
#include "actions/base/Action.h"
#include "actions/base/Follow.h"
#include "actions/base/Speed.h"
#include "actions/ease/ActionEase.h"
#include "actions/instant/NodeInstants.h"
#include "actions/interval/ActionInterval.h"
#include "actions/interval/Repeat.h"
#include "actions/interval/Sequence.h"
#include "actions/interval/Spawn.h"
#include "actions/interval/TargetedAction.h"
#include "actions/transform/PositionActions.h"
#include "actions/transform/TransformActions.h"
#include "core/base/Scheduler.h"
#include "support/JoinedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace stage2d::test {
namespace {

using ActionManagerTest = ActionTest;

std::vector<std::string> withPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return found;
}

TEST_F(ActionManagerTest, TheDirectorRunsAnActionManagerFromTheInstalledFactory) {
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(dynamic_cast<ActionManager*>(Director::getInstance()->getActionManager()), nullptr);
    Node* node = makeNode();
    EXPECT_EQ(node->getActionManager(), manager);
}

TEST_F(ActionManagerTest, NullActionsAndTargetsChangeNothing) {
    Node* node = makeNode();
    manager->addAction(nullptr, node, false);
    manager->addAction(RecordingAction::create(&journal, "a", 1), nullptr, false);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0);
    EXPECT_TRUE(journal.empty());
    manager->removeAction(nullptr);
    manager->removeAllActionsFromTarget(nullptr);
    manager->removeActionByTag(1, nullptr);
    manager->removeActionsByFlags(1, nullptr);
    manager->pauseTarget(nullptr);
    EXPECT_EQ(manager->getActionByTag(1, nullptr), nullptr);
}

TEST_F(ActionManagerTest, AnIntervalActionShowsItsStartFirstAndIsDoneAtItsDuration) {
    Node* node = makeNode();
    auto* action = RecordingAction::create(&journal, "a", 1.0f);
    node->runAction(action);
    EXPECT_EQ(journal, std::vector<std::string>({"start a"}));
    manager->update(0.7f);  // the first step drops its delta
    manager->update(0.5f);
    manager->update(0.5f);
    EXPECT_EQ(journal, std::vector<std::string>({"start a", "update a 0", "update a 0.5", "update a 1", "stop a"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

TEST_F(ActionManagerTest, AZeroDurationBecomesEpsilonAndIsDoneAfterItsFirstStep) {
    Node* node = makeNode();
    auto* action = RecordingAction::create(&journal, "z", 0.0f);
    EXPECT_EQ(action->getDuration(), 1.1920929e-07f);
    node->runAction(action);
    manager->update(1.0f);
    EXPECT_EQ(journal, std::vector<std::string>({"start z", "update z 0", "stop z"}));
}

TEST_F(ActionManagerTest, ASecondActionOnAPausedTargetStaysPaused) {
    Node* node = makeNode();
    manager->addAction(RecordingAction::create(&journal, "a", 1), node, true);
    manager->addAction(RecordingAction::create(&journal, "b", 1), node, false);
    manager->update(0.1f);
    EXPECT_EQ(withPrefix(journal, "update"), std::vector<std::string>());
    manager->resumeTarget(node);
    manager->update(0.1f);
    EXPECT_EQ(withPrefix(journal, "update"), std::vector<std::string>({"update a 0", "update b 0"}));
}

TEST_F(ActionManagerTest, AnActionThatRemovesItselfIsNotStoppedAndDiesAfterItsStep) {
    Node* node = makeNode();
    bool destroyed = false;
    auto* self = RecordingAction::create(&journal, "self", 1, &destroyed);
    auto* next = RecordingAction::create(&journal, "next", 1);
    self->onUpdate = [&](float) {
        manager->removeAction(self);
        EXPECT_FALSE(destroyed);  // kept alive until its step returns
    };
    node->runAction(self);
    node->runAction(next);
    PoolManager::getInstance()->getCurrentPool()->clear();
    manager->update(0.1f);
    EXPECT_TRUE(destroyed);
    // Not stopped, and the scan went on with the action that followed it.
    EXPECT_EQ(journal, std::vector<std::string>({"start self", "start next", "update self 0", "update next 0"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
}

TEST_F(ActionManagerTest, AFinishedActionRemovedByItsOwnStopIsReleasedOnce) {
    // What the stop of a finished action runs may remove it (or every action
    // of its target) before the manager does: it still goes, exactly once.
    const std::vector<std::pair<const char*, std::function<void(Node*, Action*)>>> removals = {
        {"removeAction", [this](Node*, Action* action) { manager->removeAction(action); }},
        {"stopAllActions", [](Node* node, Action*) { node->stopAllActions(); }},
        {"removeAllActions", [this](Node*, Action*) { manager->removeAllActions(); }},
    };
    for (const auto& [name, removal] : removals) {
        SCOPED_TRACE(name);
        Node* node = makeNode();
        bool destroyed = false;
        auto* done = RecordingAction::create(&journal, "done", 0, &destroyed);
        auto* other = RecordingAction::create(&journal, "other", 5);
        done->onStop = [&, removal = removal] { removal(node, done); };
        node->runAction(done);
        node->runAction(other);
        PoolManager::getInstance()->getCurrentPool()->clear();
        manager->update(0.1f);
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(manager->getActionByTag(Action::INVALID_TAG, node),
                  name == std::string("removeAction") ? other : nullptr);
    }
}

TEST_F(ActionManagerTest, RemovingAllActionsDuringATurnEndsItUnlessActionsWereAddedAgain) {
    Node* node = makeNode();
    auto* first = RecordingAction::create(&journal, "first", 1);
    auto* second = RecordingAction::create(&journal, "second", 1);
    first->onUpdate = [&](float) { node->stopAllActions(); };
    node->runAction(first);
    node->runAction(second);
    manager->update(0.1f);
    EXPECT_EQ(withPrefix(journal, "update"), std::vector<std::string>({"update first 0"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);

    // Emptied, then refilled within the same turn: the new action runs in it.
    journal.clear();
    auto* third = RecordingAction::create(&journal, "third", 1);
    auto* refill = RecordingAction::create(&journal, "refill", 1);
    third->onUpdate = [&](float) {
        node->stopAllActions();
        if (refill->getTarget() == nullptr) node->runAction(refill);
    };
    node->runAction(third);
    manager->update(0.1f);
    // The refill took the emptied list's first slot, behind the scan: it runs
    // from the next pass, and the entry survived its turn.
    EXPECT_EQ(withPrefix(journal, "update"), std::vector<std::string>({"update third 0"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    manager->update(0.1f);
    EXPECT_EQ(withPrefix(journal, "update"), std::vector<std::string>({"update third 0", "update refill 0"}));
}

TEST_F(ActionManagerTest, ATargetOnlyTheManagerHoldsIsDroppedAtTheEndOfItsTurn) {
    bool destroyed = false;
    Node* orphan = Node::create();
    orphan->runAction(RecordingAction::create(&journal, "a", 5, &destroyed));
    PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(orphan->getReferenceCount(), 1u);
    manager->update(0.1f);
    EXPECT_TRUE(destroyed);  // target and action went together, without stop
    EXPECT_EQ(withPrefix(journal, "stop"), std::vector<std::string>());
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0);
}

TEST_F(ActionManagerTest, TagRemovalComparesTheOriginalTargetButLookUpDoesNot) {
    Node* node = makeNode();
    Node* other = makeNode();
    auto* moved = RecordingAction::create(&journal, "moved", 1);
    moved->setTag(7);
    node->runAction(moved);
    moved->setOriginalTarget(other);
    manager->removeActionByTag(7, node);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    EXPECT_EQ(manager->getActionByTag(7, node), moved);

    // Only the first match goes with removeActionByTag; every one with the "all" form.
    for (int i = 0; i < 3; ++i) {
        auto* tagged = RecordingAction::create(&journal, "t", 1);
        tagged->setTag(3);
        node->runAction(tagged);
    }
    EXPECT_EQ(manager->getNumberOfRunningActionsInTargetByTag(node, 3), 3);
    manager->removeActionByTag(3, node);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTargetByTag(node, 3), 2);
    manager->removeAllActionsByTag(3, node);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTargetByTag(node, 3), 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
}

TEST_F(ActionManagerTest, FlagRemovalTakesEveryActionSharingABit) {
    struct Case {
        unsigned int remove;
        std::vector<unsigned int> kept;
    };
    const std::vector<unsigned int> flags = {0x1, 0x2, 0x4, 0x6, 0x8, 0x0};
    const Case cases[] = {
        {0x3, {0x4, 0x8, 0x0}},
        {0x0, {0x1, 0x2, 0x4, 0x6, 0x8, 0x0}},
        {0x8, {0x1, 0x2, 0x4, 0x6, 0x0}},
        {0xFFFFFFFF, {0x0}},
    };
    for (const Case& c : cases) {
        Node* node = makeNode();
        for (unsigned int f : flags) {
            auto* action = RecordingAction::create(nullptr, "f", 1);
            action->setFlags(f);
            node->runAction(action);
        }
        manager->removeActionsByFlags(c.remove, node);
        // Every action is untagged, so the tag look-up walks the list from its front.
        std::vector<unsigned int> kept;
        while (Action* first = manager->getActionByTag(Action::INVALID_TAG, node)) {
            kept.push_back(first->getFlags());
            manager->removeAction(first);
        }
        EXPECT_EQ(kept, c.kept) << "flags " << c.remove;
    }
}

TEST_F(ActionManagerTest, PausingAllAndResumingTheResultRestoresExactlyTheRunningTargets) {
    Node* running = makeNode();
    Node* paused = makeNode();
    running->runAction(RecordingAction::create(&journal, "r", 1));
    manager->addAction(RecordingAction::create(&journal, "p", 1), paused, true);
    const std::vector<Node*> stopped = manager->pauseAllRunningActions();
    EXPECT_EQ(stopped, std::vector<Node*>({running}));
    manager->update(0.1f);
    manager->resumeTargets(stopped);
    manager->update(0.1f);
    EXPECT_EQ(withPrefix(journal, "update"), std::vector<std::string>({"update r 0"}));
}

TEST_F(ActionManagerTest, TargetsRunInTheOrderTheirEntriesWereMade) {
    Node* a = makeNode();
    Node* b = makeNode();
    Node* c = makeNode();
    a->runAction(RecordingAction::create(&journal, "a", 1));
    b->runAction(RecordingAction::create(&journal, "b", 1));
    c->runAction(RecordingAction::create(&journal, "c", 1));
    a->runAction(RecordingAction::create(&journal, "a2", 1));
    manager->update(0.1f);
    EXPECT_EQ(withPrefix(journal, "update"),
              std::vector<std::string>({"update a 0", "update a2 0", "update b 0", "update c 0"}));
    // b's entry goes and comes back: it moves to the end.
    b->stopAllActions();
    b->runAction(RecordingAction::create(&journal, "b", 1));
    journal.clear();
    manager->update(0.1f);
    EXPECT_EQ(withPrefix(journal, "update"),
              std::vector<std::string>({"update a 0.1", "update a2 0.1", "update c 0.1", "update b 0"}));
}

TEST_F(ActionManagerTest, AnActionAddedDuringThePassRunsInTheSamePass) {
    Node* node = makeNode();
    auto* first = RecordingAction::create(&journal, "first", 1);
    auto* added = RecordingAction::create(&journal, "added", 1);
    first->onUpdate = [&](float) {
        if (added->getTarget() == nullptr) node->runAction(added);
    };
    node->runAction(first);
    manager->update(0.1f);
    EXPECT_EQ(journal, std::vector<std::string>({"start first", "update first 0", "start added", "update added 0"}));
}

TEST_F(ActionManagerTest, ManyTargetsAndActionsGrowTheirTablesAndAreAllStepped) {
    std::vector<Node*> targets;
    for (int i = 0; i < 40; ++i) targets.push_back(makeNode());
    for (Node* target : targets) {
        for (int k = 0; k < 9; ++k) target->runAction(RecordingAction::create(nullptr, "x", 1));
    }
    EXPECT_EQ(manager->getNumberOfRunningActions(), 360);
    manager->update(0.1f);
    manager->update(1.0f);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0);
}

// Entries of targets whose actions all went leave gaps that are closed later:
// the visiting order and every look-up by target stay right before and after.
TEST_F(ActionManagerTest, TargetsThatGoAndComeKeepTheOrderAndTheirLookUps) {
    std::vector<Node*> targets;
    for (int i = 0; i < 12; ++i) {
        targets.push_back(makeNode());
        auto* action = RecordingAction::create(&journal, std::to_string(i), 1);
        action->setTag(100 + i);
        targets.back()->runAction(action);
    }
    for (int i = 1; i < 12; i += 2) targets[i]->stopAllActions();  // half the entries go
    targets[3]->runAction(RecordingAction::create(&journal, "3b", 1));
    Node* late = makeNode();
    late->runAction(RecordingAction::create(&journal, "late", 1));
    manager->pauseTarget(targets[4]);
    // A step takes another target's actions away, one that is still ahead.
    auto* remover = RecordingAction::create(&journal, "remover", 1);
    remover->onUpdate = [&](float) { targets[8]->stopAllActions(); };
    targets[2]->runAction(remover);
    manager->update(0.1f);
    EXPECT_EQ(withPrefix(journal, "update"),
              std::vector<std::string>({"update 0 0", "update 2 0", "update remover 0", "update 6 0", "update 10 0",
                                        "update 3b 0", "update late 0"}));
    // Actions listed per target now: the even ones but 8, 3 with "3b", 2 with the remover.
    const int listed[12] = {1, 0, 2, 1, 1, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(targets[i]), listed[i]) << i;
        EXPECT_EQ(manager->getActionByTag(100 + i, targets[i]) != nullptr, i % 2 == 0 && i != 8) << i;
    }
    EXPECT_EQ(manager->getNumberOfRunningActions(), 8);
    journal.clear();
    manager->resumeTarget(targets[4]);
    manager->pauseTarget(targets[6]);
    manager->removeActionByTag(100, targets[0]);
    manager->update(0.1f);
    EXPECT_EQ(withPrefix(journal, "update"),
              std::vector<std::string>({"update 2 0.1", "update remover 0.1", "update 4 0", "update 10 0.1",
                                        "update 3b 0.1", "update late 0.1"}));
}

// What the manager's releases run may reach the manager again and make many
// new entries, which moves the entries: the pass and the removal that released
// go on with the right entries.
class ActionWithLastWords : public ActionInterval {
public:
    static ActionWithLastWords* create(std::function<void()> lastWords) {
        auto* action = new ActionWithLastWords();
        action->initWithDuration(1);
        action->_lastWords = std::move(lastWords);
        action->autorelease();
        return action;
    }

protected:
    ~ActionWithLastWords() override {
        if (_lastWords) _lastWords();
    }

private:
    std::function<void()> _lastWords;
};

TEST_F(ActionManagerTest, ReleasesThatMakeNewEntriesLeaveThePassAndTheRemovalOnTrack) {
    Node* a = makeNode();
    Node* b = makeNode();
    Node* c = makeNode();
    int made = 0;
    auto makeMany = [&] {
        for (int i = 0; i < 50; ++i, ++made) {
            makeNode()->runAction(RecordingAction::create(&journal, test::joined({"n", std::to_string(made)}), 1));
        }
    };
    auto* killer = RecordingAction::create(&journal, "killer", 1);
    killer->onUpdate = [&](float) { a->stopAllActions(); };
    a->runAction(killer);
    a->runAction(ActionWithLastWords::create(makeMany));
    b->runAction(RecordingAction::create(&journal, "b", 1));
    auto* dying = ActionWithLastWords::create(makeMany);
    dying->setTag(7);
    c->runAction(dying);
    c->runAction(RecordingAction::create(&journal, "c", 1));
    PoolManager::getInstance()->getCurrentPool()->clear();

    manager->update(0.1f);
    std::vector<std::string> expected = {"update killer 0", "update b 0", "update c 0"};
    for (int i = 0; i < 50; ++i) expected.push_back("update n" + std::to_string(i) + " 0");
    EXPECT_EQ(withPrefix(journal, "update"), expected);
    EXPECT_EQ(a->getNumberOfRunningActions(), 0);

    // Outside the pass: a removal by tag, then a whole target.
    manager->removeActionByTag(7, c);
    EXPECT_EQ(made, 100);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(c), 1);
    b->runAction(ActionWithLastWords::create(makeMany));
    PoolManager::getInstance()->getCurrentPool()->clear();
    b->stopAllActions();
    EXPECT_EQ(made, 150);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(b), 0);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 151);
    journal.clear();
    manager->update(0.1f);
    EXPECT_EQ(withPrefix(journal, "update").size(), 151u);
    EXPECT_EQ(withPrefix(journal, "update").front(), "update c 0.1");
}

// A script may keep an action after its node is cleaned up or freed: every
// action the manager lets go of forgets its targets (those inside a composite
// too), so that nothing reaches a node that may be gone, and stepping it by
// hand does nothing. An action started on another node meanwhile keeps it.
TEST_F(ActionManagerTest, AnActionTheManagerLetsGoOfForgetsItsTargets) {
    Node* node = makeNode();
    Node* other = makeNode();
    auto* inner = RecordingAction::create(&journal, "inner", 1);
    auto* sequence = Sequence::create(inner, RecordingAction::create(&journal, "second", 1), nullptr);
    auto* forever = RepeatForever::create(RecordingAction::create(&journal, "looped", 1));
    auto* moved = RecordingAction::create(&journal, "moved", 1);
    for (Action* action : {static_cast<Action*>(inner), static_cast<Action*>(sequence), static_cast<Action*>(forever),
                           static_cast<Action*>(moved)}) {
        action->retain();
    }
    node->runAction(sequence);
    node->runAction(forever);
    node->runAction(moved);
    node->stopAction(moved);  // it runs on one node at a time: moved, it leaves the first
    other->runAction(moved);
    manager->update(0.1f);
    ASSERT_EQ(inner->getTarget(), node);

    node->cleanup();  // what a removal from the tree does
    for (Action* action :
         {static_cast<Action*>(inner), static_cast<Action*>(sequence), static_cast<Action*>(forever)}) {
        EXPECT_EQ(action->getTarget(), nullptr);
        EXPECT_EQ(action->getOriginalTarget(), nullptr);
    }
    EXPECT_EQ(moved->getTarget(), other);
    journal.clear();
    sequence->step(0.5f);
    sequence->update(0.5f);
    forever->step(2.0f);
    EXPECT_EQ(journal, std::vector<std::string>());

    // Removed during its own step: the target stays for the rest of the step.
    Node* seen = nullptr;
    auto* self = RecordingAction::create(&journal, "self", 1);
    self->retain();
    self->onUpdate = [&](float) {
        other->stopAllActions();
        seen = self->getTarget();
    };
    other->runAction(self);
    manager->update(0.1f);
    EXPECT_EQ(seen, other);
    EXPECT_EQ(self->getTarget(), nullptr);
    EXPECT_EQ(moved->getTarget(), nullptr);

    // A target only the manager held, dropped (and freed) with its actions.
    Node* orphan = Node::create();
    auto* last = RecordingAction::create(&journal, "last", 5);
    last->retain();
    orphan->runAction(last);
    PoolManager::getInstance()->getCurrentPool()->clear();
    manager->update(0.1f);
    EXPECT_EQ(last->getTarget(), nullptr);
    EXPECT_EQ(last->getOriginalTarget(), nullptr);

    for (Action* action : {static_cast<Action*>(inner), static_cast<Action*>(sequence), static_cast<Action*>(forever),
                           static_cast<Action*>(moved), static_cast<Action*>(self), static_cast<Action*>(last)}) {
        action->release();
    }
}

// An action object runs on one node at a time. Run on a second node (or the
// same one again) while it runs, it was listed twice: stepped twice a frame,
// and once done it left only the list of the node it last started on, so the
// other kept a finished action for good. That second run is refused with a
// line; stopped first, the action runs on the other node as any new one.
TEST_F(ActionManagerTest, AnActionRunsOnOneNodeAtATimeAndLeavesWhenDone) {
    const std::string refusal =
        "ActionManager::addAction: the action, or one inside it, runs already; an action runs in one place at a time";
    struct Kind {
        const char* name;
        bool finite;  // done within two seconds
        std::function<Action*(Node* leader)> make;
    };
    const Kind kinds[] = {
        {"interval", true, [](Node*) { return MoveBy::create(1, Vec2(10, 0)); }},
        {"instant", true, [](Node*) { return Hide::create(); }},
        {"sequence", true,
         [](Node*) { return Sequence::create(MoveBy::create(0.5f, Vec2(0, 10)), Hide::create(), nullptr); }},
        {"repeat forever", false, [](Node*) { return RepeatForever::create(RotateBy::create(1, 90)); }},
        {"speed", true, [](Node*) { return Speed::create(MoveBy::create(2, Vec2(10, 10)), 2); }},
        {"follow", false, [](Node* leader) { return Follow::create(leader); }},
    };
    struct Order {
        const char* name;
        int first;  // 0: node A, 1: node B
        int second;
        bool stopFirst;  // stopped on the first node before the second run
    };
    const Order orders[] = {
        {"A then B", 0, 1, false},
        {"B then A", 1, 0, false},
        {"A then A", 0, 0, false},
        {"stopped on A, then B", 0, 1, true},
    };
    for (const Kind& kind : kinds) {
        for (const Order& order : orders) {
            SCOPED_TRACE(std::string(kind.name) + ", " + order.name);
            loggedLines().clear();
            Node* leader = makeNode();
            leader->setPosition(100, 50);
            Node* nodes[] = {makeNode(), makeNode()};
            Action* action = kind.make(leader);
            nodes[order.first]->runAction(action);
            if (order.stopFirst) nodes[order.first]->stopAction(action);
            nodes[order.second]->runAction(action);

            const bool refused = !order.stopFirst;
            Node* owner = nodes[refused ? order.first : order.second];
            Node* other = nodes[order.first == order.second ? 1 - order.first : (refused ? order.second : order.first)];
            EXPECT_EQ(std::count(loggedLines().begin(), loggedLines().end(), refusal), refused ? 1 : 0);
            EXPECT_EQ(manager->getNumberOfRunningActions(), 1);
            EXPECT_EQ(owner->getNumberOfRunningActions(), 1);
            EXPECT_EQ(other->getNumberOfRunningActions(), 0);
            EXPECT_EQ(action->getTarget(), owner);

            for (float dt : {0.0f, 0.5f, 0.5f, 0.5f, 0.5f}) manager->update(dt);
            // Only the owner changed, and a finished action left the manager.
            EXPECT_EQ(other->getPosition(), Vec2::ZERO);
            EXPECT_EQ(other->getRotation(), 0.0f);
            EXPECT_TRUE(other->isVisible());
            EXPECT_EQ(manager->getNumberOfRunningActions(), kind.finite ? 0 : 1);
            owner->stopAction(action);
            EXPECT_EQ(manager->getNumberOfRunningActions(), 0);
            manager->removeAllActions();  // each case starts from an empty manager
        }
    }
}

// The same holds for an action inside another: one that runs (on a node, or
// inside a running composite) is refused in a composite run elsewhere, and
// the other way round, whatever the wrapper; the first keeps running alone
// until it ends, and then the other runs. (One action in two sequences that
// reach it at different times, as a transition's jump, runs in both.) A node stops only its own actions:
// asked to stop one that runs elsewhere, bare or wrapped, it leaves it be.
TEST_F(ActionManagerTest, AnActionInsideAnotherRunsInOnePlaceAtATime) {
    struct Wrap {
        const char* name;
        std::function<Action*(ActionInterval* inner, Node* aim)> make;
    };
    const Wrap wraps[] = {
        {"speed", [](ActionInterval* inner, Node*) { return Speed::create(inner, 1); }},
        {"repeat forever", [](ActionInterval* inner, Node*) { return RepeatForever::create(inner); }},
        {"repeat", [](ActionInterval* inner, Node*) { return Repeat::create(inner, 2); }},
        {"sequence", [](ActionInterval* inner, Node*) { return Sequence::create(inner, Hide::create(), nullptr); }},
        {"spawn", [](ActionInterval* inner, Node*) { return Spawn::createWithTwoActions(inner, RotateBy::create(1, 90)); }},
        {"targeted", [](ActionInterval* inner, Node* aim) { return TargetedAction::create(aim, inner); }},
        {"ease", [](ActionInterval* inner, Node*) { return EaseSineIn::create(inner); }},
        {"speed of a sequence",
         [](ActionInterval* inner, Node*) { return Speed::create(Sequence::create(inner, Hide::create(), nullptr), 2); }},
    };
    enum class Order { BareThenWrapped, WrappedThenBare, BareStoppedFromElsewhere, WrappedStoppedFromElsewhere };
    const std::pair<Order, const char*> orders[] = {
        {Order::BareThenWrapped, "bare on A, then wrapped on B"},
        {Order::WrappedThenBare, "wrapped on B, then bare on A"},
        {Order::BareStoppedFromElsewhere, "bare on A, stopped from B"},
        {Order::WrappedStoppedFromElsewhere, "wrapped on B, stopped from A"},
    };
    const std::string refusal =
        "ActionManager::addAction: the action, or one inside it, runs already; an action runs in one place at a time";
    for (const Wrap& wrap : wraps) {
        for (const auto& [order, orderName] : orders) {
            SCOPED_TRACE(std::string(wrap.name) + ", " + orderName);
            loggedLines().clear();
            Node* a = makeNode();
            Node* b = makeNode();
            Node* aim = makeNode();  // what a targeted action moves
            ActionInterval* inner = MoveBy::create(1, Vec2(10, 0));
            Action* wrapped = wrap.make(inner, aim);
            ASSERT_NE(wrapped, nullptr);
            const bool bareFirst = order == Order::BareThenWrapped || order == Order::BareStoppedFromElsewhere;
            Node* first = bareFirst ? a : b;
            Action* running = bareFirst ? static_cast<Action*>(inner) : wrapped;
            first->runAction(running);
            switch (order) {
                case Order::BareThenWrapped: b->runAction(wrapped); break;
                case Order::WrappedThenBare:
                    // After a first step: a sequence starts a child when it
                    // reaches it.
                    manager->update(0);
                    a->runAction(inner);
                    break;
                case Order::BareStoppedFromElsewhere: b->stopAction(inner); break;
                case Order::WrappedStoppedFromElsewhere: a->stopAction(wrapped); break;
            }
            const bool refusing = order == Order::BareThenWrapped || order == Order::WrappedThenBare;
            EXPECT_EQ(std::count(loggedLines().begin(), loggedLines().end(), refusal), refusing ? 1 : 0);
            EXPECT_EQ(manager->getNumberOfRunningActions(), 1);
            EXPECT_EQ(first->getNumberOfRunningActions(), 1);

            manager->update(0);
            manager->update(0.25f);
            // Only the first run moves anything.
            const Vec2 quarter(2.5f, 0);
            if (bareFirst) {
                EXPECT_EQ(a->getPosition(), quarter);
                EXPECT_EQ(b->getPosition(), Vec2::ZERO);
                EXPECT_EQ(b->getRotation(), 0.0f);
                EXPECT_EQ(aim->getPosition(), Vec2::ZERO);
            } else {
                EXPECT_EQ(a->getPosition(), Vec2::ZERO);
            }
            if (order == Order::BareThenWrapped) {
                // Once the bare run ended, the composite runs as any new one.
                for (int i = 0; i < 4; ++i) manager->update(0.25f);
                EXPECT_EQ(a->getNumberOfRunningActions(), 0);
                b->runAction(wrapped);
                EXPECT_EQ(std::count(loggedLines().begin(), loggedLines().end(), refusal), 1);
                EXPECT_EQ(b->getNumberOfRunningActions(), 1);
            }
            manager->removeAllActions();
        }
    }
}

// A script gives the director another manager, then the scene that held the
// old one goes: the scheduler's per-frame registration made for the old
// manager stays with it and still calls it, so it must keep it alive.
TEST_F(ActionManagerTest, AReplacedManagerLivesOnForItsSchedulerRegistration) {
    Director* director = Director::getInstance();
    bool destroyed = false;
    Node* node = Node::create();
    node->retain();
    node->onEnter();
    node->runAction(RecordingAction::create(&journal, "old", 5, &destroyed));
    auto* replacement = new ActionManager();
    director->setActionManager(replacement);
    replacement->release();
    manager = replacement;
    PoolManager::getInstance()->getCurrentPool()->clear();

    node->onExit();
    node->cleanup();
    node->release();  // the node, the old manager's last holder but one, goes
    EXPECT_TRUE(destroyed);
    director->getScheduler()->update(0.1f);  // still steps the old manager
    journal.clear();
    Node* late = Node::create();
    late->onEnter();
    late->runAction(RecordingAction::create(&journal, "late", 5));
    director->getScheduler()->update(0.1f);  // the new manager was never registered
    EXPECT_EQ(withPrefix(journal, "update"), std::vector<std::string>());
    late->onExit();
}

}  // namespace
}  // namespace stage2d::test
