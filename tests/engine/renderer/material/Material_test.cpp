/*
 * Writes material files and shaders to a scratch folder, loads them through Material and checks
 * the resulting tree of material, techniques and passes. The fixture supplies two shader files and
 * an autorelease pool, and drops the pool and the program caches after each test. Some checks read
 * the C++ objects, others ask GL for the uniform or texture parameter that really arrived. The
 * last tests build materials from a program state and relink parents by hand, without a file.
 */
#include <string>

#include "engine/renderer/gl/GLLayerTest.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/ActiveTextureCache.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/ProgramStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/material/Material.h"
#include "renderer/texture/TextureCache.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// The smallest vertex shader that links; the tests look at uniforms and texture parameters and
// draw nothing with it.
const char* const kVertex = R"(
attribute vec4 a_position;
void main() { gl_Position = a_position; }
)";
// All three uniforms contribute to the colour, because a GL linker may drop an unused one, and
// glGetUniformLocation would then return -1.
const char* const kFragment = R"(
uniform vec4 u_tint;
uniform float u_gain;
uniform mat4 u_matrix;
void main() { gl_FragColor = u_matrix * u_tint * u_gain; }
)";

// Fixture for tests that need GL, shader files on disk and clean program caches.
class MaterialTest : public test::GLLayerTest {
protected:
    // The two files must exist before a test loads a material, since shaderLines() puts their
    // paths into the text.
    void SetUp() override {
        GLLayerTest::SetUp();
        scratch.write("m.vsh", kVertex);
        scratch.write("m.fsh", kFragment);
    }
    // The order matters: clearing the pool lets go of the materials first, then the caches holding
    // program states and programs are destroyed, and the base class is torn down last.
    void TearDown() override {
        pool.clear();
        ProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        GLLayerTest::TearDown();
    }
    // Gives the two entries that a shader block needs to get a program. They hold full scratch
    // paths, so loading does not depend on the working directory.
    std::string shaderLines() const {
        return "vertexShader = " + scratch.file("m.vsh") + "\n fragmentShader = " + scratch.file("m.fsh") + "\n";
    }

    // The tests never release the materials they create; clearing this pool in TearDown does it.
    AutoreleasePool pool;
    test::ScratchFolder scratch;
};

