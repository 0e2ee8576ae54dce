// The desktop view's window callbacks: mouse, scroll, keys, characters and
// window events become the engine's events.
#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/EventKeyboard.h"
#include "core/base/EventMouse.h"
#include "core/base/GLPointConverter.h"
#include "core/base/HeldEvent.h"
#include "core/base/IMEDispatcher.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/StringUtils.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/DesktopKeyMap.h"
#include "platform/desktop/DirectorHooks.h"
#include "platform/desktop/GLViewImpl.h"

namespace stage2d {

namespace {

constexpr const char* kWindowResized = "glview_window_resized";
constexpr const char* kWindowFocused = "glview_window_focused";
constexpr const char* kWindowUnfocused = "glview_window_unfocused";

// The events come from HeldEvent (a listener may keep one).
void dispatchEvent(Event& event) {
    if (DirectorHooks* hooks = getDirectorHooks()) {
        hooks->dispatchEvent(&event);
    }
}

void dispatchCustomEvent(const char* name) {
    if (DirectorHooks* hooks = getDirectorHooks()) {
        hooks->dispatchCustomEvent(name, nullptr);
    }
}

// Function-key characters some keyboards deliver as text (arrows, delete
// forward, home, end, page up and down, clear); the key callback already
// handles those keys.
bool isFunctionKeyCharacter(unsigned int codepoint) {
    switch (codepoint) {
        case 0xF700:
        case 0xF701:
        case 0xF702:
        case 0xF703:
        case 0xF728:
        case 0xF729:
        case 0xF72B:
        case 0xF72C:
        case 0xF72D:
        case 0xF739:
            return true;
        default:
            return false;
    }
}

bool isInputMethodControlKey(EventKeyboard::KeyCode code) {
    using K = EventKeyboard::KeyCode;
    switch (code) {
        case K::KEY_ESCAPE:
        case K::KEY_HOME:
        case K::KEY_DELETE:
        case K::KEY_END:
        case K::KEY_LEFT_ARROW:
        case K::KEY_RIGHT_ARROW:
        case K::KEY_KP_HOME:
        case K::KEY_KP_DELETE:
            return true;
        default:
            return false;
    }
}

}  // namespace

Vec2 GLViewImpl::cursorInDesignPoints() const {
    // A view that was never given a design resolution has no viewport: one
    // point is one pixel of the frame then. Read as it was, the empty
    // viewport put the cursor's y below the window (a click at (100, 100) of
    // a 480 x 320 window at (100, -100)).
    const Rect viewport = _viewPortRect.equals(Rect::ZERO) ? Rect(Vec2::ZERO, _frameSize) : _viewPortRect;
    const Vec2 inView((_mouseX - viewport.origin.x) / _scaleX, (_mouseY - viewport.origin.y) / _scaleY);
    // The director's view takes the cursor to GL points as a touch is taken,
    // through the projection: the 3D one sees 2 zEye tan 30 degrees, 0.998 of
    // the window's height, at depth 0, so the mouse, placed linearly, was off
    // the touch and what is drawn under it by up to 0.4 points at the edges of
    // a 480 x 320 window and 0.8 at those of a 960 x 640 one.
    const GLPointConverter* converter = getGLPointConverter();
    DirectorHooks* hooks = getDirectorHooks();
    if (converter != nullptr && hooks != nullptr && hooks->getOpenGLView() == this) {
        return converter->convertToGL(inView);
    }
    return Vec2(inView.x, (viewport.origin.y + viewport.size.height - _mouseY) / _scaleY);
}

void GLViewImpl::onGLFWError(int errorID, const char* errorDesc) {
    char text[1024];
    if (_mainWindow != nullptr) {
        std::snprintf(text, sizeof(text), "GLFWError #%d Happen, %s", errorID, errorDesc);
        _glfwError = text;
    } else {
        // Before a window exists the errors pile up, for the creation failure's message.
        std::snprintf(text, sizeof(text), "GLFWError #%d Happen, %s\n", errorID, errorDesc);
        _glfwError += text;
    }
}

void GLViewImpl::onGLFWMouseCallBack(GLFWwindow* window, int button, int action, int modify) {
    if (button >= 0 && button < 32) {
        if (action == GLFW_PRESS) {
            _pressedButtons |= 1u << button;
        } else if (action == GLFW_RELEASE) {
            _pressedButtons &= ~(1u << button);
        }
    }
    if (button == GLFW_MOUSE_BUTTON_LEFT) {
        intptr_t id = 0;
        if (action == GLFW_PRESS) {
            _captured = true;
            // A press on the border around the design area is no touch.
            if (_viewPortRect.equals(Rect::ZERO) || _viewPortRect.containsPoint(Vec2(_mouseX, _mouseY))) {
                handleTouchesBegin(1, &id, &_mouseX, &_mouseY);
            }
        } else if (action == GLFW_RELEASE && _captured) {
            _captured = false;
            handleTouchesEnd(1, &id, &_mouseX, &_mouseY);
        }
    }

    if (action != GLFW_PRESS && action != GLFW_RELEASE) {
        return;
    }
    const Vec2 cursor = cursorInDesignPoints();
    HeldEvent<EventMouse> event(action == GLFW_PRESS ? EventMouse::MouseEventType::MOUSE_DOWN
                                                     : EventMouse::MouseEventType::MOUSE_UP);
    event->setCursorPosition(cursor.x, cursor.y);
    event->setMouseButton(button);
    dispatchEvent(*event);
}

void GLViewImpl::onGLFWMouseMoveCallBack(GLFWwindow* window, double x, double y) {
    _mouseX = static_cast<float>(x / getFrameZoomFactor());
    _mouseY = static_cast<float>(y / getFrameZoomFactor());
    if (_isInRetinaMonitor && _retinaFactor == 1) {
        _mouseX *= 2;
        _mouseY *= 2;
    }
    if (_captured) {
        intptr_t id = 0;
        handleTouchesMove(1, &id, &_mouseX, &_mouseY);
    }

    const Vec2 cursor = cursorInDesignPoints();
    HeldEvent<EventMouse> event(EventMouse::MouseEventType::MOUSE_MOVE);
    for (int button : {GLFW_MOUSE_BUTTON_LEFT, GLFW_MOUSE_BUTTON_RIGHT, GLFW_MOUSE_BUTTON_MIDDLE}) {
        if ((_pressedButtons & (1u << button)) != 0) {
            event->setMouseButton(button);
            break;
        }
    }
    event->setCursorPosition(cursor.x, cursor.y);
    dispatchEvent(*event);
}

void GLViewImpl::onGLFWMouseScrollCallback(GLFWwindow* window, double x, double y) {
    const Vec2 cursor = cursorInDesignPoints();
    HeldEvent<EventMouse> event(EventMouse::MouseEventType::MOUSE_SCROLL);
    event->setScrollData(static_cast<float>(x), -static_cast<float>(y));
    event->setCursorPosition(cursor.x, cursor.y);
    dispatchEvent(*event);
}

void GLViewImpl::onGLFWKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods) {
    const EventKeyboard::KeyCode code = desktopKeyCode(key);
    IMEDispatcher* ime = IMEDispatcher::sharedDispatcher();
    _charactersOfKeyDropped = false;
    const TextControlKeys::Owner owner =
        _textControlKeys.route(key, scancode, action, mods, ime->attachedDelegateTakesTypingKeys());
    if (owner == TextControlKeys::Owner::SCENE) {
        // A held key repeats for the input method only.
        if (action != GLFW_REPEAT) {
            HeldEvent<EventKeyboard> event(code, action == GLFW_PRESS);
            dispatchEvent(*event);
        }
        // A key the scene has is not typed into a text control, not even one
        // that a listener of this key set editing: a box opened on Tab ended
        // at once, and one opened on a letter got the letter.
        if (ime->attachedDelegateTakesTypingKeys()) {
            _charactersOfKeyDropped = action != GLFW_RELEASE;
            return;
        }
    }
    if (action == GLFW_RELEASE) {
        return;
    }
    if (code == EventKeyboard::KeyCode::KEY_BACKSPACE) {
        ime->dispatchDeleteBackward();
    } else if (isInputMethodControlKey(code)) {
        ime->dispatchControlKey(code);
    } else if (code == EventKeyboard::KeyCode::KEY_TAB) {
        // Text controls end their editing on these; Shift turns a tab back.
        ime->dispatchControlKey((mods & GLFW_MOD_SHIFT) != 0 ? EventKeyboard::KeyCode::KEY_BACK_TAB : code);
    } else if (code == EventKeyboard::KeyCode::KEY_ENTER || code == EventKeyboard::KeyCode::KEY_KP_ENTER) {
        ime->dispatchControlKey(code);
    } else if ((key == GLFW_KEY_V && (mods & GLFW_MOD_CONTROL) != 0) ||
               (key == GLFW_KEY_INSERT && (mods & GLFW_MOD_SHIFT) != 0)) {
        // Paste: the clipboard's text arrives as typed text.
        const char* clipboard = window != nullptr ? glfwGetClipboardString(window) : nullptr;
        if (clipboard != nullptr) ime->dispatchInsertText(clipboard, std::strlen(clipboard));
    }
}

