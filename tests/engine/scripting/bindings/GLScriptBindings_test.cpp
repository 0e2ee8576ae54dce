/*
 * Drives GL from Lua on a real context: the draw handler of a GL node, the gl table and
 * cc.DrawPrimitives, with a plain test of the extension name splitter between them. Chunks are run
 * for their error text, engine objects are fetched from script globals, frames are drawn with a
 * local Renderer, and the outcome is read back through GL queries, pixels or draw counts. GL state
 * outlives a single test, so tests put back much of what they change, and TearDown ends by
 * invalidating the engine's state cache, which does not see direct GL calls.
 */
#include <array>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "ActionBindingFixture.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLStateCache.h"
#include "scene/draw/DrawPrimitives.h"
#include "scripting/bindings/manual/GLNode.h"
#include "scripting/bindings/manual/internal/ExtensionNames.h"
#include "support/GLContext.h"

namespace {

using stage2d::Director;

// GL for scripts: the GL node's draw handler, the "gl" table and
// cc.DrawPrimitives, on a real GL context with the script engine installed
// (draw handlers are kept by the handler registry).
class GLScriptTest : public GLActionBindingTest {
protected:
    // The draw colour and point size are static state that would otherwise carry over into the
    // next test. The buffers are unbound by direct GL calls, and the invalidation comes last so
    // that the next test starts with a cache that assumes nothing.
    void TearDown() override {
        stage2d::DrawPrimitives::setDrawColor4F(1, 1, 1, 1);
        stage2d::DrawPrimitives::setPointSize(1);
        stage2d::DrawPrimitives::free();
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        GLActionBindingTest::TearDown();
        stage2d::GL::invalidateStateCache();
    }
    // The error of a chunk up to the first line break (the argument error
    // goes on with the argument's position and types).
    std::string firstLineOfError(const std::string& code) {
        // A chunk that succeeds gives an empty string, so an expected refusal that does not happen
        // fails the comparison. Without a line break, find returns npos and substr keeps the whole
        // text.
        const std::string error = run(code);
        return error.substr(0, error.find('\n'));
    }
};

TEST_F(GLScriptTest, AGLNodeHandsItsDrawHandlerTheMatrixAndTheFlags) {
    // Two handlers are registered in a row to show that the second replaces the first: after one
    // frame there must be a single entry, marked 'second'. The child list must also report the
    // node under its own type and not as a plain cc.Node.
    ASSERT_EQ(run("glnode = cc.GLNode:create()\n"
                  "assert(tolua.type(glnode) == 'cc.GLNode')\n"
                  "calls = {}\n"
                  "glnode:registerScriptDrawHandler(function(m, f) calls[#calls + 1] = {m, f, 'first'} end)\n"
                  "glnode:registerScriptDrawHandler(function(m, f) calls[#calls + 1] = {m, f, 'second'} end)\n"
                  "node:addChild(glnode)\n"
                  "assert(tolua.type(node:getChildren()[1]) == 'cc.GLNode')"),
              "");
    lua_getglobal(L, "glnode");
    GLNode* glNode = nullptr;
    ASSERT_TRUE(luaval_to_object<GLNode>(L, -1, "cc.GLNode", &glNode));
    // Empties the stack, which the check after invokeDrawHandler relies on when it expects exactly
    // 0 entries.
    lua_settop(L, 0);

    // Through a renderer, as a frame draws it.
    stage2d::Renderer renderer;
    renderer.initGLView();
    // The handler does not run here: draw only queues a command, which render() executes. The
    // flags value 7 has to arrive unchanged as the handler's second argument.
    glNode->draw(&renderer, stage2d::Mat4::IDENTITY, 7);
    renderer.render();
    // Counting with pairs catches surplus keys that #m could miss, such as an entry at index 0. In
    // a 4 x 4 identity the diagonal lies five entries apart, at 1, 6, 11 and 16 when counting from
    // 1.
    EXPECT_EQ(run("assert(#calls == 1 and calls[1][3] == 'second')\n"
                  "local m, f = calls[1][1], calls[1][2]\n"
                  "local keys = 0 for k, v in pairs(m) do keys = keys + 1 assert(math.type(k) == 'integer') end\n"
                  "assert(keys == 16)\n"
                  "for i = 1, 16 do assert(m[i] == ((i == 1 or i == 6 or i == 11 or i == 16) and 1 or 0), i) end\n"
                  "assert(f == 7 and math.type(f) == 'integer')\n"
                  "glnode:unregisterScriptDrawHandler()"),
              "");
    // Calls the handler path directly after unregistering. It must neither call into Lua nor leave
    // anything on the stack.
    glNode->invokeDrawHandler(stage2d::Mat4::IDENTITY, 0);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(run("assert(#calls == 1, 'no handler, no call')"), "");

    struct Case {
        const char* code;
        const char* error;
    };
    // A nil handler is refused, so a handler is taken off only with unregisterScriptDrawHandler.
    const Case cases[] = {
        {"glnode:registerScriptDrawHandler(nil)", "error in function 'registerScriptDrawHandler'."},
        {"glnode:registerScriptDrawHandler(5)", "error in function 'registerScriptDrawHandler'."},
        {"glnode:registerScriptDrawHandler(print, 1)", "error in function 'registerScriptDrawHandler'."},
        {"glnode:unregisterScriptDrawHandler(1)", "error in function 'unregisterScriptDrawHandler'."},
        {"cc.GLNode:create(1)", "error in function 'create'."},
        {"glnode:setShaderProgram(5)", "error in function 'setShaderProgram'."},
    };
    for (const Case& c : cases) EXPECT_EQ(firstLineOfError(c.code), c.error) << c.code;
    // Unlike the number 5 above, nil is a valid program argument.
    EXPECT_EQ(run("glnode:setShaderProgram(nil)"), "");
}

// A draw handler runs while the frame's commands are executed: nodes it takes
// out of the tree (itself, or a node whose command comes after its own) are
// only held by that tree, and the frame must neither run nor read them.
TEST_F(GLScriptTest, ADrawHandlerThatRemovesNodesLeavesTheFrameWhole) {
    struct Case {
        const char* name;
        const char* removal;
    };
    // The sibling is added with a higher order than the GL node, so its command is still waiting
    // in the queue when the handler removes it.
    const Case cases[] = {
        {"itself", "glnode:removeFromParent()"},
        {"a later sibling", "draw:removeFromParent()"},
        {"its parent's children", "node:removeAllChildren()"},
    };
    for (const Case& c : cases) {
        // Each case builds fresh nodes and splices its removal into the handler after the counter.
        // The increment comes first, so a call is counted whatever the removal then does.
        ASSERT_EQ(run(std::string("glnode = cc.GLNode:create()\n"
                                  "draw = cc.DrawNode:create()\n"
                                  "draw:drawDot({x = 1, y = 1}, 2, {r = 1, g = 0, b = 0, a = 1})\n"
                                  "node:addChild(glnode, 0)\n"
                                  "node:addChild(draw, 1)\n"
                                  "calls = 0\n"
                                  "glnode:registerScriptDrawHandler(function() calls = calls + 1 ") +
                      c.removal + " end)"),
                  "")
            << c.name;
        // Only the tree holds the two nodes now.
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        lua_getglobal(L, "node");
        stage2d::Node* parent = nullptr;
        ASSERT_TRUE(luaval_to_object<stage2d::Node>(L, -1, "cc.Node", &parent));
        lua_settop(L, 0);
        stage2d::Renderer renderer;
        renderer.initGLView();
        // Visiting the parent queues the commands of both children before render() runs any of
        // them. That order creates the situation under test: a command whose node leaves the tree
        // before its turn.
        parent->visit(&renderer, stage2d::Mat4::IDENTITY, 0);
        renderer.render();
        // Frees what the frame left in the pool before the script continues.
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        // The handler ran once, even when it removed its own node. Removing all children clears
        // the parent for the next case and is harmless if the handler already did so.
        EXPECT_EQ(run("assert(calls == 1) node:removeAllChildren()"), "") << c.name;
    }
}

// A draw handler that makes render textures and clipping nodes (each owns
// group commands, so each makes render queues) runs while the renderer walks
// its queues: the walk goes on over queues that stay where they were.
TEST_F(GLScriptTest, ADrawHandlerThatMakesGroupOwnersLeavesTheWalkWhole) {
    // The handler makes 20 render textures and 20 clipping nodes, 40 objects in all, while the
    // frame is being rendered. The dot is drawn after it, so the walk has to go on once the new
    // queues exist.
    ASSERT_EQ(run("glnode = cc.GLNode:create()\n"
                  "draw = cc.DrawNode:create()\n"
                  "draw:drawDot({x = 1, y = 1}, 2, {r = 1, g = 0, b = 0, a = 1})\n"
                  "node:addChild(glnode, 0)\n"
                  "node:addChild(draw, 1)\n"
                  "made = {}\n"
                  "glnode:registerScriptDrawHandler(function()\n"
                  "  for i = 1, 20 do\n"
                  "    made[#made + 1] = cc.RenderTexture:create(4, 4)\n"
                  "    made[#made + 1] = cc.ClippingNode:create()\n"
                  "  end\n"
                  "end)"),
              "");
    lua_getglobal(L, "node");
    stage2d::Node* parent = nullptr;
    ASSERT_TRUE(luaval_to_object<stage2d::Node>(L, -1, "cc.Node", &parent));
    lua_settop(L, 0);
    // The previous active renderer is remembered and put back before the local one goes out of
    // scope, as the active pointer would otherwise refer to a destroyed object.
    stage2d::Renderer* previous = stage2d::Renderer::getActive();
    {
        stage2d::Renderer renderer;
        renderer.initGLView();
        // The objects made in the handler must add their queues to this renderer, whose queues are
        // being walked and counted.
        stage2d::Renderer::setActive(&renderer);
        const std::size_t queues = renderer.getRenderQueueCount();
        parent->visit(&renderer, stage2d::Mat4::IDENTITY, 0);
        renderer.render();
        // One queue for each render texture alone would give exactly 20 more, so passing needs
        // queues from beyond that.
        EXPECT_GT(renderer.getRenderQueueCount(), queues + 20);
        stage2d::Renderer::setActive(previous);
    }
    // The pool is cleared outside the block, so whatever it still holds is released after the
    // local renderer has gone.
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(run("assert(#made == 40) made = nil node:removeAllChildren()"), "");
    EXPECT_TRUE(stage2d::test::noGLError());
}

TEST_F(GLScriptTest, GLEntriesTestTheirArgumentsBeforeCallingGL) {
    struct Case {
        const char* code;
        const char* error;
    };
    // The size cases each ask for more than was given. Reading 4 x 4 pixels of four one-byte
    // channels needs 64 bytes, not 63. Two vectors of four floats need 8 values, not 4, and a 4 x
    // 4 matrix needs 16, not 9. Six indices cannot come from a table of three. Errors name the GL
    // function, not the entry in the gl table: gl._createFramebuffer reports 'glGenFramebuffers'.
    const Case cases[] = {
        {"gl.clear('x')", "error in function 'glClear'."},
        {"gl.clear(1, 2)", "error in function 'glClear'."},
        {"gl.blendColor(1, 1, 'x', 1)", "error in function 'glBlendColor'."},
        {"gl._createFramebuffer()", "error in function 'glGenFramebuffers'."},
        {"gl.clearDepthf()", "error in function 'glClearDepthf'."},
        // Strings GL must read are refused as nil.
        {"gl._getUniformLocation(1, nil)", "error in function 'glGetUniformLocation'."},
        {"gl._shaderSource(gl._createShader(gl.VERTEX_SHADER or 35633), nil)", "error in function 'glShaderSource'."},
        // Sizes beyond what the script handed over.
        {"gl.readPixels(0, 0, 4, 4, 6408, 5121, 63)", "error in function 'glReadPixels'."},
        {"gl._texImage2D(3553, 0, 6408, 4, 4, 0, 6408, 5121, 10, {})", "error in function 'glTexImage2D'."},
        {"gl._texSubImage2D(3553, 0, 0, 0, 4, 4, 6408, 5121, 10)", "error in function 'glTexSubImage2D'."},
        {"gl.compressedTexImage2D(3553, 0, 33776, 4, 4, 0, 64, 2, {})", "error in function 'glCompressedTexImage2D'."},
        {"gl.uniform4fv(0, 2, 4, {1, 2, 3, 4})", "error in function 'glUniform4fv'."},
        {"gl.uniformMatrix4fv(0, false, 9, {})", "error in function 'glUniformMatrix4fv'."},
        {"gl.vertexAttrib3fv(0, 2, {1, 2})", "error in function 'glVertexAttrib3fv'."},
        {"gl.drawElements(4, 6, 5123, 3, {0, 1, 2})", "error in function 'glDrawElements'."},
        // No buffer bound: GL would read from address 0.
        {"gl.drawElements(4, 3, 5123, 0)", "error in function 'glDrawElements'."},
        {"gl.vertexAttribPointer(0, 2, 5126, false, 0, 0)", "error in function 'glVertexAttribPointer'."},
    };
    for (const Case& c : cases) EXPECT_EQ(firstLineOfError(c.code), c.error) << c.code;
    // No pending GL error shows that the refused calls were stopped before they could reach GL
    // with bad arguments.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // These calls are odd but allowed. GL reports a generated name as a framebuffer only once it
    // has been bound, and reading with a size of 0 gives an empty table instead of an error.
    EXPECT_EQ(run("local fb = gl._createFramebuffer(0)\n"
                  "assert(math.type(fb) == 'integer' and fb > 0)\n"
                  "assert(gl.isFramebuffer(fb) == false, 'named, not yet bound')\n"
                  "gl._deleteFramebuffer(fb)\n"
                  "assert(#gl.readPixels(0, 0, 1, 1, 6408, 5121, 0) == 0)\n"
                  "assert(gl.drawElements(4, 3, 5126, 0) == nil)\n"  // a float type draws nothing
                  "assert(gl.getError() == 0)"),
              "");
}

// The engine's own drawing (stencils, textures drawn at a point) leaves
// attributes enabled that read its memory, not a buffer; a script's draw of
// any count would make GL read past that memory. Such a draw is refused, and
// one whose enabled attributes all come from buffers goes ahead.
TEST_F(GLScriptTest, DrawsWithAttributesInTheEnginesMemoryAreRefused) {
    // Two vertices of two floats, static so that the pointer given to GL does not refer to a dead
    // stack frame.
    static const GLfloat leftover[4] = {0, 0, 1, 1};
    // With a buffer bound, the pointer set below would be taken as an offset into that buffer and
    // not as memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Only the position attribute on, whatever the tests before left.
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint i = 0; i < attributes; ++i) glDisableVertexAttribArray(static_cast<GLuint>(i));
    // The loop above disabled attributes behind the engine's back. Without this, the cache could
    // take the position attribute as already enabled and skip the GL call.
    stage2d::GL::invalidateStateCache();
    // The argument is a bit mask, so the attribute index has to be shifted and not passed as it
    // is.
    stage2d::GL::enableVertexAttribs(1u << stage2d::GLProgram::VERTEX_ATTRIB_POSITION);
    glVertexAttribPointer(stage2d::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, leftover);
    // The first draw reaches far by its vertex count. The second has only two indices, but one of
    // them is 40000000, so a small count alone does not keep a draw within the array.
    const char* const draws[] = {
        "gl.drawArrays(0, 0, 50000000)",
        "gl.drawElements(0, 2, 5125, 2, {0, 40000000})",
    };
    for (const char* draw : draws) {
        // The prefix matches both glDrawArrays and glDrawElements.
        EXPECT_NE(firstLineOfError(draw).find("'glDraw"), std::string::npos) << draw;
    }
    // The same attribute now reads from a buffer of four floats, which is two vertices, so a count
    // of 2 and the indices 0 and 1 stay inside it. The indices may still come from a table: the
    // refusal concerns the attributes.
    EXPECT_EQ(run("local buffer = gl._createBuffer()\n"
                  "gl._bindBuffer(34962, buffer)\n"
                  "gl.bufferData(34962, 4, {0, 0, 1, 1}, 35044)\n"
                  "gl.vertexAttribPointer(0, 2, 5126, false, 0, 0)\n"
                  "gl.drawArrays(0, 0, 2)\n"
                  "gl.drawElements(0, 2, 5125, 2, {0, 1})\n"
                  "gl._bindBuffer(34962, 0)\n"
                  "gl._deleteBuffer(buffer)"),
              "");
    EXPECT_TRUE(stage2d::test::noGLError());
    // The attribute's buffer has been deleted, so the attribute must not stay enabled for later
    // draws.
    stage2d::GL::enableVertexAttribs(0);
}

