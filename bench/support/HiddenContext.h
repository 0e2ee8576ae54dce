#pragma once
// A benchmark's GL context: a hidden 64 x 64 window, its context made
// current and the render state initialised, once per program. Without a
// display the program stops with a message (run under xvfb-run -a).

// epoxy before GLFW: GLFW must not pull in the system GL header first.
#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

#include "renderer/gl/RenderState.h"

inline void ensureHiddenContext() {
    static const bool ready = [] {
        if (!glfwInit()) {
            std::fprintf(stderr, "no display: run under xvfb-run -a\n");
            std::exit(1);
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* window = glfwCreateWindow(64, 64, "bench", nullptr, nullptr);
        if (!window) {
            std::fprintf(stderr, "no GL context\n");
            std::exit(1);
        }
        glfwMakeContextCurrent(window);
        stage2d::RenderState::initialize();
        return true;
    }();
    (void)ready;
}
