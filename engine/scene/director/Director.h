#pragma once

#include "core/base/GLPointConverter.h"
#include "foundation/base/GameClock.h"
#include "foundation/base/Ref.h"
#include "foundation/base/Types.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "platform/desktop/DirectorHooks.h"
#include "scene/director/DirectorStatistics.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace stage2d {

class ActionRunner;
class Console;
class Event;
class EventDispatcher;
class GLView;
class Node;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

// The process-wide driver of the engine: it owns the scheduler, the action
// runner, the event dispatcher, the renderer, the texture cache and the
// console, retains the GL view, and holds the running scene and the scene
// stack. The application loop calls mainLoop once per frame.
//
// This header is the part the rest of the engine reads: the singleton, the
// owned services, the frame state, the three matrix stacks the scene graph and
// the shaders read, the window sizes and the conversion between view
// coordinates (origin top left, y down) and GL coordinates (origin bottom
// left, y up).
//
// Engine thread only. Work from other threads reaches the director through the
// scheduler's queue of functions.
//
// Sections: singleton and services; frame state; window and coordinates;
// matrix stacks.
class Director : public Ref, public DirectorHooks, public GLPointConverter {
public:
    // Which stack the matrix operations address. Projection means the first
    // of the projection stacks.
    enum class MatrixStackType : int32_t {
        MATRIX_STACK_MODELVIEW = 0,
        MATRIX_STACK_PROJECTION = 1,
        MATRIX_STACK_TEXTURE = 2,
    };

    // Projection kinds (the configuration names them "2d", "3d", "custom").
    enum class Projection : int32_t {
        _2D = 0,
        _3D = 1,
        CUSTOM = 2,
        DEFAULT = _3D,
    };

    // --- singleton and services --------------------------------------------
    // Made on first use; after a purge the next call makes a new director.
    static Director* getInstance();
    // Whether a director exists now (never makes one).
    static bool hasInstance();

    Scheduler* getScheduler() const { return _scheduler; }
    // A different scheduler is retained and the old one released; registrations
    // made with the old one are not moved. The same for the two setters below.
    // Null is refused with a log line (a frame steps the scheduler).
    void setScheduler(Scheduler* scheduler);
    // Null when no action runner factory was installed from above.
    ActionRunner* getActionManager() const { return _actionManager; }
    void setActionManager(ActionRunner* actionManager);
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    void setEventDispatcher(EventDispatcher* dispatcher);
    Renderer* getRenderer() const { return _renderer; }
    TextureCache* getTextureCache() const { return _textureCache; }
    Console* getConsole() const { return _console; }
    GLView* getOpenGLView() override { return _openGLView; }
    // Takes over the view: window size = its design resolution, GL defaults,
    // the renderer's buffers, the dispatcher enabled, the default frame buffer.
    void setOpenGLView(GLView* openGLView);

    // The configuration's frame rate, statistics switch and projection kind.
    void setDefaultValues();
    // Drops the caches the libraries above hook in (bitmap-font descriptions,
    // then glyph atlases), then frees unused sprite frames and textures (with
    // the cache's report in the log) and the file layer's cached lookups.
    void purgeCachedData();

    // --- scene stack -----------------------------------------------------------
    // A pushed or replacing scene becomes the running scene at the next frame
    // (setNextScene), after the scheduler tick; the outgoing scene exits then
    // and gets cleanup unless it is still on the stack (after a push).
    //
    // Whatever requests arrive, and from whichever handler, once the switch
    // is done exactly one scene runs: the top of the stack, or the transition
    // leading to it (with the two scenes it animates, even one the stack
    // also holds below). The other scenes below rest (not running: no input,
    // no update). A scene that leaves the stack exits
    // once and is cleaned up once; a scene on the stack, or led in by a
    // transition on it, is never cleaned up. A scene a request takes off the
    // stack without running (a pending one dropped, one popped from under the
    // top) exits at once and is cleaned up when the next switch starts, so
    // that a request given meanwhile can bring it back whole. A scene may be
    // on the stack twice: it runs or rests as its top place says and is
    // cleaned up once its last place goes.
    // A transition lives only on top: once covered (or left) before its
    // hand-over, it stops at once with both its scenes at rest (a new
    // transition animates its resting picture), its place goes to its
    // incoming scene, so popping back to it shows that scene, and a
    // transition never plays twice.
    void runWithScene(Scene* scene);
    void pushScene(Scene* scene);
    // Without a running scene, the same as runWithScene.
    void replaceScene(Scene* scene);
    // Popping the last scene asks for the purge (end).
    void popScene();
    void popToRootScene() { popToSceneStackLevel(1); }
    // Level 0 asks for the purge; a level at or above the stack size does nothing.
    void popToSceneStackLevel(int level);
    // The switch to the pending next scene that each frame makes; handlers it
    // runs may ask for other scenes, which the same switch goes on to.
    void setNextScene();
    std::size_t getScenesStackSize() const { return _scenesStack.size(); }
    bool isSceneInStack(const Scene* scene) const;
    // Whether the scene is still the director's, so that nothing may clean it
    // up: on the stack, or led in by a transition on it (a scene given again
    // as a new transition's incoming scene while it leaves another). Any node
    // may be asked about (a child operation asks before taking one).
    bool keepsScene(const Node* scene) const;