TEST_F(MaterialTest, AFileWithTechniquesAndPassesLoads) {
    // The text sets one render state at each level: cullFace on the material, depthTest on the
    // technique, blending on the first pass and depthWrite on the second. The second pass has no
    // shader, and the lighting block is a namespace that must be skipped without counting as a
    // technique.
    const std::string text =
        "material crate\n{\n"
        "  renderState\n  {\n    cullFace = true\n  }\n"
        "  technique bright\n  {\n"
        "    renderState\n    {\n      depthTest = false\n    }\n"
        "    pass\n    {\n"
        "      shader\n      {\n" +
        shaderLines() +
        "        u_tint = 1, 0.5, 0.25, 1\n"
        "        u_gain = 2\n"
        "        u_matrix = 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1\n"
        "      }\n"
        "      renderState\n      {\n        blend = true\n        blendSrc = SRC_ALPHA\n      }\n"
        "    }\n"
        "    pass\n    {\n      renderState\n      {\n        depthWrite = true\n      }\n    }\n"
        "  }\n"
        "  technique dim\n  {\n    pass\n    {\n    }\n  }\n"
        "  lighting\n  {\n    ignored = 1\n  }\n"
        "}\n";
    Material* material = Material::createWithFilename(scratch.write("crate.material", text));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getName(), "crate");
    ASSERT_EQ(material->getTechniqueCount(), 2);
    // Without an argument this returns the current technique, which after loading is the first one
    // in the file.
    Technique* bright = material->getTechnique();
    ASSERT_NE(bright, nullptr);
    EXPECT_EQ(bright->getName(), "bright");
    ASSERT_EQ(bright->getPassCount(), 2);

    // Each renderState lands on its own level.
    EXPECT_TRUE(material->getStateBlock()->_cullFaceEnabled);
    // The technique turns the depth test off for itself, and the material's own block still has it
    // on. A value written to the wrong level would make one of these two checks fail.
    EXPECT_FALSE(bright->getStateBlock()->_depthTestEnabled);
    EXPECT_TRUE(material->getStateBlock()->_depthTestEnabled);
    Pass* first = bright->getPassByIndex(0);
    EXPECT_EQ(first->getStateBlock()->_blendSrc, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_TRUE(bright->getPassByIndex(1)->getStateBlock()->_depthWriteEnabled);
    // The links upwards are checked as well as those downwards, since a pass finds its technique
    // and material through its parents.
    EXPECT_EQ(first->getTechnique(), bright);
    EXPECT_EQ(bright->getMaterial(), material);

    GLProgramState* state = first->getGLProgramState();
    ASSERT_NE(state, nullptr);
    // A pass without a shader block is still created, but has no program state.
    EXPECT_EQ(bright->getPassByIndex(1)->getGLProgramState(), nullptr);
    // Binding the pass sends the parsed uniforms to GL.
    first->bind(Mat4::IDENTITY);
    // glGetUniformfv reads the values stored in the linked program object, so these queries make
    // sense only after bind() has sent them.
    const GLuint program = state->getGLProgram()->getProgram();
    GLfloat tint[4] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "u_tint"), tint);
    EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    GLfloat gain = 0;
    glGetUniformfv(program, glGetUniformLocation(program, "u_gain"), &gain);
    EXPECT_EQ(gain, 2.0f);
    first->unbind();
    EXPECT_TRUE(test::noGLError());

    // Switching techniques by name; an unknown name changes nothing.
    material->setTechnique("dim");
    EXPECT_EQ(material->getTechnique()->getName(), "dim");
    material->setTechnique("none");
    EXPECT_EQ(material->getTechnique()->getName(), "dim");

    // A clone has its own techniques and passes, program states cloned, and the same current technique.
    Material* copy = material->clone();
    ASSERT_EQ(copy->getTechniqueCount(), 2);
    // The clone must not share nodes with the source: its first technique is another object, and
    // its parent is the copy, not the original material.
    EXPECT_NE(copy->getTechniqueByIndex(0), bright);
    EXPECT_EQ(copy->getTechnique()->getName(), "dim");
    EXPECT_EQ(copy->getTechniqueByIndex(0)->getMaterial(), copy);
    Pass* copiedPass = copy->getTechniqueByIndex(0)->getPassByIndex(0);
    EXPECT_EQ(copiedPass->getTechnique(), copy->getTechniqueByIndex(0));
    ASSERT_NE(copiedPass->getGLProgramState(), nullptr);
    // The program state is a separate object too, so a uniform changed on the copy does not have
    // to show on the original.
    EXPECT_NE(copiedPass->getGLProgramState(), state);
    // The state block is another object, yet holds the same values: blendSrc was set in the file
    // and must survive the copy.
    EXPECT_FALSE(copiedPass->getStateBlock() == first->getStateBlock());
    EXPECT_EQ(copiedPass->getStateBlock()->_blendSrc, static_cast<GLenum>(GL_SRC_ALPHA));
}

TEST_F(MaterialTest, OddNamespacesAreSkippedOrEndThePass) {
    // The first pass places a sampler block directly in the pass, between two renderState blocks,
    // so the test can tell what was read before it from what came after. The second pass names a
    // vertex shader and no fragment shader.
    const std::string text =
        "material odd\n{\n  technique t\n  {\n"
        "    pass\n    {\n"
        "      renderState\n      {\n        cullFace = true\n      }\n"
        "      sampler u_tex\n      {\n        path = x.png\n      }\n"
        "      renderState\n      {\n        depthWrite = true\n      }\n"
        "    }\n"
        "    pass\n    {\n      shader\n      {\n        vertexShader = only.vsh\n      }\n    }\n"
        "  }\n}\n";
    Material* material = Material::createWithFilename(scratch.write("odd.material", text));
    ASSERT_NE(material, nullptr);
    Technique* technique = material->getTechnique();
    // Ending the first pass early must not end the technique: the second pass is still found.
    ASSERT_EQ(technique->getPassCount(), 2);
    // The sampler outside a shader ended the first pass: its later renderState was not read.
    EXPECT_TRUE(technique->getPassByIndex(0)->getStateBlock()->_cullFaceEnabled);
    EXPECT_FALSE(technique->getPassByIndex(0)->getStateBlock()->_depthWriteEnabled);
    // A shader with one of its two files leaves the pass without a program state.
    EXPECT_EQ(technique->getPassByIndex(1)->getGLProgramState(), nullptr);
}

