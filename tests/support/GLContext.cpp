/*
 * Opens one hidden window on the first ensureGLContext() call and shares its context with later
 * callers; the globals remember the outcome, so a failure is reported again rather than retried.
 * GLContextTest::SetUp() makes that context current and resets state before a test body runs. An
 * OffscreenTarget then takes over the framebuffer binding and viewport from its constructor to its
 * destructor, and pixel() reads back what was drawn.
 */
#include "support/GLContext.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <GLFW/glfw3.h>

namespace stage2d::test {

namespace {

GLFWwindow* g_window = nullptr;
std::string g_error;
bool g_tried = false;

std::string lastGLFWError() {
    const char* description = nullptr;
    glfwGetError(&description);
    // The description is null when GLFW has no error recorded, and a string cannot be built from
    // null.
    return description ? description : "no description";
}

void openWindow() {
    // Set before anything can fail, so later tests do not repeat the whole wait below.
    g_tried = true;
    // Suites run in parallel against one virtual display, which now and then
    // refuses a connection for a moment: try a few times before giving up.
    bool initialised = false;
    for (int attempt = 0; attempt < 10 && !initialised; ++attempt) {
        initialised = glfwInit() == GLFW_TRUE;
        if (!initialised) {
            g_error = "glfwInit failed (is DISPLAY set? run the tests under xvfb-run): " + lastGLFWError();
            // 100 ms after the first refusal, 200 after the second, up to 1000: 5.5 seconds in all
            // when the ten attempts fail.
            std::this_thread::sleep_for(std::chrono::milliseconds(100 * (attempt + 1)));
        }
    }
    if (!initialised) {
        return;
    }
    // Drops the message of a refusal that a later attempt overcame.
    g_error.clear();
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);
    g_window = glfwCreateWindow(64, 64, "gl tests", nullptr, nullptr);
    // Hints outlive the window they were given for: a window a test opens
    // later must not come up hidden because this one was.
    glfwDefaultWindowHints();
    if (!g_window) {
        g_error = "no GL window could be created: " + lastGLFWError();
        return;
    }
    glfwMakeContextCurrent(g_window);
}

}  // namespace

bool ensureGLContext(std::string* error) {
    if (!g_tried) {
        openWindow();
    }
    if (error) {
        *error = g_error;
    }
    return g_window != nullptr;
}

GLFWwindow* glTestWindow() { return g_window; }

::testing::AssertionResult noGLError() {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) {
        return ::testing::AssertionSuccess();
    }
    // GL can hold several error flags at once. Clearing the rest keeps them from failing a later
    // check; the message names the first.
    while (glGetError() != GL_NO_ERROR) {}
    return ::testing::AssertionFailure() << "GL error 0x" << std::hex << error;
}

void GLContextTest::SetUp() {
    std::string error;
    // A fatal failure here ends SetUp, and googletest then skips the test body, so it never runs
    // without a context.
    ASSERT_TRUE(ensureGLContext(&error)) << error;
    glfwMakeContextCurrent(g_window);
    // Errors left by an earlier test would otherwise be blamed on this one by the check at the
    // end.
    while (glGetError() != GL_NO_ERROR) {}
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Attribute enables belong to the bound vertex array, so array 0 must be bound before the loop
    // below switches them off.
    glBindVertexArray(0);
    GLint attribs = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
    for (GLint i = 0; i < attribs; ++i) {
        glDisableVertexAttribArray(static_cast<GLuint>(i));
    }
    for (GLenum unit = 0; unit < 8; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The loop leaves unit 7 active, so unit 0 has to be selected again.
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFFFFFFFFu);
    glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 0);
    ASSERT_TRUE(noGLError());
}

OffscreenTarget::OffscreenTarget(int width, int height) : _width(width), _height(height) {
    // Read before bind() replaces both, since the destructor puts these values back.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_previousFramebuffer);
    glGetIntegerv(GL_VIEWPORT, _previousViewport);
    GLint previousRenderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
    glGenRenderbuffers(1, &_colour);
    glBindRenderbuffer(GL_RENDERBUFFER, _colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &_depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, _depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    // The caller's renderbuffer can return already: the attachments below name their renderbuffers
    // directly and do not use this binding.
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
    glGenFramebuffers(1, &_framebuffer);
    bind();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colour);
    // One packed renderbuffer serves as both the depth and the stencil attachment.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

// Nested targets must go in reverse order of creation, because each returns to the framebuffer it
// found, which must still exist. The context must be current here too.
OffscreenTarget::~OffscreenTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_previousFramebuffer));
    glViewport(_previousViewport[0], _previousViewport[1], _previousViewport[2], _previousViewport[3]);
    glDeleteFramebuffers(1, &_framebuffer);
    glDeleteRenderbuffers(1, &_colour);
    glDeleteRenderbuffers(1, &_depthStencil);
}

void OffscreenTarget::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glViewport(0, 0, _width, _height);
}

std::array<uint8_t, 4> OffscreenTarget::pixel(int x, int y) {
    std::array<uint8_t, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

}  // namespace stage2d::test
