/*
 * Draws rectangles through stencil clipping into a small offscreen target and reads back pixels,
 * stencil values and GL state. Each clip follows one order: onBeforeVisit, draw the shape,
 * onAfterDrawStencil, draw the content, onAfterVisit. Nested clips run their whole sequence inside
 * the content step of the outer one and end in reverse order. The current layer is shared by all
 * managers, so each onBeforeVisit needs its onAfterVisit, or later clips would start at the wrong
 * bit.
 */
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/gl/GLLayerTest.h"
#include "foundation/base/Log.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/StencilStateManager.h"

namespace stage2d {
namespace {

using test::glFlag;
using test::glInteger;
using Pixel = std::array<uint8_t, 4>;

// Alpha is 0 too, which equals the clear colour: a pixel the content never reached compares equal
// to this.
const Pixel kBlack{0, 0, 0, 0};
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};

// The log relay takes a plain function, which cannot carry state, so the lines are gathered in a
// global that a test clears before use.
std::vector<std::string> g_logLines;
void recordLog(const char* line) { g_logLines.emplace_back(line); }

// Clipping drawn into an 8 x 8 target: shapes and content are rectangles in
// normalised device coordinates (the default environment's matrices are the
// identity).
class StencilTest : public test::GLLayerTest {
protected:
    void SetUp() override {
        GLLayerTest::SetUp();
        _target = std::make_unique<test::OffscreenTarget>(8, 8);
        glClearColor(0, 0, 0, 0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        // The depth mask was set directly in GL, so the default block is brought into line by
        // hand; the tests compare both.
        RenderState::StateBlock::_defaultState->_depthWriteEnabled = true;
        _program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
        // A fatal failure here makes the test framework skip the test body, so drawRect never
        // meets a null program.
        ASSERT_NE(_program, nullptr);
    }
    void TearDown() override {
        _target.reset();
        GLProgramCache::destroyInstance();
        // Done for every test, so one that stops early at an ASSERT cannot leave recordLog
        // installed.
        setLogRelay(nullptr);
        GLLayerTest::TearDown();
    }

    void drawRect(float x0, float y0, float x1, float y1, const Pixel& colour) {
        const GLfloat rgba[4] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f};
        drawRect(x0, y0, x1, y1, rgba);
    }
    void drawRect(float x0, float y0, float x1, float y1, const GLfloat rgba[4]) {
        // The program must be current before the uniforms are set, because glUniform calls act on
        // the program in use.
        _program->use();
        _program->setUniformsForBuiltins(Mat4::IDENTITY);
        _program->setUniformLocationWith4fv(_program->getUniformLocation("u_color"), rgba, 1);
        _program->setUniformLocationWith1f(_program->getUniformLocation("u_pointSize"), 1.0f);
        const GLfloat vertices[] = {x0, y0, x1, y0, x1, y1, x0, y1};
        // Besides enabling attribute 0, this leaves no vertex array object bound, which the
        // pointer into client memory below relies on. GL reads that array only during
        // glDrawArrays, so it has to live until then.
        GL::enableVertexAttribs(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    // Reads one stencil value; as with all GL window coordinates, y counts from the bottom row.
    static GLint stencilAt(int x, int y) {
        GLubyte value = 0;
        glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
        return value;
    }

    std::unique_ptr<test::OffscreenTarget> _target;
    GLProgram* _program = nullptr;
};

TEST_F(StencilTest, NestedClippingClaimsOneBitPerLevel) {
    StencilStateManager outer;
    StencilStateManager inner;
    ASSERT_EQ(StencilStateManager::currentLayer(), -1);

    outer.onBeforeVisit();
    EXPECT_EQ(StencilStateManager::currentLayer(), 0);
    EXPECT_EQ(glInteger(GL_STENCIL_WRITEMASK), 1);
    EXPECT_EQ(glInteger(GL_DEPTH_WRITEMASK), GL_FALSE) << "the shape never hides later drawing";
    EXPECT_FALSE(RenderState::StateBlock::_defaultState->_depthWriteEnabled);
    drawRect(-1, -1, 0, 1, kBlack);  // left half
    outer.onAfterDrawStencil();
    EXPECT_EQ(glInteger(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(glInteger(GL_STENCIL_REF), 1);
    EXPECT_EQ(glInteger(GL_STENCIL_VALUE_MASK), 1);
    EXPECT_EQ(glInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
    drawRect(-1, -1, 1, 1, kRed);

    inner.onBeforeVisit();
    EXPECT_EQ(glInteger(GL_STENCIL_WRITEMASK), 2);
    // Drawn over the full width, not just inside the outer shape: the bottom right gets bit 2
    // without bit 1.
    drawRect(-1, -1, 1, 0, kBlack);  // bottom half
    inner.onAfterDrawStencil();
    // The reference joins both levels' bits, 1 | 2 = 3, and the comparison is for equality, so
    // content needs both shapes.
    EXPECT_EQ(glInteger(GL_STENCIL_REF), 3);
    EXPECT_EQ(glInteger(GL_STENCIL_VALUE_MASK), 3);
    drawRect(-1, -1, 1, 1, kGreen);
    inner.onAfterVisit();
    EXPECT_TRUE(glFlag(GL_STENCIL_TEST)) << "the outer level is still active";
    EXPECT_EQ(glInteger(GL_STENCIL_VALUE_MASK), 1);
    outer.onAfterVisit();

    EXPECT_EQ(StencilStateManager::currentLayer(), -1);
    EXPECT_FALSE(glFlag(GL_STENCIL_TEST));
    EXPECT_EQ(glInteger(GL_STENCIL_FUNC), GL_ALWAYS);
    // Masked because GL may report more bits than the stencil buffer has.
    EXPECT_EQ(glInteger(GL_STENCIL_WRITEMASK) & 0xFF, 0xFF) << "every bit of the 8-bit stencil writable again";

    struct Probe {
        int x, y;
        Pixel colour;
        GLint stencil;
    };
    // One probe per quadrant. Bottom left lies in both shapes: 1 | 2 = 3, green. Top left has only
    // the outer bit and keeps the red. Bottom right has only the inner bit, 2, and fails both
    // tests, so it stays clear; top right has none. The stencil values are read after both clips
    // have ended, so ending a clip leaves its bits in the buffer.
    for (const Probe& p :
         {Probe{1, 1, kGreen, 3}, Probe{1, 6, kRed, 1}, Probe{6, 1, kBlack, 2}, Probe{6, 6, kBlack, 0}}) {
        EXPECT_EQ(test::OffscreenTarget::pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
        EXPECT_EQ(stencilAt(p.x, p.y), p.stencil) << p.x << "," << p.y;
    }
    EXPECT_TRUE(test::noGLError());
}

TEST_F(StencilTest, InvertedClippingDrawsOutsideTheShape) {
    StencilStateManager clip;
    clip.setInverted(true);
    clip.onBeforeVisit();
    drawRect(-1, -1, 0, 1, kBlack);
    clip.onAfterDrawStencil();
    drawRect(-1, -1, 1, 1, kRed);
    clip.onAfterVisit();
    EXPECT_EQ(test::OffscreenTarget::pixel(1, 4), kBlack);
    EXPECT_EQ(test::OffscreenTarget::pixel(6, 4), kRed);
}

TEST_F(StencilTest, AlphaThresholdDecidesWhichShapePixelsClip) {
    // Alpha-test state a caller had set, which the stencil must give back.
    glDisable(GL_ALPHA_TEST);
    // GL keeps the function and reference even while the test is disabled, so all three parts must
    // be restored.
    glAlphaFunc(GL_LEQUAL, 0.25f);
    struct Case {
        float threshold;
        float shapeAlpha;
        bool clipsContent;  // content drawn only inside the shape
    };
    // A threshold of 1 leaves the alpha test alone and the whole shape clips. With 0.5, alpha 0.3
    // fails GL_GREATER, so no stencil bit is written and the content appears nowhere; alpha 0.8
    // passes.
    for (const Case& c : {Case{1.0f, 0.3f, true}, Case{0.5f, 0.3f, false}, Case{0.5f, 0.8f, true}}) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", shape alpha " << c.shapeAlpha);
        // Removes the previous case's pixels and stencil bits. glClear obeys the stencil write
        // mask, so this relies on onAfterVisit having restored it.
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        StencilStateManager clip;
        clip.setAlphaThreshold(c.threshold);
        clip.onBeforeVisit();
        EXPECT_EQ(glFlag(GL_ALPHA_TEST), c.threshold < 1.0f);
        EXPECT_EQ(glInteger(GL_ALPHA_TEST_FUNC), c.threshold < 1.0f ? GL_GREATER : GL_LEQUAL);
        const GLfloat shape[4] = {1, 1, 1, c.shapeAlpha};
        drawRect(-1, -1, 0, 1, shape);
        clip.onAfterDrawStencil();
        EXPECT_FALSE(glFlag(GL_ALPHA_TEST));
        EXPECT_EQ(glInteger(GL_ALPHA_TEST_FUNC), GL_LEQUAL);
        GLfloat reference = 0;
        glGetFloatv(GL_ALPHA_TEST_REF, &reference);
        EXPECT_FLOAT_EQ(reference, 0.25f);
        drawRect(-1, -1, 1, 1, kRed);
        clip.onAfterVisit();
        EXPECT_EQ(test::OffscreenTarget::pixel(1, 4), c.clipsContent ? kRed : kBlack);
        EXPECT_EQ(test::OffscreenTarget::pixel(6, 4), kBlack);
    }
}

TEST_F(StencilTest, TheCallersStencilStateComesBack) {
    // The values differ from GL's defaults, so resetting to defaults instead of restoring would be
    // noticed.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_LEQUAL, 5, 0x0F);
    glStencilOp(GL_INCR, GL_DECR, GL_INVERT);
    glStencilMask(0xF0);
    glDepthMask(GL_FALSE);
    RenderState::StateBlock::_defaultState->_depthWriteEnabled = false;

    StencilStateManager clip;
    clip.onBeforeVisit();
    drawRect(-1, -1, 0, 1, kBlack);
    clip.onAfterDrawStencil();
    // Depth writing returns as soon as the shape is done; the stencil settings come back only with
    // onAfterVisit.
    EXPECT_EQ(glInteger(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_FALSE(RenderState::StateBlock::_defaultState->_depthWriteEnabled);
    clip.onAfterVisit();

    EXPECT_TRUE(glFlag(GL_STENCIL_TEST));
    EXPECT_EQ(glInteger(GL_STENCIL_FUNC), GL_LEQUAL);
    EXPECT_EQ(glInteger(GL_STENCIL_REF), 5);
    EXPECT_EQ(glInteger(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(glInteger(GL_STENCIL_FAIL), GL_INCR);
    EXPECT_EQ(glInteger(GL_STENCIL_PASS_DEPTH_FAIL), GL_DECR);
    EXPECT_EQ(glInteger(GL_STENCIL_PASS_DEPTH_PASS), GL_INVERT);
    EXPECT_EQ(glInteger(GL_STENCIL_WRITEMASK), 0xF0);
}

TEST_F(StencilTest, ALevelBeyondTheStencilBitsIsRefusedAndLeavesTheOthersIntact) {
    g_logLines.clear();
    setLogRelay(recordLog);
    // One manager more than there are stencil bits, so the last one finds no bit left.
    std::array<StencilStateManager, StencilStateManager::kMaxStencilLayers + 1> levels;
    for (int i = 0; i < StencilStateManager::kMaxStencilLayers; ++i) {
        levels[i].onBeforeVisit();
        drawRect(-1, -1, 0, 1, kBlack);  // every level: the left half
        levels[i].onAfterDrawStencil();
    }
    // Eight levels use bits 0 to 7, which together make 0xFF.
    EXPECT_EQ(glInteger(GL_STENCIL_VALUE_MASK), 0xFF);
    EXPECT_TRUE(g_logLines.empty());

    StencilStateManager& ninth = levels.back();
    ninth.onBeforeVisit();
    // The refused level still counts as a layer, so its onAfterVisit is needed to get back to -1.
    EXPECT_EQ(StencilStateManager::currentLayer(), 8);
    ASSERT_EQ(g_logLines.size(), 1u);
    drawRect(-1, -1, 1, 0, kRed);  // its shape: drawn nowhere
    ninth.onAfterDrawStencil();
    drawRect(-1, -1, 1, 1, kGreen);  // its content: clipped by the eight levels only
    ninth.onAfterVisit();
    // Innermost first, since each level hands back the state it found on entry.
    for (int i = StencilStateManager::kMaxStencilLayers - 1; i >= 0; --i) {
        levels[i].onAfterVisit();
    }
    EXPECT_EQ(StencilStateManager::currentLayer(), -1);
    EXPECT_FALSE(glFlag(GL_STENCIL_TEST));
    // All four colour channels must be writable once the refused level has ended.
    GLboolean colourMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    EXPECT_TRUE(colourMask[0] && colourMask[1] && colourMask[2] && colourMask[3]);

    EXPECT_EQ(test::OffscreenTarget::pixel(1, 1), kGreen);
    // This pixel lies outside the ninth shape but inside the other eight; green shows that the
    // ninth did not clip.
    EXPECT_EQ(test::OffscreenTarget::pixel(1, 6), kGreen);
    EXPECT_EQ(test::OffscreenTarget::pixel(6, 1), kBlack);
    // All eight bits are still set, so the refused level overwrote none of them.
    EXPECT_EQ(stencilAt(1, 1), 0xFF);
}

}  // namespace
}  // namespace stage2d