// Loads one picture through the sampler block with several parameter lists and asks GL which
// filters and wrap modes were set.
TEST_F(MaterialTest, SamplersLoadTheirTextureAndSetItsParameters) {
    auto* image = new Image;
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // 2 x 2 pixels of 4 bytes make the 16 bytes passed here, with 8 bits per channel.
    ASSERT_TRUE(image->initWithRawData(pixels, 16, 2, 2, 8));
    ASSERT_TRUE(image->saveToFile(scratch.file("tex.png"), false));
    image->release();
    auto* cache = new TextureCache(nullptr);
    // Samplers fetch their picture through the active cache. Installing one owned by the test lets
    // it look the texture up by path afterwards.
    setActiveTextureCache(cache);
    scratch.write("s.fsh", "uniform sampler2D u_tex;\nvoid main() { gl_FragColor = texture2D(u_tex, vec2(0.5)); }\n");

    // The lines go into the sampler block after its path; the four numbers are the GL values
    // expected from them.
    struct Case {
        const char* lines;
        GLint minFilter, magFilter, wrapS, wrapT;
    };
    // The default minFilter depends on mipmap: GL_LINEAR_MIPMAP_NEAREST with it, GL_LINEAR
    // without. The first row also shows that TRUE in capitals counts as true. In the last row
    // LINEAR_MIPMAP_LINEAR is refused as magFilter, since GL has no mipmapped magnification.
    const Case cases[] = {
        {"mipmap = TRUE", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"mipmap = false", GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"mipmap = true\n minFilter = NEAREST_MIPMAP_LINEAR\n magFilter = NEAREST\n wrapS = REPEAT",
         GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, GL_REPEAT, GL_CLAMP_TO_EDGE},
        // Values outside the lists fall back to the defaults.
        {"wrapT = MIRROR\n minFilter = CUBIC\n magFilter = LINEAR_MIPMAP_LINEAR", GL_LINEAR, GL_LINEAR,
         GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
    };
    // Each turn names the same picture, so a parameter left out must be set back to its default:
    // the third case sets wrapS to REPEAT and the fourth expects GL_CLAMP_TO_EDGE again.
    for (const Case& c : cases) {
        const std::string text =
            "material s\n{\n technique\n {\n  pass\n  {\n   shader\n   {\n"
            "    vertexShader = " +
            scratch.file("m.vsh") +
            "\n"
            "    fragmentShader = " +
            scratch.file("s.fsh") +
            "\n"
            "    sampler u_tex\n    {\n     path = " +
            scratch.file("tex.png") + "\n     " + c.lines + "\n    }\n   }\n  }\n }\n}\n";
        Material* material = Material::createWithFilename(scratch.write("s.material", text));
        ASSERT_NE(material, nullptr) << c.lines;
        ASSERT_NE(material->getTechnique()->getPassByIndex(0)->getGLProgramState(), nullptr) << c.lines;
        Texture2D* texture = cache->getTextureForKey(scratch.file("tex.png"));
        ASSERT_NE(texture, nullptr);
        // The query works on the bound texture, so it is bound directly here, past the engine's
        // record of GL state.
        glBindTexture(GL_TEXTURE_2D, texture->getName());
        GLint value[4] = {};
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value[0]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value[1]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value[2]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value[3]);
        glBindTexture(GL_TEXTURE_2D, 0);
        // After the direct binds the recorded state may no longer match GL; dropping it makes
        // later engine calls bind afresh.
        GL::invalidateStateCache();
        EXPECT_EQ(std::vector<GLint>(value, value + 4),
                  (std::vector<GLint>{c.minFilter, c.magFilter, c.wrapS, c.wrapT}))
            << c.lines;
    }
    // A sampler whose image is missing is skipped; the pass keeps its program.
    const std::string missing =
        "material s\n{\n technique\n {\n  pass\n  {\n   shader\n   {\n"
        "    vertexShader = " +
        scratch.file("m.vsh") +
        "\n"
        "    fragmentShader = " +
        scratch.file("s.fsh") +
        "\n"
        "    sampler u_tex\n    {\n     path = " +
        scratch.file("none.png") + "\n    }\n   }\n  }\n }\n}\n";
    Material* material = Material::createWithFilename(scratch.write("m2.material", missing));
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->getTechnique()->getPassByIndex(0)->getGLProgramState(), nullptr);

    // The cache is taken out of use before it is released, so nothing can reach it through the
    // active pointer afterwards.
    setActiveTextureCache(nullptr);
    // Clears the materials, and with them their hold on textures, before the cache goes. TearDown
    // clears the pool again, which is harmless when it is empty.
    pool.clear();
    cache->release();
}

