/*
 * Runs Lua chunks against the script bindings of shader programs, the program cache and program
 * states, and compares the error text each chunk returns, where an empty string means it ran
 * through. What Lua can judge itself, such as the identity of two proxies, is asserted inside the
 * chunk. What only GL knows, such as a uniform's value, is read back in C++ through the engine
 * object fetched from a script global. Later chunks of a test build on globals that earlier ones
 * set, so their order matters.
 */
#include <string>

#include "GLProgramBindingFixture.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/ProgramStateCache.h"
#include "renderer/gl/RenderState.h"
#include "support/GLContext.h"

namespace {

using stage2d::GLProgram;
using stage2d::GLProgramCache;
using stage2d::GLProgramState;

// The script bindings of programs, their cache and program states, on a real
// GL context. Shaders are given to scripts as globals.
class GLBindingTest : public GLProgramBindingTest {
protected:
    void SetUp() override {
        GLProgramBindingTest::SetUp();
        script.setGlobal("vsh",
                         "attribute vec4 a_position;\n"
                         "void main() { gl_Position = a_position; }\n");
        // GREEN has a default, so this source builds with and without defines. All three uniforms
        // feed the output because a GLSL compiler may drop unused ones, and the program state test
        // counts exactly three.
        script.setGlobal("fsh",
                         "#ifndef GREEN\n#define GREEN 1.0\n#endif\n"
                         "uniform float u_scale; uniform int u_mode; uniform vec2 u_pair;\n"
                         "void main() { gl_FragColor = vec4(u_scale, GREEN, u_pair.x, float(u_mode)); }\n");
        // The #error stops compilation unless GREEN is defined, so a successful build proves that
        // the defines reached the compiler.
        script.setGlobal("needsDefine",
                         "#ifndef GREEN\n#error no GREEN\n#endif\n"
                         "void main() { gl_FragColor = vec4(GREEN); }\n");
    }
};

// rawequal bypasses any __eq metamethod, so the checks below show that a chained call returns the
// very same Lua value, not merely an equal one.
TEST_F(GLBindingTest, ProgramsAreBuiltUsedAndQueriedFromScripts) {
    // A single define is given bare, as 'GREEN 0.5', while the form with one more string carries
    // the whole #define line. A failed create returns nil, but a failed init returns false and
    // leaves an object whose log can still be read. Binding a_position to 3 before linking does
    // not move it: it still ends up at 0.
    EXPECT_EQ(run("p = cc.GLProgram:createWithByteArrays(vsh, fsh)\n"
                  "assert(tolua.type(p) == 'cc.GLProgram')\n"
                  "assert(p:getAttribLocation('a_position') == 0)\n"
                  "assert(rawequal(p:use(), p))\n"
                  "assert(rawequal(p:setUniformsForBuiltins(), p))\n"
                  "assert(rawequal(p:setUniformsForBuiltins({1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}), p))\n"
                  "assert(cc.GLProgram:createWithByteArrays(vsh, needsDefine) == nil)\n"
                  "assert(cc.GLProgram:createWithByteArrays(vsh, needsDefine, 'GREEN 0.5') ~= nil)\n"
                  "assert(cc.GLProgram:createWithByteArrays(vsh, needsDefine, '#define GREEN 0.5\\n', '') ~= nil)\n"
                  "local q = cc.GLProgram:new()\n"
                  "assert(q:initWithByteArrays(vsh, 'void main() { gl_FragColor = vec4(oops); }') == false)\n"
                  "assert(q:getFragmentShaderLog():find('oops'))\n"
                  "local r = cc.GLProgram:new()\n"
                  "assert(r:initWithByteArrays(vsh, fsh, 'GREEN 0.25'))\n"
                  "assert(rawequal(r:bindAttribLocation('a_position', 3), r))\n"
                  "assert(r:link())\n"
                  "assert(r:getAttribLocation('a_position') == 0, 'the fixed location wins')\n"
                  "r:updateUniforms()\n"
                  "assert(p.setUniformLocationWith1i == nil)"),
              "");

    GLProgram* program = global<GLProgram>("p", "cc.GLProgram");
    ASSERT_NE(program, nullptr);
    // The linker picks uniform locations, so the number is looked up here and handed over as text,
    // which the script turns back with tonumber.
    script.setGlobal("modeLocation", std::to_string(program->getUniformLocation("u_mode")));
    // The setter works on the current program.
    EXPECT_EQ(run("p:use()\nassert(rawequal(p:setUniformLocationI32(tonumber(modeLocation), 3), p))"), "");
    GLint mode = 0;
    glGetUniformiv(program->getProgram(), program->getUniformLocation("u_mode"), &mode);
    EXPECT_EQ(mode, 3);

    struct Case {
        const char* code;
        const char* error;
    };
    // The messages carry the C++ name setUniformLocationWith1i, although scripts can only reach
    // the method as setUniformLocationI32. The count message also answers a call whose count fits
    // but whose types do not: four arguments with a table in third place give "4, was expecting
    // 4".
    const Case cases[] = {
        {"p:setUniformLocationI32(1)",
         "cc.GLProgram:setUniformLocationWith1i has wrong number of arguments: 1, was expecting 2 \n"},
        {"p:setUniformLocationI32(1, 'x')",
         "invalid arguments in function 'lua_stage2d_GLProgram_setUniformLocationWith1i'"},
        {"p:initWithFilenames('a.vsh', 'b.fsh', {}, 'D')",
         "cc.GLProgram:initWithFilenames has wrong number of arguments: 4, was expecting 4 \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.code), c.error) << c.code;
    }
}

// A reload of the default programs must keep the program objects, since scripts may hold proxies
// of them: the sprite program fetched before the reload is still the same value afterwards. The
// cache is stored in the global kept so that the later chunks can reach it.
TEST_F(GLBindingTest, TheCacheHandsOutProgramsByKeyAndForgetsItsProxiesWhenDestroyed) {
    EXPECT_EQ(run("local cache = cc.GLProgramCache:getInstance()\n"
                  "assert(rawequal(cache, cc.GLProgramCache:getInstance()))\n"
                  "local sprite = cache:getGLProgram('ShaderPositionTextureColor_noMVP')\n"
                  "assert(tolua.type(sprite) == 'cc.GLProgram')\n"
                  "assert(rawequal(sprite, cache:getGLProgram('ShaderPositionTextureColor_noMVP')))\n"
                  "assert(cache:getGLProgram('NoSuchKey') == nil)\n"
                  "local own = cc.GLProgram:createWithByteArrays(vsh, fsh)\n"
                  "assert(rawequal(cache:addGLProgram(own, 'mine'), cache))\n"
                  "assert(rawequal(cache:getGLProgram('mine'), own))\n"
                  "assert(rawequal(cache:reloadDefaultGLPrograms(), cache))\n"
                  "assert(rawequal(cache:getGLProgram('ShaderPositionTextureColor_noMVP'), sprite))\n"
                  "kept = cache"),
              "");
    // The call returns the class table itself. TearDown calls destroyInstance again, so it has to
    // cope with that second call.
    EXPECT_EQ(run("assert(rawequal(cc.GLProgramCache:destroyInstance(), cc.GLProgramCache))"), "");
    // Only the presence of an error matters here, not its wording.
    EXPECT_NE(run("kept:getGLProgram('mine')"), "") << "the destroyed cache's proxy no longer reaches it";
}

TEST_F(GLBindingTest, ProgramStatesTakeValuesByLocationOrName) {
    ASSERT_EQ(run("p = cc.GLProgram:createWithByteArrays(vsh, fsh)\n"
                  "s = cc.GLProgramState:create(p)\n"
                  "assert(tolua.type(s) == 'cc.GLProgramState')\n"
                  "assert(rawequal(s:getGLProgram(), p))\n"
                  "assert(s:getUniformCount() == 3 and s:getVertexAttribCount() == 1)"),
              "");
    GLProgram* program = global<GLProgram>("p", "cc.GLProgram");
    ASSERT_NE(program, nullptr);
    script.setGlobal("scaleLocation", std::to_string(program->getUniformLocation("u_scale")));
    // GL is read back only after s:apply has run with an identity matrix. An unknown name such as
    // u_missing raises no script error, and one uniform can be addressed by number or by name.
    EXPECT_EQ(run("assert(rawequal(s:setUniformFloat(tonumber(scaleLocation), 0.5), s))\n"
                  "s:setUniformInt('u_mode', 2)\n"
                  "s:setUniformVec2('u_pair', {x = 0.25, y = 1})\n"
                  "s:setUniformFloat('u_missing', 1)\n"
                  "assert(rawequal(s:apply({1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}), s))"),
              "");
    GLfloat scale = 0, pair[2] = {};
    GLint mode = 0;
    glGetUniformfv(program->getProgram(), program->getUniformLocation("u_scale"), &scale);
    glGetUniformiv(program->getProgram(), program->getUniformLocation("u_mode"), &mode);
    glGetUniformfv(program->getProgram(), program->getUniformLocation("u_pair"), pair);
    // The values 0.5 and 0.25 are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(scale, 0.5f);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(pair[0], 0.25f);

    struct Case {
        const char* code;
        const char* error;
    };
    // A nil array is accepted when the count is 0, because there is nothing to read, and refused
    // with any count shown above that. The node binding case runs on a state that has no node
    // bound, as the setNodeBinding call before it was refused, and the getter then returns the
    // state itself.
    const Case cases[] = {
        {"s:setUniformFloat('u_scale', {})",
         "cc.GLProgramState:setUniformFloat has wrong number of arguments: 2, was expecting 2 \n"},
        // A nil array with a count would be read at the next apply: refused.
        {"s:setUniformVec2v('u_pair', 2, nil)",
         "error in function 'lua_stage2d_GLProgramState_setUniformVec2v': no array for 2 values"},
        {"s:setUniformVec4v(0, 1, nil)",
         "error in function 'lua_stage2d_GLProgramState_setUniformVec4v': no array for 1 values"},
        {"assert(rawequal(s:setUniformVec3v('u_pair', 0, nil), s))", ""},
        {"s:setUniformFloatv('u_scale', 1, {1})",
         "cc.GLProgramState:setUniformFloatv has wrong number of arguments: 3, was expecting 3 \n"},
        {"s:setNodeBinding(3)", "invalid arguments in function 'lua_stage2d_GLProgramState_setNodeBinding'"},
        {"assert(rawequal(s:getNodeBinding(), s))", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.code), c.error) << c.code;
    }
}

// Asking twice for a program's state yields one shared object, while create and clone each yield a
// separate one on the same program. An unknown program name or missing shader files give nil
// instead of an error.
TEST_F(GLBindingTest, SharedPrivateAndClonedStates) {
    ASSERT_EQ(
        run("p = cc.GLProgram:createWithByteArrays(vsh, fsh)\n"
            "local shared = cc.GLProgramState:getOrCreateWithGLProgram(p)\n"
            "assert(rawequal(shared, cc.GLProgramState:getOrCreateWithGLProgram(p)))\n"
            "assert(not rawequal(shared, cc.GLProgramState:create(p)))\n"
            "local byName = cc.GLProgramState:getOrCreateWithGLProgramName('ShaderPositionColor')\n"
            "assert(rawequal(byName, cc.GLProgramState:getOrCreateWithGLProgramName('ShaderPositionColor', nil)))\n"
            "assert(cc.GLProgramState:getOrCreateWithGLProgramName('NoSuchKey') == nil)\n"
            "local copy = shared:clone()\n"
            "assert(tolua.type(copy) == 'cc.GLProgramState' and not rawequal(copy, shared))\n"
            "assert(rawequal(copy:getGLProgram(), p))\n"
            "assert(cc.GLProgramState:getOrCreateWithShaders('missing.vsh', 'missing.fsh', '') == nil)\n"
            "s = shared"),
        "");

    // applyAttributes passes true without an argument, and what it is given otherwise.
    GLProgramState* state = global<GLProgramState>("s", "cc.GLProgramState");
    ASSERT_NE(state, nullptr);
    // Static storage keeps the address valid after the test returns, as GL may still hold the
    // pointer then. The eight floats make four vertices of two components, tightly packed by the
    // stride of 0.
    static const GLfloat positions[8] = {};
    state->setVertexAttribPointer("a_position", 2, GL_FLOAT, GL_FALSE, 0, positions);
    // Starts with every attribute off, so that an enabled one can only come from applyAttributes.
    stage2d::GL::enableVertexAttribs(0);
    // Asks GL itself rather than the engine's state cache. Index 0 is where a_position was found
    // in the first test.
    auto enabled = [] {
        GLint value = 0;
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        return value != 0;
    };
    // The false case has to come first: once the call without an argument has enabled the
    // attribute, it would still read as enabled.
    EXPECT_EQ(run("s:applyAttributes(false)"), "");
    EXPECT_FALSE(enabled());
    EXPECT_EQ(run("s:applyAttributes()"), "");
    EXPECT_TRUE(enabled());
    // Leaves no attribute enabled that points at the array above.
    stage2d::GL::enableVertexAttribs(0);
}

}  // namespace
