#pragma once

// A real GL context for tests: one hidden GLFW window per test process with the
// driver's default (compatibility) context, colour 8/8/8/8, depth 24, stencil 8,
// on the X display that the test command provides (Xvfb with Mesa). The window
// is made on first use and stays current on the main thread until the process
// ends. It is deliberately never terminated: unloading the GL driver before the
// leak checker runs would hide the driver's own allocations from the
// suppressions (tests/lsan.supp) and report them as ours. Tests that touch GL derive their fixture from GLContextTest;
// pixel checks draw into an OffscreenTarget, because the default framebuffer of
// a hidden window has no pixels a test may rely on.

#include <array>
#include <cstdint>
#include <string>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

struct GLFWwindow;

namespace stage2d::test {

// Opens the window and makes its context current (once); false with a reason in
// `error` when there is no display or no context.
bool ensureGLContext(std::string* error = nullptr);
GLFWwindow* glTestWindow();

// Fails the test when GL recorded an error since the last check.
::testing::AssertionResult noGLError();

// Every GL test's fixture: the context is current and the GL state a previous
// test left behind is put back to GL's defaults (framebuffer 0, no program, no
// buffers, unit 0, blending, depth, stencil, culling off).
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// An off-screen framebuffer with an RGBA8 colour renderbuffer and a
// DEPTH24_STENCIL8 renderbuffer, bound (with the viewport set to it) while the
// object lives; the previous framebuffer and viewport come back afterwards.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    GLuint framebuffer() const { return _framebuffer; }
    void bind() const;
    // RGBA of one pixel (origin bottom left) of the bound read framebuffer.
    static std::array<uint8_t, 4> pixel(int x, int y);

private:
    GLuint _framebuffer = 0;
    GLuint _colour = 0;
    GLuint _depthStencil = 0;
    int _width;
    int _height;
    GLint _previousFramebuffer = 0;
    GLint _previousViewport[4] = {};
};

}  // namespace stage2d::test
