/*
 * Checks the GL state cache from two sides: its call counters show whether a request was passed
 * on, and direct GL queries show what GL then holds. A typical test repeats a request and expects
 * the count to stand still, then changes or invalidates something and expects it to rise. The
 * cache, its counters and the default state block are shared by the whole process, so a test that
 * goes around the cache or installs an environment undoes that itself. Expected counts build up
 * within a test unless it resets them.
 */
#include "engine/renderer/gl/GLLayerTest.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLTexture.h"

namespace stage2d {
namespace {

using test::glFlag;
using test::glInteger;

class GLStateCacheTest : public test::GLLayerTest {
protected:
    void SetUp() override {
        GLLayerTest::SetUp();
        glGenTextures(2, _textures);
    }
    void TearDown() override {
        // glDeleteTextures ignores names that are no longer textures, so a test may delete one of
        // these itself.
        glDeleteTextures(2, _textures);
        GLLayerTest::TearDown();
    }
    GLuint _textures[2] = {};
};

TEST_F(GLStateCacheTest, TextureBindsReachGLOncePerUnitAndValue) {
    const GLuint texture = _textures[0];
    GL::bindTexture2DN(0, texture);
    GL::bindTexture2DN(0, texture);
    EXPECT_EQ(GL::stateCacheCounters().bindTexture, 1u);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));

    // Only the difference matters: whether the first bind on unit 0 needed a switch is left open.
    const unsigned activeBefore = GL::stateCacheCounters().activeTexture;
    GL::bindTexture2DN(1, texture);
    EXPECT_EQ(GL::stateCacheCounters().bindTexture, 2u);
    EXPECT_EQ(GL::stateCacheCounters().activeTexture, activeBefore + 1);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    // GL answers this query for the active unit, so here it reads unit 1.
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));

    // The active unit is cached too: another bind on unit 1 needs no switch.
    GL::bindTexture2DN(1, _textures[1]);
    EXPECT_EQ(GL::stateCacheCounters().activeTexture, activeBefore + 1);
    EXPECT_TRUE(test::noGLError());
}

TEST_F(GLStateCacheTest, DeletingATextureForgetsItOnEveryUnit) {
    // Kept apart because glGenTextures below overwrites _textures[0].
    const GLuint name = _textures[0];
    GL::bindTexture2DN(0, name);
    GL::bindTexture2DN(3, name);
    GL::bindTexture2DN(2, _textures[1]);
    GL::deleteTexture(name);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);

    // A texture that gets the same name again must reach GL on both units, while
    // the untouched unit still skips.
    glGenTextures(1, &_textures[0]);
    // Counting from zero, units 0 and 3 give the expected 2; a stale entry on either would give
    // less, and forgetting unit 2 as well would give 3.
    GL::resetStateCacheCounters();
    GL::bindTexture2DN(0, name);
    GL::bindTexture2DN(3, name);
    GL::bindTexture2DN(2, _textures[1]);
    EXPECT_EQ(GL::stateCacheCounters().bindTexture, 2u);
    // This also needs unit 3 to be active still: had the skipped bind switched to unit 2, GL would
    // report _textures[1].
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
}

TEST_F(GLStateCacheTest, TextureObjectBindsItsAlphaTextureOnUnitOne) {
    struct TwoPartTexture : GLTexture {
        GLuint colour = 0, alpha = 0;
        GLuint getName() const override { return colour; }
        GLuint getAlphaTextureName() const override { return alpha; }
    } texture;
    texture.colour = _textures[0];
    GL::bindTexture2D(&texture);
    EXPECT_EQ(GL::stateCacheCounters().bindTexture, 1u) << "no alpha texture, nothing on unit 1";

    texture.alpha = _textures[1];
    GL::bindTexture2D(&texture);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(_textures[1]));
    // The alpha texture was bound last and left unit 1 active, so switch back to read the colour
    // texture's unit.
    GL::activeTexture(GL_TEXTURE0);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(_textures[0]));
}