void GLViewImpl::onGLFWCharCallback(GLFWwindow* window, unsigned int character) {
    // The window sends a key's characters after the key: those of a key the
    // scene has are not typed into a text control either.
    if (isFunctionKeyCharacter(character) || _charactersOfKeyDropped) {
        return;
    }
    // Whole code points: characters beyond U+FFFF arrive as they are.
    std::string utf8;
    if (!StringUtils::UTF32ToUTF8(std::u32string(1, static_cast<char32_t>(character)), utf8) || utf8.empty()) {
        return;  // a lone surrogate or a value beyond Unicode
    }
    IMEDispatcher::sharedDispatcher()->dispatchInsertText(utf8.c_str(), utf8.size());
}

void GLViewImpl::onGLFWWindowPosCallback(GLFWwindow* window, int x, int y) {
    if (DirectorHooks* hooks = getDirectorHooks()) {
        hooks->setViewport();
    }
}

void GLViewImpl::onGLFWframebuffersize(GLFWwindow* window, int w, int h) {
    if (w <= 0 || h <= 0) {
        return;  // an iconified window reports 0 x 0
    }
    const float factorX = _frameSize.width / w * _retinaFactor * getFrameZoomFactor();
    const float factorY = _frameSize.height / h * _retinaFactor * getFrameZoomFactor();
    if (std::fabs(factorX - 0.5f) < FLT_EPSILON && std::fabs(factorY - 0.5f) < FLT_EPSILON) {
        _isInRetinaMonitor = true;
        _retinaFactor = _isRetinaEnabled ? 1 : 2;
        glfwSetWindowSize(window,
                          stage2d::truncateToInt32(_frameSize.width * 0.5f * _retinaFactor * getFrameZoomFactor()),
                          stage2d::truncateToInt32(_frameSize.height * 0.5f * _retinaFactor * getFrameZoomFactor()));
    } else if (std::fabs(factorX - 2.0f) < FLT_EPSILON && std::fabs(factorY - 2.0f) < FLT_EPSILON) {
        _isInRetinaMonitor = false;
        _retinaFactor = 1;
        glfwSetWindowSize(window, stage2d::truncateToInt32(_frameSize.width * getFrameZoomFactor()),
                          stage2d::truncateToInt32(_frameSize.height * getFrameZoomFactor()));
    }
}

