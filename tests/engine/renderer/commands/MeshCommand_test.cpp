/*
 * Draws a full-target quad from GL buffers through mesh commands and checks both the picture and
 * the work done for it. One test queues two commands and counts vertex array binds to see whether
 * they share their set-up; the other draws through a Material and counts one draw for each pass.
 * Statistics are cleared just before rendering, so the counts cover the render alone, and the
 * commands stay in scope until it ends.
 */
#include <array>

#include "engine/renderer/core/RendererTest.h"
#include "renderer/buffers/IndexBuffer.h"
#include "renderer/buffers/VertexBuffer.h"
#include "renderer/commands/MeshCommand.h"
#include "renderer/material/Material.h"

namespace stage2d {
namespace {

// Mesh commands over a quad kept in GL buffers, drawn with the position-colour program.
class MeshCommandTest : public test::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        V3F_C4B_T2F corners[4]{};
        const float xy[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
        for (int i = 0; i < 4; ++i) {
            corners[i].vertices = Vec3(xy[i][0], xy[i][1], 0);
            corners[i].colors = Color4B(255, 0, 255, 255);
        }
        vertices = VertexBuffer::create(sizeof(V3F_C4B_T2F), 4);
        vertices->updateVertices(corners, 4, 0);
        indices = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 6);
        const GLushort quad[6] = {0, 1, 2, 3, 2, 1};
        indices->updateIndices(quad, 6, 0);
        colourState = GLProgramState::create(
            GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
        // With a vertex buffer bound, GL takes these pointers as byte offsets: position at 0,
        // colour at 12 after three floats. The stride is the whole vertex, since the fields are
        // interleaved.
        colourState->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_POSITION, 3, GL_FLOAT, GL_FALSE,
                                            sizeof(V3F_C4B_T2F), reinterpret_cast<GLvoid*>(0));
        // GL_TRUE scales the colour bytes, so 255 reaches the shader as 1.0.
        colourState->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE,
                                            sizeof(V3F_C4B_T2F), reinterpret_cast<GLvoid*>(12));
    }

    // Prepares a command that is drawn with a bare program state instead of a Material. The
    // material id is made from the state, buffers and blend function, so two commands set up here
    // differ in id only when their states differ.
    void initWithState(MeshCommand& command, GLProgramState* state) {
        command.init(0, 0, state, nullptr, vertices->getVBO(), indices->getVBO(), GL_TRIANGLES, GL_UNSIGNED_SHORT, 6,
                     Mat4::IDENTITY, 0);
        command.genMaterialID(0, state, vertices->getVBO(), indices->getVBO(), BlendFunc::DISABLE);
        // Puts the command in the opaque list, which is the one this test covers.
        command.setTransparent(false);
    }

    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    GLProgramState* colourState = nullptr;
};

TEST_F(MeshCommandTest, MeshesDrawInTheOpaqueListAndShareTheirSetUp) {
    struct Case {
        const char* what;
        bool otherState;
        unsigned vaoBinds;  // binds of a mesh object during the render
    };
    // A set-up builds the command's vertex array object (bind it, bind 0),
    // binds it for the batch and unbinds it at the end: four binds. Commands of
    // one material share the first one's set-up; another material makes its own.
    const Case cases[] = {{"one material", false, 4}, {"two materials", true, 8}};
    for (const Case& c : cases) {
        test::OffscreenTarget target(8, 8);
        renderer->clear();
        // A clone is a separate state with the same program and attributes: the picture stays the
        // same while the material id changes.
        GLProgramState* second = c.otherState ? colourState->clone() : colourState;
        // New commands for each case, so no vertex array object from the case before can lower the
        // count.
        MeshCommand a;
        MeshCommand b;
        initWithState(a, colourState);
        initWithState(b, second);
        EXPECT_TRUE(a.is3D());
        EXPECT_EQ(a.getMaterialID() == b.getMaterialID(), !c.otherState) << c.what;
        renderer->addCommand(&a);
        renderer->addCommand(&b);
        renderer->clearDrawStats();
        GL::resetStateCacheCounters();
        renderer->render();
        // Sharing the set-up does not merge the draws: each command still issues its own, with six
        // indices.
        EXPECT_EQ(renderer->getDrawnBatches(), 2) << c.what;
        EXPECT_EQ(renderer->getDrawnVertices(), 12) << c.what;
        EXPECT_EQ(GL::stateCacheCounters().bindVAO, c.vaoBinds) << c.what;
        EXPECT_EQ(test::OffscreenTarget::pixel(4, 4), (std::array<uint8_t, 4>{255, 0, 255, 255})) << c.what;
        // The render must not leave a mesh's vertex array bound, or later buffer and attribute
        // calls would alter it.
        EXPECT_EQ(test::glInteger(GL_VERTEX_ARRAY_BINDING), 0) << c.what;
        EXPECT_TRUE(test::noGLError()) << c.what;
    }
}

// Material passes point their attributes through vertex attribute bindings;
// without one only the draw calls are observable.
TEST_F(MeshCommandTest, AMaterialDrawsOncePerPassOfItsTechnique) {
    Material* material = Material::createWithGLStateProgram(colourState);
    ASSERT_NE(material, nullptr);
    Technique* technique = material->getTechnique();
    // The technique already has the pass made with the material, so this one is its second.
    technique->addPass(Pass::createWithGLProgramState(technique, colourState));
    MeshCommand command;
    command.init(0, material, vertices->getVBO(), indices->getVBO(), GL_TRIANGLES, GL_UNSIGNED_SHORT, 6, Mat4::IDENTITY,
                 0);
    command.setSkipBatching(true);
    test::OffscreenTarget target(8, 8);
    renderer->clear();
    renderer->clearDrawStats();
    renderer->addCommand(&command);
    renderer->render();
    // One command gives two draws, one for each pass, and 2 * 6 = 12 vertices.
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(renderer->getDrawnVertices(), 12);
    EXPECT_TRUE(test::noGLError());
}

}  // namespace
}  // namespace stage2d