TEST_F(GLStateCacheTest, BlendFunctionTogglesBlendingAndMirrorsTheDefaultBlock) {
    auto* defaults = RenderState::StateBlock::_defaultState;
    struct Case {
        GLenum source, destination;
        bool blending;
    };
    // GL_ONE with GL_ZERO just replaces the destination, so that pair is expected to turn blending
    // off. The last case must be a blending one, because the reset check after the loop expects
    // its values.
    for (const Case& c : {Case{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true}, Case{GL_ONE, GL_ZERO, false},
                          Case{GL_ONE, GL_ONE_MINUS_SRC_ALPHA, true}}) {
        SCOPED_TRACE(testing::Message() << c.source << "," << c.destination);
        GL::blendFunc(c.source, c.destination);
        // Taken after the first call, which may toggle blending; only the repeat must leave it
        // unchanged.
        const unsigned calls = GL::stateCacheCounters().blendEnable;
        GL::blendFunc(c.source, c.destination);
        EXPECT_EQ(GL::stateCacheCounters().blendEnable, calls) << "a repeated pair reaches GL";
        EXPECT_EQ(glFlag(GL_BLEND), c.blending);
        EXPECT_EQ(defaults->_blendEnabled, c.blending);
        if (c.blending) {
            EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), static_cast<GLint>(c.source));
            EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), static_cast<GLint>(c.destination));
            EXPECT_EQ(defaults->_blendSrc, c.source);
            EXPECT_EQ(defaults->_blendDst, c.destination);
        }
    }

    // Changed behind the cache's back, then put back from the cache.
    glBlendEquation(GL_FUNC_SUBTRACT);
    glDisable(GL_BLEND);
    // The cache still holds GL_ONE, GL_ONE_MINUS_SRC_ALPHA from the last case, so blending must
    // come back on with that destination and the add equation.
    GL::blendResetToCache();
    EXPECT_EQ(glInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    EXPECT_TRUE(glFlag(GL_BLEND));
    EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(GLStateCacheTest, VertexAttributeMaskTogglesOnlyChangedBits) {
    auto enabled = [](GLuint index) {
        GLint value = 0;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        return value != 0;
    };
    struct Step {
        uint32_t mask;
        unsigned toggles;
    };
    // 1: enables 0; 7: enables 1 and 2 only; 5: disables 1; 0: disables 0 and 2.
    unsigned total = 0;
    for (const Step& step : {Step{1, 1}, Step{1, 0}, Step{7, 2}, Step{5, 1}, Step{0, 2}}) {
        SCOPED_TRACE(step.mask);
        GL::enableVertexAttribs(step.mask);
        // The counter is not reset between steps, so the totals run 1, 1, 3, 4, 6.
        total += step.toggles;
        EXPECT_EQ(GL::stateCacheCounters().vertexAttribToggle, total);
        // Attribute 3 is in none of the masks and must stay disabled throughout.
        for (GLuint i = 0; i < 4; ++i) {
            EXPECT_EQ(enabled(i), ((step.mask >> i) & 1u) != 0) << "attribute " << i;
        }
    }
}

TEST_F(GLStateCacheTest, ProgramCacheSkipsRepeatsUntilInvalidatedOrDeleted) {
    const GLuint first = glCreateProgram();
    const GLuint second = glCreateProgram();
    GL::useProgram(first);
    GL::useProgram(first);
    EXPECT_EQ(GL::stateCacheCounters().useProgram, 1u);

    GL::invalidateStateCache();
    GL::useProgram(first);
    EXPECT_EQ(GL::stateCacheCounters().useProgram, 2u);

    GL::useProgram(second);
    GL::deleteProgram(second);  // cached: forgotten, so the same name used again reaches GL
    GL::useProgram(second);
    // Two calls so far, a third for second, and a fourth for the same name after its deletion.
    EXPECT_EQ(GL::stateCacheCounters().useProgram, 4u);
    // Leaves 0 in the cache, so first can be deleted directly without its name staying cached.
    GL::useProgram(0);
    glDeleteProgram(first);
    // glUseProgram of a deleted, never linked name is an error; only the count matters here.
    while (glGetError() != GL_NO_ERROR) {}
}

TEST_F(GLStateCacheTest, VertexArrayObjectsFollowTheConfiguration) {
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    GL::bindVAO(vao);
    GL::bindVAO(vao);
    EXPECT_EQ(GL::stateCacheCounters().bindVAO, 1u);
    EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(vao));
    // Enabling attributes always happens outside any VAO.
    GL::enableVertexAttribs(1);
    EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING), 0);
    // Disables attribute 0 again so that no enabled array is left behind.
    GL::enableVertexAttribs(0);

    struct NoVAO : GLEnvironment {
        bool supportsShareableVAO() const override { return false; }
    } environment;
    setGLEnvironment(&environment);
    GL::bindVAO(vao);
    // The environment is a local object, so its pointer is withdrawn before it goes out of scope.
    setGLEnvironment(nullptr);
    EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING), 0);
    glDeleteVertexArrays(1, &vao);
}

}  // namespace
}  // namespace stage2d
