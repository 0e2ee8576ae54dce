#include "scene/director/Director.h"

#include "core/base/AsyncTaskPool.h"
#include "core/base/Console.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/EventCustom.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "foundation/base/NestedCallRefusal.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/math/Vec4.h"
#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEngineProtocol.h"
#include "foundation/script/ScriptEvent.h"
#include "platform/FileUtils.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/ApplicationProtocol.h"
#include "platform/desktop/GLView.h"
#include "renderer/core/Configuration.h"
#include "renderer/core/DeferredFrameStart.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/FrameBuffer.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/ActionRunner.h"
#include "scene/director/CachePurgeHooks.h"
#include "scene/director/EventDispatcher.h"
#include "scene/draw/DrawPrimitives.h"
#include "scene/node/Camera.h"
#include "scene/node/Node.h"
#include "scene/node/Scene.h"
#include "scene/sprite/AnimationCache.h"
#include "scene/sprite/SpriteFrameCache.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <new>

namespace stage2d {

namespace {
Director* s_sharedDirector = nullptr;

// The file layer's asynchronous operations run on the task pool's file worker;
// the completion the work returns is handed to the engine thread as the task's
// callback (the scheduler's queue orders the worker's write before the read).
bool runFileOperationOffthread(FileUtils::OffthreadWork work) {
    auto completion = std::make_shared<std::function<void()>>();
    return AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_IO,
        [completion](void*) {
            if (*completion) (*completion)();
        },
        nullptr, [work = std::move(work), completion] { *completion = work(); });
}

// Retains the new object (when not null), releases the old one (when not null)
// and stores the new one; nothing happens for the same object.
template <typename T>
void replaceRetained(T*& slot, T* value) {
    if (slot == value) return;
    if (value) value->retain();
    if (slot) slot->release();
    slot = value;
}

// The action runner's per-frame step on the scheduler. The registration holds
// the runner: it stays with the runner it was made for when the director is
// given another one, and outlives the director's and the nodes' references.
void scheduleRunnerUpdate(Scheduler* scheduler, ActionRunner* runner, int priority) {
    runner->retain();
    std::shared_ptr<ActionRunner> held(runner, [](ActionRunner* r) { r->release(); });
    scheduler->schedulePerFrame([held](float dt) { held->update(dt); }, runner, priority, false);
}
}  // namespace

Director* Director::getInstance() {
    if (!s_sharedDirector) {
        s_sharedDirector = new (std::nothrow) Director();
        if (s_sharedDirector && !s_sharedDirector->init()) {
            delete s_sharedDirector;
            s_sharedDirector = nullptr;
        }
    }
    return s_sharedDirector;
}

// Textures, images and sprites below the director read its factor through this.
float Director::sharedContentScaleFactor() { return s_sharedDirector ? s_sharedDirector->_contentScaleFactor : 1.0f; }

bool Director::hasInstance() { return s_sharedDirector != nullptr; }

Director::Director() = default;

bool Director::init() {
    _scenesStack.reserve(15);
    setDefaultValues();
    _lastUpdate = GameClock::mark();
    _queuedWorkTarget = std::make_shared<Director*>(this);
    _console = new Console();
    installConsoleCommands();
    _scheduler = new Scheduler();
    if (const ActionRunnerFactory& factory = getActionRunnerFactory()) {
        _actionManager = factory();
        if (_actionManager) scheduleRunnerUpdate(_scheduler, _actionManager, SYSTEM_PRIORITY);
    }
    // A program that runs its own loop (a tool, a test) may have opened the
    // queue on the scheduler it ticks: it keeps it.
    if (getEngineThreadScheduler() == nullptr) setEngineThreadScheduler(_scheduler);
    FileUtils::setOffthreadRunner(runFileOperationOffthread);
    setDirectorHooks(this);
    setGLPointConverter(this);
    setContentScaleFactorSource(sharedContentScaleFactor);
    _eventDispatcher = new EventDispatcher();
    Configuration::setLoadedHook(
        [dispatcher = _eventDispatcher](EventCustom* event) { dispatcher->dispatchEvent(event); });
    makeTextureCache();
    resetMatrixStack();
    _renderer = new Renderer();
    // Group commands (clipping, render textures) take their queue ids from it.
    Renderer::setActive(_renderer);
    // Commands queued and never drawn hold deletions back until the renderer
    // lets go of them, which it does when the director goes.
    deleteThroughDelays();
    return true;
}

