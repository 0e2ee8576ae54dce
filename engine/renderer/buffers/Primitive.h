#pragma once

#include <sys/types.h>

#include <map>

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"

namespace stage2d {

class IndexBuffer;
class VertexBuffer;

// How one generic attribute reads a vertex buffer: its index (the semantic,
// numbered as the built-in attributes), component type and count, byte offset
// within a vertex, and whether integers are normalised.
struct VertexStreamAttribute {
    bool normalize = false;
    int offset = 0;
    int semantic = 0;
    int type = 0;
    int size = 0;
};

// The vertex streams that together feed one draw, by semantic; each entry
// retains its buffer.
class VertexData : public Ref {
public:
    static VertexData* create();
    ~VertexData() override;

    // Replaces the stream of the attribute's semantic; false for no buffer.
    bool setStream(VertexBuffer* buffer, const VertexStreamAttribute& stream);
    void removeStream(int semantic);
    const VertexStreamAttribute* getStreamAttribute(int semantic) const;
    VertexStreamAttribute* getStreamAttribute(int semantic);
    VertexBuffer* getStreamBuffer(int semantic) const;
    ssize_t getVertexStreamCount() const { return static_cast<ssize_t>(_streams.size()); }

    // Enables exactly the streams' attributes (through the state cache) and
    // points each at its buffer, binding a buffer once for consecutive streams.
    void use();

private:
    VertexData() = default;
    struct BufferAttribute {
        VertexBuffer* buffer;
        VertexStreamAttribute stream;
    };
    std::map<int, BufferAttribute> _streams;
};

// Vertex data, an optional index buffer, a primitive mode and the range to
// draw (start and count, in indices or vertices).
class Primitive : public Ref {
public:
    // Null for no vertex data.
    static Primitive* create(VertexData* verts, IndexBuffer* indices, int type);
    ~Primitive() override;

    void setStart(int start) { _start = start; }
    void setCount(int count) { _count = count; }
    int getStart() const { return _start; }
    int getCount() const { return _count; }
    int getType() const { return _type; }
    const VertexData* getVertexData() const { return _verts; }
    const IndexBuffer* getIndexData() const { return _indices; }

    // glDrawElements from byte start x index size with an index buffer, else
    // glDrawArrays from vertex start; array and element buffers unbound after.
    void draw();

private:
    Primitive() = default;
    bool init(VertexData* verts, IndexBuffer* indices, int type);

    VertexData* _verts = nullptr;
    IndexBuffer* _indices = nullptr;
    int _start = 0;
    int _count = 0;
    int _type = GL_POINTS;
};

}  // namespace stage2d
