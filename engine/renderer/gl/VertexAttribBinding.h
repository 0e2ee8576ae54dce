#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"
#include "renderer/gl/UniformValue.h"

namespace stage2d {

class GLProgramState;

// One attribute of a mesh's vertex layout, in the order it sits in a vertex.
struct MeshAttribDesc {
    GLint size = 0;           // components
    GLenum type = GL_FLOAT;   // component type
    int vertexAttrib = 0;     // GLProgram::VertexAttribSlot
    int attribSizeBytes = 0;  // bytes the attribute takes in a vertex
};

// A mesh's vertex buffer and its layout.
struct MeshVertexRecord {
    GLuint vertexBuffer = 0;
    int sizePerVertex = 0;
    std::vector<MeshAttribDesc> attributes;
};

// What a binding reads of a mesh: its vertex data and its index buffer. The
// mesh code that makes bindings implements it.
class MeshIndexRecord : public Ref {
public:
    virtual const MeshVertexRecord& getMeshVertexData() const = 0;
    virtual GLuint getIndexBuffer() const = 0;
};

// Ties one mesh's vertex layout to one program state: the state program's
// attributes point into the mesh's vertex buffer (byte offsets), recorded
// once in a vertex array object when the GL offers them, so drawing the mesh
// binds one VAO. Bindings are shared: the same mesh and state give the same
// binding while it lives. Main thread only.
class VertexAttribBinding : public Ref {
public:
    static VertexAttribBinding* create(MeshIndexRecord* meshIndexData, GLProgramState* programState);

    ~VertexAttribBinding() override;

    void bind();
    void unbind();
    uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }
    VertexAttribValue* getVertexAttribValue(const std::string& name);
    void setVertexAttribPointer(const std::string& name, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const GLvoid* pointer);
    GLuint getVAO() const { return _handle; }

private:
    VertexAttribBinding() = default;
    bool init(MeshIndexRecord* meshIndexData, GLProgramState* programState);
    void parseAttributes();
    void applyAttributes();

    GLuint _handle = 0;
    MeshIndexRecord* _meshIndexData = nullptr;
    GLProgramState* _programState = nullptr;
    std::unordered_map<std::string, VertexAttribValue> _attributes;
    uint32_t _vertexAttribsFlags = 0;
};

}  // namespace stage2d
