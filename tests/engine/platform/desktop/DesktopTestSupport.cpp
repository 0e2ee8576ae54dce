/*
 * Records what the platform layer asks of its director and holds process-wide state for one scope.
 * Each hook call is appended to a plain vector in arrival order, so a test drives the platform and
 * then reads the vectors. The guards pair a change in their constructor with its undoing in their
 * destructor, for the environment and for a window's reference.
 */
#include "engine/platform/desktop/DesktopTestSupport.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>

#include "core/base/EventCustom.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasePool.h"

namespace stage2d::test {

RecordingDirector::RecordingDirector() { setDirectorHooks(this); }

RecordingDirector::~RecordingDirector() {
    // A recorder created later may have replaced this one; its hooks must survive this destructor.
    if (getDirectorHooks() == this) {
        setDirectorHooks(nullptr);
    }
}

void RecordingDirector::mainLoop() {
    // end() only raises the flag, and the next pass consumes it without running onFrame: end() and
    // two passes record "end", "purge", "mainLoop".
    if (endRequested) {
        endRequested = false;
        calls.push_back("purge");
        return;
    }
    calls.push_back("mainLoop");
    if (onFrame) {
        onFrame();
    }
}

void RecordingDirector::end() {
    calls.push_back("end");
    endRequested = true;
}

void RecordingDirector::designResolutionChanged(const Size& designResolution) {
    calls.emplace_back("designResolutionChanged");
    designResolutions.push_back(designResolution);
}

void RecordingDirector::dispatchEvent(Event* event) {
    switch (event->getType()) {
        case Event::Type::TOUCH: {
            auto* touchEvent = static_cast<EventTouch*>(event);
            // Runs before the touches are read, so whatever the callback changes in the event
            // shows in the record.
            if (beforeTouchRecord) beforeTouchRecord(touchEvent);
            TouchRecord record{touchEvent->getEventCode(), {}};
            for (Touch* touch : touchEvent->getTouches()) {
                record.touches.push_back({touch->getID(), touch->getLocationInView(),
                                          touch->getPreviousLocationInView(), touch->getCurrentForce(),
                                          touch->getMaxForce()});
            }
            touchEvents.push_back(record);
            break;
        }
        case Event::Type::MOUSE: {
            auto* mouse = static_cast<EventMouse*>(event);
            mouseEvents.push_back({mouse->getMouseEventType(), mouse->getMouseButton(), mouse->getCursorX(),
                                   mouse->getCursorY(), mouse->getScrollX(), mouse->getScrollY()});
            break;
        }
        case Event::Type::KEYBOARD: {
            auto* key = static_cast<EventKeyboard*>(event);
            if (beforeKeyRecord) beforeKeyRecord(key);
            keyEvents.push_back({key->getKeyCode(), key->isPressed()});
            break;
        }
        default:
            calls.push_back("otherEvent");
            break;
    }
}

void RecordingDirector::dispatchCustomEvent(const std::string& eventName, void* userData) {
    customEvents.push_back(eventName);
}

// A pending endRequested and the callbacks survive, so the next pass after end() is still a purge.
void RecordingDirector::clear() {
    calls.clear();
    customEvents.clear();
    touchEvents.clear();
    mouseEvents.clear();
    keyEvents.clear();
    designResolutions.clear();
    defaultViewport.reset();
}

int RecordingDirector::count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

ScopedEnvironment::ScopedEnvironment(const char* name, std::optional<std::string> value) : _name(name) {
    // Copied before the variable changes, since setenv may invalidate getenv's pointer. An unset
    // variable leaves _saved empty, unlike one set to "".
    if (const char* old = std::getenv(name)) {
        _saved = old;
    }
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    // Guards on the same name must end in reverse order, or an outer value is restored too early.
    if (_saved) {
        setenv(_name.c_str(), _saved->c_str(), 1);
    } else {
        unsetenv(_name.c_str());
    }
}

WindowHolder::WindowHolder(Rect rect, float zoom, bool resizable) {
    _view = GLViewImpl::createWithRect("stage2d test", rect, zoom, resizable);
    if (_view != nullptr) {
        // Retain must come before the drain, which drops the pool's reference and those of
        // everything else pooled there.
        _view->retain();
        drainAutoreleasePool();
    }
}

WindowHolder::~WindowHolder() {
    if (_view != nullptr) {
        _view->release();
    }
}

Size windowSize(GLViewImpl* view) {
    // GLFW writes zeros on an error, giving an empty size.
    int width = 0;
    int height = 0;
    glfwGetWindowSize(view->getWindow(), &width, &height);
    return Size(static_cast<float>(width), static_cast<float>(height));
}

void drainAutoreleasePool() { PoolManager::getInstance()->getCurrentPool()->clear(); }

}  // namespace stage2d::test