Director::~Director() {
    // What waited for commands never drawn (a script's hand-drawn nodes) goes
    // first, while everything it may still reach is there.
    if (_renderer) _renderer->clean();
    // The console's server thread may still queue requests: it goes first.
    if (_console) _console->stop();
    _queuedWorkTarget.reset();
    // The labels are nodes: they go while the services they may call remain.
    _statistics.reset(_textureCache);
    if (getDirectorHooks() == this) setDirectorHooks(nullptr);
    if (getGLPointConverter() == this) setGLPointConverter(nullptr);
    if (s_sharedDirector == this) setContentScaleFactorSource(nullptr);
    if (_notificationNode) _notificationNode->release();
    _notificationNode = nullptr;
    for (Scene* scene : _scenesStack) scene->release();
    _scenesStack.clear();
    for (Scene* scene : _leftScenes) scene->release();
    _leftScenes.clear();
    if (_runningScene) _runningScene->release();
    _runningScene = nullptr;
    // The pool's workers go before the scheduler their callbacks are queued on.
    FileUtils::setOffthreadRunner(nullptr);
    AsyncTaskPool::destroyInstance();
    // Workers that are still running (transfers, sound loads) post from now
    // on into the closed queue: their work is kept for this thread, never run.
    // What they handed on before and the scheduler has not run yet never runs
    // either: it is dropped here, on this thread, rather than kept for as
    // long as a node a script still holds keeps the scheduler (a request's
    // dropped answer lets the request go).
    if (getEngineThreadScheduler() == _scheduler) {
        setEngineThreadScheduler(nullptr);
        _scheduler->removeAllFunctionsToBePerformedInEngineThread();
    }
    if (_scheduler && _actionManager) _scheduler->unscheduleUpdate(_actionManager);
    destroyTextureCache();
    if (_scheduler) _scheduler->release();
    if (_actionManager) _actionManager->release();
    delete _renderer;
    delete _console;
    Configuration::setLoadedHook(nullptr);
    if (_eventDispatcher) _eventDispatcher->release();
    Configuration::destroyInstance();
    letGoOfView();
    if (s_sharedDirector == this) s_sharedDirector = nullptr;
}

void Director::makeTextureCache() {
    // The cache keeps a plain pointer to the scheduler it steps on; that
    // scheduler lives as long as the cache even when setScheduler swaps it.
    _textureCacheScheduler = _scheduler;
    _textureCacheScheduler->retain();
    _textureCache = new TextureCache(_textureCacheScheduler);
}

void Director::destroyTextureCache() {
    if (_textureCache) {
        _textureCache->waitForQuit();
        _textureCache->release();
        _textureCache = nullptr;
    }
    if (_textureCacheScheduler) {
        _textureCacheScheduler->release();
        _textureCacheScheduler = nullptr;
    }
}

void Director::setScheduler(Scheduler* scheduler) {
    // Every frame steps it and every node made later schedules on it: the
    // director never goes without one.
    if (!scheduler) {
        stage2d::log("Director::setScheduler: the director needs a scheduler; the current one is kept");
        return;
    }
    // Workers switch over before the old scheduler may go.
    if (getEngineThreadScheduler() == _scheduler) setEngineThreadScheduler(scheduler);
    replaceRetained(_scheduler, scheduler);
}

void Director::setActionManager(ActionRunner* actionManager) { replaceRetained(_actionManager, actionManager); }

void Director::setEventDispatcher(EventDispatcher* dispatcher) { replaceRetained(_eventDispatcher, dispatcher); }

// --- scene stack -----------------------------------------------------------------

namespace {
// The interval reasons the director passes to the application.
constexpr int kReasonGame = 0;
constexpr int kReasonEngine = 1;
constexpr int kReasonDirectorPause = 4;

// Each switch, and each scene put to rest under the top, runs handlers that
// may ask for another scene; a game whose handlers keep asking goes on at the
// next frame.
constexpr int kMaxSwitchesPerFrame = 64;
constexpr int kMaxRestingSteps = 64;
// How far keepsScene follows transitions leading to transitions; a chain
// that scripts made circular ends there.
constexpr int kMaxTransitionChain = 64;
}  // namespace

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    pushScene(scene);
    startAnimation(kReasonEngine);
}

void Director::pushScene(Scene* scene) {
    if (!scene) return;
    _sendCleanupToScene = false;
    scene->retain();
    _scenesStack.push_back(scene);
    _nextScene = scene;
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    if (scene == _nextScene) return;
    _sendCleanupToScene = true;
    scene->retain();
    Scene* replaced = nullptr;
    if (_scenesStack.empty()) {
        _scenesStack.push_back(scene);
    } else {
        replaced = _scenesStack.back();
        _scenesStack.back() = scene;
    }
    _nextScene = scene;
    if (replaced) leaveStack(replaced);
}

void Director::popScene() {
    if (_scenesStack.empty()) return;  // a caller error: nothing to pop
    Scene* top = _scenesStack.back();
    _scenesStack.pop_back();
    if (_scenesStack.empty()) {
        _nextScene = nullptr;
        end();
    } else {
        _sendCleanupToScene = true;
        _nextScene = _scenesStack.back();
    }
    leaveStack(top);
}

void Director::popToSceneStackLevel(int level) {
    if (level == 0) {
        end();
        return;
    }
    if (level < 0 || static_cast<std::size_t>(level) >= _scenesStack.size()) return;
    // The stack is cut before any handler runs: a request made by one of the
    // leaving scenes' handlers applies to the stack as it is now.
    std::vector<Scene*> removed(_scenesStack.begin() + level, _scenesStack.end());
    _scenesStack.resize(static_cast<std::size_t>(level));
    _nextScene = _scenesStack.back();
    _sendCleanupToScene = true;
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) leaveStack(*it);
}

