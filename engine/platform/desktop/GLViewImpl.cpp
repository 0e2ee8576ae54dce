// The desktop view's window: creation, size and zoom, full screen, and the
// GLView operations that touch the window or GL.
#include "platform/desktop/GLViewImpl.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/NumberConversions.h"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/base/Log.h"
#include "foundation/base/StringUtils.h"
#include "foundation/base/Utils.h"
#include "platform/desktop/DirectorHooks.h"
#include "platform/desktop/DisplaySize.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/WindowSystem.h"
#include "platform/desktop/XProtocolErrors.h"

namespace stage2d {

namespace {

// The view that receives every window callback. The constructor sets it without taking a
// reference, so the last view constructed wins. The destructor clears it only when it still points
// at the view being destroyed.
GLViewImpl* g_currentView = nullptr;

// Views with a window, so that a view going hands the context it would give
// back to the views that would give back its own window.
std::vector<GLViewImpl*>& viewsWithWindow() {
    // Raw, non-owning pointers: initWithRect adds a view once its window exists, and the
    // destructor takes it out again before destroying that window, so an entry here has a live
    // window.
    static std::vector<GLViewImpl*> views;
    return views;
}

// A window side in window units: `points` scaled, when the product is a size
// the window layer can take (it asserts on a negative one, and an infinite or
// huge scale has no int value at all).
bool windowSide(float points, float scale, int* side) {
    // The product is formed in double because INT_MAX has no exact float value, which would blur
    // the upper bound check.
    const double units = static_cast<double>(points) * static_cast<double>(scale);
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused along with negative and oversized products. 960 points at 1.5 give 1440 and pass;
    // 0.5 points at 1 pass here but truncate to 0, which windowSizeProblem then refuses.
    if (!(units >= 0.0 && units <= static_cast<double>(INT_MAX))) return false;
    *side = stage2d::truncateToInt32(units);
    // On false `*side` is left untouched, so callers must look at the result before using it.
    return true;
}

// Why a window of width x height cannot be shown, or empty when it can. The
// X server refuses sizes of 0 and beyond its limits with an error that
// would end the process, and a window larger than the display could not be
// seen whole anyway.
std::string windowSizeProblem(int width, int height) {
    if (width < 1 || height < 1) return StringUtils::format("%d x %d is no window size", width, height);
    int displayW = 0, displayH = 0;
    // A display whose size cannot be read sets no upper limit. The comparison is strict, so a
    // window exactly as large as the display, as full screen asks for, is accepted.
    if (displaySize(&displayW, &displayH) && (width > displayW || height > displayH)) {
        return StringUtils::format("a window of %d x %d is larger than the display (%d x %d)", width, height, displayW,
                                   displayH);
    }
    return std::string();
}

// The window layer's callbacks all go to the current view.
struct WindowCallbacks {
    static void error(int code, const char* text) {
        // GLFW takes plain function pointers with no user argument, hence static functions that
        // find their view through the global. Once the current view is gone, events and errors are
        // dropped here.
        if (g_currentView != nullptr) g_currentView->onGLFWError(code, text);
    }
    static void mouseButton(GLFWwindow* w, int button, int action, int mods) {
        // `w` is passed on but does not choose the receiver: with two views open, a click in the
        // older view's window still reaches the newer view.
        if (g_currentView != nullptr) g_currentView->onGLFWMouseCallBack(w, button, action, mods);
    }
    static void cursorPos(GLFWwindow* w, double x, double y) {
        if (g_currentView != nullptr) g_currentView->onGLFWMouseMoveCallBack(w, x, y);
    }
    static void scroll(GLFWwindow* w, double x, double y) {
        if (g_currentView != nullptr) g_currentView->onGLFWMouseScrollCallback(w, x, y);
    }
    static void key(GLFWwindow* w, int key, int scancode, int action, int mods) {
        if (g_currentView != nullptr) g_currentView->onGLFWKeyCallback(w, key, scancode, action, mods);
    }
    static void character(GLFWwindow* w, unsigned int codepoint) {
        if (g_currentView != nullptr) g_currentView->onGLFWCharCallback(w, codepoint);
    }
    static void windowPos(GLFWwindow* w, int x, int y) {
        if (g_currentView != nullptr) g_currentView->onGLFWWindowPosCallback(w, x, y);
    }
    static void framebufferSize(GLFWwindow* w, int width, int height) {
        if (g_currentView != nullptr) g_currentView->onGLFWframebuffersize(w, width, height);
    }
    static void windowSize(GLFWwindow* w, int width, int height) {
        if (g_currentView != nullptr) g_currentView->onGLFWWindowSizeFunCallback(w, width, height);
    }
    static void iconify(GLFWwindow* w, int iconified) {
        if (g_currentView != nullptr) g_currentView->onGLFWWindowIconifyCallback(w, iconified);
    }
    static void focus(GLFWwindow* w, int focused) {
        if (g_currentView != nullptr) g_currentView->onGLFWWindowFocusCallback(w, focused);
    }
};

}  // namespace

// Null before the first view, and also after the current view is destroyed, even if an older view
// still lives: the destructor does not fall back to it.
GLViewImpl* GLViewImpl::getCurrentView() { return g_currentView; }

GLViewImpl::GLViewImpl(bool initGLFW) {
    _viewName = "stage2d";
    // Set before WindowSystem::acquire so that an error reported while the window layer starts
    // already finds this view.
    g_currentView = this;
    if (initGLFW) {
        glfwSetErrorCallback(WindowCallbacks::error);
        _windowLayerUsable = WindowSystem::acquire();
        // Recorded whether or not the layer proved usable, so the destructor pairs each acquire
        // with one release even after a failed start.
        _windowLayerAcquired = true;
    }
}

GLViewImpl::~GLViewImpl() {
    // A newer view may have taken over as current; clearing unconditionally would cut off its
    // callbacks.
    if (g_currentView == this) {
        g_currentView = nullptr;
    }
    if (_mainWindow != nullptr) {
        auto& views = viewsWithWindow();
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
        // Unlinks this window from the chain of contexts to give back. With A, then B (previous
        // A), then C (previous B), destroying B makes C's previous A; otherwise C would later make
        // a destroyed window's context current.
        for (GLViewImpl* other : views) {
            if (other->_previousContext == _mainWindow) other->_previousContext = _previousContext;
        }
        // Asked before the destroy, because glfwDestroyWindow detaches the context and the answer
        // would be lost.
        const bool wasCurrent = glfwGetCurrentContext() == _mainWindow;
        glfwDestroyWindow(_mainWindow);
        _mainWindow = nullptr;
        // Given back only when this view's context was the current one; otherwise a view that goes
        // in the background would displace the context another view is drawing with.
        if (wasCurrent && _previousContext != nullptr) glfwMakeContextCurrent(_previousContext);
    }
    // Comes after the window's destruction, since glfwDestroyWindow needs the window layer still
    // running.
    if (_windowLayerAcquired) {
        WindowSystem::release();
    }
}

GLViewImpl* GLViewImpl::create(const std::string& viewName) { return create(viewName, false); }

GLViewImpl* GLViewImpl::create(const std::string& viewName, bool resizable) {
    return createWithRect(viewName, Rect(0, 0, 960, 640), 1.0f, resizable);
}

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, Rect rect, float frameZoomFactor, bool resizable) {
    auto* view = new (std::nothrow) GLViewImpl(true);
    // `view &&` keeps the init from being called on a null pointer when the allocation failed.
    return autoreleasedOrNull(view, view && view->initWithRect(viewName, rect, frameZoomFactor, resizable));
}

