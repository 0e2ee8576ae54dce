#include <map>
#include <set>
#include <string>

#include "core/base/EventCustom.h"
#include "core/base/EventListenerCustom.h"
#include "engine/renderer/gl/GLLayerTest.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"

namespace stage2d {
namespace {

// Every built-in key, spelled out, in load order.
const char* const kBuiltinKeys[] = {
    "ShaderPositionTextureColor",
    "ShaderPositionTextureColor_noMVP",
    "ShaderPositionTextureColorAlphaTest",
    "ShaderPositionTextureColorAlphaTest_NoMV",
    "ShaderPositionColor",
    "ShaderPositionColorTexAsPointsize",
    "ShaderPositionColor_noMVP",
    "ShaderPositionTexture",
    "ShaderPositionTexture_uColor",
    "ShaderPositionTextureA8Color",
    "ShaderPosition_uColor",
    "ShaderPositionLengthTextureColor",
    "ShaderLabelDFNormal",
    "ShaderLabelDFGlow",
    "ShaderUIGrayScale",
    "ShaderLabelNormal",
    "ShaderLabelOutline",
    "Shader3DPosition",
    "Shader3DPositionTexture",
    "Shader3DSkinPositionTexture",
    "Shader3DPositionNormal",
    "Shader3DPositionNormalTexture",
    "Shader3DSkinPositionNormalTexture",
    "Shader3DPositionBumpedNormalTexture",
    "Shader3DSkinPositionBumpedNormalTexture",
    "Shader3DParticleColor",
    "Shader3DParticleTexture",
    "Shader3DSkybox",
    "Shader3DTerrain",
    "ShaderCameraClear",
    "#ShaderETC1ASPositionTextureColor",
    "#ShaderETC1ASPositionTextureColor_noMVP",
    "#ShaderETC1ASPositionTextureGray",
    "#ShaderETC1ASPositionTextureGray_noMVP",
};

// Programs whose spot light array is sized by the configured maxima, and so must be relinked when
// those change. Each key is also in kBuiltinKeys.
const char* const kLitKeys[] = {"Shader3DPositionNormal", "Shader3DPositionNormalTexture",
                                "Shader3DSkinPositionNormalTexture", "Shader3DPositionBumpedNormalTexture",
                                "Shader3DSkinPositionBumpedNormalTexture"};

// Light maxima the configuration would give, and the dispatcher that keeps
// the cache's listener.
struct LightsEnvironment : GLEnvironment {
    // One number answers for all three kinds of light. The cache sees a change once the
    // configuration event is fired.
    int lights = 1;
    // Noted without taking a reference; null while no cache is registered.
    EventListenerCustom* listener = nullptr;
    int maxDirectionalLightsInShader() const override { return lights; }
    int maxPointLightsInShader() const override { return lights; }
    int maxSpotLightsInShader() const override { return lights; }
    void addCustomListener(EventListenerCustom* l, int priority) override {
        EXPECT_EQ(priority, -1);
        listener = l;
    }
    void removeCustomListener(EventListenerCustom* l) override {
        // Removing a listener other than the noted one changes nothing, so a cache left from
        // before this environment was installed cannot clear a newer registration.
        if (listener == l) {
            listener = nullptr;
        }
    }
};

class GLProgramCacheTest : public test::GLLayerTest {
protected:
    void SetUp() override {
        GLLayerTest::SetUp();
        setGLEnvironment(&_environment);
        // Dropping a leftover cache makes the next getInstance build a new one, which reads its
        // light maxima from this environment and registers its listener here.
        GLProgramCache::destroyInstance();
    }
    void TearDown() override {
        // The cache goes while the environment is still installed, since its destruction calls
        // removeCustomListener. The pool follows, so programs made by a test lose their last
        // pooled reference before the base class tears down.
        GLProgramCache::destroyInstance();
        setGLEnvironment(nullptr);
        _pool.clear();
        GLLayerTest::TearDown();
    }
    LightsEnvironment _environment;
    AutoreleasePool _pool;
};

TEST_F(GLProgramCacheTest, EveryBuiltinProgramLinksAndIsSharedByKey) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache, GLProgramCache::getInstance());
    std::set<GLProgram*> distinct;
    for (const char* key : kBuiltinKeys) {
        GLProgram* program = cache->getGLProgram(key);
        ASSERT_NE(program, nullptr) << key;
        EXPECT_NE(program->getProgram(), 0u) << key;
        EXPECT_EQ(glIsProgram(program->getProgram()), GL_TRUE) << key;
        EXPECT_EQ(cache->getGLProgram(key), program) << key;
        // getGLProgram hands out a borrowed pointer: two lookups have happened by now and the
        // count is still 1. A caller that needs the program beyond the cache's life has to retain
        // it.
        EXPECT_EQ(program->getReferenceCount(), 1u) << key << ": only the cache holds it";
        distinct.insert(program);
    }
    // As many objects as keys means that no two keys share a program.
    EXPECT_EQ(distinct.size(), std::size(kBuiltinKeys));
    // An unknown key gives null; nothing is built on demand for it.
    EXPECT_EQ(cache->getGLProgram("ShaderNeverStored"), nullptr);
    EXPECT_EQ(cache->getGLProgram("ShaderPositionTextureColorAlphaTest_NoMVP"), nullptr) << "the key has no final P";
    EXPECT_TRUE(test::noGLError());
}