bool Director::isSceneInStack(const Scene* scene) const {
    return std::find(_scenesStack.begin(), _scenesStack.end(), scene) != _scenesStack.end();
}

bool Director::keepsScene(const Node* scene) const {
    if (!scene) return false;
    for (const Scene* entry : _scenesStack) {
        int depth = 0;
        for (const Scene* led = entry; led && depth < kMaxTransitionChain; led = led->transitionInScene(), ++depth) {
            if (led == scene) return true;
        }
    }
    return false;
}

void Director::leaveStack(Scene* scene) {
    // The running scene leaves at the next switch; one that is back on the
    // stack (pushed twice, or again) or that a transition on it leads to
    // stays as it is; one a transition leads out leaves with the transition.
    if (scene != _runningScene && !keepsScene(scene) && !isLedOutByRunningTransition(scene)) {
        if (scene->isRunning()) scene->onExit();
        // Cleaned up at the next switch: a later request may give it again.
        _leftScenes.push_back(scene);  // with the stack's reference
        return;
    }
    scene->release();
}

void Director::cleanUpLeftScenes() {
    std::vector<Scene*> left;
    left.swap(_leftScenes);
    for (std::size_t i = 0; i < left.size(); ++i) {
        Scene* scene = left[i];
        // Given again meanwhile (on the stack, or led in by a transition on
        // it), it has not left; left twice, it is cleaned up once.
        const bool first = std::find(left.begin(), left.begin() + i, scene) == left.begin() + i;
        if (first && scene != _runningScene && !keepsScene(scene) && !isLedOutByRunningTransition(scene)) {
            if (scene->isRunning()) scene->onExit();
            scene->cleanup();
        }
        scene->release();
    }
}

void Director::setNextScene() {
    // A handler of the switch under way that asks for it again: the switch
    // goes on until it reaches what was asked for last.
    if (_switchingScenes) return;
    _switchingScenes = true;
    if (_eventDispatcher) _eventDispatcher->dispatchCustomEvent("director_before_set_next_scene", this);
    for (int step = 0; _nextScene && step < kMaxSwitchesPerFrame; ++step) switchToNextScene();
    if (_eventDispatcher) _eventDispatcher->dispatchCustomEvent("director_after_set_next_scene", this);
    _switchingScenes = false;
}

void Director::switchToNextScene() {
    Scene* next = _nextScene;
    _nextScene = nullptr;
    // A handler may take it off the stack (its last owner) while it is used here.
    ScopedRetain keepNext(next);
    cleanUpLeftScenes();
    Scene* outgoing = _runningScene;
    // A transition takes over the running scene it was made to lead out and
    // leads it out itself; any other outgoing scene leaves now. A transition
    // is never taken over: replaced before its hand-over, it stops at once
    // (its animation ends, both its scenes rest) and the new transition only
    // draws its resting picture, so no animation runs under another.
    const bool handedToTransition = outgoing && outgoing != next && !outgoing->isTransition() && next->isTransition() &&
                                    !next->hasTransitionEnded() && next->transitionOutScene() == outgoing &&
                                    outgoing->isRunning();
    if (outgoing != next) {
        if (outgoing && !handedToTransition) leaveRunningScene(outgoing);
        if (_nextScene) {
            // A handler asked for another scene meanwhile: this one is passed over.
            _runningScene = nullptr;
            if (outgoing) outgoing->release();
            return;
        }
        _runningScene = next;
        next->retain();
        if (outgoing) outgoing->release();
    }
    // Entered unless it runs already (the scene a transition hands over was
    // entered by the transition) or a handler asked for another one meanwhile.
    // A transition handed the outgoing scene enters at once, so that what it
    // leads out is its own before the scenes below are put to rest; any other
    // scene enters over scenes already at rest.
    auto enter = [this, next] {
        if (!_nextScene && _runningScene == next && !next->isRunning()) {
            next->onEnter();
            next->onEnterTransitionDidFinish();
        }
    };
    if (handedToTransition) enter();
    for (int step = 0; step < kMaxRestingSteps && restOneSceneBelowTop(); ++step) {}
    if (!handedToTransition) enter();
}

void Director::leaveRunningScene(Scene* outgoing) {
    ScopedRetain keep(outgoing);
    if (outgoing->isRunning()) {
        outgoing->onExitTransitionDidStart();
        outgoing->onExit();
    }
    // A transition covered by another scene before it handed over gives its
    // place to its incoming scene: popped back to, that scene runs, and the
    // transition never plays again.
    if (outgoing->isTransition()) giveTransitionPlaceToIncoming(outgoing);
    if (!keepsScene(outgoing)) outgoing->cleanup();
}

void Director::giveTransitionPlaceToIncoming(Scene* transition) {
    Scene* incoming = transition->transitionInScene();
    for (auto it = _scenesStack.begin(); it != _scenesStack.end();) {
        if (*it != transition) {
            ++it;
            continue;
        }
        transition->release();
        if (incoming) {
            incoming->retain();
            *it++ = incoming;
        } else {
            it = _scenesStack.erase(it);  // a transition made without scenes
        }
    }
    // A handler that pushed the transition again asked for it as the next
    // scene, which the stack no longer holds: its incoming scene comes next.
    if (_nextScene == transition)
        _nextScene = incoming ? incoming : (_scenesStack.empty() ? nullptr : _scenesStack.back());
}

