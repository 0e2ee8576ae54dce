#pragma once
// A bench window driven as the player drives it: the director draws into it
// through a view over the window, the GL layer reads the director's matrix
// stacks, and each frame is one pass of the director's main loop (scheduler,
// scene switch, render, swap) on a game clock that advances a fixed 1/60 s a frame,
// so every run animates the same way whatever the machine's speed.
// Programs whose scenes run actions install the action manager's factory
// before making one (the director makes its action manager when created).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "BenchWindow.h"
#include "foundation/base/GameClock.h"

namespace stage2d {
class Director;
class GLEnvironment;
class GLView;
class Renderer;
class Scene;
}  // namespace stage2d

namespace stage2d::bench {

class DirectorWindow {
public:
    static constexpr float kStep = 1.0f / 60.0f;

    DirectorWindow(const char* title, int width, int height);
    ~DirectorWindow();
    DirectorWindow(const DirectorWindow&) = delete;
    DirectorWindow& operator=(const DirectorWindow&) = delete;

    bool isOpen() const { return _director != nullptr; }
    BenchWindow& window() { return _window; }
    Director* director() const { return _director; }
    Renderer* renderer() const;

    // Makes `scene` the running scene at once (the previous one exits).
    void show(Scene* scene);
    // One main-loop pass.
    void frame();
    // Milliseconds per frame over `frames` passes after `warmup` ones;
    // `beforeFrame` (when given) runs before each pass with the frame's number
    // from 1.
    double timeFrames(int warmup, int frames, const std::function<void(int)>& beforeFrame = {});
    // Draw calls of the last frame.
    long drawCalls() const;
    // Back to this window's context after a peer ran on the same screen.
    void makeCurrent() const { _window.makeCurrent(); }

private:
    BenchWindow _window;
    std::unique_ptr<GLEnvironment> _environment;
    GLView* _view = nullptr;
    Director* _director = nullptr;
    GameClock::TimePoint _now;
    // The game clock reads _now while the window is open.
    std::optional<GameClock::ScopedSource> _clock;
};

}  // namespace stage2d::bench
