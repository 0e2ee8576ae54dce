/*
 * Allocates GL element storage of a fixed size once, then fills parts of it through updateIndices,
 * which leaves no element buffer bound afterwards.
 */
#include "foundation/base/AutoreleasedOrNull.h"
#include "renderer/buffers/IndexBuffer.h"

#include <new>

namespace stage2d {

IndexBuffer* IndexBuffer::create(IndexType type, int number, GLenum usage) {
    auto* buffer = new (std::nothrow) IndexBuffer();
    return autoreleasedOrNull(buffer, buffer && buffer->init(type, number, usage));
}

bool IndexBuffer::init(IndexType type, int number, GLenum usage) {
    if (number <= 0) {
        return false;
    }
    _type = type;
    _indexNumber = number;
    _usage = usage;
    glGenBuffers(1, &_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _vbo);
    // The null pointer reserves storage without filling it; 100 indices of 16 bits take 200 bytes.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(getSize()), nullptr, _usage);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

IndexBuffer::~IndexBuffer() {
    // False for name 0, so an object whose init failed deletes nothing.
    if (glIsBuffer(_vbo)) {
        glDeleteBuffers(1, &_vbo);
        _vbo = 0;
    }
}

bool IndexBuffer::updateIndices(const void* indices, int count, int begin) {
    if (!indices || count <= 0) {
        return false;
    }
    if (begin < 0) {
        begin = 0;
    }
    if (begin >= _indexNumber) {
        return false;
    }
    // Subtracting keeps the test from overflowing as begin + count could; with 100 indices, begin
    // 90 and count 20 writes 10.
    if (count > _indexNumber - begin) {
        count = _indexNumber - begin;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _vbo);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(begin) * getSizePerIndex(),
                    static_cast<GLsizeiptr>(count) * getSizePerIndex(), indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

}  // namespace stage2d
