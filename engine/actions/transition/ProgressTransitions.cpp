/*
 * Wipes from one scene to the next by drawing one of them into a texture and letting a progress
 * timer uncover or remove that still picture. The base onEnter drives it all: setUpCapture picks
 * the scene and the percentages, the scene is drawn once into the texture, and makeProgressNode
 * wraps the result in a timer whose action ends in finish. Variants differ in the timer settings
 * they pass to makeTimer, and the in-out one also captures the incoming scene instead of the
 * outgoing one.
 */
#include "actions/transition/ProgressTransitions.h"

#include "actions/instant/CallFunc.h"
#include "actions/interval/Sequence.h"
#include "actions/progress/ProgressFromTo.h"
#include "actions/transition/internal/MakeTransition.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "scene/director/Director.h"
#include "scene/progress/ProgressTimer.h"
#include "scene/rendertexture/RenderTexture.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {

using transition_internal::makeTransition;

TransitionProgress* TransitionProgress::create(float duration, Scene* scene) {
    return makeTransition<TransitionProgress>(duration, scene);
}

// Runs from initWithDuration, well before onEnter, and reverses the base order so that the
// outgoing scene is drawn over the incoming one.
void TransitionProgress::sceneOrder() { _inSceneOnTop = false; }

void TransitionProgress::setUpCapture() {
    _capturedScene = _outScene;
    _fromPercentage = 100;
    _toPercentage = 0;
}

ProgressTimer* TransitionProgress::makeProgressNode(RenderTexture* texture) {
    (void)texture;
    return nullptr;
}

void TransitionProgress::onEnter() {
    TransitionScene::onEnter();
    if (madeWithoutScenes()) return;
    // Has to come before the drawing and the action below, which read the captured scene and both
    // percentages.
    setUpCapture();
    const Size size = Director::getInstance()->getWinSize();
    RenderTexture* texture = RenderTexture::create(truncateToInt32(size.width), truncateToInt32(size.height),
                                                   PixelFormat::RGBA8888, GL_DEPTH24_STENCIL8);
    if (!texture || !texture->getSprite()) {
        // Nothing to reveal: hand over at once rather than stay with events off.
        log("TransitionProgress: no picture of the scene can be taken; the transition ends at once");
        // finish only puts the scenes to rest and schedules the hand-over, so the director is not
        // asked to replace a scene that is still entering.
        finish();
        return;
    }
    texture->getSprite()->setAnchorPoint(Vec2(0.5f, 0.5f));
    texture->setPosition(size.width / 2, size.height / 2);
    texture->setAnchorPoint(Vec2(0.5f, 0.5f));
    // Opaque black fills whatever the scene leaves unpainted; with a clear alpha the live scenes
    // would show through those parts of the picture.
    texture->beginWithClear(0, 0, 0, 1);
    _capturedScene->visit();
    texture->end();
    // Must follow the visit, since a hidden scene would not be drawn into the picture. From here
    // the still stands in for the outgoing scene, and the live incoming one appears wherever the
    // timer takes it away.
    if (_capturedScene == _outScene) hideOutShowIn();

    ProgressTimer* node = makeProgressNode(texture);
    if (!node) {
        // A plain progress transition has nothing to run its action on.
        finish();
        return;
    }
    // With the base percentages the timer goes from 100 to 0, passing 50 at half of _duration, and
    // only then does the sequence call finish.
    runAnimation(node, Sequence::create(ProgressFromTo::create(_duration, _fromPercentage, _toPercentage),
                                        callWhileAlive(&TransitionScene::finish), nullptr));
    addChild(node, 2, kProgressNodeTag);
}

void TransitionProgress::onExit() {
    // The node outlives its removal because runAnimation retained it; the base onExit then stops
    // its action and releases it.
    removeChildByTag(kProgressNodeTag, true);
    TransitionScene::onExit();
}