TEST_F(MaterialTest, BrokenOrMissingFilesFailCleanly) {
    EXPECT_EQ(Material::createWithFilename(scratch.file("missing.material")), nullptr);
    EXPECT_EQ(Material::createWithFilename(""), nullptr);
    EXPECT_EQ(Material::createWithFilename(scratch.write("empty.material", "")), nullptr);
    // Unbalanced braces and stray text.
    const char* broken[] = {"material m\n{\n technique t\n {\n", "}}}}", "material m { technique", "\x01\x02\x03"};
    for (const char* text : broken) {
        Material* material = Material::createWithFilename(scratch.write("broken.material", text));
        // Refused, or what the reader could make of it: never a half-built object.
        EXPECT_TRUE(material == nullptr || material->getName() == "m") << text;
    }
}

TEST_F(MaterialTest, AMaterialFromOneProgramStateHasOneTechniqueAndPass) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR);
    GLProgramState* state = GLProgramState::create(program);
    Material* material = Material::createWithGLStateProgram(state);
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->getTechniqueCount(), 1);
    ASSERT_EQ(material->getTechnique()->getPassCount(), 1);
    // The pass uses the very state it was given, not a clone, unlike the passes made by
    // Material::clone().
    EXPECT_EQ(material->getTechnique()->getPassByIndex(0)->getGLProgramState(), state);
}

// A script may link a pass or a technique under any render state: only a
// technique is a pass's technique and only a material a technique's material,
// so that finding a pass's target node never reads a pass or a technique as
// a material (past its end).
TEST_F(MaterialTest, OnlyATechniqueOrAMaterialAboveCounts) {
    // A null program state is accepted and still gives one technique with one pass, which is
    // enough tree for the parent checks.
    Material* material = Material::createWithGLStateProgram(nullptr);
    ASSERT_NE(material, nullptr);
    Technique* technique = material->getTechnique();
    Pass* pass = technique->getPassByIndex(0);
    ASSERT_EQ(pass->getTechnique(), technique);
    ASSERT_EQ(technique->getMaterial(), material);
    ASSERT_EQ(pass->getTarget(), nullptr);  // the material has none

    // These serve as wrong parents: a pass, a pass with no technique, and a second technique of
    // the same material.
    Pass* other = Pass::create(technique);
    Pass* loose = Pass::create(nullptr);
    Technique* otherTechnique = Technique::create(material);
    // Each row replaces one link of the chain pass, technique, material with a parent of the wrong
    // kind.
    const struct {
        const char* what;
        RenderState* child;
        RenderState* parent;
    } cases[] = {
        {"a pass under a pass", pass, other},
        {"a pass under a material", pass, material},
        {"a technique under a technique", technique, otherTechnique},
        {"a technique under a pass", technique, loose},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.child->setParent(c.parent);
        // The wrong parent is stored and returned as it is. Just the typed lookups getTechnique()
        // and getMaterial() refuse it.
        EXPECT_EQ(c.child->getParent(), c.parent);
        if (c.child == pass) {
            EXPECT_EQ(pass->getTechnique(), nullptr);
        }
        if (c.child == technique) {
            EXPECT_EQ(technique->getMaterial(), nullptr);
        }
        // Holds for both kinds of row: a misplaced pass finds no technique, and a misplaced
        // technique leaves its pass without a material to ask for a target.
        EXPECT_EQ(pass->getTarget(), nullptr);
        // Both links are put back whichever one was changed, so the next row starts from an intact
        // chain, as the two checks below confirm.
        pass->setParent(technique);
        technique->setParent(material);
        EXPECT_EQ(pass->getTechnique(), technique);
        EXPECT_EQ(technique->getMaterial(), material);
    }
}

}  // namespace
}  // namespace stage2d
