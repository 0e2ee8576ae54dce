#pragma once
// A 960 x 640 view (design size and frame alike, shown whole) with no window
// of its own: the director draws through it on the test's GL context, and a
// test feeds touches through its handleTouches* functions in view
// coordinates (y down, so a point in GL coordinates is at kHeight - y).
// Header only: a suite that includes it links the platform layer already.

#include "platform/desktop/GLView.h"

namespace stage2d::test {

class DesignView : public GLView {
public:
    static constexpr float kWidth = 960;
    static constexpr float kHeight = 640;

    DesignView() {
        setFrameSize(kWidth, kHeight);
        setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::SHOW_ALL);
    }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    void* getNativeWindow() const override { return nullptr; }
};

}  // namespace stage2d::test
