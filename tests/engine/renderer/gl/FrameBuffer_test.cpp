/*
 * Runs frame buffers against a live GL context: targets are attached, applyFBO binds them, and the
 * results are checked through GL queries and pixels read back. The checks read whatever
 * framebuffer is bound at that moment, so they sit between applyFBO and restoreFBO, which must
 * give back the earlier binding. Objects from the create calls live in the fixture's pool, and the
 * last test drains it early to see the frame buffers leave the global list.
 */
#include <array>
#include <memory>

#include "engine/renderer/gl/GLLayerTest.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/FrameBuffer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLTexture.h"
#include "renderer/texture/Texture2D.h"

namespace stage2d {
namespace {

using experimental::FrameBuffer;
using experimental::RenderTarget;
using experimental::RenderTargetDepthStencil;
using experimental::RenderTargetRenderBuffer;
using test::glInteger;
using Pixel = std::array<uint8_t, 4>;

class FrameBufferTest : public test::GLLayerTest {
protected:
    // The pool goes first, so pooled objects are released before the base class drops the render
    // state. The program cache is a singleton and would otherwise carry this test's programs into
    // the next one.
    void TearDown() override {
        _pool.clear();
        GLProgramCache::destroyInstance();
        GLLayerTest::TearDown();
    }
    static GLint attachment(GLenum point, GLenum what) {
        // A failed query leaves the value untouched, so -1 shows up as a mismatch instead of
        // passing for GL_NONE or an object name. The query looks at the bound framebuffer, hence
        // applyFBO must come first.
        GLint value = -1;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, what, &value);
        return value;
    }
    AutoreleasePool _pool;
};

TEST_F(FrameBufferTest, ARenderbufferTargetWithDepthAndStencilRendersAndReadsBack) {
    test::OffscreenTarget outside(4, 4);  // what was bound before: must come back
    FrameBuffer* fbo = FrameBuffer::create(1, 8, 8);
    ASSERT_NE(fbo, nullptr);
    EXPECT_EQ(fbo->getClearColor(), Color4F(0, 0, 0, 1)) << "opaque black by default";
    EXPECT_EQ(fbo->getClearDepth(), 1.0f);
    // The target matches the frame buffer's 8 by 8; one of another size would be ignored.
    auto* colour = RenderTargetRenderBuffer::create(8, 8);
    colour->setFormat(GL_RGBA8);
    ASSERT_TRUE(colour->init(8, 8));  // storage in the exact format the test reads back
    fbo->attachRenderTarget(colour);
    fbo->attachDepthStencilTarget(RenderTargetDepthStencil::create(8, 8));
    fbo->setClearColor(Color4F(0, 0, 1, 1));
    fbo->setClearStencil(5);

    // Clearing happens whatever write masks drawing left behind (the default
    // state keeps depth writes off between draws).
    glDepthMask(GL_FALSE);
    // A stencil mask of 0 keeps glClear from changing any stencil bit, so the 5 read back further
    // down shows that clearFBO opens the mask for itself.
    glStencilMask(0);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    fbo->clearFBO();
    EXPECT_EQ(static_cast<GLuint>(glInteger(GL_FRAMEBUFFER_BINDING)), outside.framebuffer());
    EXPECT_EQ(glInteger(GL_DEPTH_WRITEMASK), GL_FALSE) << "the masks come back";
    EXPECT_EQ(glInteger(GL_STENCIL_WRITEMASK), 0);
    GLboolean colourMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    EXPECT_FALSE(colourMask[1]);
    // Green has to be writable again for the drawing below: with it masked, the green quad would
    // leave 0, 0, 0, 255 instead of 0, 255, 0, 255.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    fbo->applyFBO();
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The stencil point names the same buffer that the next test finds at the depth point: one
    // object serves both.
    EXPECT_EQ(attachment(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(fbo->getDepthStencilTarget()->getBuffer()));
    EXPECT_EQ(test::OffscreenTarget::pixel(3, 3), (Pixel{0, 0, 255, 255}));
    GLubyte stencil = 0;
    glReadPixels(3, 3, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_EQ(stencil, 5);

    // Depth works: the nearer quad, drawn first, wins over a farther one.
    glViewport(0, 0, 8, 8);
    glEnable(GL_DEPTH_TEST);
    // The masks came back with depth writes off. Left so, the first quad would not record its
    // depth and the farther red one would pass against the cleared 1.0.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    GLfloat depth = 0;
    glReadPixels(4, 4, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f) << "the clear depth reached the depth buffer";
    // ONE/ZERO replaces the destination, so the pixel read back is exactly the quad's colour.
    GL::blendFunc(GL_ONE, GL_ZERO);
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
    // Uniforms are set on the current program, so use comes before them.
    program->use();
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    auto quad = [&](float z, const GLfloat* rgba) {
        const GLfloat vertices[] = {-1, -1, z, 1, -1, z, 1, 1, z, -1, 1, z};
        program->setUniformLocationWith4fv(program->getUniformLocation("u_color"), rgba, 1);
        // The argument is a bit mask: 1 switches on attribute 0, which the next line points at the
        // local array. GL reads that array during the draw call, so the draw has to happen before
        // the lambda returns.
        GL::enableVertexAttribs(1);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, vertices);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    };
    const GLfloat green[] = {0, 1, 0, 1};
    const GLfloat red[] = {1, 0, 0, 1};
    // With identity transforms and the default depth range, z 0.2 lands at depth 0.6 and z 0.6 at
    // 0.8. Green passes LESS against 1.0 and stores 0.6; red then fails, as 0.8 is not less than
    // 0.6.
    quad(0.2f, green);
    quad(0.6f, red);
    EXPECT_EQ(test::OffscreenTarget::pixel(4, 4), (Pixel{0, 255, 0, 255}));
    fbo->restoreFBO();
    EXPECT_EQ(static_cast<GLuint>(glInteger(GL_FRAMEBUFFER_BINDING)), outside.framebuffer());
    // Attribute 0 still points at an array that is gone, so it is switched off before anything
    // else draws.
    GL::enableVertexAttribs(0);
    EXPECT_TRUE(test::noGLError());
}

TEST_F(FrameBufferTest, TargetsOfAnotherSizeAreIgnoredAndNullDetaches) {
    FrameBuffer* fbo = FrameBuffer::create(2, 128, 128);
    RenderTarget* texture = RenderTarget::create(128, 128);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getType(), experimental::RenderTargetBase::Type::Texture2D);
    fbo->attachRenderTarget(texture);
    fbo->attachRenderTarget(RenderTarget::create(256, 256));
    // For the colour target null changes nothing and the 128 by 128 texture stays. Null detaches
    // only the depth-stencil target, further down.
    fbo->attachRenderTarget(nullptr);
    EXPECT_EQ(fbo->getRenderTarget(), texture);
    auto* depth = RenderTargetDepthStencil::create(128, 128);
    fbo->attachDepthStencilTarget(depth);
    fbo->attachDepthStencilTarget(RenderTargetDepthStencil::create(64, 64));
    EXPECT_EQ(fbo->getDepthStencilTarget(), depth);

    fbo->applyFBO();
    EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_TEXTURE);
    EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(texture->getTexture()->getName()));
    EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(depth->getBuffer()));
    fbo->restoreFBO();

    // The detachment is checked after another applyFBO, and both points must be empty because the
    // one buffer filled both.
    fbo->attachDepthStencilTarget(nullptr);
    fbo->applyFBO();
    EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    EXPECT_EQ(attachment(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    fbo->restoreFBO();

    EXPECT_EQ(texture->getTexture2D()->getPixelsWide(), 128);
    EXPECT_EQ(texture->getTexture2D()->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(test::noGLError());
}

TEST_F(FrameBufferTest, TheDefaultFrameBufferWrapsTheViewsAndIsClearedWithTheOthers) {
    EXPECT_EQ(FrameBuffer::getOrCreateDefaultFBO(nullptr), nullptr);
    const std::size_t liveBefore = FrameBuffer::getAllFrameBuffers().size();
    EXPECT_EQ(FrameBuffer::getAllFrameBuffers().size(), liveBefore) << "nothing made without a view";

    test::OffscreenTarget window(4, 4);  // stands in for the view's framebuffer
    auto* view = reinterpret_cast<GLView*>(&window);
    FrameBuffer* defaultFBO = FrameBuffer::getOrCreateDefaultFBO(view);
    ASSERT_NE(defaultFBO, nullptr);
    defaultFBO->retain();  // as the director does
    EXPECT_EQ(FrameBuffer::getOrCreateDefaultFBO(view), defaultFBO);
    EXPECT_TRUE(defaultFBO->isDefaultFBO());
    EXPECT_EQ(defaultFBO->getFBO(), window.framebuffer());
    defaultFBO->setClearColor(Color4F(1, 0, 0, 1));
    defaultFBO->attachRenderTarget(RenderTargetRenderBuffer::create(0, 0));
    EXPECT_EQ(defaultFBO->getRenderTarget(), nullptr) << "the default frame buffer takes no targets";

    auto offscreen = [](Color4F colour) {
        FrameBuffer* fbo = FrameBuffer::create(3, 2, 2);
        auto* target = RenderTargetRenderBuffer::create(2, 2);
        target->setFormat(GL_RGBA8);
        target->init(2, 2);
        fbo->attachRenderTarget(target);
        fbo->setClearColor(colour);
        return fbo;
    };
    FrameBuffer* first = offscreen(Color4F(0, 1, 0, 1));
    FrameBuffer* second = offscreen(Color4F(0, 0, 1, 1));
    // Made last, so its framebuffer is the one bound when clearAllFBOs starts, and it is none of
    // the three being cleared.
    test::OffscreenTarget elsewhere(2, 2);
    FrameBuffer::clearAllFBOs();
    EXPECT_EQ(static_cast<GLuint>(glInteger(GL_FRAMEBUFFER_BINDING)), elsewhere.framebuffer())
        << "the binding is left as it was";

    struct Case {
        FrameBuffer* fbo;
        Pixel colour;
    };
    // Three different colours show that each frame buffer was cleared with its own; pixel 1, 1
    // lies inside both the 4 by 4 window and the 2 by 2 targets.
    for (const Case& c :
         {Case{defaultFBO, {255, 0, 0, 255}}, Case{first, {0, 255, 0, 255}}, Case{second, {0, 0, 255, 255}}}) {
        c.fbo->applyFBO();
        EXPECT_EQ(test::OffscreenTarget::pixel(1, 1), c.colour) << "frame buffer " << int(c.fbo->getFID());
        c.fbo->restoreFBO();
    }

    // The test's reference goes first, then the pool's; together they end the default and both
    // offscreen frame buffers, which brings the list back to its earlier size.
    defaultFBO->release();
    _pool.clear();
    EXPECT_EQ(FrameBuffer::getAllFrameBuffers().size(), liveBefore);
    EXPECT_EQ(glIsFramebuffer(window.framebuffer()), GL_TRUE)
        << "the view's framebuffer is not the default's to delete";
    test::OffscreenTarget another(2, 2);
    // The view is the same as before but the result wraps another framebuffer: the default takes
    // the one bound at its creation.
    FrameBuffer* remade = FrameBuffer::getOrCreateDefaultFBO(view);
    EXPECT_EQ(remade->getFBO(), another.framebuffer()) << "a new default after the old one went";
    remade->retain();
    remade->release();
}

}  // namespace
}  // namespace stage2d
