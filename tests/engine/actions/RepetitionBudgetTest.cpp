// The repetitions one update of an action tree may run: bounded for the
// whole tree however it nests, is sped up or is changed after it was made,
// with the repetitions past the bound left for later updates, none of them
// lost or run twice.
#include "ActionTestSupport.h"
#include "actions/base/Speed.h"
#include "actions/instant/ActionInstant.h"
#include "actions/internal/RepetitionBudget.h"
#include "actions/interval/Repeat.h"
#include "actions/interval/Sequence.h"
#include "actions/interval/Spawn.h"
#include "actions/interval/TargetedAction.h"
#include "core/base/Scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace stage2d::test {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr unsigned int kMaxCount = std::numeric_limits<unsigned int>::max();

// The work done by the leaves of a tree: every update of a leaf counts. Past
// `fuse` updates in one call the tree's run is ended, so an unbounded pass
// fails the test instead of running for hours.
struct Work {
    uint64_t updates = 0;
    uint64_t fuse = std::numeric_limits<uint64_t>::max();
    bool blown = false;
    Action* root = nullptr;

    // Every update past the fuse ends the run again: a later update of the
    // same tree would begin a new pass.
    void count() {
        if (++updates <= fuse) return;
        blown = true;
        if (root != nullptr) root->endRun();
    }
};

// An instant leaf (a placement, a call) that counts its updates.
class TallyInstant : public ActionInstant {
public:
    static TallyInstant* create(Work* work) {
        auto* action = new TallyInstant();
        action->_work = work;
        action->autorelease();
        return action;
    }
    void update(float) override {
        ++runs;
        _work->count();
        workWhenRun = _work->updates;
    }
    uint64_t runs = 0;
    uint64_t workWhenRun = 0;  // the leaves' updates so far, this one's included

private:
    Work* _work = nullptr;
};

// An interval leaf (a delay, a move) that counts its updates.
class TallyInterval : public ActionInterval {
public:
    static TallyInterval* create(Work* work, float duration) {
        auto* action = new TallyInterval();
        action->initWithDuration(duration);
        action->_work = work;
        action->autorelease();
        return action;
    }
    void update(float) override { _work->count(); }

private:
    Work* _work = nullptr;
};

// Puts the budget back whatever a test set it to.
class RepetitionBudgetTest : public ActionTest {
protected:
    void TearDown() override {
        RepetitionBudget::setRepetitionsPerUpdate(RepetitionBudget::kRepetitionsPerUpdate);
        Director::getInstance()->getScheduler()->setTimeScale(1.0f);
        ActionTest::TearDown();
    }
};

// Generated action trees. `sized` counts the actions made, so the bound on
// one update's work can be told from the tree's size.
class TreeMaker {
public:
    TreeMaker(uint32_t seed, Work* work, Node* forced) : _rng(seed), _work(work), _forced(forced) {}

    // Any kind: instants and intervals of any length, counts up to 2^32 - 1.
    FiniteTimeAction* any(int depth) {
        ++actions;
        const int kind = depth <= 0 ? pick(2) : pick(7);
        switch (kind) {
            case 0:
                return TallyInstant::create(_work);
            case 1: {
                const float durations[] = {0.0f, 1e-6f, 1.0f, 2e38f};
                auto* leaf = TallyInterval::create(_work, durations[pick(4)]);
                intervals.push_back(leaf);
                return leaf;
            }
            case 2:
            case 3: {
                // Every repetition updates a leaf at least once (no count of
                // 0), so the leaves' updates count the repetitions too.
                const unsigned int counts[] = {1u, 2u, 3u, RepetitionBudget::kRepetitionsPerUpdate, kMaxCount};
                FiniteTimeAction* inner = any(depth - 1);
                const unsigned int times = counts[pick(5)];
                if (Repeat* repeat = Repeat::create(inner, times)) return repeat;
                // Refused at creation (too many of an action that takes no time): the most allowed.
                return Repeat::create(inner, Repeat::kMaxRepetitionsAtOnce);
            }
            case 4:
                return Sequence::createWithTwoActions(any(depth - 1), any(depth - 1));
            case 5:
                return Spawn::createWithTwoActions(any(depth - 1), any(depth - 1));
            default:
                return TargetedAction::create(_forced, any(depth - 1));
        }
    }