namespace {

// Filled by position in the calls below, so reordering fields, or swapping the two adjacent Vec2
// values, would still compile and change the wipe.
struct TimerSettings {
    ProgressTimer::Type type;
    int reverse;  // -1: not set
    bool setBar;
    Vec2 midpoint;
    Vec2 barChangeRate;
    float percentage;
};

ProgressTimer* makeTimer(RenderTexture* texture, const TimerSettings& settings) {
    ProgressTimer* timer = ProgressTimer::create(texture->getSprite());
    if (!timer) return nullptr;
    // OpenGL render textures store their rows bottom-up, so the picture would appear upside down
    // without this.
    timer->getSprite()->setFlippedY(true);
    timer->setType(settings.type);
    if (settings.reverse >= 0) timer->setReverseDirection(settings.reverse == 1);
    if (settings.setBar) {
        timer->setMidpoint(settings.midpoint);
        timer->setBarChangeRate(settings.barChangeRate);
    }
    // Should equal the variant's _fromPercentage, so that the timer already shows the right amount
    // before the action's first step.
    timer->setPercentage(settings.percentage);
    const Size size = Director::getInstance()->getWinSize();
    timer->setPosition(size.width / 2, size.height / 2);
    timer->setAnchorPoint(Vec2(0.5f, 0.5f));
    return timer;
}

}  // namespace

TransitionProgressRadialCCW* TransitionProgressRadialCCW::create(float duration, Scene* scene) {
    return makeTransition<TransitionProgressRadialCCW>(duration, scene);
}
ProgressTimer* TransitionProgressRadialCCW::makeProgressNode(RenderTexture* texture) {
    return makeTimer(texture, {ProgressTimer::Type::RADIAL, 0, false, Vec2(), Vec2(), 100});
}

TransitionProgressRadialCW* TransitionProgressRadialCW::create(float duration, Scene* scene) {
    return makeTransition<TransitionProgressRadialCW>(duration, scene);
}
ProgressTimer* TransitionProgressRadialCW::makeProgressNode(RenderTexture* texture) {
    return makeTimer(texture, {ProgressTimer::Type::RADIAL, 1, false, Vec2(), Vec2(), 100});
}

TransitionProgressHorizontal* TransitionProgressHorizontal::create(float duration, Scene* scene) {
    return makeTransition<TransitionProgressHorizontal>(duration, scene);
}
ProgressTimer* TransitionProgressHorizontal::makeProgressNode(RenderTexture* texture) {
    // Only x has a change rate, so the width shrinks towards the edge at x = 1 while the height
    // stays full.
    return makeTimer(texture, {ProgressTimer::Type::BAR, -1, true, Vec2(1, 0), Vec2(1, 0), 100});
}

TransitionProgressVertical* TransitionProgressVertical::create(float duration, Scene* scene) {
    return makeTransition<TransitionProgressVertical>(duration, scene);
}
ProgressTimer* TransitionProgressVertical::makeProgressNode(RenderTexture* texture) {
    return makeTimer(texture, {ProgressTimer::Type::BAR, -1, true, Vec2(0, 0), Vec2(0, 1), 100});
}

TransitionProgressInOut* TransitionProgressInOut::create(float duration, Scene* scene) {
    return makeTransition<TransitionProgressInOut>(duration, scene);
}
// Keeps the live incoming scene beneath the outgoing one, so it is not seen before its picture has
// grown over both.
void TransitionProgressInOut::sceneOrder() { _inSceneOnTop = false; }
void TransitionProgressInOut::setUpCapture() {
    // As this is not _outScene, onEnter skips hideOutShowIn and the outgoing scene stays visible
    // around the growing picture.
    _capturedScene = _inScene;
    _fromPercentage = 0;
    _toPercentage = 100;
}
ProgressTimer* TransitionProgressInOut::makeProgressNode(RenderTexture* texture) {
    // Starts at 0 to match the reversed percentages; the out-in variant uses the same centred bar
    // but starts full.
    return makeTimer(texture, {ProgressTimer::Type::BAR, -1, true, Vec2(0.5f, 0.5f), Vec2(1, 1), 0});
}

TransitionProgressOutIn* TransitionProgressOutIn::create(float duration, Scene* scene) {
    return makeTransition<TransitionProgressOutIn>(duration, scene);
}
ProgressTimer* TransitionProgressOutIn::makeProgressNode(RenderTexture* texture) {
    return makeTimer(texture, {ProgressTimer::Type::BAR, -1, true, Vec2(0.5f, 0.5f), Vec2(1, 1), 100});
}

}  // namespace stage2d
