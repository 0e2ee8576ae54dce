#pragma once

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"

namespace stage2d {

// A GL element buffer of 16- or 32-bit indices. No client copy is kept.
class IndexBuffer : public Ref {
public:
    enum class IndexType { INDEX_TYPE_SHORT_16 = 0, INDEX_TYPE_UINT_32 = 1 };

    // Null when the index number is not positive.
    static IndexBuffer* create(IndexType type, int number, GLenum usage = GL_STATIC_DRAW);
    ~IndexBuffer() override;

    // Writes `count` indices at `begin`, clamped to the buffer (a negative
    // begin becomes 0); false for no data, no count, or nothing left to write.
    bool updateIndices(const void* indices, int count, int begin);

    IndexType getType() const { return _type; }
    int getSizePerIndex() const { return _type == IndexType::INDEX_TYPE_SHORT_16 ? 2 : 4; }
    int getIndexNumber() const { return _indexNumber; }
    int getSize() const { return getSizePerIndex() * _indexNumber; }
    GLuint getVBO() const { return _vbo; }

private:
    IndexBuffer() = default;
    bool init(IndexType type, int number, GLenum usage);

    GLuint _vbo = 0;
    IndexType _type = IndexType::INDEX_TYPE_SHORT_16;
    int _indexNumber = 0;
    GLenum _usage = GL_STATIC_DRAW;
};

}  // namespace stage2d
