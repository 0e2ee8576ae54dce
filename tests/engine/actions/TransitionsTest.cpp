/*
 * Checks how transitions take over from the running scene, animate and hand over to the incoming
 * one, by stepping the director by hand without drawing frames. A test normally calls start to get
 * a running scene, asks the director for a transition, then calls frame or runOut; a request takes
 * effect only at the scene switch inside a frame. The scenes write their enter, exit and cleanup
 * calls into one shared log, which frame empties first, so the order of calls can be compared
 * frame by frame. Tables of makers run the same expectations over many kinds of transition.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "actions/grid/TiledEffects.h"
#include "actions/transition/FadeTransitions.h"
#include "actions/transition/FlipTransitions.h"
#include "actions/transition/GridTransitions.h"
#include "actions/transition/MovingTransitions.h"
#include "actions/transition/ProgressTransitions.h"
#include "core/base/Scheduler.h"
#include "scene/director/EventDispatcher.h"
#include "scene/grid/GridBase.h"
#include "scene/grid/NodeGrid.h"
#include "scene/node/Scene.h"
#include "scene/progress/ProgressTimer.h"
#include "support/GLContext.h"
#include "support/LoggingScene.h"

namespace stage2d::test {
namespace {

using Log = LoggingScene::Log;

// Frames without drawing: the scheduler's pass and the scene switch, with the
// time given by the test.
class TransitionsTest : public ActionTest {
protected:
    // The GL context has to exist before the tests run, since some transitions render into
    // textures. The 64 x 48 design size is what puts the centre at (32, 24) in the progress test.
    // Event dispatch is switched on explicitly because a running transition holds it off and
    // several tests check that it comes back.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(ensureGLContext(&error)) << error;
        ActionTest::SetUp();
        director = Director::getInstance();
        director->designResolutionChanged(Size(64, 48));
        director->getEventDispatcher()->setEnabled(true);
    }
    void TearDown() override {
        // Gives back the reference that new left with the fixture for each scene. The scenes keep
        // a pointer to the log, which is a member and so outlives whatever the base class does
        // with them afterwards.
        for (Scene* scene : scenes) scene->release();
        ActionTest::TearDown();
    }
    Scene* make(const std::string& name) {
        // The fixture keeps the creation reference, so a test can still inspect a scene after the
        // director has replaced it and let it go.
        scenes.push_back(new LoggingScene(name, &log, true));
        return scenes.back();
    }
    Log frame(float dt) {
        // Clearing first means the result holds only this frame's calls; a test that spans several
        // frames has to join the parts itself. The scheduler runs before the switch, so a scene
        // entered in this frame gets its first time step in the next one. The autorelease pool is
        // not emptied here, and some tests go on reading a transition made by create after it has
        // handed over.
        log.clear();
        director->getScheduler()->update(dt);
        if (director->getNextScene()) director->setNextScene();
        return log;
    }
    // Runs frames of 0.25 s until the transition handed over (at most 40).
    void runOut() {
        // A transition just asked for is not running yet. Without this frame the loop would find
        // the plain outgoing scene running and stop at once. The limit of 40 frames is 10 seconds,
        // so a transition that never ends makes the caller's expectation fail instead of hanging
        // the run.
        if (director->getNextScene()) frame(0);
        for (int i = 0; i < 40 && director->getRunningScene()->isTransition(); ++i) frame(0.25f);
    }
    // `a` running, entered.
    Scene* start() {
        Scene* a = make("A");
        // The request is only recorded here, and the zero frame makes the switch. Tests call start
        // again inside loops to get a new plain scene running before the next case.
        director->runWithScene(a);
        frame(0);
        return a;
    }

    Director* director = nullptr;
    Log log;
    std::vector<Scene*> scenes;
};

TEST_F(TransitionsTest, EachSceneSeesTheUsualSequenceAndEventsWaitForTheEnd) {
    Scene* a = start();
    Scene* b = make("B");
    int custom = 0;
    director->getEventDispatcher()->addCustomEventListener("ping", [&](EventCustom*) { ++custom; });

    director->replaceScene(TransitionMoveInL::create(1, b));
    // The outgoing scene is only told that its exit begins. It stays entered until the hand-over,
    // because the transition still draws it.
    EXPECT_EQ(frame(0), (Log{"A exitTransitionStart", "B enter"}));
    // The first of these steps only starts the action's clock, so after three of them the
    // one-second move has run for 0.5 seconds and the incoming scene is still away from its place.
    for (int i = 0; i < 3; ++i) {
        director->getEventDispatcher()->dispatchCustomEvent("ping");
        EXPECT_EQ(frame(0.25f), Log{});
    }
    EXPECT_EQ(custom, 0) << "nothing is delivered while the transition runs";
    EXPECT_NE(b->getPosition(), Vec2(0, 0));
    b->setRotation(30);  // whatever the recipe or anyone did, the end resets it
    Log end;
    // Three more frames cover the second half of the move and the hand-over after it. The calls
    // are joined because the test fixes their order, not the frame each falls in.
    for (int i = 0; i < 3; ++i) {
        const Log part = frame(0.25f);
        end.insert(end.end(), part.begin(), part.end());
    }
    EXPECT_EQ(end, (Log{"A exit", "B enterTransitionFinish", "A cleanup"}));
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_EQ(b->getPosition(), Vec2(0, 0));
    EXPECT_EQ(b->getRotation(), 0.0f);
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(a->isVisible());
    // The count becomes 1 and not 4, so the three events sent during the transition were dropped
    // and not kept for later.
    director->getEventDispatcher()->dispatchCustomEvent("ping");
    EXPECT_EQ(custom, 1);
}

TEST_F(TransitionsTest, APushedTransitionLeavesTheOutgoingSceneUncleaned) {
    start();
    director->pushScene(TransitionFade::create(1, make("B")));
    Log all;
    // Eight frames of 0.25 s cover the switch, the start of the clock, the full second and the
    // hand-over. The log has no cleanup for A, because a pushed transition leaves A on the stack
    // to be returned to.
    for (int i = 0; i < 8; ++i) {
        const Log part = frame(0.25f);
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(all, (Log{"A exitTransitionStart", "B enter", "A exit", "B enterTransitionFinish"}));
}

TEST_F(TransitionsTest, WithoutARunningSceneTheOutgoingSceneIsAnEmptyEnteredOne) {
    TransitionScene* transition = TransitionScene::create(1, make("B"));
    ASSERT_NE(transition, nullptr);
    ASSERT_NE(transition->getOutScene(), nullptr);
    EXPECT_TRUE(transition->getOutScene()->isRunning());
}

// Neither case was checked: a null scene crashed later, the running scene as
// its own incoming one entered twice.
TEST_F(TransitionsTest, NoIncomingSceneOrTheRunningOneIsRefused) {
    Scene* a = start();
    // Both refusals come from create, which returns null and logs the reason, so nothing reaches
    // the director.
    EXPECT_EQ(TransitionMoveInL::create(1, nullptr), nullptr);
    EXPECT_TRUE(logged("TransitionScene: no incoming scene"));
    EXPECT_EQ(TransitionFade::create(1, a), nullptr);
    EXPECT_TRUE(logged("TransitionScene: the incoming scene is the running scene"));
}

// A transition draws its two scenes inside its own drawing: given a scene
// that holds it, it drew itself through that scene without end (a script that
// re-initialised the running transition made it its own outgoing scene). Each
// shape is refused where it would be made, and the transition still draws.
TEST_F(TransitionsTest, ASceneThatHoldsTheTransitionIsRefusedWhereverTheCycleWouldClose) {
    // Two messages, because a scene can be tied to a transition in two ways: as a parent or the
    // node itself, or through the hold a transition has on its scenes, which are not its children.
    const std::string refusedInit =
        "TransitionScene::initWithDuration: a node cannot be added to itself or to one of its descendants";
    const std::string refusedHeld =
        "TransitionScene::initWithDuration: a node cannot be added to a node it holds through a stencil or another "
        "hold";
    struct Case {
        const char* what;
        std::function<TransitionScene*()> make;  // the transition to draw, once the cycle was refused
        std::string line;
    };
    const std::vector<Case> cases = {
        {"itself as its incoming scene",
         [&] {
             // The transition is first made properly and only then initialised again with itself.
             // The second call has to fail and leave the scenes of the first in place, since the
             // loop below draws the result.
             auto* t = TransitionFade::create(1, make("B"));
             EXPECT_FALSE(t->initWithDuration(1, t));
             return t;
         },
         refusedInit},
        {"the running transition re-initialised (itself as its outgoing scene)",
         [&] {
             // The outgoing scene is taken from whatever the director is running. Once the zero
             // frame has made this transition the running scene, initialising it again would pick
             // the transition itself, even though C is a harmless incoming scene.
             auto* t = TransitionFade::create(1, make("B"));
             director->replaceScene(t);
             frame(0);
             EXPECT_EQ(director->getRunningScene(), t);
             EXPECT_FALSE(t->initWithDuration(1, make("C")));
             return t;
         },
         refusedInit},
        {"two transitions, each the other's incoming scene",
         [&] {
             // The second transition already holds the first as its incoming scene, so giving the
             // second to the first would close a loop of two. Neither is a child of the other,
             // hence the message about holds.
             auto* first = TransitionScene::create(1, make("B"));
             auto* second = TransitionScene::create(1, first);
             EXPECT_FALSE(first->initWithDuration(1, second));
             return second;
         },
         refusedHeld},
        {"a scene the transition sits under as its incoming scene",
         [&] {
             // Here the loop would go through the ordinary child list: the holder draws its child,
             // and the child would draw the holder.
             Scene* holder = make("B");
             auto* t = TransitionScene::create(1, make("C"));
             holder->addChild(t);
             EXPECT_FALSE(t->initWithDuration(1, holder));
             return t;
         },
         refusedInit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new plain scene is run for each case, because the second case leaves its transition
        // running and the next one would otherwise take that as its outgoing scene.
        start();
        // Three of the four cases expect the same line, so one left from an earlier case would
        // hide a missing refusal.
        loggedLines().clear();
        TransitionScene* transition = c.make();
        EXPECT_TRUE(logged(c.line));
        EXPECT_NE(transition->getInScene(), transition);
        EXPECT_NE(transition->getOutScene(), transition);
        transition->visit();  // a cycle drawn overflows the stack here
    }

    // The other way round: the transition put under the scene it draws.
    start();
    Scene* b = make("B");
    auto* t = TransitionScene::create(1, b);
    loggedLines().clear();
    // The transition already holds b, so the refusal now has to come from addChild. It leaves the
    // transition without a parent, and the visit shows that it can still be drawn.
    b->addChild(t);
    EXPECT_EQ(t->getParent(), nullptr);
    EXPECT_TRUE(logged("Node::addChild: a node cannot be added to a node it holds through a stencil or another hold"));
    t->visit();
}

TEST_F(TransitionsTest, DrawingOrderAndOrientations) {
    start();
    struct Case {
        const char* what;
        TransitionScene* transition;
        bool inOnTop;
    };
    // None of these is run; the drawing order is already settled when create returns. For the
    // slides it depends on the side: from the left or top the incoming scene lies below, from the
    // right or bottom above. A page turned backwards brings the incoming page in on top, a page
    // turned forwards uncovers it.
    const Case cases[] = {
        {"SlideInL", TransitionSlideInL::create(1, make("B")), false},
        {"SlideInR", TransitionSlideInR::create(1, make("B")), true},
        {"SlideInT", TransitionSlideInT::create(1, make("B")), false},
        {"SlideInB", TransitionSlideInB::create(1, make("B")), true},
        {"MoveInL", TransitionMoveInL::create(1, make("B")), true},
        {"FadeTR", TransitionFadeTR::create(1, make("B")), false},
        {"TurnOffTiles", TransitionTurnOffTiles::create(1, make("B")), false},
        {"PageTurn", TransitionPageTurn::create(1, make("B"), false), false},
        {"PageTurn backwards", TransitionPageTurn::create(1, make("B"), true), true},
        {"ProgressInOut", TransitionProgressInOut::create(1, make("B")), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.transition->isInSceneOnTop(), c.inOnTop) << c.what;

    using Orientation = TransitionSceneOriented::Orientation;
    // No orientation is passed, so these are the defaults: the horizontal and angular flips turn
    // right over, the vertical one up over.
    EXPECT_EQ(TransitionFlipX::create(1, make("B"))->getOrientation(), Orientation::RIGHT_OVER);
    EXPECT_EQ(TransitionFlipY::create(1, make("B"))->getOrientation(), Orientation::UP_OVER);
    EXPECT_EQ(TransitionZoomFlipAngular::create(1, make("B"))->getOrientation(), Orientation::RIGHT_OVER);
}

// A script can make a transition without scenes and draw it.
TEST_F(TransitionsTest, TransitionsMadeWithoutScenesDrawNothingOfThem) {
    start();
    const std::vector<std::pair<const char*, std::function<TransitionScene*()>>> makers = {
        {"FadeTR", [] { return new TransitionFadeTR(); }},
        {"FadeBL", [] { return new TransitionFadeBL(); }},
        {"TurnOffTiles", [] { return new TransitionTurnOffTiles(); }},
        {"SplitCols", [] { return new TransitionSplitCols(); }},
        {"PageTurn", [] { return new TransitionPageTurn(); }},
    };
    for (const auto& [what, make] : makers) {
        SCOPED_TRACE(what);
        // Plain new skips the initialisation that create does, so both scenes are still null. The
        // object is not in the autorelease pool either, which is why the loop releases it itself.
        TransitionScene* transition = make();
        ASSERT_EQ(transition->getInScene(), nullptr);
        static_cast<Node*>(transition)->draw();  // a null scene drawn ends the run under the sanitizers
        transition->release();
    }
}

// Run as a scene, a transition made without scenes (a script's new, never
// initialised) crashed on its missing incoming scene, or, for the kinds that
// did not, waited for good with the events off. Every kind now stands as an
// empty scene: the outgoing scene leaves as for any scene, events arrive, a
// finish hands nothing over, and the next scene asked for runs.
TEST_F(TransitionsTest, TransitionsMadeWithoutScenesRunAsEmptyScenes) {
    const std::vector<std::pair<const char*, std::function<TransitionScene*()>>> makers = {
        {"Scene", [] { return new TransitionScene(); }},
        {"SceneOriented", [] { return new TransitionSceneOriented(); }},
        {"RotoZoom", [] { return new TransitionRotoZoom(); }},
        {"JumpZoom", [] { return new TransitionJumpZoom(); }},
        {"MoveInL", [] { return new TransitionMoveInL(); }},
        {"MoveInR", [] { return new TransitionMoveInR(); }},
        {"MoveInT", [] { return new TransitionMoveInT(); }},
        {"MoveInB", [] { return new TransitionMoveInB(); }},
        {"SlideInL", [] { return new TransitionSlideInL(); }},
        {"SlideInR", [] { return new TransitionSlideInR(); }},
        {"SlideInT", [] { return new TransitionSlideInT(); }},
        {"SlideInB", [] { return new TransitionSlideInB(); }},
        {"ShrinkGrow", [] { return new TransitionShrinkGrow(); }},
        {"FlipX", [] { return new TransitionFlipX(); }},
        {"FlipY", [] { return new TransitionFlipY(); }},
        {"FlipAngular", [] { return new TransitionFlipAngular(); }},
        {"ZoomFlipX", [] { return new TransitionZoomFlipX(); }},
        {"ZoomFlipY", [] { return new TransitionZoomFlipY(); }},
        {"ZoomFlipAngular", [] { return new TransitionZoomFlipAngular(); }},
        {"Fade", [] { return new TransitionFade(); }},
        {"CrossFade", [] { return new TransitionCrossFade(); }},
        {"TurnOffTiles", [] { return new TransitionTurnOffTiles(); }},
        {"SplitCols", [] { return new TransitionSplitCols(); }},
        {"SplitRows", [] { return new TransitionSplitRows(); }},
        {"FadeTR", [] { return new TransitionFadeTR(); }},
        {"FadeBL", [] { return new TransitionFadeBL(); }},
        {"FadeUp", [] { return new TransitionFadeUp(); }},
        {"FadeDown", [] { return new TransitionFadeDown(); }},
        {"PageTurn", [] { return new TransitionPageTurn(); }},
        {"Progress", [] { return new TransitionProgress(); }},
        {"ProgressRadialCCW", [] { return new TransitionProgressRadialCCW(); }},
        {"ProgressRadialCW", [] { return new TransitionProgressRadialCW(); }},
        {"ProgressHorizontal", [] { return new TransitionProgressHorizontal(); }},
        {"ProgressVertical", [] { return new TransitionProgressVertical(); }},
        {"ProgressInOut", [] { return new TransitionProgressInOut(); }},
        {"ProgressOutIn", [] { return new TransitionProgressOutIn(); }},
    };
    // The listener is added once, before the loop. Adding it for each kind would make one event
    // count several times in the later rounds.
    int pings = 0;
    director->getEventDispatcher()->addCustomEventListener("ping", [&](EventCustom*) { ++pings; });
    start();
    for (const auto& [what, makeTransition] : makers) {
        SCOPED_TRACE(what);
        director->replaceScene(make("A"));
        frame(0);
        TransitionScene* transition = makeTransition();
        director->replaceScene(transition);
        // From here the director's reference alone keeps the transition alive. The later reads of
        // the pointer rely on it still being the running scene, which is why that check is an
        // ASSERT.
        transition->release();
        // With no incoming scene there is nothing to animate towards, so A goes through its whole
        // exit, cleanup included, in the single frame of the switch.
        EXPECT_EQ(frame(0), (Log{"A exitTransitionStart", "A exit", "A cleanup"}));
        // Two seconds of frames give an animation or a delayed hand-over the time to show itself
        // before the checks that there is none.
        for (int i = 0; i < 8; ++i) frame(0.25f);
        ASSERT_EQ(director->getRunningScene(), transition);
        EXPECT_EQ(transition->getChildByTag(TransitionScene::kFadeLayerTag), nullptr);
        EXPECT_EQ(transition->getNumberOfRunningActions(), 0);
        pings = 0;
        director->getEventDispatcher()->dispatchCustomEvent("ping");
        EXPECT_EQ(pings, 1);
        // finish has no scene to hand over to, so after another frame the transition must still be
        // the running scene.
        transition->finish();
        frame(0.25f);
        EXPECT_EQ(director->getRunningScene(), transition);
        director->replaceScene(make("B"));
        // Only B's calls appear, since the transition itself does not write to the log. B is
        // entered completely at once, as after any plain scene.
        EXPECT_EQ(frame(0), (Log{"B enter", "B enterTransitionFinish"}));
        EXPECT_EQ(director->getRunningScene(), scenes.back());
    }
}

TEST_F(TransitionsTest, FlipsTurnTheScenesAndEndAtRest) {
    // The orientation is cast from raw numbers, and the same course is expected for each of the
    // three values.
    for (int orientation : {1, 0, 7}) {
        start();
        Scene* b = make("B");
        director->replaceScene(
            TransitionFlipX::create(1, b, static_cast<TransitionSceneOriented::Orientation>(orientation)));
        frame(0);
        frame(0);  // actions start counting at their first step
        EXPECT_FALSE(b->isVisible()) << "the incoming scene waits for the second half";
        // The halves meet at 0.5 s. These two steps reach 0.375 s, where the incoming scene is
        // still hidden, and the next one reaches 0.625 s, where it shows.
        frame(0.25f);
        frame(0.125f);
        EXPECT_FALSE(b->isVisible());
        frame(0.25f);
        EXPECT_TRUE(b->isVisible());
        runOut();
        EXPECT_EQ(director->getRunningScene(), b);
        EXPECT_TRUE(b->isVisible());
    }
}

TEST_F(TransitionsTest, TileGridsFollowTheWindowsShape) {
    // The grid is 12 rows high and its columns follow the shape of the window: 12 * 1024 / 768 is
    // 16 and 12 * 768 / 1024 is 9. For 10 x 1000 the result is 0.12, which is raised to one
    // column.
    EXPECT_EQ(transitionTileGrid(Size(1024, 768)), Size(16, 12));
    EXPECT_EQ(transitionTileGrid(Size(768, 1024)), Size(9, 12));
    // More than twelve times taller than wide gave no column at all.
    EXPECT_EQ(transitionTileGrid(Size(10, 1000)), Size(1, 12));

    // The size has to change before the transition starts, since its grid is worked out from the
    // window at that time.
    director->designResolutionChanged(Size(1024, 768));
    start();
    auto* fade = TransitionFadeTR::create(1, make("B"));
    director->replaceScene(fade);
    frame(0);
    // The zero frame enters the transition, and this one gives its action a first step, after
    // which the grid exists on the proxy node.
    frame(0.1f);
    ASSERT_NE(fade->getOutSceneGrid()->getGrid(), nullptr);
    EXPECT_EQ(fade->getOutSceneGrid()->getGrid()->getGridSize(), Size(16, 12));
    EXPECT_EQ(fade->getOutSceneGrid()->getTarget(), fade->getOutScene());
    runOut();
    EXPECT_EQ(fade->getOutSceneGrid()->getTarget(), nullptr) << "the proxy lets the scene go";

    // A page turn uses its own rule with two fixed grids: 16 x 12 when the window is wider than
    // high, otherwise 12 x 16. The square window shows the difference, as the tile rule above
    // would give it 12 x 12.
    for (const auto& [window, grid] :
         std::vector<std::pair<Size, Size>>{{Size(1024, 768), Size(16, 12)}, {Size(768, 768), Size(12, 16)}}) {
        director->designResolutionChanged(window);
        start();
        auto* page = TransitionPageTurn::create(1, make("B"), false);
        director->replaceScene(page);
        frame(0);
        frame(0.1f);
        ASSERT_NE(page->getOutSceneGrid()->getGrid(), nullptr);
        EXPECT_EQ(page->getOutSceneGrid()->getGrid()->getGridSize(), grid);
        runOut();
        EXPECT_EQ(page->getInSceneGrid()->getTarget(), nullptr);
        EXPECT_EQ(page->getOutSceneGrid()->getTarget(), nullptr);
    }
}

TEST_F(TransitionsTest, SplitColumnsSwitchTheirTargetAtHalfTime) {
    start();
    Scene* b = make("B");
    auto* split = TransitionSplitCols::create(2, b);
    director->replaceScene(split);
    frame(0);
    frame(0);  // actions start counting at their first step
    // The transition lasts 2 s, so the columns leave with the outgoing scene for one second and
    // return with the incoming one for the next. At 0.75 s the grid still holds the outgoing
    // scene, and at 1.25 s it has changed over.
    frame(0.75f);
    EXPECT_EQ(split->getSceneGrid()->getTarget(), split->getOutScene());
    frame(0.5f);
    EXPECT_EQ(split->getSceneGrid()->getTarget(), b) << "the one easing reaches half time at 1 s";
    runOut();
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_EQ(split->getSceneGrid()->getTarget(), nullptr);
}

TEST_F(TransitionsTest, ProgressVariantsSetTheirTimers) {
    struct Case {
        const char* what;
        std::function<TransitionScene*(Scene*)> make;
        ProgressTimer::Type type;
        bool reverse;
        Vec2 midpoint;
        Vec2 rate;
        // The percentage the timer shows on entry. The in-out kind starts at 0 and the others
        // start full at 100.
        float start;
    };
    // Radial timers keep the timer's own defaults for the bar settings.
    const Vec2 middle(0.5f, 0.5f);
    const Vec2 bothWays(1, 1);
    const Case cases[] = {
        {"RadialCCW", [](Scene* s) { return TransitionProgressRadialCCW::create(1, s); }, ProgressTimer::Type::RADIAL,
         false, middle, bothWays, 100},
        {"RadialCW", [](Scene* s) { return TransitionProgressRadialCW::create(1, s); }, ProgressTimer::Type::RADIAL,
         true, middle, bothWays, 100},
        {"Horizontal", [](Scene* s) { return TransitionProgressHorizontal::create(1, s); }, ProgressTimer::Type::BAR,
         false, Vec2(1, 0), Vec2(1, 0), 100},
        {"Vertical", [](Scene* s) { return TransitionProgressVertical::create(1, s); }, ProgressTimer::Type::BAR, false,
         Vec2(0, 0), Vec2(0, 1), 100},
        {"InOut", [](Scene* s) { return TransitionProgressInOut::create(1, s); }, ProgressTimer::Type::BAR, false,
         Vec2(0.5f, 0.5f), Vec2(1, 1), 0},
        {"OutIn", [](Scene* s) { return TransitionProgressOutIn::create(1, s); }, ProgressTimer::Type::BAR, false,
         Vec2(0.5f, 0.5f), Vec2(1, 1), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        Scene* b = make("B");
        TransitionScene* transition = c.make(b);
        director->replaceScene(transition);
        frame(0);
        // The timer is found by its tag among the transition's children, so it exists only once
        // the zero frame has entered the transition. It is gone again after the hand-over.
        auto* timer = dynamic_cast<ProgressTimer*>(transition->getChildByTag(TransitionProgress::kProgressNodeTag));
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->getType(), c.type);
        EXPECT_EQ(timer->isReverseDirection(), c.reverse);
        EXPECT_EQ(timer->getMidpoint(), c.midpoint);
        EXPECT_EQ(timer->getBarChangeRate(), c.rate);
        EXPECT_EQ(timer->getPercentage(), c.start);
        // The middle of the 64 x 48 design size set in SetUp.
        EXPECT_EQ(timer->getPosition(), Vec2(32, 24));
        runOut();
        EXPECT_EQ(director->getRunningScene(), b);
        EXPECT_EQ(transition->getChildByTag(TransitionProgress::kProgressNodeTag), nullptr);
    }
}

// A plain progress transition has no timer to run its action on, and a
// cross-fade without its pictures never finished: both hand over at once.
TEST_F(TransitionsTest, TransitionsWithNothingToAnimateFinishAtOnce) {
    start();
    Scene* b = make("B");
    // The duration of 5 s must not matter: three frames of zero length are enough to reach the
    // incoming scene.
    director->replaceScene(TransitionProgress::create(5, b));
    // The switch, the hand-over's timer starting, and the hand-over.
    for (int i = 0; i < 3; ++i) frame(0);
    EXPECT_EQ(director->getRunningScene(), b);

    // A window without area has no render texture.
    start();
    Scene* c = make("C");
    director->replaceScene(TransitionCrossFade::create(5, c));
    // The size is set to zero after the transition is made but before the first frame enters it,
    // so it finds no area when it needs its pictures. The normal size is put back before the
    // checks.
    director->designResolutionChanged(Size(0, 0));
    for (int i = 0; i < 3; ++i) frame(0);
    director->designResolutionChanged(Size(64, 48));
    EXPECT_EQ(director->getRunningScene(), c);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
}

TEST_F(TransitionsTest, EveryTransitionEndsOnItsIncomingScene) {
    using Maker = std::function<TransitionScene*(float, Scene*)>;
    const std::vector<Maker> makers = {
        [](float d, Scene* s) { return TransitionRotoZoom::create(d, s); },
        [](float d, Scene* s) { return TransitionJumpZoom::create(d, s); },
        [](float d, Scene* s) { return TransitionMoveInR::create(d, s); },
        [](float d, Scene* s) { return TransitionMoveInT::create(d, s); },
        [](float d, Scene* s) { return TransitionMoveInB::create(d, s); },
        [](float d, Scene* s) { return TransitionSlideInL::create(d, s); },
        [](float d, Scene* s) { return TransitionShrinkGrow::create(d, s); },
        [](float d, Scene* s) { return TransitionFlipY::create(d, s); },
        [](float d, Scene* s) { return TransitionFlipAngular::create(d, s); },
        [](float d, Scene* s) { return TransitionZoomFlipX::create(d, s); },
        [](float d, Scene* s) { return TransitionZoomFlipY::create(d, s); },
        [](float d, Scene* s) { return TransitionZoomFlipAngular::create(d, s); },
        [](float d, Scene* s) { return TransitionCrossFade::create(d, s); },
        [](float d, Scene* s) { return TransitionTurnOffTiles::create(d, s); },
        [](float d, Scene* s) { return TransitionSplitRows::create(d, s); },
        [](float d, Scene* s) { return TransitionFadeBL::create(d, s); },
        [](float d, Scene* s) { return TransitionFadeUp::create(d, s); },
        [](float d, Scene* s) { return TransitionFadeDown::create(d, s); },
        [](float d, Scene* s) { return TransitionPageTurn::create(d, s, true); },
    };
    // The makers carry no names, so a failure reports the position in the list, counted from 0: 0
    // is the first entry, RotoZoom, and 6 is ShrinkGrow.
    int index = 0;
    for (const Maker& maker : makers) {
        start();
        Scene* b = make("B");
        // The scale of 3 is set before the transition runs and must not survive it, because the
        // end puts the incoming scene back to rest, with a scale of 1.
        b->setScale(3);
        director->replaceScene(maker(1, b));
        runOut();
        EXPECT_EQ(director->getRunningScene(), b) << index;
        EXPECT_EQ(b->getScale(), 1.0f) << index;
        EXPECT_TRUE(b->isVisible()) << index;
        ++index;
    }
}

// Every transition, interrupted halfway: replaced by a plain scene, popped
// (it was pushed), or finished early by a script. Its actions on the scenes
// held it by a bare pointer and called finish on it after it was freed; they
// now stop when it exits and forget it when it goes. The scene asked for runs
// at rest, entered once, with events on, whatever the animation had done.
TEST_F(TransitionsTest, AnyTransitionInterruptedHalfwayLeavesNothingRunningOnIt) {
    using Maker = std::function<TransitionScene*(Scene*)>;
    const std::vector<std::pair<const char*, Maker>> kinds = {
        {"RotoZoom", [](Scene* s) { return TransitionRotoZoom::create(1, s); }},
        {"JumpZoom", [](Scene* s) { return TransitionJumpZoom::create(1, s); }},
        {"MoveInL", [](Scene* s) { return TransitionMoveInL::create(1, s); }},
        {"MoveInB", [](Scene* s) { return TransitionMoveInB::create(1, s); }},
        {"SlideInR", [](Scene* s) { return TransitionSlideInR::create(1, s); }},
        {"ShrinkGrow", [](Scene* s) { return TransitionShrinkGrow::create(1, s); }},
        {"FlipX", [](Scene* s) { return TransitionFlipX::create(1, s); }},
        {"FlipAngular", [](Scene* s) { return TransitionFlipAngular::create(1, s); }},
        {"ZoomFlipY", [](Scene* s) { return TransitionZoomFlipY::create(1, s); }},
        {"ZoomFlipAngular", [](Scene* s) { return TransitionZoomFlipAngular::create(1, s); }},
        {"Fade", [](Scene* s) { return TransitionFade::create(1, s); }},
        {"CrossFade", [](Scene* s) { return TransitionCrossFade::create(1, s); }},
        {"TurnOffTiles", [](Scene* s) { return TransitionTurnOffTiles::create(1, s); }},
        {"SplitCols", [](Scene* s) { return TransitionSplitCols::create(1, s); }},
        {"FadeTR", [](Scene* s) { return TransitionFadeTR::create(1, s); }},
        {"PageTurn", [](Scene* s) { return TransitionPageTurn::create(1, s, false); }},
        {"ProgressRadialCW", [](Scene* s) { return TransitionProgressRadialCW::create(1, s); }},
    };
    enum class Interruption { Replace, Pop, FinishEarly };
    for (const auto& [name, maker] : kinds) {
        for (const Interruption how : {Interruption::Replace, Interruption::Pop, Interruption::FinishEarly}) {
            // The number in the trace is the interruption: 0 for replaced, 1 for popped and 2 for
            // finished early.
            SCOPED_TRACE(std::string(name) + " " + std::to_string(static_cast<int>(how)));
            Scene* a = start();
            Scene* b = make("B");
            Scene* c = make("C");
            TransitionScene* transition = maker(b);
            // Popping needs a scene underneath to return to. Only a push keeps A on the stack;
            // after a replace the transition would have been the sole entry.
            if (how == Interruption::Pop) {
                director->pushScene(transition);
            } else {
                director->replaceScene(transition);
            }
            // One zero frame makes the switch and one starts the clocks, so the interruption comes
            // after 0.25 s of the one-second animation, while its actions are still in progress.
            frame(0);
            frame(0);
            frame(0.25f);
            Scene* expected = b;
            if (how == Interruption::Replace) {
                director->replaceScene(c);
                expected = c;
            } else if (how == Interruption::Pop) {
                director->popScene();
                expected = a;
            } else {
                transition->finish();
            }
            Log all;
            // The 2.5 s of frames outlast the remaining 0.75 s of the animation, so an action
            // still running on the scenes, or a late finish, would show up in the log or in the
            // resting state checked below.
            for (int i = 0; i < 10; ++i) {
                const Log part = frame(0.25f);
                all.insert(all.end(), part.begin(), part.end());
            }
            ASSERT_EQ(director->getRunningScene(), expected);
            EXPECT_TRUE(expected->isRunning());
            EXPECT_EQ(expected->getPosition(), Vec2(0, 0));
            EXPECT_EQ(expected->getScale(), 1.0f);
            EXPECT_EQ(expected->getRotation(), 0.0f);
            EXPECT_TRUE(expected->isVisible());
            EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
            if (how == Interruption::Replace) {
                // Replacing the transition ends both of its scenes. B gets its exit calls although
                // it never received enterTransitionFinish, and both are cleaned up before C
                // enters.
                EXPECT_EQ(all, (Log{"A exit", "B exitTransitionStart", "B exit", "A cleanup", "B cleanup", "C enter",
                                    "C enterTransitionFinish"}));
            } else if (how == Interruption::Pop) {
                // A has already exited under the transition, so it is entered anew. It gets no
                // cleanup because it stayed on the stack, while B leaves for good and does.
                EXPECT_EQ(all, (Log{"A exit", "B exitTransitionStart", "B exit", "B cleanup", "A enter",
                                    "A enterTransitionFinish"}));
            } else {
                // Finishing early gives the same three calls in the same order as a transition
                // that ran its full time.
                EXPECT_EQ(all, (Log{"A exit", "B enterTransitionFinish", "A cleanup"}));
            }
        }
    }
}

}  // namespace
}  // namespace stage2d::test
