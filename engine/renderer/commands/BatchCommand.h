#pragma once

#include <epoxy/gl.h>

#include "foundation/base/Types.h"
#include "renderer/commands/RenderCommand.h"

namespace stage2d {

class GLProgram;
class TextureAtlas;

// Draws every used quad of a texture atlas with a program, its built-ins for
// the model-view matrix and a blend function. Program and atlas are borrowed.
class BatchCommand : public RenderCommand {
public:
    BatchCommand() { _type = Type::BATCH_COMMAND; }

    void init(float globalZOrder, GLProgram* program, BlendFunc blendType, TextureAtlas* textureAtlas,
              const Mat4& modelViewTransform, uint32_t flags);
    void init(float globalZOrder, GLProgram* program, BlendFunc blendType, TextureAtlas* textureAtlas,
              const Mat4& modelViewTransform) {
        init(globalZOrder, program, blendType, textureAtlas, modelViewTransform, 0);
    }
    void execute();

    GLuint getTextureID() const { return _textureID; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }

private:
    GLuint _textureID = 0;
    GLProgram* _shader = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    TextureAtlas* _textureAtlas = nullptr;
    Mat4 _mv;
};

}  // namespace stage2d
