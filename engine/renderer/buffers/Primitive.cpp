/*
 * Ties vertex streams and optional indices into one GL draw. Primitive::draw first has
 * VertexData::use enable the attributes and aim them at their buffers, then issues the draw over
 * the start and count range. Buffers, vertex data and indices are shared by reference count:
 * retained when stored, released when replaced or destroyed.
 */
#include "renderer/buffers/Primitive.h"

#include <new>

#include "foundation/base/AutoreleasedOrNull.h"
#include "renderer/buffers/IndexBuffer.h"
#include "renderer/buffers/VertexBuffer.h"
#include "renderer/gl/GLStateCache.h"

namespace stage2d {

VertexData* VertexData::create() {
    auto* data = new (std::nothrow) VertexData();
    if (data) {
        data->autorelease();
    }
    return data;
}

VertexData::~VertexData() {
    for (auto& entry : _streams) {
        entry.second.buffer->release();
    }
}

bool VertexData::setStream(VertexBuffer* buffer, const VertexStreamAttribute& stream) {
    if (!buffer) {
        return false;
    }
    // Retained before the old entry is released, so setting the same buffer again cannot drop its
    // last reference in between.
    buffer->retain();
    auto found = _streams.find(stream.semantic);
    if (found == _streams.end()) {
        _streams.emplace(stream.semantic, BufferAttribute{buffer, stream});
    } else {
        found->second.buffer->release();
        found->second = BufferAttribute{buffer, stream};
    }
    return true;
}

void VertexData::removeStream(int semantic) {
    auto found = _streams.find(semantic);
    if (found != _streams.end()) {
        // Released before the erase, which destroys the entry holding the pointer.
        found->second.buffer->release();
        _streams.erase(found);
    }
}

const VertexStreamAttribute* VertexData::getStreamAttribute(int semantic) const {
    auto found = _streams.find(semantic);
    return found == _streams.end() ? nullptr : &found->second.stream;
}

VertexStreamAttribute* VertexData::getStreamAttribute(int semantic) {
    auto found = _streams.find(semantic);
    return found == _streams.end() ? nullptr : &found->second.stream;
}

VertexBuffer* VertexData::getStreamBuffer(int semantic) const {
    auto found = _streams.find(semantic);
    return found == _streams.end() ? nullptr : found->second.buffer;
}

void VertexData::use() {
    uint32_t flags = 0;
    for (const auto& entry : _streams) {
        // One bit per attribute index: semantics 0 and 2 give flags 5. The shift needs each
        // semantic to lie in 0 to 31.
        flags |= 1u << entry.second.stream.semantic;
    }
    GL::enableVertexAttribs(flags);
    GLuint lastBuffer = 0;
    // Forces the first bind even when that buffer's name is 0, which would equal the initial
    // lastBuffer.
    bool bound = false;
    for (const auto& entry : _streams) {
        const BufferAttribute& attribute = entry.second;
        const GLuint vbo = attribute.buffer->getVBO();
        if (!bound || vbo != lastBuffer) {
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            lastBuffer = vbo;
            bound = true;
        }
        // GL records the buffer bound to GL_ARRAY_BUFFER at this call, so the bind must come
        // first; with a buffer bound, the pointer argument is a byte offset into it.
        glVertexAttribPointer(static_cast<GLuint>(attribute.stream.semantic), attribute.stream.size,
                              static_cast<GLenum>(attribute.stream.type),
                              attribute.stream.normalize ? GL_TRUE : GL_FALSE, attribute.buffer->getSizePerVertex(),
                              reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(attribute.stream.offset)));
    }
}

Primitive* Primitive::create(VertexData* verts, IndexBuffer* indices, int type) {
    auto* primitive = new (std::nothrow) Primitive();
    return autoreleasedOrNull(primitive, primitive && primitive->init(verts, indices, type));
}

bool Primitive::init(VertexData* verts, IndexBuffer* indices, int type) {
    if (!verts) {
        return false;
    }
    if (verts != _verts) {
        verts->retain();
        if (_verts) {
            _verts->release();
        }
        _verts = verts;
    }
    // Null is a valid value here and selects glDrawArrays in draw.
    if (indices != _indices) {
        if (indices) {
            indices->retain();
        }
        if (_indices) {
            _indices->release();
        }
        _indices = indices;
    }
    _type = type;
    return true;
}

Primitive::~Primitive() {
    if (_verts) {
        _verts->release();
    }
    if (_indices) {
        _indices->release();
    }
}

void Primitive::draw() {
    if (!_verts) {
        return;
    }
    _verts->use();
    if (_indices) {
        const GLenum type =
            _indices->getType() == IndexBuffer::IndexType::INDEX_TYPE_SHORT_16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indices->getVBO());
        // The last argument is a byte offset into the bound element buffer: start 6 with 16-bit
        // indices gives 12. The count stays 0 until setCount, so a new primitive draws nothing.
        glDrawElements(static_cast<GLenum>(_type), _count, type,
                       reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(_start) * _indices->getSizePerIndex()));
    } else {
        glDrawArrays(static_cast<GLenum>(_type), _start, _count);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace stage2d