    // --- time base and life cycle ---------------------------------------------
    // Asks for the purge (end) or a restart at the start of the next mainLoop.
    void end() override { _purgeDirectorInNextLoop = true; }
    // One pass of the application loop: the purge or restart asked for, else
    // one frame (unless stopped) and the autorelease pool emptied. A pass
    // asked for from inside a pass is refused with a log line.
    void mainLoop() override;
    // One frame; a frame asked for while one is drawn is refused with a log line.
    // A frame is shown (its buffers swapped) when it ends, but for one that
    // ran past the animation interval right after another did: that one is
    // handed to the driver and shown after the next frame's update, which runs
    // while a software rasterizer finishes it. The first frame of a new scene
    // is always shown at once, and a frame kept is shown before any pass that
    // draws none (stopped, purged, restarted) and before the view changes.
    void drawScene();
    void restart() { _restartDirectorInNextLoop = true; }
    // Halves nothing: pause sets a 0.25 s interval and stops scheduler ticks
    // while frames are still drawn; resume restores the interval pause saved.
    void pause();
    void resume();
    void startAnimation();
    void stopAnimation() { _invalid = true; }
    void setAnimationInterval(float interval);
    // Delta time of the frame being drawn: zero once after a (re)start, else
    // the steady-clock time since the last frame, never negative.
    void calculateDeltaTime();

    // Any thread: `work` runs on the engine thread through the engine-thread
    // queue, at the end of a scheduler tick, so it waits while the director
    // is paused or stopped; it also waits behind earlier such work that
    // waits, so work queued in one order takes effect in that order. It
    // never runs once this director has gone. The console's commands use it.
    void queueInEngineThread(std::function<void(Director*)> work);
    // Any thread: a control of the director itself (the console's pause,
    // resume, stop, start and end), queued in order with the work above but
    // heard whatever the director's state: between two passes of the loop
    // too, so that a paused or stopped director hears its resume or start.
    void queueControlInEngineThread(std::function<void(Director*)> control);

    // --- frame state ---------------------------------------------------------
    Scene* getRunningScene() const { return _runningScene; }
    // The scene the next frame switches to, or null.
    Scene* getNextScene() const { return _nextScene; }
    // What the last request set (a push false, a replace or pop true). The
    // switch no longer reads it: a scene is cleaned up when it leaves the stack.
    bool isSendCleanupToScene() const { return _sendCleanupToScene; }
    Node* getNotificationNode() const { return _notificationNode; }

    float getDeltaTime() const { return _deltaTime; }
    void setNextDeltaTimeZero(bool nextDeltaTimeZero) { _nextDeltaTimeZero = nextDeltaTimeZero; }
    bool isNextDeltaTimeZero() const { return _nextDeltaTimeZero; }
    unsigned int getTotalFrames() const { return _totalFrames; }
    float getFrameRate() const { return _frameRate; }
    float getSecondsPerFrame() const { return _secondsPerFrame; }
    float getAnimationInterval() const { return _animationInterval; }
    bool isPaused() const { return _paused; }
    bool isValid() const { return !_invalid; }
    bool isDisplayStats() const { return _displayStats; }
    // The figures and texts of the statistics display (its labels once a
    // label layer installed StatisticsLabelHooks).
    const DirectorStatistics& getStatistics() const { return _statistics; }
    void setDisplayStats(bool displayStats) { _displayStats = displayStats; }
    Projection getProjection() const { return _projection; }
    // The thread that last started the animation.
    std::thread::id getEngineThreadId() const { return _engineThreadId; }