    // What a full run of a tree makes: the updates of its instants and the
    // repetitions of its repeats (each repetition runs its inner tree once).
    struct Counts {
        uint64_t updates = 0;
        uint64_t repetitions = 0;
        std::string shape;  // for the failure's message
    };

    // Only actions that take no time, with small counts (1 to 3).
    FiniteTimeAction* zeroTime(int depth, Counts* counts) {
        ++actions;
        const int kind = depth <= 0 ? 0 : pick(5);
        Counts a;
        Counts b;
        FiniteTimeAction* made = nullptr;
        switch (kind) {
            case 0:
                made = TallyInstant::create(_work);
                a.updates = 1;
                a.shape = "call";
                break;
            case 1: {
                // No count of 0: such a repeat still hands its inner action
                // the progress 0 (it may run all of an inner sequence), which
                // the counts here leave out.
                const unsigned int times = static_cast<unsigned int>(1 + pick(3));
                made = Repeat::create(zeroTime(depth - 1, &b), times);
                a.updates = b.updates * times;
                a.repetitions = (b.repetitions + 1) * times;
                a.shape = "repeat " + std::to_string(times) + " (" + b.shape + ")";
                b = Counts();
                break;
            }
            case 2:
                made = Sequence::createWithTwoActions(zeroTime(depth - 1, &a), zeroTime(depth - 1, &b));
                a.shape = "sequence (" + a.shape + ", " + b.shape + ")";
                break;
            case 3:
                made = Spawn::createWithTwoActions(zeroTime(depth - 1, &a), zeroTime(depth - 1, &b));
                a.shape = "spawn (" + a.shape + ", " + b.shape + ")";
                break;
            default:
                made = TargetedAction::create(_forced, zeroTime(depth - 1, &a));
                a.shape = "targeted (" + a.shape + ")";
                break;
        }
        counts->updates = a.updates + b.updates;
        counts->repetitions = a.repetitions + b.repetitions;
        counts->shape = a.shape;
        return made;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }

    uint64_t actions = 0;
    std::vector<TallyInterval*> intervals;

private:
    std::mt19937 _rng;
    Work* _work;
    Node* _forced;
};

// What one update of a tree may cost at most: each repetition of the
// budget runs its inner tree once, and each composite's own update reaches
// a child a few times, so the work grows with the budget times the size of
// the tree, never with the product of its counts.
uint64_t boundFor(uint64_t actions) {
    return (static_cast<uint64_t>(RepetitionBudget::repetitionsPerUpdate()) + 2) * (actions + 1) * 4;
}

// Generated trees, driven every way one update can reach them: frames of
// the manager at ordinary and huge deltas, a scheduler time scale of 1e30,
// a speed of 1e30 (infinity and NaN are refused), an inner interval whose
// duration became 0 after the tree was made, and direct update(1) and
// step(1e30) calls. Each single call does bounded work; before, two nested
// counts of 65,536 ran 2^32 updates in one call.
TEST_F(RepetitionBudgetTest, EveryUpdateOfAGeneratedTreeDoesBoundedWork) {
    RepetitionBudget::setRepetitionsPerUpdate(64);
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Work work;
        Node* node = makeNode();
        Node* forced = makeNode();
        TreeMaker maker(seed, &work, forced);
        FiniteTimeAction* tree = maker.any(1 + maker.pick(4));
        // Made after the tree: a delay whose repeat was sized for its old length.
        if (!maker.intervals.empty() && maker.pick(2) == 0) {
            maker.intervals[static_cast<std::size_t>(maker.pick(static_cast<int>(maker.intervals.size())))]
                ->setDuration(0.0f);
        }
        ActionInterval* top = Sequence::createWithTwoActions(tree, TallyInstant::create(&work));
        const float speeds[] = {1.0f, 1e30f, kInfinity, kNaN};
        const float speed = speeds[maker.pick(4)];
        Action* root = top;
        if (maker.pick(2) == 0) {
            Speed* sped = Speed::create(top, speed);
            if (!std::isfinite(speed)) {
                EXPECT_EQ(sped, nullptr);
                sped = Speed::create(top, 1e30f);
                sped->setSpeed(speed);
                EXPECT_EQ(sped->getSpeed(), 1e30f);
            }
            root = sped;
        }
        work.root = root;
        work.fuse = boundFor(maker.actions + 2);
        const auto callOnce = [&](const char* what, const std::function<void()>& call) {
            work.updates = 0;
            call();
            EXPECT_FALSE(work.blown) << what << ": more than " << work.fuse << " updates in one call";
            EXPECT_LE(work.updates, work.fuse) << what;
        };
        const int driver = maker.pick(5);
        if (driver <= 2) {
            node->runAction(root);
            scheduler->setTimeScale(driver == 1 ? 1e30f : 1.0f);
            for (int frame = 0; frame < 6 && !work.blown; ++frame) {
                if (driver == 2) {
                    callOnce("a manager frame of 1e30 s", [&] { manager->update(1e30f); });
                } else {
                    callOnce("a scheduler frame", [&] { scheduler->update(1.0f / 60.0f); });
                }
            }
            node->stopAllActions();
        } else {
            root->startWithTarget(node);
            for (int call = 0; call < 4 && !work.blown; ++call) {
                if (driver == 3 && root == top) {
                    callOnce("update(1)", [&] { top->update(1.0f); });
                } else {
                    callOnce("step(1e30)", [&] { root->step(1e30f); });
                }
            }
            root->stop();
        }
    }
}

