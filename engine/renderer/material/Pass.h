#pragma once

#include <cstdint>

#include "foundation/math/Mat4.h"
#include "renderer/gl/RenderState.h"

namespace stage2d {

class GLProgramState;
class Node;
class Technique;
class VertexAttribBinding;

// One draw of a technique: a program state (program and uniform values),
// optionally a vertex attribute binding, and the state block inherited from
// technique and material (parent pointers are weak).
class Pass : public RenderState {
public:
    // How a pass without a program state finds the one of its material's target
    // node (the scene installs it; without it such a pass draws no program).
    using NodeProgramState = GLProgramState* (*)(Node* node);
    static void setNodeProgramState(NodeProgramState lookup);

    static Pass* create(Technique* parent);
    static Pass* createWithGLProgramState(Technique* parent, GLProgramState* programState);
    ~Pass() override;

    GLProgramState* getGLProgramState() const { return _glProgramState; }
    void setGLProgramState(GLProgramState* programState);
    void setVertexAttribBinding(VertexAttribBinding* binding);
    VertexAttribBinding* getVertexAttributeBinding() const { return _vertexAttribBinding; }
    Node* getTarget() const;
    Technique* getTechnique() const;

    // Attribute binding (when asked and present), program with its built-ins for
    // the matrix, uniforms, then the state blocks of material, technique and pass.
    void bind(const Mat4& modelView);
    void bind(const Mat4& modelView, bool bindAttributes);
    void unbind();

    uint32_t getHash() const;
    // The program state is cloned, the attribute binding shared.
    Pass* clone() const;

private:
    Pass() = default;

    GLProgramState* _glProgramState = nullptr;
    VertexAttribBinding* _vertexAttribBinding = nullptr;
};

}  // namespace stage2d
