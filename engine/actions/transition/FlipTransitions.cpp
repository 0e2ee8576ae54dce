/*
 * Turns one scene away and the next one in with camera orbits, each taking half the duration. An
 * onEnter picks its angles with anglesFor, lets flip or zoomFlip build one action for each scene,
 * and passes the pair to runFlip, which sets the starting state and runs them. Both actions last
 * the full duration, but only the incoming one carries finish. zoomFlip must be paired with a
 * zoomed runFlip, because that is where the incoming scene gets the half scale it grows from.
 */
#include "actions/transition/FlipTransitions.h"

#include "actions/camera/ActionCamera.h"
#include "actions/instant/CallFunc.h"
#include "actions/instant/NodeInstants.h"
#include "actions/interval/Sequence.h"
#include "actions/interval/Spawn.h"
#include "actions/transform/TransformActions.h"
#include "actions/transition/internal/MakeTransition.h"

namespace stage2d {

using transition_internal::makeTransition;
using Orientation = TransitionSceneOriented::Orientation;

namespace {

// Angles in degrees for the two orbits: AngleZ is where a turn starts, DeltaZ how far it sweeps,
// and AngleX the fixed tilt that sets the axis.
struct FlipAngles {
    float inDeltaZ;
    float inAngleZ;
    float outDeltaZ;
    float outAngleZ;
    float inAngleX;
    float outAngleX;
};

// firstWay: the orientation that turns by +90.
FlipAngles anglesFor(Orientation orientation, int firstWay, float inAngleX, float outAngleX) {
    // The incoming scene sweeps from 270 by 90 to 360, which is facing front; the outgoing one
    // goes from 0 to 90, which is edge-on.
    if (static_cast<int>(orientation) == firstWay) return FlipAngles{90, 270, 90, 0, inAngleX, outAngleX};
    // The mirror case: incoming from 90 by -90 to 0, outgoing from 0 to -90. Both ways meet
    // edge-on at half time, which hides the swap.
    return FlipAngles{-90, 90, -90, 0, inAngleX, outAngleX};
}

// What each scene runs in a flip; the incoming part ends with the finish.
struct FlipActions {
    ActionInterval* in;
    ActionInterval* out;
};

// The plain flips: the outgoing scene turns away in the first half, the
// incoming one turns in during the second.
FlipActions flip(CallFunc* finish, float d, const FlipAngles& a) {
    // With d = 1 the incoming scene waits 0.5, is shown edge-on, turns for 0.5 and finishes. The
    // outgoing one turns for 0.5, hides, and then waits 0.5 so that both actions are equally long.
    return FlipActions{
        Sequence::create(DelayTime::create(d / 2), Show::create(),
                         OrbitCamera::create(d / 2, 1, 0, a.inAngleZ, a.inDeltaZ, a.inAngleX, 0), finish, nullptr),
        Sequence::create(OrbitCamera::create(d / 2, 1, 0, a.outAngleZ, a.outDeltaZ, a.outAngleX, 0), Hide::create(),
                         DelayTime::create(d / 2), nullptr)};
}

// The zoom flips: as the plain ones, each scene scaled on the way.
FlipActions zoomFlip(CallFunc* finish, float d, const FlipAngles& a, bool showAgain) {
    // Show is instant, so the spawn still lasts d / 2 and the scene appears as its turn begins.
    ActionInterval* turnIn = Spawn::create(OrbitCamera::create(d / 2, 1, 0, a.inAngleZ, a.inDeltaZ, a.inAngleX, 0),
                                           ScaleTo::create(d / 2, 1), Show::create(), nullptr);
    // showAgain adds a second Show after the turn, just before finish; the scene is already
    // visible by then.
    ActionInterval* in = showAgain ? Sequence::create(DelayTime::create(d / 2), turnIn, Show::create(), finish, nullptr)
                                   : Sequence::create(DelayTime::create(d / 2), turnIn, finish, nullptr);
    // The outgoing scene shrinks to 0.5 as it turns, the same scale at which the incoming one
    // starts, so the sizes match at the swap.
    ActionInterval* out =
        Sequence::create(Spawn::create(OrbitCamera::create(d / 2, 1, 0, a.outAngleZ, a.outDeltaZ, a.outAngleX, 0),
                                       ScaleTo::create(d / 2, 0.5f), nullptr),
                         Hide::create(), DelayTime::create(d / 2), nullptr);
    return FlipActions{in, out};
}

}  // namespace

void TransitionSceneOriented::runFlip(ActionInterval* in, ActionInterval* out, bool zoomed) {
    // Without this both scenes would be visible in the first half; the Show inside the incoming
    // action undoes it.
    _inScene->setVisible(false);
    // Start value for the ScaleTo 1 in zoomFlip. The plain flips leave the scale alone, as nothing
    // in their actions would bring it back.
    if (zoomed) _inScene->setScale(0.5f);
    runAnimation(_inScene, in);
    runAnimation(_outScene, out);
}

// Defines both create forms of a class. The default orientation must equal the firstWay value its
// onEnter gives to anglesFor, or the short form would turn by -90.
#define STAGE2D_FLIP_CREATE(Class, defaultOrientation)                                \
    Class* Class::create(float duration, Scene* scene, Orientation orientation) {     \
        return makeTransition<Class>(duration, scene, orientation);                   \
    }                                                                                 \
    Class* Class::create(float duration, Scene* scene) {                              \
        return create(duration, scene, static_cast<Orientation>(defaultOrientation)); \
    }

STAGE2D_FLIP_CREATE(TransitionFlipX, 1)
STAGE2D_FLIP_CREATE(TransitionFlipY, 0)
STAGE2D_FLIP_CREATE(TransitionFlipAngular, 1)
STAGE2D_FLIP_CREATE(TransitionZoomFlipX, 1)
STAGE2D_FLIP_CREATE(TransitionZoomFlipY, 0)
STAGE2D_FLIP_CREATE(TransitionZoomFlipAngular, 1)

#undef STAGE2D_FLIP_CREATE

void TransitionFlipX::onEnter() {
    TransitionSceneOriented::onEnter();
    if (madeWithoutScenes()) return;
    // No X tilt, so the scene turns about its vertical axis.
    const FlipActions parts =
        flip(callWhileAlive(&TransitionScene::finish), _duration, anglesFor(_orientation, 1, 0, 0));
    runFlip(parts.in, parts.out, false);
}

void TransitionFlipY::onEnter() {
    TransitionSceneOriented::onEnter();
    if (madeWithoutScenes()) return;
    // An X angle of 90 for both scenes lays the axis horizontal, and here orientation 0 is the one
    // that turns by +90.
    const FlipActions parts =
        flip(callWhileAlive(&TransitionScene::finish), _duration, anglesFor(_orientation, 0, 90, 90));
    runFlip(parts.in, parts.out, false);
}

void TransitionFlipAngular::onEnter() {
    TransitionSceneOriented::onEnter();
    if (madeWithoutScenes()) return;
    // The tilts are opposite, -45 coming in and 45 going out.
    const FlipActions parts =
        flip(callWhileAlive(&TransitionScene::finish), _duration, anglesFor(_orientation, 1, -45, 45));
    runFlip(parts.in, parts.out, false);
}

void TransitionZoomFlipX::onEnter() {
    TransitionSceneOriented::onEnter();
    if (madeWithoutScenes()) return;
    // The angles of the plain X flip; only the scaling differs.
    const FlipActions parts =
        zoomFlip(callWhileAlive(&TransitionScene::finish), _duration, anglesFor(_orientation, 1, 0, 0), false);
    runFlip(parts.in, parts.out, true);
}

void TransitionZoomFlipY::onEnter() {
    TransitionSceneOriented::onEnter();
    if (madeWithoutScenes()) return;
    // As in the plain Y flip, firstWay is 0, in line with the default orientation of this class.
    const FlipActions parts =
        zoomFlip(callWhileAlive(&TransitionScene::finish), _duration, anglesFor(_orientation, 0, 90, 90), false);
    runFlip(parts.in, parts.out, true);
}

void TransitionZoomFlipAngular::onEnter() {
    TransitionSceneOriented::onEnter();
    if (madeWithoutScenes()) return;
    // The one flip that asks zoomFlip for the second Show.
    const FlipActions parts =
        zoomFlip(callWhileAlive(&TransitionScene::finish), _duration, anglesFor(_orientation, 1, -45, 45), true);
    runFlip(parts.in, parts.out, true);
}

}  // namespace stage2d
