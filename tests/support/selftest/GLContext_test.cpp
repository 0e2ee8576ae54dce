#include "support/GLContext.h"

namespace stage2d::test {
namespace {

class GLContextSelfTest : public GLContextTest {};

TEST_F(GLContextSelfTest, TheContextHasTheBitsTheEngineAsksFor) {
    // Depth and stencil sizes as the window asks for them, read from an
    // off-screen target (the hidden window's own buffers are not inspected).
    OffscreenTarget target(4, 4);
    GLint depth = 0, stencil = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                          &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                          &stencil);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(stencil, 8);
    // Compatibility context: fixed-function alpha test exists.
    glEnable(GL_ALPHA_TEST);
    EXPECT_TRUE(noGLError());
    glDisable(GL_ALPHA_TEST);
}

TEST_F(GLContextSelfTest, OffscreenTargetsNestAndGiveBackTheBinding) {
    OffscreenTarget outer(4, 4);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    {
        OffscreenTarget inner(2, 2);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(OffscreenTarget::pixel(1, 1), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    }
    GLint bound = 0, viewport[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(static_cast<GLuint>(bound), outer.framebuffer());
    EXPECT_EQ(viewport[2], 4);
    EXPECT_EQ(OffscreenTarget::pixel(3, 3), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace stage2d::test
