/*
 * Checks VertexAttribBinding against a live GL context by querying the driver's state after bind
 * and unbind, and in one test by drawing a quad. The fixture holds one mesh and one program state,
 * and the tests create their bindings from them. The mesh offers three attributes while the shader
 * reads two, so an offset computed from the used attributes alone would be caught. The last test
 * replaces the GL environment before it creates a binding, which takes the path without a vertex
 * array object.
 */
#include <array>
#include <cstdint>

#include "engine/renderer/gl/GLLayerTest.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/VertexAttribBinding.h"

namespace stage2d {
namespace {

using test::glInteger;

// A quad in one vertex buffer: position (3 floats), colour (4 floats),
// texture coordinate (2 floats) per vertex.
struct QuadMesh : MeshIndexRecord {
    MeshVertexRecord vertices;
    GLuint indices = 0;
    QuadMesh() {
        const float data[4][9] = {{-1, -1, 0, 1, 0, 0, 1, 0, 0},
                                  {1, -1, 0, 1, 0, 0, 1, 1, 0},
                                  {1, 1, 0, 1, 0, 0, 1, 1, 1},
                                  {-1, 1, 0, 1, 0, 0, 1, 0, 1}};
        const GLushort order[6] = {0, 1, 2, 0, 2, 3};
        glGenBuffers(1, &vertices.vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, vertices.vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
        // Both targets are left at 0 after the uploads, so a non-zero binding seen later in a test
        // cannot be a leftover from this constructor.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glGenBuffers(1, &indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof order, order, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        vertices.sizePerVertex = sizeof data[0];
        // Entries carry byte sizes, not offsets, so their order has to match the float layout in
        // data. Summing the sizes puts position at 0, colour at 12 and texture coordinate at 28,
        // with a stride of 9 floats or 36 bytes.
        vertices.attributes = {{3, GL_FLOAT, GLProgram::VERTEX_ATTRIB_POSITION, 12},
                               {4, GL_FLOAT, GLProgram::VERTEX_ATTRIB_COLOR, 16},
                               {2, GL_FLOAT, GLProgram::VERTEX_ATTRIB_TEX_COORD, 8}};
    }
    ~QuadMesh() override {
        glDeleteBuffers(1, &vertices.vertexBuffer);
        glDeleteBuffers(1, &indices);
    }
    const MeshVertexRecord& getMeshVertexData() const override { return vertices; }
    GLuint getIndexBuffer() const override { return indices; }
};

// Reads position and texture coordinate but no colour.
const char* const kVertex = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() { gl_Position = a_position; v_texCoord = a_texCoord; }
)";
// The red term uses v_texCoord so that the linker keeps a_texCoord as an active attribute.
// Coordinates stay within 0 to 1, below the step edge of 2.0, so red is 0 and the quad comes out
// pure green.
const char* const kFragment = R"(
varying vec2 v_texCoord;
void main() { gl_FragColor = vec4(step(2.0, v_texCoord.x), 1.0, 0.0, 1.0); }
)";

class VertexAttribBindingTest : public test::GLLayerTest {
protected:
    void SetUp() override {
        GLLayerTest::SetUp();
        _mesh = new QuadMesh();
        GLProgram* program = GLProgram::createWithByteArrays(kVertex, kFragment);
        ASSERT_NE(program, nullptr);
        _state = GLProgramState::create(program);
        // The fixture holds its own reference because the first test empties _pool and then
        // creates another binding from the same state.
        _state->retain();
    }
    void TearDown() override {
        // The pool goes first, so that autoreleased bindings are dropped while the mesh and state
        // they were created from are still held.
        _pool.clear();
        _state->release();
        _mesh->release();
        setGLEnvironment(nullptr);
        GLLayerTest::TearDown();
    }
    // With a buffer bound at glVertexAttribPointer time, the stored pointer is a byte offset into
    // that buffer. Both this query and enabled() read the vertex array object bound at the moment
    // of the call.
    static uintptr_t offsetOf(GLuint index) {
        void* pointer = nullptr;
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        return reinterpret_cast<uintptr_t>(pointer);
    }
    static bool enabled(GLuint index) {
        GLint value = 0;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        return value != 0;
    }

