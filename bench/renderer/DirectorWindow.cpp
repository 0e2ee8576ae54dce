/*
 * Drives the engine's director one frame at a time in a bench window, on a game clock that moves
 * only when a frame is run. The constructor links both ways: the GL layer reads matrices and frame
 * counts from the director through one adapter, and the director swaps and polls the window
 * through another. After that a scene is shown first, then frames are run or timed, and the draw
 * count is read last. When the window did not open, the constructor stops before any of this, so
 * isOpen() has to be checked first.
 */
#include "DirectorWindow.h"

#include "bench/support/TimedFrames.h"
#include "foundation/base/AutoreleasePool.h"
#include "platform/desktop/GLView.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"

namespace stage2d::bench {

namespace {

using Stack = Director::MatrixStackType;

// Any value other than Projection ends up on the model-view stack.
Stack directorStack(GLEnvironment::MatrixStack stack) {
    return stack == GLEnvironment::MatrixStack::Projection ? Stack::MATRIX_STACK_PROJECTION
                                                           : Stack::MATRIX_STACK_MODELVIEW;
}

// What the player's start-up connects: the GL layer's view of the director.
class DirectorEnvironment final : public GLEnvironment {
public:
    Mat4 projectionMatrix(std::size_t index) const override { return d()->getProjectionMatrix(index); }
    std::size_t projectionStackCount() const override { return d()->getProjectionMatrixStackSize(); }
    Mat4 modelViewMatrix() const override { return d()->getMatrix(Stack::MATRIX_STACK_MODELVIEW); }
    // The push comes first so that the identity overwrites the new top entry only; popMatrix()
    // then brings back the matrix that was there before.
    void pushIdentity(MatrixStack stack) override {
        d()->pushMatrix(directorStack(stack));
        d()->loadIdentityMatrix(directorStack(stack));
    }
    void popMatrix(MatrixStack stack) override { d()->popMatrix(directorStack(stack)); }
    void resetMatrixStacks() override { d()->resetMatrixStack(); }
    unsigned int frameCount() const override { return d()->getTotalFrames(); }
    float animationInterval() const override { return d()->getAnimationInterval(); }
    void addDrawnBatch(std::size_t vertices) override {
        d()->getRenderer()->addDrawnBatches(1);
        d()->getRenderer()->addDrawnVertices(static_cast<ssize_t>(vertices));
    }

private:
    static Director* d() { return Director::getInstance(); }
};

// The director's view of the bench window; swaps are not waited for.
class BenchView final : public GLView {
public:
    // Frame and design size are equal, so the scale is 1: in a 960 x 640 window one design unit is
    // one pixel.
    explicit BenchView(const BenchWindow& window) : _window(window) {
        setFrameSize(static_cast<float>(window.width()), static_cast<float>(window.height()));
        setDesignResolutionSize(static_cast<float>(window.width()), static_cast<float>(window.height()),
                                ResolutionPolicy::SHOW_ALL);
    }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override { _window.swapBuffers(); }
    void pollEvents() override { _window.pollEvents(); }
    void setIMEKeyboardState(bool) override {}
    void* getNativeWindow() const override { return _window.window(); }

private:
    const BenchWindow& _window;
};

}  // namespace

DirectorWindow::DirectorWindow(const char* title, int width, int height) : _window(title, width, height) {
    if (!_window.isOpen()) return;
    _environment = std::make_unique<DirectorEnvironment>();
    setGLEnvironment(_environment.get());
    Camera::setDefaultViewport(experimental::Viewport{0, 0, static_cast<float>(width), static_cast<float>(height)});
    _director = Director::getInstance();
    _now = GameClock::now();
    // The source reads _now through `this`, so _now is set beforehand and game time carries on
    // from the present.
    _clock.emplace(GameClock::Source{[this] { return _now; }, {}});
    _view = new BenchView(_window);
    _director->setOpenGLView(_view);
    _view->release();
    Renderer::setActive(_director->getRenderer());
}

DirectorWindow::~DirectorWindow() {
    if (_director) {
        _director->release();
        // Emptied while the GL environment is still set and the window still exists, since objects
        // freed here may need both.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    setGLEnvironment(nullptr);
}

Renderer* DirectorWindow::renderer() const { return _director ? _director->getRenderer() : nullptr; }

void DirectorWindow::show(Scene* scene) {
    if (_director->getRunningScene()) {
        _director->replaceScene(scene);
    } else {
        _director->runWithScene(scene);
    }
    // Makes the switch at once, which keeps it out of the frames timed next.
    _director->setNextScene();
}

void DirectorWindow::frame() {
    // The cast drops fractions of a microsecond: a step of 1/60 s would add 16666.
    _now += std::chrono::microseconds(static_cast<long>(kStep * 1e6f));
    _director->mainLoop();
}

double DirectorWindow::timeFrames(int warmup, int frames, const std::function<void(int)>& beforeFrame) {
    return bench::timeFrames(warmup, frames, [&](int number) {
        // Runs inside the timed callback, so its cost counts towards the frame.
        if (beforeFrame) beforeFrame(number);
        frame();
    });
}

long DirectorWindow::drawCalls() const { return static_cast<long>(renderer()->getDrawnBatches()); }

}  // namespace stage2d::bench
