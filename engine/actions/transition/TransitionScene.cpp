#include "actions/transition/TransitionScene.h"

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
    if (!Scene::init()) return false;
    _duration = duration;
    scene->retain();
    if (_inScene) _inScene->release();
    _inScene = scene;
    Scene* outgoing = director->getRunningScene();
    if (!outgoing) {
        outgoing = Scene::create();
        outgoing->onEnter();
    }
    outgoing->retain();
    if (_outScene) _outScene->release();
    _outScene = outgoing;
    sceneOrder();
    return true;
}

TransitionScene::~TransitionScene() {
    if (_inScene) _inScene->release();
    if (_outScene) _outScene->release();
}

void TransitionScene::sceneOrder() { _inSceneOnTop = true; }

void TransitionScene::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    Scene::draw(renderer, transform, flags);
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
    _cleanupOutScene = director->isSendCleanupToScene();
    director->replaceScene(_inScene);
    if (_outScene) _outScene->setVisible(true);
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    if (_eventDispatcher) _eventDispatcher->setEnabled(false);
    if (_outScene) _outScene->onExitTransitionDidStart();
    if (_inScene) _inScene->onEnter();
}

void TransitionScene::onExit() {
    Scene::onExit();
    if (_eventDispatcher) _eventDispatcher->setEnabled(true);
    if (_outScene) _outScene->onExit();
    if (_inScene) _inScene->onEnterTransitionDidFinish();
    if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
        engine->garbageCollect();
    }
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    if (_cleanupOutScene && _outScene) _outScene->cleanup();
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
