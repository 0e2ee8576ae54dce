#pragma once

#include <epoxy/gl.h>

#include "foundation/base/Types.h"
#include "renderer/commands/RenderCommand.h"

namespace stage2d {

class GLProgramState;
class Primitive;

// Draws a primitive (buffers kept in GL memory) with a texture, blend function
// and program state. Everything is borrowed. The renderer counts the draw.
class PrimitiveCommand : public RenderCommand {
public:
    PrimitiveCommand() { _type = Type::PRIMITIVE_COMMAND; }

    // Texture, blend function and program state are stored only when one of
    // them changed.
    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, BlendFunc blendType,
              Primitive* primitive, const Mat4& modelViewTransform, uint32_t flags);
    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, BlendFunc blendType,
              Primitive* primitive, const Mat4& modelViewTransform) {
        init(globalOrder, textureID, glProgramState, blendType, primitive, modelViewTransform, 0);
    }
    void execute() const;

    GLuint getTextureID() const { return _textureID; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    BlendFunc getBlendType() const { return _blendType; }
    Primitive* getPrimitive() const { return _primitive; }
    const Mat4& getModelView() const { return _mv; }

private:
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    Primitive* _primitive = nullptr;
    Mat4 _mv;
};

}  // namespace stage2d