// All inputs are exact in binary, so the results are compared without a tolerance. A conversion to
// integers on the way would turn 0.25 or 0.5 into 0 and show up at once.
TEST_F(GLScriptTest, FractionsReachGLAsTheyAre) {
    ASSERT_EQ(run("gl.clearDepthf(0.25) gl.blendColor(0.5, 0.25, 0.75, 1) gl.depthRangef(0.125, 0.5)\n"
                  "gl.sampleCoverage(0.5, 0)"),
              "");
    GLfloat depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 0.25f);
    std::array<GLfloat, 4> blend{};
    glGetFloatv(GL_BLEND_COLOR, blend.data());
    EXPECT_EQ(blend, (std::array<GLfloat, 4>{0.5f, 0.25f, 0.75f, 1}));
    std::array<GLfloat, 2> range{};
    glGetFloatv(GL_DEPTH_RANGE, range.data());
    EXPECT_EQ(range, (std::array<GLfloat, 2>{0.125f, 0.5f}));
    GLfloat coverage = 0;
    glGetFloatv(GL_SAMPLE_COVERAGE_VALUE, &coverage);
    EXPECT_EQ(coverage, 0.5f);
    // Puts back GL's initial values, as the next test does not start with a new context.
    glClearDepth(1);
    glBlendColor(0, 0, 0, 0);
    glDepthRange(0, 1);
    glSampleCoverage(1, GL_FALSE);
}

