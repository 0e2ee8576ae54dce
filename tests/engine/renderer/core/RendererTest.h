#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/renderer/gl/GLLayerTest.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/ProgramStateCache.h"

namespace stage2d::test {

// Renderer tests: a current context, a renderer with its GL buffers, draws
// counted into the renderer (as the director's environment does), the
// position-texture-colour program sprites batch with (no model-view: the
// renderer transforms vertices) and an identity projection (positions are clip
// coordinates), and a white 1x1 texture, so a quad shows its vertex colour.
class RendererTest : public GLLayerTest {
protected:
    struct CountingEnvironment : GLEnvironment {
        Renderer* renderer = nullptr;
        void addDrawnBatch(std::size_t vertices) override {
            renderer->addDrawnBatches(1);
            renderer->addDrawnVertices(static_cast<ssize_t>(vertices));
        }
    };

    void SetUp() override {
        GLLayerTest::SetUp();
        renderer = std::make_unique<Renderer>();
        _environment.renderer = renderer.get();
        setGLEnvironment(&_environment);
        renderer->initGLView();
        program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
        ASSERT_NE(program, nullptr);
        state = GLProgramState::create(program);
        otherState = GLProgramState::create(program);
        white = makeTexture(0xFFFFFFFFu);
        otherWhite = makeTexture(0xFFFFFFFFu);
    }
    void TearDown() override {
        renderer.reset();
        setGLEnvironment(nullptr);
        pool.clear();
        ProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        glDeleteTextures(1, &white);
        glDeleteTextures(1, &otherWhite);
        GLLayerTest::TearDown();
    }

    static GLuint makeTexture(uint32_t rgba) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
        glBindTexture(GL_TEXTURE_2D, 0);
        GL::invalidateStateCache();
        return name;
    }

    AutoreleasePool pool;
    std::unique_ptr<Renderer> renderer;
    GLProgram* program = nullptr;
    GLProgramState* state = nullptr;
    GLProgramState* otherState = nullptr;
    GLuint white = 0;
    GLuint otherWhite = 0;

private:
    CountingEnvironment _environment;
};

// A quad of one colour over a rectangle of clip space, as a triangles command.
struct ColouredQuad {
    std::array<V3F_C4B_T2F, 4> vertices{};
    std::array<unsigned short, 6> indices{0, 1, 2, 3, 2, 1};
    TrianglesCommand command;

    ColouredQuad(float x0, float y0, float x1, float y1, Color4B colour) {
        const float corners[4][2] = {{x0, y1}, {x0, y0}, {x1, y1}, {x1, y0}};
        for (int i = 0; i < 4; ++i) {
            vertices[static_cast<std::size_t>(i)].vertices = Vec3(corners[i][0], corners[i][1], 0);
            vertices[static_cast<std::size_t>(i)].colors = colour;
        }
    }
    TrianglesCommand::Triangles triangles() { return {vertices.data(), indices.data(), 4, 6}; }
    TrianglesCommand* init(float globalOrder, GLuint texture, GLProgramState* programState,
                           BlendFunc blend = BlendFunc::DISABLE) {
        command.init(globalOrder, texture, programState, blend, triangles(), Mat4::IDENTITY);
        return &command;
    }
};

}  // namespace stage2d::test