    // Tells the application the interval with its reason, restarts the clock.
    virtual void startAnimation(int reason);
    virtual void setAnimationInterval(float interval, int reason);

    // --- view, projection and drawing state -----------------------------------
    // Does nothing before a view gave a window size.
    void setProjection(Projection projection);
    void setViewport() override;
    float getZEye() const;
    void setGLDefaultValues();
    void setAlphaBlending(bool on);
    void setDepthTest(bool on);
    void setClearColor(const Color4F& clearColor);
    void setContentScaleFactor(float scaleFactor);
    // Retains the new node and releases the old one.
    void setNotificationNode(Node* node);

    // What the view asks of the director.
    void designResolutionChanged(const Size& designResolution) override;
    void setDefaultViewport(const Rect& viewport) override;
    void dispatchEvent(Event* event) override;
    void dispatchCustomEvent(const std::string& eventName, void* userData) override;

    // --- window and coordinates -----------------------------------------------
    // The window size in points: the view's design resolution once a view is
    // taken over, 0 x 0 before.
    const Size& getWinSize() const { return _winSizeInPoints; }
    Size getWinSizeInPixels() const;
    // The view's visible size and origin; 0 x 0 and (0, 0) without a view.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getContentScaleFactor() const { return _contentScaleFactor; }

    // View point to GL point and back, through the first projection top times
    // the model-view top and the view's design resolution. Without a view the
    // point comes back unchanged.
    Vec2 convertToGL(const Vec2& point) const override;
    Vec2 convertToUI(const Vec2& point) const;

    // --- matrix stacks ---------------------------------------------------------
    // Every stack always holds at least one matrix: a pop that would empty a
    // stack, an unknown kind and a projection index out of range do nothing,
    // and the getters then read the model-view top (unknown kind) or the first
    // projection stack (index out of range).
    void pushMatrix(MatrixStackType type);
    void popMatrix(MatrixStackType type);
    void loadIdentityMatrix(MatrixStackType type);
    void loadMatrix(MatrixStackType type, const Mat4& mat);
    void multiplyMatrix(MatrixStackType type, const Mat4& mat);
    const Mat4& getMatrix(MatrixStackType type) const;
    // A model-view push and load in one, and its pop, inline: every node's
    // visit does both, so they skip the stack look-up and the copy of the top.
    void pushModelView(const Mat4& mat) { _modelViewMatrixStack.push_back(mat); }
    void popModelView() {
        if (_modelViewMatrixStack.size() > 1) _modelViewMatrixStack.pop_back();
    }
    // One identity matrix in the model-view and texture stacks, and one
    // projection stack holding one identity matrix.
    void resetMatrixStack();
    // Replaces the projection stacks by `stackCount` stacks of one identity
    // matrix each (at least one).
    // One projection stack serves one view of the scene (a camera, an eye); far
    // more than any scene draws, yet small enough that a mistaken count cannot
    // exhaust memory. A larger count is refused.
    static constexpr std::size_t kMaxProjectionMatrixStacks = 1024;
    void initProjectionMatrixStack(std::size_t stackCount);
    std::size_t getProjectionMatrixStackSize() const { return _projectionMatrixStackList.size(); }
    void pushProjectionMatrix(std::size_t index);
    void popProjectionMatrix(std::size_t index);
    void loadProjectionIdentityMatrix(std::size_t index);
    void loadProjectionMatrix(const Mat4& mat, std::size_t index);
    void multiplyProjectionMatrix(const Mat4& mat, std::size_t index);
    const Mat4& getProjectionMatrix(std::size_t index) const;

    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

protected:
    Director();
    ~Director() override;
    bool init();

private:
    using MatrixStack = std::vector<Mat4>;