TEST_F(GLProgramCacheTest, BuiltinProgramsExposeTheNamesDrawingCodeUses) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    // One name to look up in one program. The flag picks the vertex attribute or the uniform
    // lookup, and size, the array length GL reports, is compared for uniforms alone.
    struct Case {
        const char* key;
        const char* name;
        bool attribute;
        GLint size;
    };
    // A plain uniform has size 1, while arrays report their element count, such as 180 for
    // u_matrixPalette and 4 for u_detailSize. The names must also survive linking, since GL drops
    // uniforms and attributes the shader does not use.
    const Case cases[] = {
        {"ShaderPositionTextureColor", "a_color", true, 1},
        {"ShaderPosition_uColor", "u_color", false, 1},
        {"ShaderPosition_uColor", "u_pointSize", false, 1},
        {"ShaderPositionLengthTextureColor", "a_texcoord", true, 1},
        {"ShaderLabelOutline", "u_effectType", false, 1},
        {"Shader3DSkinPositionTexture", "u_matrixPalette", false, 180},
        {"Shader3DSkinPositionBumpedNormalTexture", "a_tangent", true, 1},
        {"Shader3DPositionNormal", "u_PointLightSourceColor", false, 1},
        {"Shader3DPositionBumpedNormalTexture", "u_normalTex", false, 1},
        {"Shader3DSkybox", "u_Env", false, 1},
        {"Shader3DTerrain", "u_detailSize", false, 4},
        {"ShaderCameraClear", "depth", false, 1},
    };
    for (const Case& c : cases) {
        GLProgram* program = cache->getGLProgram(c.key);
        ASSERT_NE(program, nullptr) << c.key;
        if (c.attribute) {
            EXPECT_NE(program->getVertexAttrib(c.name), nullptr) << c.key << " " << c.name;
        } else {
            const UniformInfo* info = program->getUniform(c.name);
            ASSERT_NE(info, nullptr) << c.key << " " << c.name;
            EXPECT_EQ(info->size, c.size) << c.key << " " << c.name;
        }
    }
    // Position sits at index 0, so drawing code can point attribute 0 at its vertices without
    // looking the name up.
    EXPECT_EQ(cache->getGLProgram("ShaderPosition_uColor")->getVertexAttrib("a_position")->index, 0u);
    // The alpha-test threshold is no user uniform (its name starts like the
    // built-ins'): users ask for its location.
    GLProgram* alphaTest = cache->getGLProgram("ShaderPositionTextureColorAlphaTest_NoMV");
    EXPECT_EQ(alphaTest->getUniform(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE), nullptr);
    EXPECT_NE(alphaTest->getUniformLocation(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE), -1);
    // The eye-space variants use only the projection, the others the full matrix.
    EXPECT_TRUE(cache->getGLProgram("ShaderPositionTextureColor_noMVP")->getBuiltinUsage().pMatrix);
    EXPECT_FALSE(cache->getGLProgram("ShaderPositionTextureColor_noMVP")->getBuiltinUsage().mvpMatrix);
    EXPECT_TRUE(cache->getGLProgram("ShaderPositionTextureColor")->getBuiltinUsage().mvpMatrix);
}

TEST_F(GLProgramCacheTest, ReloadKeepsEveryObjectAndGivesItNewGLObjects) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    // For each key, the program object and the GL name it had before the reload; the first must
    // stay the same and the second must change.
    std::map<std::string, std::pair<GLProgram*, GLuint>> before;
    for (const char* key : kBuiltinKeys) {
        GLProgram* program = cache->getGLProgram(key);
        before[key] = {program, program->getProgram()};
        // Sending the built-in uniforms puts values into the program's cache, so finding it empty
        // after the reload means something. The program has to be current before its uniforms are
        // set.
        program->use();
        program->setUniformsForBuiltins(Mat4::IDENTITY);
    }
    cache->reloadDefaultGLPrograms();
    for (const char* key : kBuiltinKeys) {
        GLProgram* program = cache->getGLProgram(key);
        EXPECT_EQ(program, before[key].first) << key;
        EXPECT_NE(program->getProgram(), 0u) << key;
        EXPECT_NE(program->getProgram(), before[key].second) << key << ": a new GL program";
        // A program that does not use the matrix passes too, with -1 on both sides.
        EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX),
                  glGetUniformLocation(program->getProgram(), "CC_MVPMatrix"))
            << key << ": locations looked up again";
    }
    // The value cache starts empty: updateUniforms only sent the samplers' units.
    GLProgram* colourNoMVP = cache->getGLProgram("ShaderPositionColor_noMVP");
    EXPECT_EQ(colourNoMVP->getUniformValueCacheSize(), 0u);
    for (auto& [key, entry] : before) {
        glDeleteProgram(entry.second);  // a recreated context would have dropped these
    }
    // Errors still pending from the deletions are drained, so they cannot surface in a later error
    // check.
    while (glGetError() != GL_NO_ERROR) {}
}

