/*
 * Holds one batch of indexed triangles together with the state needed to draw it. The init
 * overloads funnel into the first, which stores the borrowed arrays and matrix and refreshes the
 * material id that tells which commands may share a draw. Afterwards fillVertices supplies the
 * vertex data and useMaterial sets the GL state; both only read what init stored.
 */
#include "renderer/commands/TrianglesCommand.h"

#include <cstring>

#include <xxhash.h>

#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/GLTexture.h"

namespace stage2d {

TrianglesCommand::TrianglesCommand() { _type = Type::TRIANGLES_COMMAND; }

void TrianglesCommand::init(float globalOrder, GLuint textureID, GLProgramState* programState, BlendFunc blendType,
                            const Triangles& triangles, const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    // Copies the pointers and counts, not the arrays, so the trimming below leaves the caller's
    // struct alone: 10 indices become 9 here.
    _triangles = triangles;
    if (_triangles.indexCount % 3 != 0) {
        _triangles.indexCount -= _triangles.indexCount % 3;
    }
    _mv = modelView;
    // An owner with pre-transformed vertices must therefore call setVerticesInWorld after each
    // init, not before it.
    _verticesInWorld = false;
    if (_textureID != textureID || _blendType.src != blendType.src || _blendType.dst != blendType.dst ||
        _glProgramState != programState) {
        _textureID = textureID;
        _blendType = blendType;
        _glProgramState = programState;
        generateMaterialID();
    }
}

void TrianglesCommand::init(float globalOrder, GLuint textureID, GLProgramState* programState, BlendFunc blendType,
                            const Triangles& triangles, const Mat4& modelView) {
    init(globalOrder, textureID, programState, blendType, triangles, modelView, 0);
}

void TrianglesCommand::init(float globalOrder, GLTexture* texture, GLProgramState* programState, BlendFunc blendType,
                            const Triangles& triangles, const Mat4& modelView, uint32_t flags) {
    init(globalOrder, texture ? texture->getName() : 0, programState, blendType, triangles, modelView, flags);
    _alphaTextureID = texture ? texture->getAlphaTextureName() : 0;
}

void TrianglesCommand::fillVertices(V3F_C4B_T2F* target) const {
    const int vertexCount = _triangles.vertCount;
    const V3F_C4B_T2F* source = _triangles.verts;
    // These vertices already include the matrix; transforming them again would apply it twice.
    if (_verticesInWorld) {
        std::memcpy(target, source, sizeof(V3F_C4B_T2F) * static_cast<std::size_t>(vertexCount));
        return;
    }
    // Field by field, each target byte written once: no copy to transform in
    // place afterwards.
    for (int i = 0; i < vertexCount; ++i) {
        _mv.transformPoint(source[i].vertices, &target[i].vertices);
        target[i].colors = source[i].colors;
        target[i].texCoords = source[i].texCoords;
    }
}

void TrianglesCommand::generateMaterialID() {
    // Texture, both blend factors, four zero bytes, the program state's address:
    // 24 little-endian bytes. The state is hashed by identity on purpose, so two
    // states with equal uniforms never share a draw.
    unsigned char record[24] = {};
    const uint32_t texture = _textureID;
    const uint32_t source = _blendType.src;
    const uint32_t destination = _blendType.dst;
    // Widened to 64 bits so that the address always fills eight bytes of the record, whatever the
    // pointer size.
    const uint64_t state = reinterpret_cast<uintptr_t>(_glProgramState);
    std::memcpy(record, &texture, 4);
    std::memcpy(record + 4, &source, 4);
    std::memcpy(record + 8, &destination, 4);
    std::memcpy(record + 16, &state, 8);
    // The seed is fixed, so commands with the same state get the same id independently of each
    // other.
    _materialID = XXH32(record, sizeof(record), 0);
}

void TrianglesCommand::useMaterial() const {
    GL::bindTexture2D(_textureID);
    if (_alphaTextureID != 0) {
        GL::bindTexture2DN(1, _alphaTextureID);
    }
    GL::blendFunc(_blendType.src, _blendType.dst);
    // Without a program state, whichever program is current stays in use.
    if (_glProgramState) {
        _glProgramState->apply(_mv);
    }
}

}  // namespace stage2d
