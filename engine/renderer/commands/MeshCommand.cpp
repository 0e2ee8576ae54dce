/*
 * Draws indexed meshes in two ways: execute sets up and draws alone, while preBatchDraw, batchDraw
 * and postBatchDraw split that work so a run of commands can share one set-up. With a material,
 * each pass binds its own state and the shared steps do nothing; otherwise the program state,
 * state block and texture are used, with attributes kept in a vertex array object where supported.
 * That object is built on first need and deleted with the command.
 */
#include "renderer/commands/MeshCommand.h"

#include <cstring>

#include <xxhash.h>

#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/material/Material.h"

namespace stage2d {

MeshCommand::~MeshCommand() { releaseVAO(); }

void MeshCommand::init(float globalZOrder, Material* material, GLuint vertexBuffer, GLuint indexBuffer,
                       GLenum primitive, GLenum indexFormat, ssize_t indexCount, const Mat4& mv, uint32_t flags) {
    RenderCommand::init(globalZOrder, mv, flags);
    _globalOrder = globalZOrder;
    _material = material;
    _vertexBuffer = vertexBuffer;
    _indexBuffer = indexBuffer;
    _primitive = primitive;
    _indexFormat = indexFormat;
    _indexCount = indexCount;
    _mv = mv;
    // Set after the base init so that this value stands.
    _is3D = true;
}

void MeshCommand::init(float globalZOrder, GLuint textureID, GLProgramState* glProgramState,
                       RenderState::StateBlock* stateBlock, GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive,
                       GLenum indexFormat, ssize_t indexCount, const Mat4& mv, uint32_t flags) {
    RenderCommand::init(globalZOrder, mv, flags);
    _globalOrder = globalZOrder;
    _textureID = textureID;
    _glProgramState = glProgramState;
    _stateBlock = stateBlock;
    _vertexBuffer = vertexBuffer;
    _indexBuffer = indexBuffer;
    _primitive = primitive;
    _indexFormat = indexFormat;
    _indexCount = indexCount;
    _mv = mv;
    _is3D = true;
}

void MeshCommand::genMaterialID(GLuint texID, void* glProgramState, GLuint vertexBuffer, GLuint indexBuffer,
                                BlendFunc blend) {
    // Texture, program state address, both buffers, both blend factors: 28 bytes.
    unsigned char record[28] = {};
    // Fixed-width copies make the record the same size whatever the pointer width: the state fills
    // bytes 4 to 11 and the vertex buffer starts at 12. Equal inputs therefore give equal bytes
    // and the same id.
    const uint32_t texture = texID;
    const uint64_t state = reinterpret_cast<uintptr_t>(glProgramState);
    const uint32_t vertices = vertexBuffer;
    const uint32_t indices = indexBuffer;
    const uint32_t source = blend.src;
    const uint32_t destination = blend.dst;
    std::memcpy(record, &texture, 4);
    std::memcpy(record + 4, &state, 8);
    std::memcpy(record + 12, &vertices, 4);
    std::memcpy(record + 16, &indices, 4);
    std::memcpy(record + 20, &source, 4);
    std::memcpy(record + 24, &destination, 4);
    _materialID = XXH32(record, sizeof(record), 0);
}

void MeshCommand::applyRenderState() {
    GL::bindTexture2D(_textureID);
    if (_stateBlock) {
        _stateBlock->bind();
    }
}

void MeshCommand::execute(DrawCounter count, void* context) {
    // Both are bound before any state is applied, since attribute pointers refer to the array
    // buffer bound when they are set.
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    const auto indexCount = static_cast<GLsizei>(_indexCount);
    if (_material) {
        if (Technique* technique = _material->getTechnique()) {
            for (Pass* pass : technique->getPasses()) {
                pass->bind(_mv, true);
                glDrawElements(_primitive, indexCount, _indexFormat, nullptr);
                // Counted per pass: 36 indices drawn in two passes are reported as 72.
                count(context, _indexCount);
                pass->unbind();
            }
        }
    } else {
        if (_glProgramState) {
            _glProgramState->apply(_mv);
        }
        applyRenderState();
        glDrawElements(_primitive, indexCount, _indexFormat, nullptr);
        count(context, _indexCount);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void MeshCommand::preBatchDraw() {
    if (_material) {
        return;
    }
    // Tested against 0 so later batches reuse the object; without a program state buildVAO leaves
    // it 0 and the buffers are bound directly below.
    if (glEnvironment().supportsShareableVAO() && _vao == 0) {
        buildVAO();
    }
    if (_vao) {
        GL::bindVAO(_vao);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        if (_glProgramState) {
            _glProgramState->applyAttributes(true);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    }
}

void MeshCommand::batchDraw(DrawCounter count, void* context) {
    const auto indexCount = static_cast<GLsizei>(_indexCount);
    if (_material) {
        if (Technique* technique = _material->getTechnique()) {
            for (Pass* pass : technique->getPasses()) {
                pass->bind(_mv, true);
                glDrawElements(_primitive, indexCount, _indexFormat, nullptr);
                count(context, _indexCount);
                pass->unbind();
            }
        }
        return;
    }
    if (_glProgramState) {
        // The attributes come from preBatchDraw, which must have run for this command or for an
        // earlier one sharing its set-up.
        _glProgramState->applyGLProgram(_mv);
    }
    applyRenderState();
    glDrawElements(_primitive, indexCount, _indexFormat, nullptr);
    count(context, _indexCount);
}

void MeshCommand::postBatchDraw() {
    if (_material) {
        return;
    }
    if (_vao) {
        GL::bindVAO(0);
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    RenderState::StateBlock::restore(0);
}

void MeshCommand::buildVAO() {
    GLProgramState* state = _glProgramState;
    if (_material && _material->getTechnique() && _material->getTechnique()->getPassCount() > 0) {
        state = _material->getTechnique()->getPassByIndex(0)->getGLProgramState();
    }
    releaseVAO();
    if (!state) {
        return;
    }
    glGenVertexArrays(1, &_vao);
    GL::bindVAO(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    const uint32_t flags = state->getVertexAttribsFlags();
    for (GLuint i = 0; i < 32; ++i) {
        // Flags 5, for instance, enables attributes 0 and 2.
        if (flags & (1u << i)) {
            glEnableVertexAttribArray(i);
        }
    }
    state->applyAttributes(false);
    // The element buffer binding is stored in the vertex array object, so it is made while the
    // object is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    // Unbound before the element buffer is cleared; the other order would erase that binding from
    // the object.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void MeshCommand::releaseVAO() {
    if (_vao) {
        glDeleteVertexArrays(1, &_vao);
        _vao = 0;
        // Keeps the state cache from holding the deleted name, which GL may hand out again.
        GL::bindVAO(0);
    }
}

}  // namespace stage2d
