#pragma once

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"

namespace stage2d {

// A GL array buffer of `vertexNumber` vertices of `sizePerVertex` bytes. The
// content is whatever updateVertices uploaded; no client copy is kept.
class VertexBuffer : public Ref {
public:
    // Null when either size is 0 or negative.
    static VertexBuffer* create(int sizePerVertex, int vertexNumber, GLenum usage = GL_STATIC_DRAW);
    ~VertexBuffer() override;

    // Writes `count` vertices at `begin`, clamped to the buffer (a negative
    // begin becomes 0); false for no data, no count, or nothing left to write.
    bool updateVertices(const void* vertices, int count, int begin);

    int getSizePerVertex() const { return _sizePerVertex; }
    int getVertexNumber() const { return _vertexNumber; }
    int getSize() const { return _sizePerVertex * _vertexNumber; }
    GLuint getVBO() const { return _vbo; }

private:
    VertexBuffer() = default;
    bool init(int sizePerVertex, int vertexNumber, GLenum usage);

    GLuint _vbo = 0;
    int _sizePerVertex = 0;
    int _vertexNumber = 0;
    GLenum _usage = GL_STATIC_DRAW;
};

}  // namespace stage2d