void GLViewImpl::onGLFWWindowSizeFunCallback(GLFWwindow* window, int width, int height) {
    if (width == 0 || height == 0 || _resolutionPolicy == ResolutionPolicy::UNKNOWN) {
        return;
    }
    const Size designSize = _designResolutionSize;
    const ResolutionPolicy policy = _resolutionPolicy;
    const float zoom = getFrameZoomFactor();
    // The window has this size already: the frame follows it without asking
    // the window for a size again. On X11 resizing is asynchronous, and
    // pushing back the size of a stale resize event makes two queued sizes
    // chase each other for ever.
    GLView::setFrameSize(static_cast<float>(stage2d::truncateToInt32(width / zoom)),
                         static_cast<float>(stage2d::truncateToInt32(height / zoom)));
    setDesignResolutionSize(designSize.width, designSize.height, policy);
    if (DirectorHooks* hooks = getDirectorHooks()) {
        hooks->setViewport();
    }
    dispatchCustomEvent(kWindowResized);
}

void GLViewImpl::onGLFWWindowIconifyCallback(GLFWwindow* window, int iconified) {
    Application* application = Application::getInstance();
    if (application == nullptr) {
        return;
    }
    if (iconified == GLFW_TRUE) {
        application->applicationDidEnterBackground();
    } else {
        application->applicationWillEnterForeground();
    }
}

void GLViewImpl::onGLFWWindowFocusCallback(GLFWwindow* window, int focused) {
    dispatchCustomEvent(focused == GLFW_TRUE ? kWindowFocused : kWindowUnfocused);
}

}  // namespace stage2d
