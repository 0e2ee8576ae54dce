/*
 * Moves, scales and spins the live scenes with ordinary actions. Each onEnter runs the base step,
 * returns early without scenes, puts the scenes in their starting state and then runs the actions,
 * one of which ends in finish. In the MoveIn and SlideIn families the L class holds the shared
 * onEnter, while the R, T and B classes override the start position and, for slides, the move and
 * the drawing order. A start position and its move must cancel out, or the incoming scene would
 * not end at the origin.
 */
#include "actions/transition/MovingTransitions.h"

#include "actions/ease/ActionEase.h"
#include "actions/instant/CallFunc.h"
#include "actions/interval/Sequence.h"
#include "actions/interval/Spawn.h"
#include "actions/transform/PositionActions.h"
#include "actions/transform/TransformActions.h"
#include "actions/transition/internal/MakeTransition.h"
#include "scene/director/Director.h"

namespace stage2d {

using transition_internal::makeTransition;

namespace {

Size winSize() { return Director::getInstance()->getWinSize(); }

}  // namespace

// --- TransitionRotoZoom and TransitionJumpZoom ------------------------------------

TransitionRotoZoom* TransitionRotoZoom::create(float duration, Scene* scene) {
    return makeTransition<TransitionRotoZoom>(duration, scene);
}

void TransitionRotoZoom::onEnter() {
    TransitionScene::onEnter();
    if (madeWithoutScenes()) return;
    // Must equal the ScaleBy factor below: the reversed action scales by 1 / 0.001 = 1000, and
    // 0.001 x 1000 brings the scene to 1. A factor of zero could not be reversed.
    _inScene->setScale(0.001f);
    _outScene->setScale(1.0f);
    // Centre anchors make both scenes spin and scale about their middle.
    _inScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    _outScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    // With a duration of 2 the outgoing scene shrinks through two full turns in the first second
    // and then waits out the other.
    ActionInterval* rotozoom = Sequence::create(
        Spawn::create(ScaleBy::create(_duration / 2, 0.001f), RotateBy::create(_duration / 2, 360 * 2), nullptr),
        DelayTime::create(_duration / 2), nullptr);
    runAnimation(_outScene, rotozoom);
    // Reversing the whole sequence puts the wait first, so the incoming scene starts to grow just
    // as the outgoing one has shrunk away, and finish falls at the full duration.
    runAnimation(_inScene, Sequence::create(rotozoom->reverse(), callWhileAlive(&TransitionScene::finish), nullptr));
}

TransitionJumpZoom* TransitionJumpZoom::create(float duration, Scene* scene) {
    return makeTransition<TransitionJumpZoom>(duration, scene);
}

void TransitionJumpZoom::onEnter() {
    TransitionScene::onEnter();
    if (madeWithoutScenes()) return;
    const Size s = winSize();
    _inScene->setScale(0.5f);
    // One window width to the right, which the jump of -s.width brings back to 0.
    _inScene->setPosition(s.width, 0);
    _inScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    _outScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    // Two hops across the window, each a quarter of its width high: at width 800, -800 sideways
    // and 200 up.
    ActionInterval* jump = JumpBy::create(_duration / 4, Vec2(-s.width, 0), s.width / 4, 2);
    ActionInterval* scaleIn = ScaleTo::create(_duration / 4, 1.0f);
    ActionInterval* scaleOut = ScaleTo::create(_duration / 4, 0.5f);
    // The outgoing scene shrinks and then jumps, taking half the duration in all.
    ActionInterval* jumpZoomOut = Sequence::create(scaleOut, jump, nullptr);
    // The same jump object is in both sequences, but its uses fall in different quarters: the
    // second for the outgoing scene, the third for the incoming one, thanks to the delay below.
    ActionInterval* jumpZoomIn = Sequence::create(jump, scaleIn, nullptr);
    ActionInterval* delay = DelayTime::create(_duration / 2);
    runAnimation(_outScene, jumpZoomOut);
    // Half the duration of waiting plus two quarters of movement make up the full time, after
    // which finish is called.
    runAnimation(_inScene, Sequence::create(delay, jumpZoomIn, callWhileAlive(&TransitionScene::finish), nullptr));
}

// --- The MoveIn family ------------------------------------------------------------

TransitionMoveInL* TransitionMoveInL::create(float duration, Scene* scene) {
    return makeTransition<TransitionMoveInL>(duration, scene);
}

void TransitionMoveInL::onEnter() {
    TransitionScene::onEnter();
    if (madeWithoutScenes()) return;
    // The start position has to be set before the move begins, since the move runs from wherever
    // the scene is then.
    initScenes();
    ActionInterval* a = action();
    runAnimation(_inScene,
                 Sequence::create(easeActionWithAction(a), callWhileAlive(&TransitionScene::finish), nullptr));
}

// An absolute move to the origin, so it suits every start position and the other three directions
// override initScenes alone. The outgoing scene stays still.
ActionInterval* TransitionMoveInL::action() { return MoveTo::create(_duration, Vec2(0, 0)); }

// Quick at first and slowing towards the end, so the scene settles into place.
ActionInterval* TransitionMoveInL::easeActionWithAction(ActionInterval* action) {
    return EaseOut::create(action, 2.0f);
}

// A full width to the left, just outside the window.
void TransitionMoveInL::initScenes() { _inScene->setPosition(-winSize().width, 0); }

TransitionMoveInR* TransitionMoveInR::create(float duration, Scene* scene) {
    return makeTransition<TransitionMoveInR>(duration, scene);
}
void TransitionMoveInR::initScenes() { _inScene->setPosition(winSize().width, 0); }

TransitionMoveInT* TransitionMoveInT::create(float duration, Scene* scene) {
    return makeTransition<TransitionMoveInT>(duration, scene);
}
// Positive y is up, so the scene starts above the window.
void TransitionMoveInT::initScenes() { _inScene->setPosition(0, winSize().height); }

TransitionMoveInB* TransitionMoveInB::create(float duration, Scene* scene) {
    return makeTransition<TransitionMoveInB>(duration, scene);
}
void TransitionMoveInB::initScenes() { _inScene->setPosition(0, -winSize().height); }

// --- The SlideIn family -----------------------------------------------------------

// Half a point short of the window, so no seam shows between the scenes.
constexpr float kAdjustFactor = 0.5f;

TransitionSlideInL* TransitionSlideInL::create(float duration, Scene* scene) {
    return makeTransition<TransitionSlideInL>(duration, scene);
}

// The scenes overlap by half a point while they slide; the order decides which one covers that
// strip. Left and top put the outgoing scene over it, right and bottom the incoming one.
void TransitionSlideInL::sceneOrder() { _inSceneOnTop = false; }

void TransitionSlideInL::onEnter() {
    TransitionScene::onEnter();
    if (madeWithoutScenes()) return;
    initScenes();
    // Each scene gets a move of its own, but of equal length and easing, so the two travel as one
    // strip.
    ActionInterval* in = action();
    ActionInterval* out = action();
    runAnimation(_inScene, easeActionWithAction(in));
    // Both moves last the full duration, so it is enough for one of them to carry finish.
    runAnimation(_outScene,
                 Sequence::create(easeActionWithAction(out), callWhileAlive(&TransitionScene::finish), nullptr));
}

ActionInterval* TransitionSlideInL::easeActionWithAction(ActionInterval* action) {
    return EaseOut::create(action, 2.0f);
}

// A relative move, because the two scenes start at different places. At width 800 the incoming one
// goes from -799.5 to 0 and the outgoing one from 0 to 799.5.
ActionInterval* TransitionSlideInL::action() {
    return MoveBy::create(_duration, Vec2(winSize().width - kAdjustFactor, 0));
}

// The exact opposite of the distance in action(); change both together.
void TransitionSlideInL::initScenes() { _inScene->setPosition(-(winSize().width - kAdjustFactor), 0); }

TransitionSlideInR* TransitionSlideInR::create(float duration, Scene* scene) {
    return makeTransition<TransitionSlideInR>(duration, scene);
}
void TransitionSlideInR::sceneOrder() { _inSceneOnTop = true; }
void TransitionSlideInR::initScenes() { _inScene->setPosition(winSize().width - kAdjustFactor, 0); }
// Leftwards, to undo the positive start position set in initScenes.
ActionInterval* TransitionSlideInR::action() {
    return MoveBy::create(_duration, Vec2(-(winSize().width - kAdjustFactor), 0));
}

TransitionSlideInT* TransitionSlideInT::create(float duration, Scene* scene) {
    return makeTransition<TransitionSlideInT>(duration, scene);
}
void TransitionSlideInT::sceneOrder() { _inSceneOnTop = false; }
void TransitionSlideInT::initScenes() { _inScene->setPosition(0, winSize().height - kAdjustFactor); }
// Downwards, as this scene starts above the window; the same half point is taken off both values.
ActionInterval* TransitionSlideInT::action() {
    return MoveBy::create(_duration, Vec2(0, -(winSize().height - kAdjustFactor)));
}

TransitionSlideInB* TransitionSlideInB::create(float duration, Scene* scene) {
    return makeTransition<TransitionSlideInB>(duration, scene);
}
void TransitionSlideInB::sceneOrder() { _inSceneOnTop = true; }
void TransitionSlideInB::initScenes() { _inScene->setPosition(0, -(winSize().height - kAdjustFactor)); }
// Upwards, from a start below the window.
ActionInterval* TransitionSlideInB::action() {
    return MoveBy::create(_duration, Vec2(0, winSize().height - kAdjustFactor));
}

// --- TransitionShrinkGrow ---------------------------------------------------------

TransitionShrinkGrow* TransitionShrinkGrow::create(float duration, Scene* scene) {
    return makeTransition<TransitionShrinkGrow>(duration, scene);
}

void TransitionShrinkGrow::onEnter() {
    TransitionScene::onEnter();
    if (madeWithoutScenes()) return;
    // Nearly invisible but not zero; the ScaleTo below brings it to full size.
    _inScene->setScale(0.001f);
    _outScene->setScale(1.0f);
    // The scenes scale about different points, so one grows from right of the middle while the
    // other shrinks to the left: at width 900, about x = 600 and x = 300.
    _inScene->setAnchorPoint(Vec2(2 / 3.0f, 0.5f));
    _outScene->setAnchorPoint(Vec2(1 / 3.0f, 0.5f));
    ActionInterval* scaleOut = ScaleTo::create(_duration, 0.01f);
    ActionInterval* scaleIn = ScaleTo::create(_duration, 1.0f);
    runAnimation(_inScene, easeActionWithAction(scaleIn));
    // Growing and shrinking take the same time, so finish on the outgoing side also marks the end
    // of the growth.
    runAnimation(_outScene,
                 Sequence::create(easeActionWithAction(scaleOut), callWhileAlive(&TransitionScene::finish), nullptr));
}

ActionInterval* TransitionShrinkGrow::easeActionWithAction(ActionInterval* action) {
    return EaseOut::create(action, 2.0f);
}

}  // namespace stage2d