bool Director::isLedOutByRunningTransition(const Scene* scene) const {
    return _runningScene && _runningScene->isTransition() && _runningScene->isLeadingOut(scene);
}

bool Director::isLedInByRunningTransition(const Scene* scene) const {
    return _runningScene && _runningScene->isTransition() && !_runningScene->hasTransitionEnded() &&
           _runningScene->transitionInScene() == scene;
}

bool Director::restOneSceneBelowTop() {
    for (std::size_t i = 0; i < _scenesStack.size(); ++i) {
        Scene* scene = _scenesStack[i];
        // What a running transition leads out runs until the transition ends,
        // and what it leads in runs from its start, also where the stack
        // holds that scene below (a transition back to the root, say).
        if (isLedOutByRunningTransition(scene) || isLedInByRunningTransition(scene)) continue;
        // A scene that is on the stack twice is where the top is too: it
        // neither rests nor counts as covered.
        const bool top = scene == _scenesStack.back();
        if (scene->isTransition() && (scene->hasTransitionEnded() || (!top && !scene->isRunning()))) {
            // Covered before it ran, or ended before it handed over (a
            // transition it was led out by was popped): its incoming scene
            // takes its place. The running scene is cleaned up as it leaves.
            ScopedRetain keep(scene);
            giveTransitionPlaceToIncoming(scene);
            if (top && !_scenesStack.empty()) _nextScene = _scenesStack.back();
            if (scene != _runningScene && !keepsScene(scene)) scene->cleanup();
            return true;
        }
        if (!top && scene->isRunning()) {
            // Covered by the scene on top (a transition's incoming scene
            // handed over just before a push, say): it rests under it.
            ScopedRetain keep(scene);
            scene->onExitTransitionDidStart();
            scene->onExit();
            return true;
        }
    }
    return false;
}

// --- time base ----------------------------------------------------------------------

void Director::startAnimation() { startAnimation(kReasonEngine); }

void Director::startAnimation(int reason) {
    _lastUpdate = GameClock::mark();
    _invalid = false;
    _engineThreadId = std::this_thread::get_id();
    if (Application* application = Application::getInstance()) {
        application->setAnimationInterval(_animationInterval, static_cast<SetIntervalReason>(reason));
    }
    _nextDeltaTimeZero = true;
}

void Director::setAnimationInterval(float interval) { setAnimationInterval(interval, kReasonGame); }

void Director::setAnimationInterval(float interval, int reason) {
    // Not a number, infinite, zero or negative would remove the frame cap
    // (the loop would spin) or stop it for good.
    if (!std::isfinite(interval) || interval <= 0) {
        stage2d::log("Director: an animation interval of %g s is refused; it stays %g s", double(interval),
                     double(_animationInterval));
        return;
    }
    _animationInterval = interval;
    if (_invalid) return;  // stopped: the application hears of it at the next start
    stopAnimation();
    startAnimation(reason);
}

void Director::pause() {
    if (_paused) return;
    _oldAnimationInterval = _animationInterval;
    setAnimationInterval(0.25f, kReasonDirectorPause);
    _paused = true;
}

void Director::resume() {
    if (!_paused) return;
    setAnimationInterval(_oldAnimationInterval, kReasonEngine);
    _paused = false;
    _deltaTime = 0;
    _nextDeltaTimeZero = true;
}

void Director::calculateDeltaTime() {
    const GameClock::Mark now = GameClock::mark();
    if (_nextDeltaTimeZero) {
        _deltaTime = 0;
        _nextDeltaTimeZero = false;
    } else {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.since(_lastUpdate)).count();
        _deltaTime = micros > 0 ? static_cast<float>(micros) / 1000000.0f : 0.0f;
    }
    _lastUpdate = now;
}

// --- the frame ------------------------------------------------------------------------

void Director::dispatchDirectorEvent(const char* name) {
    if (_eventDispatcher) _eventDispatcher->dispatchCustomEvent(name, this);
}

void Director::queueInEngineThread(std::function<void(Director*)> work) {
    postToEngineThread(workForATick(_queuedWorkTarget, std::move(work), nullptr));
}

std::function<void()> Director::workForATick(std::weak_ptr<Director*> target, std::function<void(Director*)> work,
                                             std::shared_ptr<const bool> waitTicket) {
    return [target = std::move(target), work = std::move(work), waitTicket = std::move(waitTicket)]() mutable {
        const std::shared_ptr<Director*> held = target.lock();
        if (!held) return;
        Director* director = *held;
        // Work that finds no tick running (a pause or a stop ran before it in
        // the same tick) waits for the resume or the start, and work queued
        // after waiting work waits behind it: a console client's commands
        // take effect in the order sent, even with a resume between them.
        const bool behindWaitingWork = waitTicket == nullptr && director->_waitTicket.use_count() > 1;
        if (director->isPaused() || !director->isValid() || behindWaitingWork) {
            if (waitTicket == nullptr) waitTicket = director->_waitTicket;
            postFromEngineThread(workForATick(std::move(target), std::move(work), std::move(waitTicket)),
                                 WhenClosed::IsDropped);
            return;
        }
        waitTicket.reset();
        work(director);
    };
}

