#pragma once
// A 960 x 640 view (design size and frame alike, shown whole) over a
// benchmark's own GLFW window: a frame ends with that window's buffer swap,
// which is not waited for when the benchmark has set a swap interval of 0.

#include <GLFW/glfw3.h>

#include "platform/desktop/GLView.h"

class WindowView : public stage2d::GLView {
public:
    static constexpr float kWidth = 960;
    static constexpr float kHeight = 640;

    explicit WindowView(GLFWwindow* window) : _window(window) {
        setFrameSize(kWidth, kHeight);
        setDesignResolutionSize(kWidth, kHeight, stage2d::ResolutionPolicy::SHOW_ALL);
    }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override { glfwSwapBuffers(_window); }
    void setIMEKeyboardState(bool) override {}
    void* getNativeWindow() const override { return _window; }

private:
    GLFWwindow* _window;
};
