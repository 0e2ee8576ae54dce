#pragma once

#include <string>

struct GLFWwindow;

namespace stage2d::luarun {

// A GL context with no window to show, current on the making thread while the
// object lives: the runner has no frame loop, but a script that makes a
// sprite, a draw node or a label needs GL (shaders, textures), and a GL call
// with no current context ends the process in the GL loader.
//
// Made the way that needs no display first: Mesa's surfaceless EGL platform
// (a compatibility context of desktop GL, drawing only into framebuffers a
// script makes). When that is not there, a hidden GLFW window on the display
// in DISPLAY, as the player and the tests make theirs.
class HiddenGLContext {
public:
    HiddenGLContext();
    ~HiddenGLContext();
    HiddenGLContext(const HiddenGLContext&) = delete;
    HiddenGLContext& operator=(const HiddenGLContext&) = delete;

    bool isCurrent() const { return _made; }
    // Why no context could be made ("" when one was).
    const std::string& failure() const { return _failure; }

private:
    bool makeSurfaceless();
    bool makeWindow();

    bool _made = false;
    std::string _failure;
    void* _display = nullptr;  // EGLDisplay
    void* _context = nullptr;  // EGLContext
    GLFWwindow* _window = nullptr;
};

}  // namespace stage2d::luarun