void Director::queueControlInEngineThread(std::function<void(Director*)> control) {
    postToEngineThread(
        [target = std::weak_ptr<Director*>(_queuedWorkTarget), control = std::move(control)] {
            if (const std::shared_ptr<Director*> director = target.lock()) control(*director);
        },
        EngineThreadWork::Control);
}

void Director::runQueuedControls() {
    // While the director ticks, only controls at the front of the queue run
    // here (the rest run in order at the tick); while it does not, the first
    // control wherever it waits, until one makes it tick again.
    while (runNextEngineThreadControl(_scheduler, !_paused && !_invalid)) {}
}

void Director::mainLoop() {
    // A pass from inside a pass (a script's timer, say) would purge or
    // restart the director, or empty the pool, under the frame still running.
    if (NestedCallRefusal::refuses(_inMainLoop, "Director::mainLoop")) return;
    // Marked by hand, not for the scope: a purge deletes the director before
    // this returns.
    _inMainLoop = true;
    runQueuedControls();
    // A pass that draws nothing shows what the last one kept.
    if (_purgeDirectorInNextLoop || _restartDirectorInNextLoop || _invalid) showKeptFrame();
    if (_purgeDirectorInNextLoop) {
        _purgeDirectorInNextLoop = false;
        purgeDirector();  // the director is gone after it
        return;
    }
    if (_restartDirectorInNextLoop) {
        _restartDirectorInNextLoop = false;
        restartDirector();
    } else if (!_invalid) {  // stopped: not even the pool is emptied
        drawScene();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    _inMainLoop = false;
}

void Director::drawScene() {
    // A frame asked for from inside a frame (a script's timer) would tick the
    // scheduler inside its own tick, and run that timer again, without end.
    if (NestedCallRefusal::refuses(_drawingScene, "Director::drawScene")) return;
    NestedCallRefusal underWay(_drawingScene);
    drawFrame();
}

void Director::drawFrame() {
    calculateDeltaTime();
    if (_openGLView) _openGLView->pollEvents();
    if (!_paused) {
        dispatchDirectorEvent("director_before_update");
        _scheduler->update(_deltaTime);
        dispatchDirectorEvent("director_after_update");
    }
    // A view that has ended (a script may end it during the update) has no
    // window and no GL context left: nothing may be drawn.
    if (_openGLView && !_openGLView->isOpenGLReady()) return;
    const bool sceneChanged = _nextScene != nullptr;
    // The last frame, kept while this frame's update ran, goes on screen
    // before anything of this one is drawn. With a frame kept, that waits
    // until the scene's first visit has queued its commands, so the visit
    // too runs while the driver finishes the kept frame.
    auto startDrawing = [this] {
        showKeptFrame();
        _renderer->clear();
        experimental::FrameBuffer::clearAllFBOs();
    };
    if (_frameKept && !sceneChanged && _runningScene) {
        DeferredFrameStart::defer(startDrawing);
    } else {
        startDrawing();
    }
    if (_nextScene) {
        setNextScene();
        // The scenes' enter and exit handlers may have drawn.
        _renderer->forgetClearedDepth();
    }
    pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    if (_runningScene) {
        _renderer->clearDrawStats();
        _runningScene->render(_renderer, Mat4::IDENTITY);
        // A scene with no camera to visit.
        DeferredFrameStart::settle();
        dispatchDirectorEvent("director_after_visit");
    }
    if (_notificationNode) _notificationNode->visit(_renderer, Mat4::IDENTITY, 0);
    // The first frame after a start has delta time 0: its rate is infinite.
    _frameRate = _deltaTime > 0 ? 1.0f / _deltaTime : std::numeric_limits<float>::infinity();
    if (_displayStats) {
        _statistics.update(_deltaTime, _secondsPerFrame, _renderer, _textureCache, _contentScaleFactor,
                           getVisibleOrigin());
    }
    _renderer->render();
    dispatchDirectorEvent("director_after_draw");
    popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    ++_totalFrames;
    if (_openGLView) finishFrame(sceneChanged);
    if (_displayStats) {
        // From this frame's delta-time reading to after the swap (or the hand-over).
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(GameClock::mark().since(_lastUpdate));
        _secondsPerFrame = DirectorStatistics::smoothSecondsPerFrame(static_cast<float>(micros.count()) / 1000000.0f);
    }
}

void Director::finishFrame(bool sceneChanged) {
    // Ended while the frame was drawn (by a handler of the draw): it has no
    // window to show the frame on, now or later.
    if (!_openGLView->isOpenGLReady()) return;
    const auto took = GameClock::mark().since(_lastUpdate);
    const bool ranLong = std::chrono::duration<double>(took).count() > static_cast<double>(_animationInterval);
    // Only in a run of long frames: one long frame alone (a scene loading its
    // pictures, an update that did much once) is shown at once, so what it
    // shows is not held back behind a next update that may take long.
    const bool keep = ranLong && _lastFrameRanLong && !sceneChanged;
    _lastFrameRanLong = ranLong;
    if (keep) {
        _renderer->submitToDriver();
        _frameKept = true;
    } else {
        _openGLView->swapBuffers();
    }
}

void Director::showKeptFrame() {
    if (!_frameKept) return;
    _frameKept = false;
    if (_openGLView && _openGLView->isOpenGLReady()) _openGLView->swapBuffers();
}

void Director::letGoOfView() {
    GLView* view = _openGLView;
    _openGLView = nullptr;
    if (!view) return;
    // A view that is no longer ready has ended, and its end gave back the
    // reference taken for it.
    if (_viewEndReferenceHeld && view->isOpenGLReady()) view->release();
    _viewEndReferenceHeld = false;
    view->release();
}

void Director::reset() {
    // The old game's scenes are set aside before any handler runs: a scene
    // that a handler asks for (a restart showing the title from a node of the
    // running scene leaving, a reset listener or the notification node's
    // handlers) starts a stack of its own, which holds it until it runs after
    // a restart.
    std::vector<Scene*> oldScenes;
    oldScenes.swap(_scenesStack);
    _nextScene = nullptr;
    if (Scene* running = _runningScene) {
        running->onExit();
        running->cleanup();
        _runningScene = nullptr;
        running->release();
    }
    // Those requests took off the stack leave as the running scene does.
    cleanUpLeftScenes();
    if (_eventDispatcher) _eventDispatcher->dispatchCustomEvent("director_reset", nullptr);
    _scheduler->unscheduleAll();
    if (_eventDispatcher) _eventDispatcher->removeAllEventListeners();
    if (Node* notification = _notificationNode) {
        // Its handlers may set another notification node (or none), which
        // gives back the director's reference to this one: the events hold
        // their own, and a replacement stays.
        const ScopedRetain keep(notification);
        notification->onExit();
        notification->cleanup();
        if (_notificationNode == notification) {
            _notificationNode = nullptr;
            notification->release();
        }
    }
    for (Scene* scene : oldScenes) scene->release();
    stopAnimation();
    // The frames and animations were the old game's; they hold its textures.
    SpriteFrameCache::destroyInstance();
    AnimationCache::destroyInstance();
    // The immediate drawing functions hold a program of the cache.
    DrawPrimitives::free();
    // The task pool goes before the file layer its workers call into.
    FileUtils::setOffthreadRunner(nullptr);
    AsyncTaskPool::destroyInstance();
    FileUtils::setOffthreadRunner(runFileOperationOffthread);
    // The labels read the glyph texture of the cache that goes now.
    _statistics.reset(_textureCache);
    // Caches above the scene (glyph atlases) hold textures of the cache going now.
    runCachePurgeHooks(CachePurge::Reset);
    destroyTextureCache();
}

void Director::purgeDirector() {
    reset();
    // No frame comes after a purge: a scene asked for during it never runs.
    if (!_scenesStack.empty()) {
        stage2d::log("Director: the scene asked for while the director ends is dropped");
    }
    // The renderer deletes its GL buffers in the destructor: the view's
    // context must still be current then, so the view ends afterwards. Ending
    // gives back the reference the director took for it in setOpenGLView
    // (unless a script ended it before); the director's own goes after.
    GLView* view = _openGLView;
    _openGLView = nullptr;
    release();
    if (view) {
        view->end();
        view->release();
    }
}

void Director::restartDirector() {
    reset();
    makeTextureCache();
    if (_actionManager) scheduleRunnerUpdate(_scheduler, _actionManager, SYSTEM_PRIORITY);
    PoolManager::getInstance()->getCurrentPool()->clear();
    startAnimation(kReasonEngine);
    if (ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine()) {
        ScriptEvent event(ScriptEventKind::RESTART_GAME, nullptr);
        engine->sendEvent(&event);
    }
}

// --- view and projection ------------------------------------------------------------

void Director::setDefaultValues() {
    Configuration* config = Configuration::getInstance();
    const double fps = config->getValue("stage2d.fps", Value(60)).asDouble();
    _animationInterval = _oldAnimationInterval = static_cast<float>(1.0 / fps);
    _displayStats = config->getValue("stage2d.display_fps", Value(false)).asBool();
    const std::string projection = config->getValue("stage2d.gl.projection", Value("3d")).asString();
    if (projection == "3d") {
        _projection = Projection::_3D;
    } else if (projection == "2d") {
        _projection = Projection::_2D;
    } else if (projection == "custom") {
        _projection = Projection::CUSTOM;
    }
    const std::string pngFormat =
        config->getValue("stage2d.texture.pixel_format_for_png", Value("rgba8888")).asString();
    if (pngFormat == "rgba8888") {
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    } else if (pngFormat == "rgba4444") {
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    } else if (pngFormat == "rgba5551") {
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGB5A1);
    }
    Image::setPVRImagesHavePremultipliedAlpha(
        config->getValue("stage2d.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool());
}

void Director::purgeCachedData() {
    // Caches above the scene first (bitmap-font descriptions, then glyph
    // atlases): the atlases hold textures the texture cache then finds unused.
    runCachePurgeHooks(CachePurge::CachedData);
    if (_openGLView && _textureCache) {
        // Unused frames go first: they are what keeps their textures in use.
        SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
        _textureCache->removeUnusedTextures();
        stage2d::log("%s\n", _textureCache->getCachedTextureInfo().c_str());
    }
    FileUtils::getInstance()->purgeCachedEntries();
}

void Director::setOpenGLView(GLView* openGLView) {
    if (openGLView == _openGLView) return;
    showKeptFrame();
    Configuration::getInstance()->gatherGPUInfo();
    // A view that has ended already gives nothing back any more.
    const bool endReference = openGLView && openGLView->isOpenGLReady();
    if (openGLView) openGLView->retain();
    if (endReference) openGLView->retain();
    letGoOfView();
    _openGLView = openGLView;
    _viewEndReferenceHeld = endReference;
    if (!_openGLView) return;
    _winSizeInPoints = _openGLView->getDesignResolutionSize();
    _statistics.markDirty();
    setGLDefaultValues();
    _renderer->initGLView();
    if (_eventDispatcher) _eventDispatcher->setEnabled(true);
}

void Director::setProjection(Projection projection) {
    const Size size = _winSizeInPoints;
    if (size.width == 0 || size.height == 0) return;
    setViewport();
    switch (projection) {
        case Projection::_2D: {
            Mat4 orthographic;
            Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1024, 1024, &orthographic);
            loadMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, orthographic);
            loadIdentityMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
            break;
        }
        case Projection::_3D: {
            const float zEye = getZEye();
            Mat4 perspective, lookAt;
            Mat4::createPerspective(60, size.width / size.height, 10, zEye + size.height / 2, &perspective);
            const Vec3 eye(size.width / 2, size.height / 2, zEye), center(size.width / 2, size.height / 2, 0.0f),
                up(0.0f, 1.0f, 0.0f);
            Mat4::createLookAt(eye, center, up, &lookAt);
            loadMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, perspective * lookAt);
            loadIdentityMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
            break;
        }
        default:
            break;  // custom: the scripts set the matrices
    }
    _projection = projection;
    GL::setProjectionMatrixDirty();
    dispatchDirectorEvent("director_projection_changed");
}

