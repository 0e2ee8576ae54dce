#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/EventKeyboard.h"
#include "core/base/EventMouse.h"
#include "core/base/EventTouch.h"
#include "foundation/math/Rect.h"
#include "platform/desktop/DirectorHooks.h"
#include "platform/desktop/GLViewImpl.h"

namespace stage2d::test {

// What a dispatched touch event carried, copied: the touches themselves may
// be gone once the dispatch returns.
struct TouchRecord {
    EventTouch::EventCode code;
    struct Point {
        int id;
        Vec2 location;
        Vec2 previous;
        float force;
        float maxForce;
    };
    std::vector<Point> touches;
};

struct MouseRecord {
    EventMouse::MouseEventType type;
    int button;
    float x;
    float y;
    float scrollX;
    float scrollY;
};

struct KeyRecord {
    EventKeyboard::KeyCode code;
    bool pressed;
};

// Stands in for the director: installs itself as the platform's director
// hooks, runs the view it is given, and records every call and event.
class RecordingDirector : public DirectorHooks {
public:
    RecordingDirector();
    ~RecordingDirector() override;

    GLView* getOpenGLView() override { return view; }
    void mainLoop() override;
    void end() override;
    void setViewport() override { calls.push_back("setViewport"); }
    void designResolutionChanged(const Size& designResolution) override;
    void setDefaultViewport(const Rect& viewport) override { defaultViewport = viewport; }
    void dispatchEvent(Event* event) override;
    void dispatchCustomEvent(const std::string& eventName, void* userData) override;

    // Forgets what was recorded (not the view).
    void clear();
    int count(const std::string& call) const;

    GLView* view = nullptr;  // not retained
    // Runs at each mainLoop pass that is not the purge.
    std::function<void()> onFrame;
    // Runs for each touch event before it is recorded, as a listener ahead
    // of the one that records would.
    std::function<void(EventTouch*)> beforeTouchRecord;
    // The same for each keyboard event.
    std::function<void(EventKeyboard*)> beforeKeyRecord;
    bool endRequested = false;

    std::vector<std::string> calls;  // mainLoop, purge, end, setViewport, designResolutionChanged
    std::vector<std::string> customEvents;
    std::vector<TouchRecord> touchEvents;
    std::vector<MouseRecord> mouseEvents;
    std::vector<KeyRecord> keyEvents;
    std::vector<Size> designResolutions;
    std::optional<Rect> defaultViewport;
};

// Sets (or, with nullopt, unsets) an environment variable for the scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string _name;
    std::optional<std::string> _saved;
};

// A real window with a current GL context, held for the scope: the view is
// retained and taken out of the autorelease pool so it dies with the holder.
class WindowHolder {
public:
    explicit WindowHolder(Rect rect = Rect(0, 0, 320, 240), float zoom = 1.0f, bool resizable = false);
    ~WindowHolder();
    WindowHolder(const WindowHolder&) = delete;
    WindowHolder& operator=(const WindowHolder&) = delete;

    GLViewImpl* operator->() const { return _view; }
    GLViewImpl* get() const { return _view; }

private:
    GLViewImpl* _view = nullptr;
};

// The window's size in window points as the window layer reports it.
Size windowSize(GLViewImpl* view);

// Empties the current autorelease pool.
void drainAutoreleasePool();

}  // namespace stage2d::test
