/*
 * Makes a GL context current without showing anything, trying surfaceless EGL first and a hidden
 * GLFW window second. The constructor runs both attempts and keeps the outcome in _made and the
 * reasons in _failure. At most one of _context and _window is set, and that tells the destructor
 * which library to clean up.
 */
#include "app/luarun/HiddenGLContext.h"

#include <epoxy/egl.h>

#include <GLFW/glfw3.h>

namespace stage2d::luarun {

HiddenGLContext::HiddenGLContext() {
    // The window is tried only after the surfaceless way failed, so makeWindow appends to a reason
    // already there, as in "no surfaceless EGL platform; no hidden window".
    _made = makeSurfaceless() || makeWindow();
    if (_made) _failure.clear();
}

HiddenGLContext::~HiddenGLContext() {
    if (_context != nullptr) {
        auto* display = static_cast<EGLDisplay>(_display);
        // EGL puts off destroying a context that is still current, so it is released from the
        // thread first.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, static_cast<EGLContext>(_context));
        // The display is not terminated: that unloads the driver, whose
        // one-time allocations the leak checker could then no longer place.
    }
    if (_window != nullptr) {
        glfwDestroyWindow(_window);
        glfwTerminate();
    }
}

bool HiddenGLContext::makeSurfaceless() {
    // EGL_NO_DISPLAY asks for client extensions, the ones that can be queried before any display
    // exists.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        _failure = "no surfaceless EGL platform";
        return false;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    // The order matters: a display must be initialised before use, and EGL starts out bound to
    // OpenGL ES, so desktop GL has to be chosen before the context is created.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
        _failure = "the surfaceless EGL display does not open";
        return false;
    }
    // The bits the engine asks of its windows; the context is the default one
    // of desktop GL, a compatibility context on Mesa.
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_ALPHA_SIZE,
                             8,
                             EGL_DEPTH_SIZE,
                             24,
                             EGL_STENCIL_SIZE,
                             8,
                             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match, hence the count test. A null config then asks for
    // a context without one, which works where the driver supports that.
    if (!eglChooseConfig(display, wanted, &config, 1, &count) || count == 0) config = nullptr;
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        _failure = "no surfaceless EGL context";
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        // The members are not set yet, so the destructor would not find this context; it is
        // destroyed here.
        eglDestroyContext(display, context);
        _failure = "the surfaceless EGL context cannot be made current";
        return false;
    }
    _display = display;
    _context = context;
    return true;
}

bool HiddenGLContext::makeWindow() {
    if (glfwInit() != GLFW_TRUE) {
        _failure += "; no display for a hidden window";
        return false;
    }
    // Hints must follow glfwInit, which resets them, and precede the window's creation, which
    // reads them.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);
    _window = glfwCreateWindow(16, 16, "stage2d-luarun", nullptr, nullptr);
    if (_window == nullptr) {
        // The destructor terminates GLFW only when a window exists, so this failure has to do it
        // itself.
        glfwTerminate();
        _failure += "; no hidden window";
        return false;
    }
    glfwMakeContextCurrent(_window);
    return true;
}

}  // namespace stage2d::luarun