void Director::setViewport() {
    if (_openGLView) _openGLView->setViewPortInPoints(0, 0, _winSizeInPoints.width, _winSizeInPoints.height);
}

float Director::getZEye() const { return _winSizeInPoints.height / 1.1566f; }

void Director::setGLDefaultValues() {
    setAlphaBlending(true);
    setDepthTest(false);
    setProjection(_projection);
}

void Director::setAlphaBlending(bool on) {
    if (on) {
        GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        GL::blendFunc(GL_ONE, GL_ZERO);
    }
}

void Director::setDepthTest(bool on) { _renderer->setDepthTest(on); }

void Director::setClearColor(const Color4F& clearColor) {
    _renderer->setClearColor(clearColor);
    if (_openGLView) {
        if (auto* frameBuffer = experimental::FrameBuffer::getOrCreateDefaultFBO(_openGLView)) {
            frameBuffer->setClearColor(clearColor);
        }
    }
}

void Director::setContentScaleFactor(float scaleFactor) {
    if (scaleFactor == _contentScaleFactor) return;
    _contentScaleFactor = scaleFactor;
    _statistics.markDirty();
}

void Director::setNotificationNode(Node* node) { replaceRetained(_notificationNode, node); }

void Director::designResolutionChanged(const Size& designResolution) {
    _winSizeInPoints = designResolution;
    _statistics.markDirty();
    setProjection(_projection);
}

