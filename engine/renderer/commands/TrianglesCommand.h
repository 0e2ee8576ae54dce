#pragma once

#include <cstdint>

#include <epoxy/gl.h>

#include "foundation/base/Types.h"
#include "renderer/commands/RenderCommand.h"

namespace stage2d {

class GLProgramState;
class GLTexture;

// Indexed triangles that the renderer copies into its shared buffers and merges
// with neighbours of the same material id (texture, blend function and program
// state object) into one draw call.
class TrianglesCommand : public RenderCommand {
public:
    // Borrowed memory: the owner keeps both arrays alive for the frame.
    struct Triangles {
        V3F_C4B_T2F* verts = nullptr;
        unsigned short* indices = nullptr;
        int vertCount = 0;
        int indexCount = 0;
    };

    TrianglesCommand();

    // The index count is cut down to whole triangles. The material id is
    // recomputed only when texture, blend function or program state changed.
    void init(float globalOrder, GLuint textureID, GLProgramState* programState, BlendFunc blendType,
              const Triangles& triangles, const Mat4& modelView, uint32_t flags);
    void init(float globalOrder, GLuint textureID, GLProgramState* programState, BlendFunc blendType,
              const Triangles& triangles, const Mat4& modelView);
    // With the texture's name, and its alpha texture (if any) on unit 1.
    void init(float globalOrder, GLTexture* texture, GLProgramState* programState, BlendFunc blendType,
              const Triangles& triangles, const Mat4& modelView, uint32_t flags);

    // The owner keeps its vertices already through the model-view matrix
    // (redone only when they or the matrix changed): the renderer copies them
    // instead of transforming them again. The matrix still reaches the program
    // state and the depth. Every init clears it.
    void setVerticesInWorld(bool inWorld) { _verticesInWorld = inWorld; }
    bool areVerticesInWorld() const { return _verticesInWorld; }
    // The vertices as they are drawn, into `target` (room for getVertexCount()).
    void fillVertices(V3F_C4B_T2F* target) const;

    // Binds texture(s) and blend function through the state cache and applies
    // the program state with the model-view matrix.
    void useMaterial() const;

    uint32_t getMaterialID() const { return _materialID; }
    GLuint getTextureID() const { return _textureID; }
    GLuint getAlphaTextureID() const { return _alphaTextureID; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    BlendFunc getBlendType() const { return _blendType; }
    const Triangles& getTriangles() const { return _triangles; }
    int getVertexCount() const { return _triangles.vertCount; }
    int getIndexCount() const { return _triangles.indexCount; }
    const V3F_C4B_T2F* getVertices() const { return _triangles.verts; }
    const unsigned short* getIndices() const { return _triangles.indices; }
    const Mat4& getModelView() const { return _mv; }

protected:
    void generateMaterialID();

    uint32_t _materialID = 0;
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    Triangles _triangles;
    Mat4 _mv;
    GLuint _alphaTextureID = 0;
    bool _verticesInWorld = false;
};

}  // namespace stage2d