GLViewImpl* GLViewImpl::createWithFullScreen(const std::string& viewName) {
    auto* view = new (std::nothrow) GLViewImpl(true);
    return autoreleasedOrNull(view, view && view->initWithFullScreen(viewName));
}

GLViewImpl* GLViewImpl::createWithFullScreen(const std::string& viewName, const GLFWvidmode& videoMode,
                                             GLFWmonitor* monitor) {
    auto* view = new (std::nothrow) GLViewImpl(true);
    return autoreleasedOrNull(view, view && view->initWithFullScreen(viewName, videoMode, monitor));
}

// All create functions end here. The full-screen ones set `_monitor` first, and a null `_monitor`
// makes an ordinary window. `rect` is a copy because it is corrected below to the size granted. On
// false the view may already own a window, as when the GL version is too old; the destructor
// cleans that up.
bool GLViewImpl::initWithRect(const std::string& viewName, Rect rect, float frameZoomFactor, bool resizable) {
    setViewName(viewName);
    _frameZoomFactor = frameZoomFactor;
    if (!_windowLayerUsable) {
        // Such as no display: its own words name what is missing.
        const std::string& reason = WindowSystem::startError();
        const std::string message = "Can't create window\nMore info: \n" +
                                    (reason.empty() ? std::string("the window system could not start") : reason);
        MessageBox(message.c_str(), "Error launch application");
        return false;
    }

    // GLFW hints stay set from one window to the next, so both values are written out; an earlier
    // resizable view would otherwise decide for this one.
    glfwWindowHint(GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
    // The attributes act only as creation hints, so a change made after glfwCreateWindow does not
    // reach this window.
    const GLContextAttrs attrs = getGLContextAttrs();
    glfwWindowHint(GLFW_RED_BITS, attrs.redBits);
    glfwWindowHint(GLFW_GREEN_BITS, attrs.greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, attrs.blueBits);
    glfwWindowHint(GLFW_ALPHA_BITS, attrs.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, attrs.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, attrs.stencilBits);

    int neededWidth = 0;
    int neededHeight = 0;
    if (!windowSide(rect.size.width, _frameZoomFactor, &neededWidth) ||
        !windowSide(rect.size.height, _frameZoomFactor, &neededHeight)) {
        const std::string message =
            StringUtils::format("Can't create window\nMore info: \n%g x %g at zoom %g is no window size",
                                rect.size.width, rect.size.height, _frameZoomFactor);
        MessageBox(message.c_str(), "Error launch application");
        return false;
    }
    // Tests the truncated integers, the ones GLFW will get: a width of 0.9 at zoom 1 passed
    // windowSide as 0 and is stopped here.
    if (const std::string problem = windowSizeProblem(neededWidth, neededHeight); !problem.empty()) {
        const std::string message = "Can't create window\nMore info: \n" + problem;
        MessageBox(message.c_str(), "Error launch application");
        return false;
    }
    // The last argument is the window to share GL objects with; null means each view's context has
    // its own textures and buffers.
    _mainWindow = glfwCreateWindow(neededWidth, neededHeight, _viewName.c_str(), _monitor, nullptr);
    if (_mainWindow == nullptr) {
        std::string message = "Can't create window";
        if (!_glfwError.empty()) {
            message += "\nMore info: \n";
            message += _glfwError;
        }
        MessageBox(message.c_str(), "Error launch application");
        return false;
    }

    // The window layer may not grant the size asked for.
    int realW = 0;
    int realH = 0;
    glfwGetWindowSize(_mainWindow, &realW, &realH);
    // Compared in window units so that rounding alone does not alter the frame. A width of 101 at
    // zoom 1.5 asks for 151 and, if granted, stays 101 instead of becoming 100.67. If 1280 high at
    // zoom 2 is cut to 1000, the frame height becomes 500.
    if (realW != neededWidth) {
        rect.size.width = realW / _frameZoomFactor;
    }
    if (realH != neededHeight) {
        rect.size.height = realH / _frameZoomFactor;
    }

    // Must be read before glfwMakeContextCurrent below replaces it; it is null for the first view
    // when no context was current.
    _previousContext = glfwGetCurrentContext();
    viewsWithWindow().push_back(this);
    glfwMakeContextCurrent(_mainWindow);
    XProtocolErrors::catchErrors();

    // These callbacks belong to one window and need it to exist, unlike the error callback, which
    // is global and was set in the constructor.
    glfwSetMouseButtonCallback(_mainWindow, WindowCallbacks::mouseButton);
    glfwSetCursorPosCallback(_mainWindow, WindowCallbacks::cursorPos);
    glfwSetScrollCallback(_mainWindow, WindowCallbacks::scroll);
    glfwSetCharCallback(_mainWindow, WindowCallbacks::character);
    glfwSetKeyCallback(_mainWindow, WindowCallbacks::key);
    glfwSetWindowPosCallback(_mainWindow, WindowCallbacks::windowPos);
    glfwSetFramebufferSizeCallback(_mainWindow, WindowCallbacks::framebufferSize);
    glfwSetWindowSizeCallback(_mainWindow, WindowCallbacks::windowSize);
    glfwSetWindowIconifyCallback(_mainWindow, WindowCallbacks::iconify);
    glfwSetWindowFocusCallback(_mainWindow, WindowCallbacks::focus);

    // Needs `_mainWindow` already set: this class's override also runs updateFrameSize, which
    // works out the retina factor from the window and its framebuffer.
    setFrameSize(rect.size.width, rect.size.height);

    // glGetString answers only with a current context, so this cannot move above
    // glfwMakeContextCurrent. The text starts with major.minor, which is the part compared with
    // 1.5.
    const char* glVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (glVersion == nullptr || utils::atof(glVersion) < 1.5) {
        char message[256];
        // The driver's version text has no fixed length; snprintf cuts the message to fit the
        // buffer and still terminates it.
        std::snprintf(message, sizeof(message),
                      "OpenGL 1.5 or higher is required (your version is %s). Please upgrade the driver of your "
                      "video card.",
                      glVersion != nullptr ? glVersion : "unknown");
        MessageBox(message, "OpenGL version too old");
        return false;
    }
    // Vertex programs set the size of points (particles, draw primitives).
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    return true;
}

bool GLViewImpl::initWithFullScreen(const std::string& viewName) {
    // Without a monitor or video mode this fails before initWithRect, so no message box appears on
    // these paths.
    _monitor = glfwGetPrimaryMonitor();
    if (_monitor == nullptr) {
        return false;
    }
    const GLFWvidmode* videoMode = glfwGetVideoMode(_monitor);
    if (videoMode == nullptr) {
        return false;
    }
    // The frame takes the mode's size at zoom 1, so a 1920 x 1080 mode gives a 1920 x 1080 frame.
    return initWithRect(
        viewName, Rect(0, 0, static_cast<float>(videoMode->width), static_cast<float>(videoMode->height)), 1.0f, false);
}

bool GLViewImpl::initWithFullScreen(const std::string& viewName, const GLFWvidmode& videoMode, GLFWmonitor* monitor) {
    _monitor = monitor;
    if (_monitor == nullptr) {
        return false;
    }
    // The refresh rate counts only for full-screen windows and must be hinted before initWithRect
    // creates the window.
    glfwWindowHint(GLFW_REFRESH_RATE, videoMode.refreshRate);
    glfwWindowHint(GLFW_RED_BITS, videoMode.redBits);
    glfwWindowHint(GLFW_BLUE_BITS, videoMode.blueBits);
    glfwWindowHint(GLFW_GREEN_BITS, videoMode.greenBits);
    return initWithRect(viewName, Rect(0, 0, static_cast<float>(videoMode.width), static_cast<float>(videoMode.height)),
                        1.0f, false);
}

void GLViewImpl::end() {
    // Once: the reference given back is the one its user (the director) took,
    // and a script that ended the view has given it back already.
    if (_ended) return;
    if (_mainWindow != nullptr) {
        glfwSetWindowShouldClose(_mainWindow, GLFW_TRUE);
        // Gone from the screen now; the window itself, and with it the GL
        // context, goes with the view (rather than at the window layer's
        // end, which another user of the layer may put off): a script may end
        // the view in the middle of a frame, and what still holds GL objects
        // (the renderer, the texture cache) frees them afterwards.
        glfwHideWindow(_mainWindow);
    }
    // Set before release(), which may delete this view; no member may be touched after that call.
    _ended = true;
    release();
}

// Turns false at end(), although the window and its context live on until the destructor.
bool GLViewImpl::isOpenGLReady() { return _mainWindow != nullptr && !_ended; }

void GLViewImpl::swapBuffers() {
    if (isOpenGLReady()) {
        XProtocolErrors::catchErrors();
        glfwSwapBuffers(_mainWindow);
    }
}

// A view whose window was never made, or that has ended, also answers true, so a loop testing this
// stops instead of passing a null window to GLFW.
bool GLViewImpl::windowShouldClose() { return !isOpenGLReady() || glfwWindowShouldClose(_mainWindow) != 0; }

void GLViewImpl::pollEvents() {
    if (_mainWindow != nullptr) XProtocolErrors::catchErrors();
    // The window callbacks run inside this call, so input reaches the current view before
    // pollEvents returns. Errors are reported afterwards to include those the events caused.
    glfwPollEvents();
    reportXProtocolErrors();
}

void GLViewImpl::reportXProtocolErrors() {
    const std::string caught = XProtocolErrors::takeCaught();
    if (caught.empty()) return;
    // The window can no longer be trusted: the loop ends at its next check.
    const std::string message = "The window failed\nMore info: \n" + caught;
    MessageBox(message.c_str(), "Window error");
    // pollEvents calls this even for a view without a window, hence the null test.
    if (_mainWindow != nullptr) glfwSetWindowShouldClose(_mainWindow, GLFW_TRUE);
}

void GLViewImpl::setFrameSize(float width, float height) {
    // The base stores the size first because updateFrameSize reads `_frameSize`.
    GLView::setFrameSize(width, height);
    updateFrameSize();
}

void GLViewImpl::setFrameZoomFactor(float zoomFactor) {
    // The finite test is needed for NaN, which `<= 0` alone would let through. A zero or negative
    // zoom would break the divisions by the zoom in getScissorRect.
    if (!std::isfinite(zoomFactor) || zoomFactor <= 0) {
        log("GLViewImpl: a frame zoom factor of %g is refused; it stays %g", double(zoomFactor),
            double(_frameZoomFactor));
        return;
    }
    if (std::fabs(_frameZoomFactor - zoomFactor) < FLT_EPSILON) {
        return;
    }
    const float previous = _frameZoomFactor;
    // Stored before the window is resized because updateFrameSize computes with the member, and
    // put back if that fails.
    _frameZoomFactor = zoomFactor;
    // A zoom the window cannot follow would leave the drawing out of step
    // with the window.
    if (!updateFrameSize()) _frameZoomFactor = previous;
}

float GLViewImpl::getFrameZoomFactor() const { return _frameZoomFactor; }

void GLViewImpl::setCursorVisible(bool visible) {
    if (_mainWindow != nullptr) {
        // GLFW_CURSOR_HIDDEN hides the pointer only while it is over the window; its movement is
        // still reported.
        glfwSetInputMode(_mainWindow, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
    }
}

bool GLViewImpl::updateFrameSize() {
    // With no window or no frame size yet there is nothing to resize. That counts as success, so
    // setFrameZoomFactor keeps a zoom set early.
    if (_mainWindow == nullptr || !(_frameSize.width > 0 && _frameSize.height > 0)) {
        return true;
    }
    int windowW = 0;
    int windowH = 0;
    glfwGetWindowSize(_mainWindow, &windowW, &windowH);
    int frameBufferW = 0;
    int frameBufferH = 0;
    glfwGetFramebufferSize(_mainWindow, &frameBufferW, &frameBufferH);

    float pointsPerUnit = 0.0f;
    // A framebuffer exactly twice the window on both axes is how a high-density screen is
    // recognised; any other ratio takes the ordinary branch.
    if (frameBufferW == 2 * windowW && frameBufferH == 2 * windowH) {
        _retinaFactor = _isRetinaEnabled ? 1 : 2;
        // For a 960 x 640 frame at zoom 1: with retina off the factor is 2, giving 0.5 * 2 = 1
        // point per unit and a 960 x 640 window. With retina on the factor is 1, giving 0.5 and a
        // 480 x 320 window, whose framebuffer is 960 x 640.
        pointsPerUnit = 0.5f * _retinaFactor * _frameZoomFactor;
        _isInRetinaMonitor = true;
    } else {
        // Reset only when the window was last seen on a high-density screen; otherwise the factor
        // already in force is kept.
        if (_isInRetinaMonitor) {
            _retinaFactor = 1;
        }
        pointsPerUnit = _retinaFactor * _frameZoomFactor;
        _isInRetinaMonitor = false;
    }
    int wantedW = 0;
    int wantedH = 0;
    if (!windowSide(_frameSize.width, pointsPerUnit, &wantedW) ||
        !windowSide(_frameSize.height, pointsPerUnit, &wantedH)) {
        return false;  // no window size: the window stays as it is
    }
    // Only a real change is asked for.
    if (wantedW != windowW || wantedH != windowH) {
        // Checked only when the size would change, so a window already at its size is never
        // refused.
        if (const std::string problem = windowSizeProblem(wantedW, wantedH); !problem.empty()) {
            log("GLViewImpl: %s; the window stays %d x %d", problem.c_str(), windowW, windowH);
            return false;
        }
        XProtocolErrors::catchErrors();
        glfwSetWindowSize(_mainWindow, wantedW, wantedH);
    }
    return true;
}

void GLViewImpl::setViewPortInPoints(float x, float y, float w, float h) {
    // Takes frame units on to framebuffer pixels; the scale and viewport origin below take design
    // points to frame units. With x 100, scale 2, origin 10 and factor 1.5 the result is (200 +
    // 10) * 1.5 = 315.
    const float factor = _retinaFactor * _frameZoomFactor;
    const Rect viewport((x * _scaleX + _viewPortRect.origin.x) * factor,
                        (y * _scaleY + _viewPortRect.origin.y) * factor, w * _scaleX * factor, h * _scaleY * factor);
    // With no hooks installed the viewport is dropped, not kept for later.
    if (DirectorHooks* hooks = getDirectorHooks()) {
        hooks->setDefaultViewport(viewport);
    }
}

void GLViewImpl::setScissorInPoints(float x, float y, float w, float h) {
    const float factor = _retinaFactor * _frameZoomFactor;
    // The same mapping as setViewPortInPoints, but glScissor takes integers, so fractions are cut:
    // 315.7 becomes 315.
    glScissor(stage2d::truncateToInt32((x * _scaleX + _viewPortRect.origin.x) * factor),
              stage2d::truncateToInt32((y * _scaleY + _viewPortRect.origin.y) * factor),
              stage2d::truncateToInt32(w * _scaleX * factor), stage2d::truncateToInt32(h * _scaleY * factor));
}

// Undoes setScissorInPoints from GL's own state, so it needs the context current. With the numbers
// above, (315 - 10 * 1.5) / (2 * 1.5) gives 100 again; fractions cut when the box was set do not
// come back.
Rect GLViewImpl::getScissorRect() const {
    GLfloat params[4];
    glGetFloatv(GL_SCISSOR_BOX, params);
    const float factor = _retinaFactor * _frameZoomFactor;
    return Rect((params[0] - _viewPortRect.origin.x * factor) / (_scaleX * factor),
                (params[1] - _viewPortRect.origin.y * factor) / (_scaleY * factor), params[2] / (_scaleX * factor),
                params[3] / (_scaleY * factor));
}

void GLViewImpl::setRetinaEnabled(bool enabled) {
    _isRetinaEnabled = enabled;
    // On a high-density screen updateFrameSize derives the same factor again from the flag; on
    // others it uses the value set here.
    _retinaFactor = enabled ? 1 : 2;
    updateFrameSize();
}

void GLViewImpl::setFullScreen() {
    if (isFullScreen()) {
        return;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* videoMode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (videoMode == nullptr) {
        return;
    }
    setFullScreen(*videoMode, monitor);
}

void GLViewImpl::setFullScreen(const GLFWvidmode& videoMode, GLFWmonitor* monitor) {
    // Checked before `_monitor` is written, since isFullScreen() reports nothing but whether that
    // member is set.
    if (_mainWindow == nullptr || monitor == nullptr) {
        return;
    }
    _monitor = monitor;
    glfwSetWindowMonitor(_mainWindow, _monitor, 0, 0, videoMode.width, videoMode.height, videoMode.refreshRate);
}

void GLViewImpl::setFullScreen(int monitorIndex) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    // The array belongs to GLFW and must not be freed. Index 0 is the primary monitor, and an
    // index out of range leaves the window as it is.
    if (monitors == nullptr || monitorIndex < 0 || monitorIndex >= count || monitors[monitorIndex] == nullptr) {
        return;
    }
    const GLFWvidmode* videoMode = glfwGetVideoMode(monitors[monitorIndex]);
    if (videoMode != nullptr) {
        setFullScreen(*videoMode, monitors[monitorIndex]);
    }
}

void GLViewImpl::setWindowedSize(int width, int height) {
    // Already windowed: an ordinary frame size change, with zoom and retina factor applied by
    // updateFrameSize.
    if (!isFullScreen()) {
        setFrameSize(static_cast<float>(width), static_cast<float>(height));
        return;
    }
    // The monitor's mode and position are read before `_monitor` is cleared below, as they place
    // the window on the screen it is leaving.
    const GLFWvidmode* videoMode = glfwGetVideoMode(_monitor);
    int monitorX = 0;
    int monitorY = 0;
    glfwGetMonitorPos(_monitor, &monitorX, &monitorY);
    // Centres the window on that monitor: 960 wide on a 1920 mode at monitor x 1920 gives 1920 +
    // 480 = 2400. A window wider than the mode starts left of the monitor; without a mode the
    // monitor's corner is used.
    const int x =
        videoMode != nullptr ? monitorX + stage2d::truncateToInt32((videoMode->width - width) * 0.5f) : monitorX;
    const int y =
        videoMode != nullptr ? monitorY + stage2d::truncateToInt32((videoMode->height - height) * 0.5f) : monitorY;
    _monitor = nullptr;
    if (_mainWindow != nullptr) {
        glfwSetWindowMonitor(_mainWindow, nullptr, x, y, width, height, GLFW_DONT_CARE);
        glfwSetWindowTitle(_mainWindow, _viewName.c_str());
    }
}

int GLViewImpl::getMonitorCount() const {
    int count = 0;
    glfwGetMonitors(&count);
    return count;
}

Size GLViewImpl::getMonitorSize() const {
    GLFWmonitor* monitor = _monitor;
    // Asks GLFW only when no monitor is stored; glfwGetWindowMonitor gives null for a window that
    // is not full screen, which leads to the primary monitor below.
    if (monitor == nullptr && _mainWindow != nullptr) {
        monitor = glfwGetWindowMonitor(_mainWindow);
    }
    if (monitor == nullptr) {
        // A window is on no monitor as far as the window layer tells; take
        // the primary one, which is where this desktop places new windows.
        monitor = glfwGetPrimaryMonitor();
    }
    const GLFWvidmode* videoMode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    // The size of the current mode, or zero when there is no monitor or its mode cannot be read,
    // so callers should test before dividing by it.
    return videoMode != nullptr ? Size(static_cast<float>(videoMode->width), static_cast<float>(videoMode->height))
                                : Size::ZERO;
}

}  // namespace stage2d