TEST_F(GLScriptTest, BufferDataUploadsTheCountedFloatsWithZerosForMissingOnes) {
    ASSERT_EQ(run("buffer = gl._createBuffer()\n"
                  "gl._bindBuffer(34962, buffer)\n"
                  "gl.bufferData(34962, 3, {1, 2}, 35044)"),
              "");
    // The size follows the count argument and not the table: 3 floats of 4 bytes make 12 bytes,
    // though the table holds only two numbers.
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 12);
    // Filled with -1 so that the final 0 can only have come from the buffer.
    std::array<float, 3> floats{-1, -1, -1};
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 12, floats.data());
    EXPECT_EQ(floats, (std::array<float, 3>{1, 2, 0}));
    // With the buffer bound, attribute pointers are offsets into it.
    EXPECT_EQ(run("gl.vertexAttribPointer(0, 2, 5126, false, 0, 4)"), "");
    void* pointer = nullptr;
    glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(pointer), 4) << "the sixth number is the offset";
    EXPECT_EQ(run("gl._deleteBuffer(buffer)"), "");
}

TEST_F(GLScriptTest, UniformsAreReadWithTheirComponentCount) {
    const char* vertex = "attribute vec4 a_position; void main() { gl_Position = a_position; }";
    // The fragment output uses all four uniforms, since the linker may drop unused ones and the
    // script looks for them at the active indices 0 to 3.
    const char* fragment =
        "uniform vec3 u_vector; uniform ivec3 u_ints; uniform sampler2D u_image; uniform mat4 u_matrix;\n"
        "void main() { gl_FragColor = vec4(u_vector, float(u_ints.x)) + texture2D(u_image, vec2(0.0)) + u_matrix[0]; }";
    stage2d::GLProgram* program = stage2d::GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    // The script gets the GL name of the program as an integer, which is what the gl table takes,
    // and not a cc.GLProgram proxy.
    lua_pushinteger(L, program->getProgram());
    lua_setglobal(L, "program");
    // The helper returns both an active index and a location because the two differ in use:
    // _getUniform takes the index, while the uniform setters take the location. A vec3 comes back
    // with 3 values and a mat4 with 16, but an ivec3 gives only its first component, so setting 4,
    // 5, 6 reads back as the single value 4.
    EXPECT_EQ(run("gl._useProgram(program)\n"
                  "local function at(name)\n"
                  "  local l = gl._getUniformLocation(program, name)\n"
                  "  for i = 0, 3 do local _, _, n = gl._getActiveUniform(program, i) if n:find(name) then return i, l "
                  "end end\n"
                  "end\n"
                  "local index, location = at('u_vector')\n"
                  "gl.uniform3f(location, 0.5, 1.25, 2)\n"
                  "local v = gl._getUniform(program, index)\n"
                  "assert(#v == 3 and v[1] == 0.5 and v[2] == 1.25 and v[3] == 2)\n"
                  "index, location = at('u_ints')\n"
                  "gl.uniform3i(location, 4, 5, 6)\n"
                  "local i = gl._getUniform(program, index)\n"
                  "assert(#i == 1 and i[1] == 4)\n"
                  "index = at('u_matrix')\n"
                  "assert(#gl._getUniform(program, index) == 16)\n"
                  "gl.uniform1f(gl._getUniformLocation(program, 'u_vector'), 0.25)\n"),
              "");
    // A sampler has no readable value here: asking for it by its index is an error.
    EXPECT_EQ(firstLineOfError("local index for i = 0, 3 do local _, _, n = gl._getActiveUniform(program, i)\n"
                               "  if n:find('u_image') then index = i end end\n"
                               "gl._getUniform(program, index)"),
              "error in function 'glGetUniformfv'.");
    // The program is unbound directly in GL, so the cache has to forget which program it believes
    // to be current.
    glUseProgram(0);
    stage2d::GL::invalidateStateCache();
}

