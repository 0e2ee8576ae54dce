#pragma once

#include <sys/types.h>

#include <epoxy/gl.h>

#include "foundation/base/Types.h"
#include "foundation/math/Vec4.h"
#include "renderer/commands/RenderCommand.h"
#include "renderer/gl/RenderState.h"

namespace stage2d {

class GLProgramState;
class Material;

// Indexed geometry in GL buffers, drawn either with a material (once per pass
// of its current technique) or with a program state, a state block and a
// texture. Consecutive mesh commands with one material id share the set-up of
// the first (pre-batch draw) and each only draws. Everything is borrowed.
class MeshCommand : public RenderCommand {
public:
    MeshCommand() { _type = Type::MESH_COMMAND; }
    ~MeshCommand() override;

    void init(float globalZOrder, Material* material, GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive,
              GLenum indexFormat, ssize_t indexCount, const Mat4& mv, uint32_t flags);
    void init(float globalZOrder, GLuint textureID, GLProgramState* glProgramState, RenderState::StateBlock* stateBlock,
              GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive, GLenum indexFormat, ssize_t indexCount,
              const Mat4& mv, uint32_t flags);

    void setDisplayColor(const Vec4& color) { _displayColor = color; }
    void setMatrixPalette(const Vec4* matrixPalette) { _matrixPalette = matrixPalette; }
    void setMatrixPaletteSize(int size) { _matrixPaletteSize = size; }
    uint32_t getMaterialID() const { return _materialID; }
    void genMaterialID(GLuint texID, void* glProgramState, GLuint vertexBuffer, GLuint indexBuffer, BlendFunc blend);

    // Each reports its draws through the callback the renderer passes.
    using DrawCounter = void (*)(void* context, ssize_t indices);
    void execute(DrawCounter count, void* context);
    void preBatchDraw();
    void batchDraw(DrawCounter count, void* context);
    void postBatchDraw();

private:
    void applyRenderState();
    void buildVAO();
    void releaseVAO();

    Vec4 _displayColor{1, 1, 1, 1};
    const Vec4* _matrixPalette = nullptr;
    int _matrixPaletteSize = 0;
    uint32_t _materialID = 0;
    GLuint _vao = 0;
    GLuint _vertexBuffer = 0;
    GLuint _indexBuffer = 0;
    GLenum _primitive = GL_TRIANGLES;
    GLenum _indexFormat = GL_UNSIGNED_SHORT;
    ssize_t _indexCount = 0;
    Mat4 _mv;
    Material* _material = nullptr;
    GLProgramState* _glProgramState = nullptr;
    RenderState::StateBlock* _stateBlock = nullptr;
    GLuint _textureID = 0;
};

}  // namespace stage2d