void Director::setDefaultViewport(const Rect& viewport) {
    experimental::Viewport defaultViewport;
    defaultViewport._left = viewport.origin.x;
    defaultViewport._bottom = viewport.origin.y;
    defaultViewport._width = viewport.size.width;
    defaultViewport._height = viewport.size.height;
    Camera::setDefaultViewport(defaultViewport);
}

void Director::dispatchEvent(Event* event) {
    if (_eventDispatcher) _eventDispatcher->dispatchEvent(event);
}

void Director::dispatchCustomEvent(const std::string& eventName, void* userData) {
    if (_eventDispatcher) _eventDispatcher->dispatchCustomEvent(eventName, userData);
}

// --- window and coordinates ---------------------------------------------------

Size Director::getWinSizeInPixels() const {
    return Size(_winSizeInPoints.width * _contentScaleFactor, _winSizeInPoints.height * _contentScaleFactor);
}

Size Director::getVisibleSize() const { return _openGLView ? _openGLView->getVisibleSize() : Size(0, 0); }

Vec2 Director::getVisibleOrigin() const { return _openGLView ? _openGLView->getVisibleOrigin() : Vec2(0, 0); }

Vec2 Director::convertToGL(const Vec2& uiPoint) const {
    if (!_openGLView) return uiPoint;
    const Mat4 transform =
        getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION) * getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    // The depth of the origin after projection puts the point on the z = 0 plane.
    const float zClip = transform.m[14] / transform.m[15];
    const Size glSize = _openGLView->getDesignResolutionSize();
    const Vec4 clipCoord(2.0f * uiPoint.x / glSize.width - 1.0f, 1.0f - 2.0f * uiPoint.y / glSize.height, zClip, 1);
    Vec4 glCoord;
    transform.getInversed().transformVector(clipCoord, &glCoord);
    const float factor = 1.0f / glCoord.w;
    return Vec2(glCoord.x * factor, glCoord.y * factor);
}