// Needs no GL context, hence no fixture. One separator ends a name, and the byte after it always
// belongs to the next one, so "GL_A, GL_B" splits at the comma and keeps the space in " GL_B". A
// trailing separator adds no empty name, but empty input yields one.
TEST(GLExtensionNames, SeparatorsAndTheByteAfterThem) {
    using stage2d::bindings::splitExtensionNames;
    using Names = std::vector<std::string>;
    EXPECT_EQ(splitExtensionNames("GL_A GL_B GL_C"), (Names{"GL_A", "GL_B", "GL_C"}));
    EXPECT_EQ(splitExtensionNames("GL_A GL_B GL_C "), (Names{"GL_A", "GL_B", "GL_C"}));
    EXPECT_EQ(splitExtensionNames("GL_A, GL_B"), (Names{"GL_A", " GL_B"}));
    EXPECT_EQ(splitExtensionNames(""), (Names{""}));
}

// cc.DrawPrimitives from scripts, drawing on a 4 x 4 target through the
// director's matrices (which the program's hooks give the GL layer) as inside
// a draw handler.
class DrawPrimitivesScriptTest : public GLScriptTest {
protected:
    void SetUp() override {
        GLScriptTest::SetUp();
        // Created after the base set-up, which provides the GL context it needs.
        target = std::make_unique<stage2d::test::OffscreenTarget>(4, 4);
        Director* director = Director::getInstance();
        stage2d::Mat4 ortho;
        // Maps 0 to 4 on both axes onto the 4 x 4 viewport, so one unit is one pixel and pixel n
        // has its centre at n + 0.5.
        stage2d::Mat4::createOrthographicOffCenter(0, 4, 0, 4, -1, 1, &ortho);
        director->loadProjectionMatrix(ortho, 0);
        director->loadIdentityMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW);
        glViewport(0, 0, 4, 4);
        glLineWidth(1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The target is released while the base fixture is still up. The content scale belongs to the
    // shared director and would change point sizes in later tests.
    void TearDown() override {
        target.reset();
        Director::getInstance()->setContentScaleFactor(1);
        GLScriptTest::TearDown();
    }
    std::unique_ptr<stage2d::test::OffscreenTarget> target;
};

TEST_F(DrawPrimitivesScriptTest, ScriptsDrawInTheSharedColourAndCountWhatTheyDraw) {
    stage2d::Renderer* renderer = Director::getInstance()->getRenderer();
    // The director's renderer is shared, so earlier draws must not count towards the total below.
    renderer->clearDrawStats();
    // The colour 256, 257, 0, 255 becomes 0, 1, 0, 255. The line at y = 2.5 runs through the
    // centres of pixel row 2, which is why pixel (1, 2) is sampled.
    EXPECT_EQ(run("cc.DrawPrimitives.drawColor4B(256, 257, 0, 255)\n"
                  "cc.DrawPrimitives.drawLine({x = 0, y = 2.5}, {x = 4, y = 2.5})\n"
                  "cc.DrawPrimitives.drawCircle({x = 2, y = 2}, 1, 0, 4, false)\n"),
              "");
    EXPECT_EQ(stage2d::test::OffscreenTarget::pixel(1, 2), (std::array<uint8_t, 4>{0, 1, 0, 255}))
        << "the colour bytes keep their low 8 bits";
    // The line gives 2 vertices. The circle gives 4 corners and the first one again to close it,
    // which makes 7 in total.
    EXPECT_EQ(renderer->getDrawnVertices(), 2 + 5) << "a circle of 4 segments draws 5 vertices";

    Director::getInstance()->setContentScaleFactor(2);
    EXPECT_EQ(run("cc.DrawPrimitives.setPointSize(2) cc.DrawPrimitives.drawPoint({x = 1, y = 1})"), "");
    stage2d::GLProgram* program =
        stage2d::GLProgramCache::getInstance()->getGLProgram(stage2d::GLProgram::SHADER_NAME_POSITION_U_COLOR);
    GLfloat size = 0;
    glGetUniformfv(program->getProgram(), program->getUniformLocation("u_pointSize"), &size);
    // The point size is multiplied by the content scale: 2 * 2 = 4.
    EXPECT_EQ(size, 4.0f);

    // None of these raise an error. With a count of 0 the bad entry 'x' does no harm, and an empty
    // list or a circle without segments is tolerated too.
    EXPECT_EQ(run("cc.DrawPrimitives.drawPoints({{x = 1, y = 1}, 'x'}, 0)\n"    // a count of 0 draws nothing
                  "cc.DrawPrimitives.drawCatmullRom({{x = 1, y = 1}, 5}, 4)\n"  // an entry that is no table
                  "cc.DrawPrimitives.drawCatmullRom({}, 4)\n"
                  "cc.DrawPrimitives.drawCircle({x = 2, y = 2}, 1, 0, 0, true)"),
              "");
    struct Case {
        const char* code;
        const char* error;
    };
    // A count larger than the list is refused, unlike the count of 0 above. The poly error carries
    // the name 'ccDrawPoly', which differs from the function the script called.
    const Case cases[] = {
        {"cc.DrawPrimitives.drawPoly({{x = 0, y = 0}}, 'x', true)", "error in function 'ccDrawPoly'."},
        {"cc.DrawPrimitives.drawPoints({{x = 0, y = 0}}, 2)", "error in function 'drawPoints'."},
        {"cc.DrawPrimitives.drawCircle({x = 0, y = 0}, 1, 0, 4, true, 'x')", "error in function 'drawCircle'."},
        {"cc.DrawPrimitives.drawColor4B(1, 2, 3)", "error in function 'drawColor4B'."},
        {"cc.DrawPrimitives.setPointSize(1, 2)", "error in function 'setPointSize'."},
    };
    for (const Case& c : cases) EXPECT_EQ(firstLineOfError(c.code), c.error) << c.code;
}

}  // namespace
