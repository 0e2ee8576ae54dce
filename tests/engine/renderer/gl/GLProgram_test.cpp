/*
 * Checks how a program is compiled, linked and searched for uniforms and attributes, and how its
 * setters send values to GL. The tests build small shaders from text or files and compare the
 * program's tables with what GL reports. Many shaders use a uniform only to keep it active, since
 * the linker removes unused ones and their location is then -1. Log lines are caught through a
 * relay, so that a test can count the messages a failed build writes.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/renderer/gl/GLLayerTest.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// The relay is a plain function and cannot reach the fixture, so the lines are collected in a
// global that SetUp clears before each test.
std::vector<std::string> g_logLines;
void recordLog(const char* line) { g_logLines.emplace_back(line); }

class GLProgramTest : public test::GLLayerTest {
protected:
    void SetUp() override {
        GLLayerTest::SetUp();
        g_logLines.clear();
        setLogRelay(recordLog);
    }
    void TearDown() override {
        // The relay is removed first, so that messages written while objects are destroyed are not
        // recorded.
        setLogRelay(nullptr);
        _pool.clear();
        GLLayerTest::TearDown();
    }
    AutoreleasePool _pool;
};

const char* const kPlainVertex = R"(
attribute vec4 a_position;
void main() { gl_Position = a_position; }
)";
const char* const kPlainFragment = R"(
void main() { gl_FragColor = vec4(1.0); }
)";

// The count must cover the components of the uniform, because GL writes that many floats: 9 for a
// mat3, 16 for a mat4.
std::vector<GLfloat> uniformFloats(GLuint program, GLint location, std::size_t count) {
    std::vector<GLfloat> values(count);
    glGetUniformfv(program, location, values.data());
    return values;
}

// Works on text alone, so it needs neither the fixture nor GL.
TEST(GLProgramDefines, DefinesBecomeOneLinePerPiece) {
    struct Case {
        const char* defines;
        const char* converted;
    };
    // Only semicolons split the text, so "X 1 2" stays one define. Text that is not empty always
    // starts with a newline, and empty pieces are skipped: ";" gives just that newline, while an
    // empty text gives an empty result.
    for (const Case& c : {Case{"A;B 2", "\n#define A\n#define B 2\n"}, Case{"A", "\n#define A\n"},
                          Case{"A;", "\n#define A\n"}, Case{";", "\n"}, Case{"", ""},
                          Case{"A;;B", "\n#define A\n#define B\n"}, Case{"X 1 2;", "\n#define X 1 2\n"}}) {
        EXPECT_EQ(GLProgram::convertDefines(c.defines), c.converted) << "defines: \"" << c.defines << "\"";
    }
}

TEST_F(GLProgramTest, UniformHeaderDeclaresEveryBuiltinAndUsageFollowsUse) {
    // Pins the exact length of the header, so a change to its text, even to its spacing, shows up
    // here.
    EXPECT_EQ(std::strlen(GLProgram::SHADER_UNIFORMS), 425u);
    // The two stages together read each built-in that the loop below looks for. One left out could
    // be removed by the linker and would be reported at -1.
    const char* vertex = R"(
attribute vec4 a_position;
varying vec4 v;
void main() {
    vec4 p = CC_PMatrix * CC_MVMatrix * CC_MVPMatrix * a_position;
    p += CC_MultiViewPMatrix[3] * CC_MultiViewMVPMatrix[3] * a_position;
    p.xyz += CC_NormalMatrix * p.xyz;
    v = CC_Time + CC_SinTime + CC_CosTime + CC_Random01;
    gl_Position = p;
}
)";
    const char* fragment = R"(
varying vec4 v;
void main() {
    gl_FragColor = v + texture2D(CC_Texture0, v.xy) + texture2D(CC_Texture1, v.xy)
                 + texture2D(CC_Texture2, v.xy) + texture2D(CC_Texture3, v.xy);
}
)";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    for (int i = GLProgram::UNIFORM_P_MATRIX; i < GLProgram::UNIFORM_MAX; ++i) {
        EXPECT_NE(program->getBuiltinUniformLocation(static_cast<GLProgram::BuiltinUniform>(i)), -1) << i;
    }
    // The ambient color lies outside the range of the loop. These shaders do not use it, so it has
    // no location.
    EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_AMBIENT_COLOR), -1);
    const auto& usage = program->getBuiltinUsage();
    EXPECT_TRUE(usage.time && usage.normalMatrix && usage.mvpMatrix && usage.multiViewMvpMatrix && usage.mvMatrix &&
                usage.pMatrix && usage.multiViewPMatrix && usage.random);
    EXPECT_EQ(program->getUniform(GLProgram::UNIFORM_NAME_MVP_MATRIX), nullptr) << "built-ins are not user uniforms";
    // The samplers read units 0 to 3.
    for (GLint unit = 0; unit < 4; ++unit) {
        // Starting at -1 keeps a failed query from passing for unit 0.
        GLint value = -1;
        glGetUniformiv(program->getProgram(),
                       program->getBuiltinUniformLocation(
                           static_cast<GLProgram::BuiltinUniform>(GLProgram::UNIFORM_SAMPLER0 + unit)),
                       &value);
        EXPECT_EQ(value, unit);
    }
}

// With one sampler as the only active built-in, a draw has no matrix, time or random value to
// compute or send.
TEST_F(GLProgramTest, OnlyTheSamplerUsedMeansNoBuiltinWorkPerDraw) {
    const char* vertex = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() { gl_Position = a_position; v_texCoord = a_texCoord; }
)";
    const char* fragment = R"(
varying vec2 v_texCoord;
void main() { gl_FragColor = texture2D(CC_Texture0, v_texCoord); }
)";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    for (int i = 0; i < GLProgram::UNIFORM_MAX; ++i) {
        // Compares two conditions: a location must exist for the first sampler and must be missing
        // for the others.
        EXPECT_EQ(program->getBuiltinUniformLocation(static_cast<GLProgram::BuiltinUniform>(i)) != -1,
                  i == GLProgram::UNIFORM_SAMPLER0)
            << i;
    }
    const auto& usage = program->getBuiltinUsage();
    EXPECT_FALSE(usage.time || usage.normalMatrix || usage.mvpMatrix || usage.multiViewMvpMatrix || usage.mvMatrix ||
                 usage.pMatrix || usage.multiViewPMatrix || usage.random);
    EXPECT_EQ(program->getUniformValueCacheSize(), 1u) << "the sampler's unit, set once";
    // The value cache keeps its single entry, which shows that the call sent no further built-in
    // through it.
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    EXPECT_EQ(program->getUniformValueCacheSize(), 1u);
}

// Well-known attribute names are bound to set locations before linking, and the linker places the
// others. Arrays are listed once, under the name without brackets.
TEST_F(GLProgramTest, AttributesSitAtTheirFixedLocationsAndArraysUnderBareNames) {
    const char* vertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
attribute vec3 a_normal;
attribute vec4 a_blendWeight;
uniform vec4 u_palette[6];
uniform float u_scale;
varying vec4 v;
void main() {
    v = a_color * u_palette[int(a_blendWeight.x)] + vec4(a_normal, a_texCoord.x) * u_scale;
    gl_Position = a_position;
}
)";
    const char* fragment = "varying vec4 v; void main() { gl_FragColor = v; }";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    struct Case {
        const char* name;
        GLuint location;
    };
    // Location 6 for the normal leaves a gap after 2, so the linker's own numbering in order of
    // declaration would not pass here by chance.
    for (const Case& c : {Case{"a_position", 0}, Case{"a_color", 1}, Case{"a_texCoord", 2}, Case{"a_normal", 6}}) {
        const VertexAttribInfo* info = program->getVertexAttrib(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->index, c.location) << c.name;
        EXPECT_EQ(program->getAttribLocation(c.name), static_cast<GLint>(c.location));
    }
    const VertexAttribInfo* weight = program->getVertexAttrib("a_blendWeight");
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(static_cast<GLint>(weight->index), program->getAttribLocation("a_blendWeight"));
    // The exact slot of a_blendWeight depends on the driver, so the test only rules out the ones
    // already taken.
    for (GLuint taken : {0u, 1u, 2u, 6u}) {
        EXPECT_NE(weight->index, taken) << "the linker places the rest in free slots";
    }
    EXPECT_EQ(weight->type, static_cast<GLenum>(GL_FLOAT_VEC4));

    const UniformInfo* palette = program->getUniform("u_palette");
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->size, 6);
    EXPECT_EQ(palette->type, static_cast<GLenum>(GL_FLOAT_VEC4));
    EXPECT_EQ(palette->location, program->getUniformLocation("u_palette"));
    EXPECT_EQ(program->getUniform("u_palette[0]"), nullptr);
    ASSERT_NE(program->getUniform("u_scale"), nullptr);
    EXPECT_EQ(program->getUniform("u_scale")->type, static_cast<GLenum>(GL_FLOAT));
}

// The same broken text is tried in each stage: first as a fragment shader through init, then as a
// vertex shader through create.
TEST_F(GLProgramTest, CompileErrorsComeBackWithTheShaderLog) {
    const char* broken = "void main() { gl_FragColor = vec4(undeclared_thing); }";
    auto* program = new GLProgram();
    EXPECT_FALSE(program->initWithByteArrays(kPlainVertex, broken));
    EXPECT_NE(program->getFragmentShaderLog().find("undeclared_thing"), std::string::npos)
        << program->getFragmentShaderLog();
    EXPECT_TRUE(program->getVertexShaderLog().empty()) << "the vertex stage compiled";
    program->release();

    EXPECT_EQ(GLProgram::createWithByteArrays(broken, kPlainFragment), nullptr);
    // One line in total means that create logged its failure once and that the direct init call
    // logged nothing, leaving its message in getFragmentShaderLog.
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_NE(g_logLines[0].find("compiling"), std::string::npos) << g_logLines[0];
}

// Each stage is valid alone, so compiling succeeds and the mismatch appears only when the two are
// linked.
TEST_F(GLProgramTest, AFailedLinkGivesNoProgramAndLogsItsLogOnce) {
    // The fragment stage reads a varying that no vertex stage writes.
    const char* fragment = "varying vec4 v_missing; void main() { gl_FragColor = v_missing; }";
    auto* program = new GLProgram();
    ASSERT_TRUE(program->initWithByteArrays(kPlainVertex, fragment));
    EXPECT_FALSE(program->link());
    EXPECT_EQ(program->getProgram(), 0u);
    EXPECT_FALSE(program->getLinkLog().empty());
    // Calling this after a failed link must find nothing: there is no program to ask, and the
    // locations stay at -1.
    program->updateUniforms();
    for (int i = 0; i < GLProgram::UNIFORM_MAX; ++i) {
        EXPECT_EQ(program->getBuiltinUniformLocation(static_cast<GLProgram::BuiltinUniform>(i)), -1);
    }
    program->release();

    EXPECT_EQ(GLProgram::createWithByteArrays(kPlainVertex, fragment), nullptr);
    // The single line comes from create. The direct link call above kept its message in getLinkLog
    // and wrote nothing to the relay.
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_NE(g_logLines[0].find("linking"), std::string::npos) << g_logLines[0];
    EXPECT_TRUE(test::noGLError());
}

TEST_F(GLProgramTest, DefinesAndFilesReachTheCompiler) {
    // Builds only if RED is defined and GREEN equals 2, so a successful build proves that both
    // arrived.
    const char* fragment = R"(
#if !defined(RED) || GREEN != 2
#error the defines did not arrive
#endif
void main() { gl_FragColor = vec4(1.0, float(GREEN) * 0.5, 0.0, 1.0); }
)";
    // Three arguments: defines; four: headers (first in each stage) and defines.
    EXPECT_NE(GLProgram::createWithByteArrays(kPlainVertex, fragment, "RED;GREEN 2"), nullptr);
    EXPECT_EQ(GLProgram::createWithByteArrays(kPlainVertex, fragment, "RED"), nullptr);
    // Each half comes by a different way: GREEN from the header text and RED from the defines.
    // Taking away the defines, as in the next call, must break the build.
    EXPECT_NE(GLProgram::createWithByteArrays(kPlainVertex, fragment, "#define GREEN 2\n", "RED"), nullptr);
    EXPECT_EQ(GLProgram::createWithByteArrays(kPlainVertex, fragment, "#define GREEN 2\n", ""), nullptr);

    const test::ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path();
    // The streams are temporaries and close at the end of their statements, so both files are
    // complete before they are read.
    std::ofstream(folder / "plain.vsh") << kPlainVertex;
    std::ofstream(folder / "defined.fsh") << fragment;
    GLProgram* fromFiles = GLProgram::createWithFilenames((folder / "plain.vsh").string(),
                                                          (folder / "defined.fsh").string(), "RED;GREEN 2");
    EXPECT_NE(fromFiles, nullptr);
    EXPECT_EQ(GLProgram::createWithFilenames((folder / "missing.vsh").string(), (folder / "defined.fsh").string(), "",
                                             "RED;GREEN 2"),
              nullptr)
        << "an unreadable file reaches the compiler as an empty text";
}

// The program remembers the last bytes sent to each location and skips a call that would send the
// same ones again.
TEST_F(GLProgramTest, UniformSettersSkipValuesAlreadySent) {
    const char* fragment = R"(
uniform vec4 u_vec;
uniform float u_list[3];
uniform int u_int;
void main() { gl_FragColor = u_vec + vec4(u_list[0] + u_list[1] + u_list[2] + float(u_int)); }
)";
    GLProgram* program = GLProgram::createWithByteArrays(kPlainVertex, fragment);
    ASSERT_NE(program, nullptr);
    // The raw glUniform calls below write to the current program, so this one must be made current
    // first.
    program->use();
    const GLuint name = program->getProgram();
    const GLint vec = program->getUniformLocation("u_vec");
    const GLint list = program->getUniformLocation("u_list");
    const GLint integer = program->getUniformLocation("u_int");

    // A skipped setter leaves what GL holds: change GL behind the cache to see it.
    program->setUniformLocationWith4f(vec, 1, 2, 3, 4);
    glUniform4f(vec, 9, 9, 9, 9);
    program->setUniformLocationWith4f(vec, 1, 2, 3, 4);
    EXPECT_EQ(uniformFloats(name, vec, 4), (std::vector<GLfloat>{9, 9, 9, 9})) << "same value: skipped";
    program->setUniformLocationWith4f(vec, 1, 2, 3, -0.0f);
    EXPECT_EQ(uniformFloats(name, vec, 4)[0], 1.0f) << "-0 and +0 differ bytewise: sent";

    // The cache first holds {5} and then {5, 6}, because the longer array cannot be covered by the
    // shorter one. After that, {5} matches the start of the cache and is not sent.
    const GLfloat one[] = {5};
    const GLfloat two[] = {5, 6};
    program->setUniformLocationWith1fv(list, one, 1);
    program->setUniformLocationWith1fv(list, two, 2);
    EXPECT_EQ(uniformFloats(name, list, 1)[0], 5.0f);
    GLfloat second = 0;
    glGetUniformfv(name, program->getUniformLocation("u_list[1]"), &second);
    EXPECT_EQ(second, 6.0f) << "a longer array than cached is sent";
    // Writes 7 without the cache knowing. If the next setter did send its value, the read below
    // would give 5.
    glUniform1f(list, 7);
    program->setUniformLocationWith1fv(list, one, 1);
    EXPECT_EQ(uniformFloats(name, list, 1)[0], 7.0f) << "a shorter array equal to the cached prefix is skipped";

    program->setUniformLocationWith1i(integer, 3);
    GLint read = 0;
    glGetUniformiv(name, integer, &read);
    EXPECT_EQ(read, 3);
    // A location of -1 is what a missing uniform has, so setters must accept it quietly.
    program->setUniformLocationWith1fv(list, nullptr, 2);
    program->setUniformLocationWith4f(-1, 1, 1, 1, 1);
    EXPECT_TRUE(test::noGLError()) << "null arrays and location -1 reach no GL call";
}

// Fixed values for projection, frame count and interval make each built-in predictable, so the
// test can compute the same numbers and compare them.
TEST_F(GLProgramTest, BuiltinMatricesAndTimeComeFromTheEnvironment) {
    struct Director : GLEnvironment {
        Mat4 projection;
        Mat4 projectionMatrix(std::size_t) const override { return projection; }
        unsigned int frameCount() const override { return 30; }
        float animationInterval() const override { return 0.1f; }
    } director;
    Mat4::createOrthographicOffCenter(0, 100, 0, 50, -1, 1, &director.projection);
    // The environment keeps a pointer to a local object, so it is reset to null before this
    // function returns.
    setGLEnvironment(&director);

    // Each built-in checked below must be read by a stage, or its location would be -1 and there
    // would be nothing to compare.
    const char* vertex = R"(
attribute vec4 a_position;
varying vec4 v;
void main() {
    v = CC_Time + CC_MVMatrix[0] + vec4(CC_NormalMatrix[0], 1.0);
    gl_Position = CC_MVPMatrix * a_position + CC_PMatrix * a_position;
}
)";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, "varying vec4 v; void main() { gl_FragColor = v; }");
    ASSERT_NE(program, nullptr);
    Mat4 modelView;
    Mat4::createScale(2, 4, 8, &modelView);
    // Element 12 is the x translation of a matrix stored by columns. It must show up in the model
    // view matrix but not in the normal matrix.
    modelView.m[12] = 5;
    program->use();
    program->setUniformsForBuiltins(modelView);
    setGLEnvironment(nullptr);

    const GLuint name = program->getProgram();
    Mat4 mvp;
    // The projection stands on the left, so a vertex is moved by the model view matrix first. The
    // other order would give a different matrix.
    Mat4::multiply(director.projection, modelView, &mvp);
    auto expectMatrix = [&](GLProgram::BuiltinUniform which, const float* expected, int count) {
        const auto read = uniformFloats(name, program->getBuiltinUniformLocation(which), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_NEAR(read[i], expected[i], 1e-5f) << "uniform " << which << " element " << i;
        }
    };
    expectMatrix(GLProgram::UNIFORM_P_MATRIX, director.projection.m, 16);
    expectMatrix(GLProgram::UNIFORM_MV_MATRIX, modelView.m, 16);
    expectMatrix(GLProgram::UNIFORM_MVP_MATRIX, mvp.m, 16);
    // Inverse transpose of a scale without its translation: the reciprocal scale.
    const float normal[9] = {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f};
    expectMatrix(GLProgram::UNIFORM_NORMAL_MATRIX, normal, 9);
    // The time is frames times interval, 30 * 0.1 = 3 seconds, so the four components are 0.3, 3,
    // 6 and 12.
    const float t = 30 * 0.1f;
    const float time[4] = {t / 10, t, 2 * t, 4 * t};
    expectMatrix(GLProgram::UNIFORM_TIME, time, 4);
}

// After reset the program names no GL objects and remembers no sent values, so a later build
// starts with an empty cache and does not skip a value that the new program never got.
TEST_F(GLProgramTest, ResetForgetsTheGLObjectsAndTheValueCache) {
    GLProgram* program = GLProgram::createWithByteArrays(kPlainVertex, kPlainFragment);
    ASSERT_NE(program, nullptr);
    // Saved before the reset, because the program forgets this name and it is needed below to
    // delete the GL object.
    const GLuint name = program->getProgram();
    EXPECT_NE(program->getDescription().find("Program = " + std::to_string(name)), std::string::npos);
    program->reset();
    EXPECT_NE(program->getDescription().find("| Program = 0, VertexShader = 0, FragmentShader = 0>"), std::string::npos)
        << program->getDescription();
    EXPECT_EQ(program->getUniformValueCacheSize(), 0u);
    glDeleteProgram(name);  // reset leaves the GL object to whoever reloads
}

}  // namespace
}  // namespace stage2d
