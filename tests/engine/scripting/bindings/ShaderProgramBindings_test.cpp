// Shader programs from scripts on a real GL context: programs made from shader
// files, uniforms set from numbers and tables and read back from GL, uniform
// and attribute records, sprites drawn with a script's program, and program
// state attributes fed from a bound array buffer (or skipped without one).

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GLProgramBindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/ProgramStateCache.h"
#include "renderer/gl/RenderState.h"
#include "renderer/image/Image.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "scene/sprite/Sprite.h"
#include "support/GLContext.h"

namespace {

using stage2d::GLProgram;
using stage2d::GLProgramState;

std::vector<std::string>& shaderLogLines() {
    static std::vector<std::string> lines;
    return lines;
}

// Every uniform kind the array functions set, each used so that none is
// optimised away.
constexpr const char* kUniformVertexShader =
    "attribute vec4 a_position;\n"
    "uniform mat4 u_m4[2];\n"
    "uniform mat3 u_m3;\n"
    "uniform mat2 u_m2;\n"
    "uniform ivec2 u_i2[2];\n"
    "uniform ivec3 u_i3;\n"
    "uniform ivec4 u_i4;\n"
    "uniform vec4 u_v4;\n"
    "uniform float u_f;\n"
    "varying vec4 v_sum;\n"
    "void main() {\n"
    "  v_sum = vec4(u_m3[2], 1.0) + vec4(u_m2[1], 0.0, 0.0) + vec4(vec2(u_i2[0] + u_i2[1]), 0.0, 0.0)\n"
    "        + vec4(vec3(u_i3), 0.0) + vec4(u_i4) + u_v4 + vec4(u_f);\n"
    "  gl_Position = u_m4[0] * u_m4[1] * a_position;\n"
    "}\n";
constexpr const char* kSumFragmentShader =
    "varying vec4 v_sum;\n"
    "void main() { gl_FragColor = v_sum; }\n";

// A sprite's program: its place moved by a matrix, its colour from a uniform.
// A program state sends every user uniform it tracks at each draw (zero when
// the state was never given a value), so values that a script sets on the
// program itself last only in uniforms no state tracks: those named with the
// engine's "CC_" prefix.
constexpr const char* kSpriteVertexShader =
    "attribute vec4 a_position;\n"
    "uniform mat4 CC_move;\n"
    "void main() { gl_Position = CC_PMatrix * CC_move * a_position; }\n";
constexpr const char* kColourFragmentShader =
    "uniform vec4 CC_tint;\n"
    "void main() { gl_FragColor = CC_tint; }\n";

// A program state's attribute straight to clip space, drawn red.
constexpr const char* kClipVertexShader =
    "attribute vec4 a_position;\n"
    "void main() { gl_Position = a_position; }\n";
constexpr const char* kRedFragmentShader = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

// Hands the GL layer the director's projection, which the scene's camera
// loads while it renders (the player's start-up connects the two).
struct DirectorProjection : stage2d::GLEnvironment {
    stage2d::Mat4 projectionMatrix(std::size_t index) const override {
        return stage2d::Director::getInstance()->getProjectionMatrix(index);
    }
};

class ShaderProgramBindingTest : public GLProgramBindingTest {
protected:
    static constexpr int kView = 16;

    void SetUp() override {
        GLProgramBindingTest::SetUp();
        shaderLogLines().clear();
        stage2d::setLogRelay([](const char* line) { shaderLogLines().emplace_back(line); });
        for (const auto& [name, text] :
             {std::pair{"sum.vsh", kUniformVertexShader}, std::pair{"sum.fsh", kSumFragmentShader},
              std::pair{"sprite.vsh", kSpriteVertexShader}, std::pair{"colour.fsh", kColourFragmentShader},
              std::pair{"clip.vsh", kClipVertexShader}, std::pair{"red.fsh", kRedFragmentShader},
              std::pair{"broken.fsh", "void main() { gl_FragColor = vec4(undeclaredThing); }\n"}}) {
            folder.write(std::string("scratch/") + name, text);
        }
    }
    void TearDown() override {
        stage2d::setLogRelay(nullptr);
        GLProgramBindingTest::TearDown();
    }

