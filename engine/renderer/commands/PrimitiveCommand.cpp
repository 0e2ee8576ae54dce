/*
 * Stores a primitive with the texture, blend function and program state it needs, and on execute
 * applies those three before drawing.
 */
#include "renderer/commands/PrimitiveCommand.h"

#include "renderer/buffers/Primitive.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"

namespace stage2d {

void PrimitiveCommand::init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, BlendFunc blendType,
                            Primitive* primitive, const Mat4& modelViewTransform, uint32_t flags) {
    RenderCommand::init(globalOrder, modelViewTransform, flags);
    _primitive = primitive;
    _mv = modelViewTransform;
    // Pointers are compared, not contents; the primitive and matrix above are stored every time.
    if (_textureID != textureID || _blendType != blendType || _glProgramState != glProgramState) {
        _textureID = textureID;
        _blendType = blendType;
        _glProgramState = glProgramState;
    }
}

void PrimitiveCommand::execute() const {
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState) {
        _glProgramState->apply(_mv);
    }
    if (_primitive) {
        // Comes last because draw sets the attribute pointers from the primitive's own streams.
        _primitive->draw();
    }
}

}  // namespace stage2d
