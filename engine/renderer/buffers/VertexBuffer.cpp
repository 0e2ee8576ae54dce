/*
 * Reserves a GL array buffer of fixed size at creation and overwrites whole vertices in it later,
 * binding it only for the length of each call.
 */
#include "foundation/base/AutoreleasedOrNull.h"
#include "renderer/buffers/VertexBuffer.h"

#include <new>

namespace stage2d {

VertexBuffer* VertexBuffer::create(int sizePerVertex, int vertexNumber, GLenum usage) {
    auto* buffer = new (std::nothrow) VertexBuffer();
    return autoreleasedOrNull(buffer, buffer && buffer->init(sizePerVertex, vertexNumber, usage));
}

bool VertexBuffer::init(int sizePerVertex, int vertexNumber, GLenum usage) {
    if (sizePerVertex <= 0 || vertexNumber <= 0) {
        return false;
    }
    // Stored before the allocation below because getSize multiplies them: 24 bytes by 4 vertices
    // reserves 96.
    _sizePerVertex = sizePerVertex;
    _vertexNumber = vertexNumber;
    _usage = usage;
    glGenBuffers(1, &_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(getSize()), nullptr, _usage);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

VertexBuffer::~VertexBuffer() {
    // GL reports false for name 0, which init leaves when it rejects the sizes.
    if (glIsBuffer(_vbo)) {
        glDeleteBuffers(1, &_vbo);
        _vbo = 0;
    }
}

bool VertexBuffer::updateVertices(const void* vertices, int count, int begin) {
    if (!vertices || count <= 0) {
        return false;
    }
    if (begin < 0) {
        begin = 0;
    }
    if (begin >= _vertexNumber) {
        return false;
    }
    // Cuts the tail, not the start: with 4 vertices of 24 bytes, begin 3 and count 4 writes one
    // vertex at byte 72.
    if (count > _vertexNumber - begin) {
        count = _vertexNumber - begin;
    }
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(begin) * _sizePerVertex,
                    static_cast<GLsizeiptr>(count) * _sizePerVertex, vertices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

}  // namespace stage2d
