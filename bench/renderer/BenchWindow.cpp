#include "BenchWindow.h"

#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/RenderState.h"

namespace stage2d::bench {

namespace {

int bitsFromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

}  // namespace

BenchWindow::BenchWindow(const char* title, int width, int height) : _width(width), _height(height) {
    if (!glfwInit()) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return;
    }
    _glfwStarted = true;
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    // The frame buffer the engine's own window asks for (8, 8, 8, 8, depth 24,
    // stencil 8), unless a study of the window's configuration overrides it.
    glfwWindowHint(GLFW_DEPTH_BITS, bitsFromEnvironment("STAGE2D_BENCH_DEPTH_BITS", 24));
    glfwWindowHint(GLFW_STENCIL_BITS, bitsFromEnvironment("STAGE2D_BENCH_STENCIL_BITS", 8));
    glfwWindowHint(GLFW_SAMPLES, bitsFromEnvironment("STAGE2D_BENCH_SAMPLES", 0));
    _window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (!_window) {
        std::fprintf(stderr, "no GL window\n");
        return;
    }
    glfwMakeContextCurrent(_window);
    glfwSwapInterval(0);
    glViewport(0, 0, width, height);
    // What the driver gave (it may round a request up: llvmpipe has no
    // stencil-only configuration, so depth 0 with stencil 8 comes as 24 and 8).
    GLint depth = 0, stencil = 0, samples = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_SAMPLES, &samples);
    std::fprintf(stderr, "frame buffer: depth %d, stencil %d, samples %d\n", depth, stencil, samples);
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
