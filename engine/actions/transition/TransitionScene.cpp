#include "actions/transition/TransitionScene.h"

#include "actions/interval/TargetedAction.h"
#include "actions/transition/internal/MakeTransition.h"
#include "foundation/base/Log.h"
#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEngineProtocol.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"

namespace stage2d {

using transition_internal::makeTransition;

TransitionScene* TransitionScene::create(float duration, Scene* scene) {
    return makeTransition<TransitionScene>(duration, scene);
}

TransitionScene::TransitionScene() : _alive(std::make_shared<TransitionScene*>(this)) {}

bool TransitionScene::initWithDuration(float duration, Scene* scene) {
    Director* director = Director::getInstance();
    if (!scene) {
        log("TransitionScene: no incoming scene");
        return false;
    }
    if (scene == director->getRunningScene()) {
        log("TransitionScene: the incoming scene is the running scene");
        return false;
    }
    // A transition draws both its scenes: one that holds this transition
    // (the transition itself, a scene it sits under, a transition that draws
    // it) would draw it inside its own drawing without end, and the
    // references would never be freed. The running scene is this transition
    // itself when a script re-initialises the running one.
    Scene* outgoing = director->getRunningScene();
    if (closesCycle(scene, "TransitionScene::initWithDuration")) return false;
    if (outgoing && closesCycle(outgoing, "TransitionScene::initWithDuration")) return false;
    if (!Scene::init()) return false;
    _duration = duration;
    scene->retain();
    noteHolding(scene);
    letGoOf(_inScene);
    _inScene = scene;
    if (!outgoing) {
        outgoing = Scene::create();
        outgoing->onEnter();
    }
    outgoing->retain();
    noteHolding(outgoing);
    letGoOf(_outScene);
    _outScene = outgoing;
    sceneOrder();
    return true;
}

TransitionScene::~TransitionScene() {
    *_alive = nullptr;
    stopAnimation(false);
    letGoOf(_inScene);
    letGoOf(_outScene);
}

void TransitionScene::letGoOf(Scene* scene) {
    if (!scene) return;
    forgetHolding(scene);
    scene->release();
}

void TransitionScene::runAnimation(Node* target, Action* action) {
    Node* runner = target;
    // An outgoing scene that left before this transition started is only
    // drawn, and a node that does not run takes no step: its steps run from
    // this transition, so that the animation (often ending in the finish on
    // that very scene) still ends.
    if (target == _outScene && !target->isRunning()) {
        if (auto* finite = dynamic_cast<FiniteTimeAction*>(action)) {
            if (Action* targeted = TargetedAction::create(target, finite)) {
                action = targeted;
                runner = this;
            }
        }
    }
    runner->retain();
    action->retain();
    target->retain();
    _animation.push_back(AnimationStep{runner, action, target});
    runner->runAction(action);
}

void TransitionScene::stopAnimation(bool scenesOnly) {
    // Taken out first: the list stays consistent whatever stopping runs.
    std::vector<AnimationStep> animation;
    animation.swap(_animation);
    for (AnimationStep& step : animation) {
        if (scenesOnly && step.animated != _inScene && step.animated != _outScene) {
            _animation.push_back(step);
            continue;
        }
        step.runner->stopAction(step.action);
        step.action->release();
        step.runner->release();
        step.animated->release();
    }
}

void TransitionScene::sceneOrder() { _inSceneOnTop = true; }

void TransitionScene::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    Scene::draw(renderer, transform, flags);
    // Ended, its grids and pictures are put away and both scenes rest: the
    // incoming one, where the stack now leads, stands for the transition
    // (the outgoing one under it would show through, or over it).
    if (_ended) {
        if (_inScene) _inScene->visit(renderer, transform, flags);
        return;
    }
    drawAnimation(renderer, transform, flags);
}

void TransitionScene::drawAnimation(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    Scene* first = _inSceneOnTop ? _outScene : _inScene;
    Scene* second = _inSceneOnTop ? _inScene : _outScene;
    if (first) first->visit(renderer, transform, flags);
    if (second) second->visit(renderer, transform, flags);
}

namespace {

void rest(Node* scene, bool visible) {
    scene->setVisible(visible);
    scene->setPosition(0, 0);
    scene->setScale(1.0f);
    scene->setRotation(0.0f);
    scene->setAdditionalTransform(static_cast<const Mat4*>(nullptr));
}

}  // namespace

void TransitionScene::finish() {
    // Finished early (by a script), the scenes' own steps would move them
    // again after the rest below.
    stopAnimation(true);
    if (_inScene) rest(_inScene, true);
    if (_outScene) rest(_outScene, false);
    schedule(static_cast<SEL_SCHEDULE>(&TransitionScene::replaceByInScene), 0);
}