    AutoreleasePool _pool;
    QuadMesh* _mesh = nullptr;
    GLProgramState* _state = nullptr;
};

TEST_F(VertexAttribBindingTest, OneBindingPerMeshAndStateWhileItLives) {
    VertexAttribBinding* binding = VertexAttribBinding::create(_mesh, _state);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(VertexAttribBinding::create(_mesh, _state), binding);
    // The clone shares the mesh but is a different state object, so the lookup has to tell pairs
    // apart by state as well.
    GLProgramState* other = _state->clone();
    VertexAttribBinding* second = VertexAttribBinding::create(_mesh, other);
    EXPECT_NE(second, binding);

    // The number is copied before the pool destroys the binding. Comparing addresses would prove
    // nothing, since the allocator may hand the same memory to the new binding.
    const unsigned id = binding->_ID;
    _pool.clear();  // both bindings go
    VertexAttribBinding* again = VertexAttribBinding::create(_mesh, _state);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->_ID, id) << "a destroyed binding is no longer found";
}

TEST_F(VertexAttribBindingTest, AttributesTheProgramLacksKeepTheOffsetsOfTheRest) {
    VertexAttribBinding* binding = VertexAttribBinding::create(_mesh, _state);
    ASSERT_NE(binding, nullptr);
    ASSERT_NE(binding->getVAO(), 0u);
    // Bit n stands for attribute index n: position is 0 and texture coordinate is 2, which gives
    // binary 101, and bit 1 for colour stays clear.
    EXPECT_EQ(binding->getVertexAttribsFlags(), 0b101u) << "no colour attribute in the program";
    EXPECT_EQ(binding->getVertexAttribValue("a_color"), nullptr);

    binding->bind();
    EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(binding->getVAO()));
    EXPECT_TRUE(enabled(0));
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(2));
    EXPECT_EQ(offsetOf(0), 0u);
    EXPECT_EQ(offsetOf(2), 28u) << "after 12 bytes of position and 16 of colour";
    GLint stride = 0;
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    EXPECT_EQ(stride, 36);
    EXPECT_EQ(glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(_mesh->indices));

    // The VAO holds everything a draw needs.
    test::OffscreenTarget target(4, 4);
    // Transparent black differs from the expected green in both green and alpha, so a draw that
    // produces nothing fails the pixel check.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    GL::blendFunc(GL_ONE, GL_ZERO);
    _state->getGLProgram()->use();
    // The null pointer means offset 0 in the element buffer, which is part of the vertex array
    // object's own state.
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    EXPECT_EQ(test::OffscreenTarget::pixel(1, 2), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    binding->unbind();
    EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_FALSE(enabled(0)) << "outside the VAO nothing changed";
    EXPECT_TRUE(test::noGLError());
}

TEST_F(VertexAttribBindingTest, WithoutVertexArrayObjectsBindSetsTheBuffersAndPointers) {
    struct NoVAO : GLEnvironment {
        bool supportsShareableVAO() const override { return false; }
    } environment;
    // The environment has to be in place before create, so that the binding is built without a
    // vertex array object.
    setGLEnvironment(&environment);
    VertexAttribBinding* binding = VertexAttribBinding::create(_mesh, _state);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->getVAO(), 0u);
    binding->bind();
    EXPECT_EQ(glInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(_mesh->vertices.vertexBuffer));
    EXPECT_EQ(glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(_mesh->indices));
    EXPECT_TRUE(enabled(0));
    EXPECT_TRUE(enabled(2));
    EXPECT_EQ(offsetOf(2), 28u);
    binding->unbind();
    EXPECT_EQ(glInteger(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    // Without a vertex array object the enable flags belong to the context itself, so the test
    // ends by asking for an empty attribute mask.
    GL::enableVertexAttribs(0);
}

}  // namespace
}  // namespace stage2d