Vec2 Director::convertToUI(const Vec2& glPoint) const {
    if (!_openGLView) return glPoint;
    const Mat4 transform =
        getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION) * getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    Vec4 clipCoord;
    transform.transformVector(Vec4(glPoint.x, glPoint.y, 0.0f, 1.0f), &clipCoord);
    const float factor = 1.0f / clipCoord.w;
    clipCoord.x *= factor;
    clipCoord.y *= factor;
    const Size glSize = _openGLView->getDesignResolutionSize();
    return Vec2((clipCoord.x * 0.5f + 0.5f) * glSize.width, (-clipCoord.y * 0.5f + 0.5f) * glSize.height);
}

// --- matrix stacks -------------------------------------------------------------

Director::MatrixStack* Director::stackOf(MatrixStackType type) {
    switch (type) {
        case MatrixStackType::MATRIX_STACK_MODELVIEW:
            return &_modelViewMatrixStack;
        case MatrixStackType::MATRIX_STACK_PROJECTION:
            return &_projectionMatrixStackList.front();
        case MatrixStackType::MATRIX_STACK_TEXTURE:
            return &_textureMatrixStack;
    }
    return nullptr;
}

Director::MatrixStack* Director::projectionStackAt(std::size_t index) {
    return index < _projectionMatrixStackList.size() ? &_projectionMatrixStackList[index] : nullptr;
}

namespace {
void pushTop(std::vector<Mat4>& stack) { stack.push_back(stack.back()); }
void popKeepingOne(std::vector<Mat4>& stack) {
    if (stack.size() > 1) stack.pop_back();
}
}  // namespace

void Director::pushMatrix(MatrixStackType type) {
    if (MatrixStack* stack = stackOf(type)) pushTop(*stack);
}

void Director::popMatrix(MatrixStackType type) {
    if (MatrixStack* stack = stackOf(type)) popKeepingOne(*stack);
}

void Director::loadIdentityMatrix(MatrixStackType type) {
    if (MatrixStack* stack = stackOf(type)) stack->back() = Mat4::IDENTITY;
}

void Director::loadMatrix(MatrixStackType type, const Mat4& mat) {
    if (MatrixStack* stack = stackOf(type)) stack->back() = mat;
}

void Director::multiplyMatrix(MatrixStackType type, const Mat4& mat) {
    if (MatrixStack* stack = stackOf(type)) stack->back() *= mat;
}

const Mat4& Director::getMatrix(MatrixStackType type) const {
    switch (type) {
        case MatrixStackType::MATRIX_STACK_PROJECTION:
            return _projectionMatrixStackList.front().back();
        case MatrixStackType::MATRIX_STACK_TEXTURE:
            return _textureMatrixStack.back();
        default:
            return _modelViewMatrixStack.back();
    }
}

void Director::resetMatrixStack() {
    _modelViewMatrixStack.assign(1, Mat4::IDENTITY);
    _projectionMatrixStackList.assign(1, MatrixStack(1, Mat4::IDENTITY));
    _textureMatrixStack.assign(1, Mat4::IDENTITY);
}

void Director::initProjectionMatrixStack(std::size_t stackCount) {
    if (stackCount > kMaxProjectionMatrixStacks) {
        stage2d::log(
            "Director::initProjectionMatrixStack: %zu stacks asked for, at most %zu allowed; the stacks are kept",
            stackCount, kMaxProjectionMatrixStacks);
        return;
    }
    _projectionMatrixStackList.assign(stackCount > 0 ? stackCount : 1, MatrixStack(1, Mat4::IDENTITY));
}

void Director::pushProjectionMatrix(std::size_t index) {
    if (MatrixStack* stack = projectionStackAt(index)) pushTop(*stack);
}

void Director::popProjectionMatrix(std::size_t index) {
    if (MatrixStack* stack = projectionStackAt(index)) popKeepingOne(*stack);
}

void Director::loadProjectionIdentityMatrix(std::size_t index) {
    if (MatrixStack* stack = projectionStackAt(index)) stack->back() = Mat4::IDENTITY;
}

void Director::loadProjectionMatrix(const Mat4& mat, std::size_t index) {
    if (MatrixStack* stack = projectionStackAt(index)) stack->back() = mat;
}

void Director::multiplyProjectionMatrix(const Mat4& mat, std::size_t index) {
    if (MatrixStack* stack = projectionStackAt(index)) stack->back() *= mat;
}

const Mat4& Director::getProjectionMatrix(std::size_t index) const {
    const std::size_t at = index < _projectionMatrixStackList.size() ? index : 0;
    return _projectionMatrixStackList[at].back();
}

}  // namespace stage2d