void TransitionScene::hideOutShowIn() {
    if (_inScene) _inScene->setVisible(true);
    if (_outScene) _outScene->setVisible(false);
}

void TransitionScene::replaceByInScene(float delta) {
    (void)delta;
    unschedule(static_cast<SEL_SCHEDULE>(&TransitionScene::replaceByInScene));
    Director* director = Director::getInstance();
    // A transition that another scene replaced, or one whose replacement is
    // already asked for, must not put its incoming scene back in front. A
    // request undone in the same frame (a push and a pop) leaves this one
    // pending: that is no replacement.
    Scene* next = director->getNextScene();
    // One made without scenes has nothing to hand over (a script's finish).
    if (madeWithoutScenes() || _handedOver || director->getRunningScene() != this || (next && next != this)) return;
    _handedOver = true;
    director->replaceScene(_inScene);
    if (_outScene) _outScene->setVisible(true);
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    if (madeWithoutScenes()) {
        // Nothing would ever end it: with the events off the game could not
        // even ask for another scene.
        log("TransitionScene: entered without scenes (made with new, never initialised); it shows nothing");
        return;
    }
    if (_eventDispatcher) _eventDispatcher->setEnabled(false);
    // An outgoing scene that does not run (a transition this one replaced,
    // which stopped at once, or a scene a handler took off before this one
    // started) is only drawn: its life is not ours.
    _leadsOutScene = _outScene && _outScene->isRunning();
    if (_leadsOutScene) _outScene->onExitTransitionDidStart();
    // An incoming scene that runs already (handed over by a transition this
    // one replaced) is led on as it is: it has finished entering.
    _entersInScene = _inScene && !_inScene->isRunning();
    if (_entersInScene) _inScene->onEnter();
}

void TransitionScene::onExit() {
    _ended = true;
    stopAnimation(false);
    if (!_handedOver) {
        // Replaced halfway: neither scene keeps the animation's position,
        // scale, turn or hiding (a popped-to outgoing scene shows again), an
        // outgoing scene that this transition only drew included.
        if (_inScene) rest(_inScene, true);
        if (_outScene) rest(_outScene, true);
    }
    Scene::onExit();
    if (_eventDispatcher) _eventDispatcher->setEnabled(true);
    if (_leadsOutScene && _outScene->isRunning()) {
        // Cleaned up with this transition (when it has left the stack), even
        // if one of its exit handlers takes it off the stack meanwhile.
        _cleanupOutScene = true;
        _outScene->onExit();
    }
    if (_inScene && _inScene->isRunning()) {
        if (_handedOver) {
            if (_entersInScene) _inScene->onEnterTransitionDidFinish();
        } else {
            // Replaced before the hand-over: the incoming scene leaves too.
            _inScene->onExitTransitionDidStart();
            _inScene->onExit();
        }
    }
    if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
        engine->garbageCollect();
    }
}

namespace {

// Whether the director still holds the scene (on its stack, or led in by a
// transition on it), which is then not left.
bool keptByDirector(const Scene* scene) {
    return Director::hasInstance() && Director::getInstance()->keepsScene(scene);
}

}  // namespace

bool TransitionScene::isLeadingOut(const Scene* scene) const {
    return scene && scene == _outScene && _leadsOutScene && !_cleanedUp;
}

void TransitionScene::cleanup() {
    // A transition lives once: given again after it left, it is not put
    // away twice.
    if (_cleanedUp) return;
    Scene::cleanup();
    _cleanedUp = true;
    // After a replace the outgoing scene has left the stack; after a push it
    // rests under this transition's entry.
    if (_cleanupOutScene) {
        _cleanupOutScene = false;
        if (!keptByDirector(_outScene)) _outScene->cleanup();
    }
    // An incoming scene never handed over leaves with this transition, unless
    // the director gave it this transition's place on the stack.
    if (_inScene && !_inSceneSettled) {
        _inSceneSettled = true;
        if (!_handedOver && !keptByDirector(_inScene)) _inScene->cleanup();
    }
}

TransitionSceneOriented* TransitionSceneOriented::create(float duration, Scene* scene, Orientation orientation) {
    return makeTransition<TransitionSceneOriented>(duration, scene, orientation);
}

bool TransitionSceneOriented::initWithDuration(float duration, Scene* scene, Orientation orientation) {
    if (!TransitionScene::initWithDuration(duration, scene)) return false;
    _orientation = orientation;
    return true;
}

}  // namespace stage2d