// The shapes first seen to run for minutes in one update, at the real budget.
TEST_F(RepetitionBudgetTest, TheNestedAndSpedUpRepeatsStayWithinOneUpdatesBudget) {
    struct Case {
        const char* name;
        std::function<ActionInterval*(Work*, Node*)> make;
        // How the update is made: through the manager or straight at the action.
        std::function<void(ActionManager*, ActionInterval*, Node*)> drive;
    };
    const auto nested = [](Work* w) {
        return Repeat::create(Repeat::create(TallyInstant::create(w), 65536), 65536);
    };
    const auto longRepeat = [](Work* w) { return Repeat::create(TallyInterval::create(w, 1.0f), kMaxCount); };
    const auto frames = [](ActionManager* manager, ActionInterval* action, Node* node) {
        node->runAction(action);
        manager->update(1.0f / 60.0f);
        manager->update(1.0f / 60.0f);
    };
    const Case cases[] = {
        {"two nested counts of 65,536", [&](Work* w, Node*) { return nested(w); }, frames},
        {"the same under a targeted action", [&](Work* w, Node* n) { return TargetedAction::create(n, nested(w)); },
         frames},
        {"a sequence of two of them",
         [&](Work* w, Node*) { return Sequence::createWithTwoActions(nested(w), nested(w)); }, frames},
        {"a spawn of two of them", [&](Work* w, Node*) { return Spawn::createWithTwoActions(nested(w), nested(w)); },
         frames},
        {"2^32 - 1 one-second repeats sped up 1e30 times",
         [&](Work* w, Node*) { return longRepeat(w); },
         [](ActionManager* manager, ActionInterval* action, Node* node) {
             node->runAction(Speed::create(action, 1e30f));
             manager->update(1.0f / 60.0f);
             manager->update(1.0f / 60.0f);
         }},
        {"under a scheduler time scale of 1e30", [&](Work* w, Node*) { return longRepeat(w); },
         [](ActionManager*, ActionInterval* action, Node* node) {
             Scheduler* scheduler = Director::getInstance()->getScheduler();
             scheduler->setTimeScale(1e30f);
             node->runAction(action);
             scheduler->update(1.0f / 60.0f);
             scheduler->update(1.0f / 60.0f);
         }},
        {"after setDuration(0) on the inner delay",
         [&](Work* w, Node*) {
             Repeat* repeat = longRepeat(w);
             repeat->getInnerAction()->setDuration(0.0f);
             return repeat;
         },
         frames},
        {"updated with 1 directly", [&](Work* w, Node*) { return longRepeat(w); },
         [](ActionManager*, ActionInterval* action, Node* node) {
             action->startWithTarget(node);
             action->update(1.0f);
             action->stop();
         }},
        {"stepped with 1e30 directly", [&](Work* w, Node*) { return longRepeat(w); },
         [](ActionManager*, ActionInterval* action, Node* node) {
             action->startWithTarget(node);
             action->step(1e30f);
             action->step(1e30f);
             action->stop();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Work work;
        Node* node = makeNode();
        ActionInterval* action = c.make(&work, node);
        ASSERT_NE(action, nullptr);
        work.root = action;
        // Two updates of at most a budget each, and the leaves' share on top.
        work.fuse = 2 * (static_cast<uint64_t>(RepetitionBudget::kRepetitionsPerUpdate) + 2) * 8;
        c.drive(manager, action, node);
        EXPECT_FALSE(work.blown);
        // Work waits; it is not dropped: something ran, and the tree is not over.
        EXPECT_GE(work.updates, static_cast<uint64_t>(RepetitionBudget::kRepetitionsPerUpdate));
        EXPECT_FALSE(action->isDone());
        node->stopAllActions();
        Director::getInstance()->getScheduler()->setTimeScale(1.0f);
    }
}

// Trees of actions that take no time, run by the manager after a delay (so
// the tree only ever sees progress 1) with budgets of a few repetitions:
// every repetition runs exactly once over the frames (none lost, none run
// twice when the update that stopped short is taken up again), the tree
// ends, and the tally after it runs once, after everything in it.
TEST_F(RepetitionBudgetTest, WaitingRepetitionsRunOnceEachInLaterFrames) {
    for (uint32_t seed = 1; seed <= 500; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Work work;
        Node* node = makeNode();
        TreeMaker maker(seed, &work, makeNode());
        const unsigned int budgets[] = {1, 2, 3, 5, 8};
        RepetitionBudget::setRepetitionsPerUpdate(budgets[maker.pick(5)]);
        TreeMaker::Counts expected;
        FiniteTimeAction* tree = maker.zeroTime(1 + maker.pick(4), &expected);
        SCOPED_TRACE(expected.shape + ", a budget of " + std::to_string(RepetitionBudget::repetitionsPerUpdate()));
        TallyInstant* after = TallyInstant::create(&work);
        auto* whole = Sequence::create(DelayTime::create(1.0f), tree, after, nullptr);
        node->runAction(whole);
        manager->update(0.0f);
        uint64_t frames = 0;
        while (node->getNumberOfRunningActions() > 0 && frames < 100000) {
            manager->update(2.0f);
            ++frames;
        }
        EXPECT_EQ(node->getNumberOfRunningActions(), 0) << "the tree never ended";
        EXPECT_EQ(work.updates, expected.updates + 1);
        EXPECT_EQ(after->runs, 1u);
        EXPECT_EQ(after->workWhenRun, expected.updates + 1) << "the tally after the tree ran before its end";
        // Every frame but the last spends its whole budget.
        EXPECT_LE(frames, expected.repetitions + 1);
        // A tree that never ended must not count into the next seed's work.
        node->stopAllActions();
    }
}

// A speed must be a finite number: one that is not is refused with a log
// line and the speed stays as it was.
TEST_F(RepetitionBudgetTest, ASpeedThatIsNotFiniteIsRefused) {
    for (float speed : {kInfinity, -kInfinity, kNaN}) {
        SCOPED_TRACE(::testing::Message() << speed);
        loggedLines().clear();
        EXPECT_EQ(Speed::create(DelayTime::create(1.0f), speed), nullptr);
        EXPECT_EQ(loggedLines().size(), 1u);
        Speed* sped = Speed::create(DelayTime::create(1.0f), 0.5f);
        ASSERT_NE(sped, nullptr);
        sped->setSpeed(speed);
        EXPECT_EQ(sped->getSpeed(), 0.5f);
        EXPECT_EQ(loggedLines().size(), 2u);
    }
    for (float speed : {0.0f, -2.0f, 1e30f}) {
        Speed* sped = Speed::create(DelayTime::create(1.0f), speed);
        ASSERT_NE(sped, nullptr);
        sped->setSpeed(speed * 2.0f);
        EXPECT_EQ(sped->getSpeed(), speed * 2.0f);
    }
}

}  // namespace
}  // namespace stage2d::test