    // The content scale factor source installed for the layers below.
    static float sharedContentScaleFactor();
    MatrixStack* stackOf(MatrixStackType type);
    MatrixStack* projectionStackAt(std::size_t index);
    void makeTextureCache();
    // Drops the scenes, listeners, schedules and caches (purge and restart).
    void reset();
    void purgeDirector();
    void restartDirector();
    void dispatchDirectorEvent(const char* name);
    // The frame drawScene draws.
    void drawFrame();
    // Shows the last frame, or hands it on to be shown after the next update.
    void finishFrame(bool sceneChanged);
    // Shows the frame finishFrame kept, if any.
    void showKeptFrame();
    // Gives back the references setOpenGLView took and forgets the view.
    void letGoOfView();
    // One step of setNextScene: from the running scene to the pending one.
    void switchToNextScene();
    // A scene a request took off the stack (with the stack's reference).
    void leaveStack(Scene* scene);
    // Cleans up the scenes requests took off the stack that no request gave
    // again since; each switch starts with it.
    void cleanUpLeftScenes();
    void leaveRunningScene(Scene* outgoing);
    void giveTransitionPlaceToIncoming(Scene* transition);
    // Puts one scene below the top to rest, or gives the place of a
    // transition that cannot run (covered, or ended) to its incoming scene;
    // false when there is nothing left to do.
    bool restOneSceneBelowTop();
    // Whether the running transition leads the scene out (and so deals with it).
    bool isLedOutByRunningTransition(const Scene* scene) const;
    // Whether the running transition, not ended yet, leads the scene in.
    bool isLedInByRunningTransition(const Scene* scene) const;
    // The controls waiting in the engine-thread queue that this pass hears.
    void runQueuedControls();
    // Queued work that runs only while the director ticks (see queueInEngineThread).
    static std::function<void()> workForATick(std::weak_ptr<Director*> target, std::function<void(Director*)> work,
                                              std::shared_ptr<const bool> waitTicket);
    void installConsoleCommands();
    void destroyTextureCache();

    MatrixStack _modelViewMatrixStack;
    std::vector<MatrixStack> _projectionMatrixStackList;
    MatrixStack _textureMatrixStack;

    Scheduler* _scheduler = nullptr;
    ActionRunner* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    Renderer* _renderer = nullptr;
    TextureCache* _textureCache = nullptr;
    // Retained for as long as the texture cache steps on it.
    Scheduler* _textureCacheScheduler = nullptr;
    Console* _console = nullptr;
    // Retained twice when it is ready as it is taken over: once for its end,
    // which gives that reference back (a script may end the view, as the
    // window's close does), and once of the director's own, so that the
    // view a script ended is still there to ask until the director lets go.
    GLView* _openGLView = nullptr;
    // The reference for its end was taken (the view had not ended yet).
    bool _viewEndReferenceHeld = false;

    Scene* _runningScene = nullptr;
    // Not retained of its own: the scene stack holds it.
    Scene* _nextScene = nullptr;
    // Retained.
    std::vector<Scene*> _scenesStack;
    // Scenes requests took off the stack since the last switch, retained
    // until it cleans them up.
    std::vector<Scene*> _leftScenes;
    bool _switchingScenes = false;
    bool _inMainLoop = false;
    bool _drawingScene = false;
    bool _purgeDirectorInNextLoop = false;
    bool _restartDirectorInNextLoop = false;
    // A drawn frame handed to the driver and not shown yet.
    bool _frameKept = false;
    // The last frame took longer than the animation interval.
    bool _lastFrameRanLong = false;
    // The frame's delta time and seconds per frame are measured on the game clock.
    GameClock::Mark _lastUpdate;
    // What queued work finds the director through; let go when it goes.
    std::shared_ptr<Director*> _queuedWorkTarget;
    // Queued work that waits for a tick holds a copy: while any does, work
    // queued after it waits behind it. Engine thread only.
    std::shared_ptr<const bool> _waitTicket = std::make_shared<bool>(true);
    Node* _notificationNode = nullptr;
    bool _sendCleanupToScene = false;

    float _deltaTime = 0.0f;
    bool _nextDeltaTimeZero = false;
    float _animationInterval = 0.0f;
    float _oldAnimationInterval = 0.0f;
    unsigned int _totalFrames = 0;
    float _frameRate = 0.0f;
    float _secondsPerFrame = 1.0f;
    bool _paused = false;
    bool _invalid = false;
    bool _displayStats = false;
    Projection _projection = Projection::DEFAULT;
    std::thread::id _engineThreadId;

    Size _winSizeInPoints;
    DirectorStatistics _statistics;
    float _contentScaleFactor = 1.0f;
};

}  // namespace stage2d
