/*
 * Applies one draw's settings to GL: vertex attributes, then the program with its matrix and
 * uniforms, then the render state. A pass without its own program state reaches its node through
 * technique and material and asks the installed lookup at bind time. Both setters take a reference
 * and drop the old one, and the destructor gives back what is still held.
 */
#include "renderer/material/Pass.h"

#include <new>

#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLTexture.h"
#include "renderer/gl/VertexAttribBinding.h"
#include "renderer/material/Material.h"
#include "renderer/material/Technique.h"

namespace stage2d {
namespace {
Pass::NodeProgramState g_nodeProgramState = nullptr;
}  // namespace

void Pass::setNodeProgramState(NodeProgramState lookup) { g_nodeProgramState = lookup; }

Pass* Pass::create(Technique* parent) {
    auto* pass = new (std::nothrow) Pass();
    if (!pass) {
        return nullptr;
    }
    pass->init(parent);
    // The pool takes over the creating reference, so a caller that keeps the pass must retain it.
    pass->autorelease();
    return pass;
}

Pass* Pass::createWithGLProgramState(Technique* parent, GLProgramState* programState) {
    Pass* pass = create(parent);
    if (pass) {
        pass->setGLProgramState(programState);
    }
    return pass;
}

Pass::~Pass() {
    if (_glProgramState) {
        _glProgramState->release();
    }
    if (_vertexAttribBinding) {
        _vertexAttribBinding->release();
    }
}

void Pass::setGLProgramState(GLProgramState* programState) {
    if (_glProgramState == programState) {
        return;
    }
    // Retain comes before release: the old state may be what keeps the new one alive.
    if (programState) {
        programState->retain();
    }
    if (_glProgramState) {
        _glProgramState->release();
    }
    _glProgramState = programState;
    // The program is part of the hash; the attribute binding is not, so its setter leaves this
    // flag alone.
    _hashDirty = true;
}

void Pass::setVertexAttribBinding(VertexAttribBinding* binding) {
    if (_vertexAttribBinding == binding) {
        return;
    }
    if (binding) {
        binding->retain();
    }
    if (_vertexAttribBinding) {
        _vertexAttribBinding->release();
    }
    _vertexAttribBinding = binding;
}

// A script may link a pass under any render state: only a technique counts.
Technique* Pass::getTechnique() const { return dynamic_cast<Technique*>(_parent); }

Node* Pass::getTarget() const {
    Technique* technique = getTechnique();
    Material* material = technique ? technique->getMaterial() : nullptr;
    return material ? material->getTarget() : nullptr;
}

void Pass::bind(const Mat4& modelView) { bind(modelView, true); }

void Pass::bind(const Mat4& modelView, bool bindAttributes) {
    if (bindAttributes && _vertexAttribBinding) {
        _vertexAttribBinding->bind();
    }
    GLProgramState* state = _glProgramState;
    // The pass's own state wins. A looked-up state serves this bind only and is not stored, so the
    // next bind asks again.
    if (!state && g_nodeProgramState) {
        if (Node* target = getTarget()) {
            state = g_nodeProgramState(target);
        }
    }
    if (state) {
        // GL writes uniforms to the program in use, so the program goes first.
        state->applyGLProgram(modelView);
        state->applyUniforms();
    }
    RenderState::bind(this);
}

void Pass::unbind() {
    RenderState::StateBlock::restore(0);
    if (_vertexAttribBinding) {
        _vertexAttribBinding->unbind();
    }
}

// XOR of program name, texture name and state hash, with 0 for no program and all ones for no
// texture. Program 5 with texture 3 gives 6 before the state hash, and so does program 3 with
// texture 5: equal hashes do not prove equal passes.
uint32_t Pass::getHash() const {
    const GLuint program =
        _glProgramState && _glProgramState->getGLProgram() ? _glProgramState->getGLProgram()->getProgram() : 0;
    const uint32_t texture = _texture ? _texture->getName() : 0xFFFFFFFFu;
    return program ^ texture ^ _state->getHash();
}

Pass* Pass::clone() const {
    auto* pass = new (std::nothrow) Pass();
    if (!pass) {
        return nullptr;
    }
    // The copy starts under the same parent; Technique::clone then moves it to the new technique.
    pass->init(_parent);
    RenderState::cloneInto(pass);
    if (_glProgramState) {
        pass->setGLProgramState(_glProgramState->clone());
    }
    pass->setVertexAttribBinding(_vertexAttribBinding);
    pass->autorelease();
    return pass;
}

}  // namespace stage2d
