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
    if (static_cast<int>(orientation) == firstWay) return FlipAngles{90, 270, 90, 0, inAngleX, outAngleX};
    return FlipAngles{-90, 90, -90, 0, inAngleX, outAngleX};
}

// The plain flips: the outgoing scene turns away in the first half, the
// incoming one turns in during the second.
void runFlip(TransitionScene* transition, Scene* in, Scene* out, float d, const FlipAngles& a) {
    in->setVisible(false);
    ActionInterval* inA = Sequence::create(DelayTime::create(d / 2), Show::create(),
                                           OrbitCamera::create(d / 2, 1, 0, a.inAngleZ, a.inDeltaZ, a.inAngleX, 0),
                                           CallFunc::create([transition] { transition->finish(); }), nullptr);
    ActionInterval* outA = Sequence::create(OrbitCamera::create(d / 2, 1, 0, a.outAngleZ, a.outDeltaZ, a.outAngleX, 0),
                                            Hide::create(), DelayTime::create(d / 2), nullptr);
    in->runAction(inA);
    out->runAction(outA);
}

void runZoomFlip(TransitionScene* transition, Scene* in, Scene* out, float d, const FlipAngles& a, bool showAgain) {
    in->setVisible(false);
    ActionInterval* turnIn = Spawn::create(OrbitCamera::create(d / 2, 1, 0, a.inAngleZ, a.inDeltaZ, a.inAngleX, 0),
                                           ScaleTo::create(d / 2, 1), Show::create(), nullptr);
    ActionInterval* inA = showAgain
                              ? Sequence::create(DelayTime::create(d / 2), turnIn, Show::create(),
                                                 CallFunc::create([transition] { transition->finish(); }), nullptr)
                              : Sequence::create(DelayTime::create(d / 2), turnIn,
                                                 CallFunc::create([transition] { transition->finish(); }), nullptr);
    ActionInterval* outA =
        Sequence::create(Spawn::create(OrbitCamera::create(d / 2, 1, 0, a.outAngleZ, a.outDeltaZ, a.outAngleX, 0),
                                       ScaleTo::create(d / 2, 0.5f), nullptr),
                         Hide::create(), DelayTime::create(d / 2), nullptr);
    in->setScale(0.5f);
    in->runAction(inA);
    out->runAction(outA);
}

}  // namespace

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
    runFlip(this, _inScene, _outScene, _duration, anglesFor(_orientation, 1, 0, 0));
}

void TransitionFlipY::onEnter() {
    TransitionSceneOriented::onEnter();
    runFlip(this, _inScene, _outScene, _duration, anglesFor(_orientation, 0, 90, 90));
}

void TransitionFlipAngular::onEnter() {
    TransitionSceneOriented::onEnter();
    runFlip(this, _inScene, _outScene, _duration, anglesFor(_orientation, 1, -45, 45));
}

void TransitionZoomFlipX::onEnter() {
    TransitionSceneOriented::onEnter();
    runZoomFlip(this, _inScene, _outScene, _duration, anglesFor(_orientation, 1, 0, 0), false);
}

void TransitionZoomFlipY::onEnter() {
    TransitionSceneOriented::onEnter();
    runZoomFlip(this, _inScene, _outScene, _duration, anglesFor(_orientation, 0, 90, 90), false);
}

void TransitionZoomFlipAngular::onEnter() {
    TransitionSceneOriented::onEnter();
    runZoomFlip(this, _inScene, _outScene, _duration, anglesFor(_orientation, 1, -45, 45), true);
}

}  // namespace stage2d