TEST_F(GLProgramCacheTest, LitProgramsFollowTheConfiguredLightMaxima) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    // Must stop the test on failure, because the listener is dereferenced below.
    ASSERT_NE(_environment.listener, nullptr) << "the cache listens for configuration files";

    struct Case {
        int lights;
        GLint arraySize;  // 0: the arrays are not declared
    };
    // Starting from the fixture's single light, the first round goes down to 0, where the arrays
    // vanish, and the second up to 3, where they return with three elements.
    for (const Case& c : {Case{0, 0}, Case{3, 3}}) {
        // The maxima change before the event is fired, because the cache reads them while handling
        // it.
        _environment.lights = c.lights;
        EventCustom loaded("config_file_loaded");
        _environment.listener->customEvent(&loaded);
        for (const char* key : kLitKeys) {
            GLProgram* program = cache->getGLProgram(key);
            ASSERT_NE(program->getProgram(), 0u) << key << " with " << c.lights << " lights";
            // In the round with 0 lights this record may be left from the earlier link with 1, so
            // it is used only when an array is expected.
            const UniformInfo* spot = program->getUniform("u_SpotLightSourceRangeInverse");
            if (c.arraySize == 0) {
                // Records of a previous link stay (relinks only add), so ask GL.
                EXPECT_EQ(program->getUniformLocation("u_SpotLightSourceRangeInverse"), -1) << key;
            } else {
                ASSERT_NE(spot, nullptr) << key;
                EXPECT_EQ(spot->size, c.arraySize) << key;
            }
        }
    }
    // The last round left the environment at 3, so all three macros carry that number. The
    // comparison is exact, line breaks and the space after the number included.
    EXPECT_EQ(
        GLProgramCache::makeLightMacros(),
        "\n#define MAX_DIRECTIONAL_LIGHT_NUM 3 \n\n#define MAX_POINT_LIGHT_NUM 3 \n\n#define MAX_SPOT_LIGHT_NUM 3 \n");
    GLProgramCache::destroyInstance();
    EXPECT_EQ(_environment.listener, nullptr) << "the listener leaves with the cache";
}

// Follows the reference counts of two programs as they are stored, stored again, replaced and
// removed under a single key.
TEST_F(GLProgramCacheTest, AddingProgramsKeepsOneReferencePerEntry) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* first = GLProgram::createWithByteArrays("void main() { gl_Position = vec4(0.0); }",
                                                       "void main() { gl_FragColor = vec4(1.0); }");
    GLProgram* second = GLProgram::createWithByteArrays("void main() { gl_Position = vec4(1.0); }",
                                                        "void main() { gl_FragColor = vec4(0.0); }");
    ASSERT_TRUE(first && second);
    first->retain();
    second->retain();  // the test's own references, beside the pool's

    cache->addGLProgram(first, "custom");
    cache->addGLProgram(first, "custom");
    // One reference from the pool, one from the test and one from the cache make 3. Had the second
    // call retained again, the count would be 4.
    EXPECT_EQ(first->getReferenceCount(), 3u) << "storing the same program again takes no reference";
    cache->addGLProgram(second, "custom");
    // The replaced program falls from 3 to 2, the pool's and the test's references, while the
    // second one rises from 2 to 3.
    EXPECT_EQ(first->getReferenceCount(), 2u) << "the replaced program is released once";
    EXPECT_EQ(cache->getGLProgram("custom"), second);
    // Storing null empties the entry: the cache gives up its reference to the second program,
    // which returns from 3 to 2, and later lookups find nothing.
    cache->addGLProgram(nullptr, "custom");
    EXPECT_EQ(cache->getGLProgram("custom"), nullptr);
    EXPECT_EQ(second->getReferenceCount(), 2u);

    GLProgram* builtin = cache->getGLProgram("ShaderPositionColor");
    // The built-in pointer fetched just above belongs to the old cache and must not be used after
    // this call.
    GLProgramCache::destroyInstance();
    GLProgramCache* fresh = GLProgramCache::getInstance();
    EXPECT_NE(fresh->getGLProgram("ShaderPositionColor"), nullptr);
    (void)builtin;  // released with the old cache; the new one built its own
    // Gives back the test's own references; the pool's are dropped when TearDown clears it.
    first->release();
    second->release();
}

}  // namespace
}  // namespace stage2d
