#include "BenchWindow.h"

#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include <cstdio>

#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/RenderState.h"

namespace stage2d::bench {

BenchWindow::BenchWindow(const char* title, int width, int height) : _width(width), _height(height) {
    if (!glfwInit()) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return;
    }
    _glfwStarted = true;
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    _window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (!_window) {
        std::fprintf(stderr, "no GL window\n");
        return;
    }
    glfwMakeContextCurrent(_window);
    glfwSwapInterval(0);
    glViewport(0, 0, width, height);
    RenderState::initialize();
}

BenchWindow::~BenchWindow() {
    if (_window) {
        glfwMakeContextCurrent(_window);
        GLProgramCache::destroyInstance();
        RenderState::finalize();
        glfwDestroyWindow(_window);
    }
    if (_glfwStarted) glfwTerminate();
}

void BenchWindow::makeCurrent() const { glfwMakeContextCurrent(_window); }

void BenchWindow::pollEvents() const { glfwPollEvents(); }

void BenchWindow::swapBuffers() const { glfwSwapBuffers(_window); }

}  // namespace stage2d::bench