    static bool logged(const std::string& part) {
        for (const std::string& line : shaderLogLines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    // The linked program "p" made from two scratch files, current, with the
    // locations of the named uniforms as globals "loc_<name>".
    void makeProgram(const char* vertexFile, const char* fragmentFile, std::initializer_list<const char*> uniforms) {
        ASSERT_EQ(run(std::string("p = cc.GLProgram:create(scratch .. '/") + vertexFile + "', scratch .. '/" +
                      fragmentFile + "')\nassert(p:link())\np:updateUniforms()\np:use()"),
                  "");
        program = global<GLProgram>("p", "cc.GLProgram");
        ASSERT_NE(program, nullptr);
        for (const char* name : uniforms) {
            const GLint location = program->getUniformLocation(name);
            ASSERT_GE(location, 0) << name;
            script.setGlobal((std::string("loc_") + name).c_str(), std::to_string(location));
        }
        ASSERT_EQ(run("for k, v in pairs(_G) do if k:sub(1, 4) == 'loc_' then _G[k] = tonumber(v) end end"), "");
    }

    std::vector<GLfloat> floats(const char* name, int count) const {
        std::vector<GLfloat> values(static_cast<size_t>(count));
        glGetUniformfv(program->getProgram(), glGetUniformLocation(program->getProgram(), name), values.data());
        return values;
    }
    std::vector<GLint> ints(const char* name, int count) const {
        std::vector<GLint> values(static_cast<size_t>(count));
        glGetUniformiv(program->getProgram(), glGetUniformLocation(program->getProgram(), name), values.data());
        return values;
    }

    GLProgram* program = nullptr;
};

std::vector<GLfloat> counting(int from, int count) {
    std::vector<GLfloat> values;
    for (int i = 0; i < count; ++i) values.push_back(static_cast<GLfloat>(from + i));
    return values;
}

TEST_F(ShaderProgramBindingTest, ArrayUniformsReadBackFromGL) {
    makeProgram("sum.vsh", "sum.fsh", {"u_m4", "u_m3", "u_m2", "u_i2", "u_i3", "u_i4"});
    ASSERT_EQ(run("local sixteen, thirtyTwo = {}, {}\n"
                  "for i = 1, 32 do thirtyTwo[i] = i; if i <= 16 then sixteen[i] = 100 + i end end\n"
                  "assert(rawequal(p:setUniformLocationWithMatrix4fv(loc_u_m4, thirtyTwo, 2), p))"),
              "");
    EXPECT_EQ(floats("u_m4[0]", 16), counting(1, 16));
    EXPECT_EQ(floats("u_m4[1]", 16), counting(17, 16));

    // Sixteen numbers for two matrices: the missing entries read as 0.
    ASSERT_EQ(run("local sixteen = {}\nfor i = 1, 16 do sixteen[i] = 100 + i end\n"
                  "p:setUniformLocationWithMatrix4fv(loc_u_m4, sixteen, 2)"),
              "");
    EXPECT_EQ(floats("u_m4[0]", 16), counting(101, 16));
    EXPECT_EQ(floats("u_m4[1]", 16), std::vector<GLfloat>(16, 0.0f));

    ASSERT_EQ(run("p:setUniformLocationWithMatrix3fv(loc_u_m3, {1, 2, 3, 4, 5, 6, 7, 8, 9.5}, 1)\n"
                  "p:setUniformLocationWithMatrix2fv(loc_u_m2, {0.25, 0.5, 0.75, 1}, 1)\n"
                  "assert(rawequal(p:setUniformLocationWith2iv(loc_u_i2, {1, 2, 3, 4}, 2), p))\n"
                  "p:setUniformLocationWith3iv(loc_u_i3, {-1.9, 2.9, 1e3}, 1)\n"
                  "p:setUniformLocationWith4iv(loc_u_i4, {5, 6, 7, 8}, 1)"),
              "");
    EXPECT_EQ(floats("u_m3", 9), (std::vector<GLfloat>{1, 2, 3, 4, 5, 6, 7, 8, 9.5f}));
    EXPECT_EQ(floats("u_m2", 4), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(ints("u_i2[0]", 2), (std::vector<GLint>{1, 2}));
    EXPECT_EQ(ints("u_i2[1]", 2), (std::vector<GLint>{3, 4}));
    EXPECT_EQ(ints("u_i3", 3), (std::vector<GLint>{-1, 2, 1000}));
    EXPECT_EQ(ints("u_i4", 4), (std::vector<GLint>{5, 6, 7, 8}));

    // One truncated number for a pair: the second reads as 0; the next element stays.
    ASSERT_EQ(run("p:setUniformLocationWith2iv(loc_u_i2, {1.9}, 1)"), "");
    EXPECT_EQ(ints("u_i2[0]", 2), (std::vector<GLint>{1, 0}));
    EXPECT_EQ(ints("u_i2[1]", 2), (std::vector<GLint>{3, 4}));

    // A count of 0 sets nothing, on a uniform set before or never set.
    makeProgram("sum.vsh", "sum.fsh", {"u_m3", "u_i4"});
    ASSERT_EQ(run("p:setUniformLocationWith4iv(loc_u_i4, {5, 6, 7, 8}, 1)\n"
                  "assert(rawequal(p:setUniformLocationWith4iv(loc_u_i4, {}, 0), p))\n"
                  "p:setUniformLocationWithMatrix3fv(loc_u_m3, {1, 2}, 0)"),
              "");
    EXPECT_EQ(ints("u_i4", 4), (std::vector<GLint>{5, 6, 7, 8}));
    EXPECT_EQ(floats("u_m3", 9), std::vector<GLfloat>(9, 0.0f));
}

TEST_F(ShaderProgramBindingTest, ArrayUniformsRefuseWhatTheyCannotRead) {
    makeProgram("sum.vsh", "sum.fsh", {"u_m4", "u_i3"});
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"p:setUniformLocationWith3iv(loc_u_i3, {1, 2, 3}, 'x')",
         "Parse params error in the lua_stage2d_GLProgram_setUniformLocationWith3iv"},
        {"p:setUniformLocationWithMatrix2fv('here', {}, 1)",
         "Parse params error in the lua_stage2d_GLProgram_setUniformLocationWithMatrix2fv"},
        // 16 x 268435457 values wrap to 16 in 32 bits: the buffer would be one
        // matrix while GL reads the full count.
        {"p:setUniformLocationWithMatrix4fv(loc_u_m4, {}, 268435457)",
         "Allocate matrixArry in the lua_stage2d_GLProgram_setUniformLocationWithMatrix4fv failed!"},
        {"p:setUniformLocationWith2iv(loc_u_m4, {}, 4294967295)",
         "Allocate intArray in the lua_stage2d_GLProgram_setUniformLocationWith2iv failed!"},
        {"p:setUniformLocationWithMatrix3fv(loc_u_m4, {})",
         "cc.GLProgram:setUniformLocationWithMatrix3fv has wrong number of arguments: 2, was expecting 3 \n"},
        {"p:setUniformLocationWith4iv(1, {}, 1, 1)",
         "cc.GLProgram:setUniformLocationWith4iv has wrong number of arguments: 4, was expecting 3 \n"},
        {"cc.GLProgram.setUniformLocationWith2iv(cc.Node:create(), 0, {}, 1)",
         "error in function 'lua_stage2d_GLProgram_setUniformLocationWith2iv'.\n     argument #1 is 'cc.Node'; "
         "'cc.GLProgram' expected.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.error);
    }
    // Nothing reached the program: the first matrix is still GL's initial zeros.
    EXPECT_EQ(floats("u_m4[0]", 16), std::vector<GLfloat>(16, 0.0f));
}

TEST_F(ShaderProgramBindingTest, FloatUniformsFromOneToFourNumbers) {
    makeProgram("sum.vsh", "sum.fsh", {"u_v4"});
    EXPECT_EQ(run("assert(select('#', p:setUniformLocationF32(loc_u_v4, 1, 0.5, 0.25, 2)) == 0)"), "");
    EXPECT_EQ(floats("u_v4", 4), (std::vector<GLfloat>{1, 0.5f, 0.25f, 2}));
    EXPECT_EQ(run("p:setUniformLocationF32(loc_u_v4 + 0.9, 'x')"), "");  // nothing converts: nothing set
    EXPECT_EQ(floats("u_v4", 4), (std::vector<GLfloat>{1, 0.5f, 0.25f, 2}));

    makeProgram("sum.vsh", "sum.fsh", {"u_f"});
    EXPECT_EQ(run("p:setUniformLocationF32(loc_u_f, 0.5)"), "");
    EXPECT_EQ(floats("u_f", 1), std::vector<GLfloat>{0.5f});

    EXPECT_EQ(run("p:setUniformLocationF32(1, 2, 3, 4, 5, 6)"),
              " cc.GLProgram:setUniformLocationF32 has wrong number of arguments: 6, was expecting 2\n");
    EXPECT_EQ(run("p:setUniformLocationF32(1)"),
              " cc.GLProgram:setUniformLocationF32 has wrong number of arguments: 1, was expecting 2\n");
}

TEST_F(ShaderProgramBindingTest, RecordsOfUniformsAndAttributes) {
    makeProgram("sum.vsh", "sum.fsh", {"u_v4"});
    script.setGlobal("glName", std::to_string(program->getProgram()));
    EXPECT_EQ(run("local u = p:getUniform('u_v4')\n"
                  "assert(u.location == loc_u_v4 and u.size == 1 and u.type == 0x8B52 and u.name == 'u_v4')\n"
                  "assert(math.type(u.location) == 'integer')\n"
                  "assert(p:getUniform('u_unused') == nil and p:getUniform('CC_PMatrix') == nil)\n"
                  "assert(select('#', p:getUniform({})) == 0)\n"
                  "local a = p:getVertexAttrib('a_position')\n"
                  "assert(a.index == 0 and a.size == 1 and a.type == 0x8B52 and a.name == 'a_position')\n"
                  "assert(p:getVertexAttrib('a_color') == nil)\n"
                  "assert(p:getProgram() == tonumber(glName) and math.type(p:getProgram()) == 'integer')"),
              "");
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"p:getUniform()", "cc.GLProgram:getUniform has wrong number of arguments: 0, was expecting 1 \n"},
        {"p:getVertexAttrib('a', 'b')",
         "cc.GLProgram:getVertexAttrib has wrong number of arguments: 2, was expecting 1 \n"},
        {"p:getProgram(1)", "cc.GLProgram:getProgram has wrong number of arguments: 1, was expecting 0\n"},
        {"cc.GLProgram:create('a.vsh')", "cc.GLProgram:create wrong number of arguments: 1, was expecting 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.error);
    }
}

// The program comes back unlinked also when a stage does not compile, and
// the compiler's own words are in the log.
TEST_F(ShaderProgramBindingTest, CreateKeepsAProgramThatFailedToCompileAndLogsWhy) {
    EXPECT_EQ(run("local p = cc.GLProgram:create(scratch .. '/clip.vsh', scratch .. '/broken.fsh')\n"
                  "assert(tolua.type(p) == 'cc.GLProgram')\n"
                  "assert(p:getFragmentShaderLog():find('undeclaredThing'))\n"
                  "assert(select('#', cc.GLProgram:create({}, 'x')) == 0)"),
              "");
    EXPECT_TRUE(logged("broken.fsh")) << "the failing files are named";
    EXPECT_TRUE(logged("undeclaredThing")) << "the compiler's log is written";

    shaderLogLines().clear();
    EXPECT_EQ(run("local p = cc.GLProgram:create(scratch .. '/clip.vsh', scratch .. '/red.fsh')\n"
                  "assert(p:getProgram() ~= 0 and p:link())"),
              "");
    EXPECT_TRUE(shaderLogLines().empty()) << "a program that compiles logs nothing";
}

// A sprite drawn with a script's program, into a 16 x 16 target seen by an
// orthographic camera of its size.
TEST_F(ShaderProgramBindingTest, ASpriteDrawsWithTheScriptsProgramAndUniforms) {
    {
        auto* image = new stage2d::Image();
        const std::vector<unsigned char> white(4 * 4 * 4, 255);
        image->initWithRawData(white.data(), static_cast<ssize_t>(white.size()), 4, 4, 8, true);
        ASSERT_TRUE(image->saveToFile(folder.file("scratch/white.png"), false));
        image->release();
    }
    const stage2d::experimental::Viewport previousViewport = stage2d::Camera::getDefaultViewport();
    stage2d::Camera::setDefaultViewport(stage2d::experimental::Viewport{0, 0, kView, kView});
    DirectorProjection projection;
    stage2d::setGLEnvironment(&projection);
    auto renderer = std::make_unique<stage2d::Renderer>();
    renderer->initGLView();
    stage2d::test::OffscreenTarget target(kView, kView);

    makeProgram("sprite.vsh", "colour.fsh", {"CC_tint", "CC_move"});
    ASSERT_EQ(run("p:setUniformLocationF32(loc_CC_tint, 1, 0, 0, 1)\n"
                  "p:setUniformLocationWithMatrix4fv(loc_CC_move, {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}, 1)\n"
                  "sprite = cc.Sprite:create(scratch .. '/white.png')\n"
                  "sprite:setGLProgram(p)\n"
                  "sprite:setPosition(4, 4)\n"
                  "sprite:retain()"),
              "");
    auto* sprite = global<stage2d::Sprite>("sprite", "cc.Sprite");
    ASSERT_NE(sprite, nullptr);
    auto render = [&] {
        target.bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        stage2d::Scene* scene = stage2d::Scene::createWithSize(stage2d::Size(kView, kView));
        scene->getDefaultCamera()->setVisible(false);
        scene->addChild(stage2d::Camera::createOrthographic(kView, kView, -1, 1));
        scene->addChild(sprite);
        scene->onEnter();
        scene->render(renderer.get(), stage2d::Mat4());
        scene->onExit();
        scene->removeChild(sprite);
    };
    using Pixel = std::array<uint8_t, 4>;
    render();
    EXPECT_EQ(target.pixel(4, 4), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(target.pixel(12, 4), (Pixel{0, 0, 0, 255}));

    // Eight pixels to the right, through the matrix uniform.
    ASSERT_EQ(run("p:use()\n"
                  "p:setUniformLocationWithMatrix4fv(loc_CC_move, {1,0,0,0, 0,1,0,0, 0,0,1,0, 8,0,0,1}, 1)\n"
                  "p:setUniformLocationF32(loc_CC_tint, 0, 1, 0, 1)"),
              "");
    render();
    EXPECT_EQ(target.pixel(4, 4), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(target.pixel(12, 4), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(target.pixel(12, 12), (Pixel{0, 0, 0, 255}));

    EXPECT_EQ(run("sprite:release()"), "");
    renderer.reset();
    stage2d::setGLEnvironment(nullptr);
    stage2d::Camera::setDefaultViewport(previousViewport);
}

// The script's number is an offset into the array buffer bound when the state
// is applied; without one the attribute is left out of the draw and logged,
// instead of the driver reading the number as an address.
TEST_F(ShaderProgramBindingTest, AttributesAreOffsetsIntoTheBoundArrayBuffer) {
    makeProgram("clip.vsh", "red.fsh", {});
    ASSERT_EQ(run("s = cc.GLProgramState:create(p)\n"
                  "assert(rawequal(s:setVertexAttribPointer('a_position', 2, 5126, false, 8, 16), s))\n"
                  "assert(select('#', s:setVertexAttribPointer('a_position', 'x', 5126, false, 8, 0)) == 0)\n"
                  "s:setVertexAttribPointer('a_missing', 2, 5126, false, 8, 0)"),
              "");
    auto* state = global<GLProgramState>("s", "cc.GLProgramState");
    ASSERT_NE(state, nullptr);

    // Two leading vertices the offset skips, then two triangles over the whole target.
    const GLfloat vertices[] = {9, 9, 9, 9, -1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);

    stage2d::test::OffscreenTarget target(8, 8);
    auto draw = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        state->apply(stage2d::Mat4());
        glDrawArrays(GL_TRIANGLES, 0, 6);
    };
    using Pixel = std::array<uint8_t, 4>;
    draw();
    EXPECT_EQ(target.pixel(2, 5), (Pixel{255, 0, 0, 255}));
    EXPECT_TRUE(shaderLogLines().empty());

    // No buffer bound: nothing is read from the number, the draw covers nothing.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ASSERT_EQ(run("s:setVertexAttribPointer('a_position', 2, 5126, false, 8, 123456789)"), "");
    draw();
    draw();
    EXPECT_EQ(target.pixel(2, 5), (Pixel{0, 0, 0, 255}));
    GLint enabled = 1;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    ASSERT_EQ(shaderLogLines().size(), 1u) << "one line per attribute, not per draw";
    EXPECT_NE(shaderLogLines()[0].find("a_position"), std::string::npos);
    EXPECT_TRUE(stage2d::test::noGLError());

    // A buffer bound again feeds it again (the state cache turns the attribute back on).
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    ASSERT_EQ(run("s:setVertexAttribPointer('a_position', 2, 5126, false, 8, 16)"), "");
    draw();
    EXPECT_EQ(target.pixel(2, 5), (Pixel{255, 0, 0, 255}));
    // Leave attribute 0 as a fresh context has it: off, and no longer naming the buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    stage2d::GL::enableVertexAttribs(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDeleteBuffers(1, &buffer);

    EXPECT_EQ(run("s:setVertexAttribPointer('a_position', 2)"),
              "cc.GLProgramState:setVertexAttribPointer has wrong number of arguments: 2, was expecting 6 \n");
}

}  // namespace
