#pragma once

#include <epoxy/gl.h>

#include <vector>

#include "foundation/base/Types.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/commands/RenderCommand.h"

namespace stage2d {

class GLProgram;

// Draws every used quad of a texture atlas (or only the runs given) with a
// program, its built-ins for the model-view matrix and a blend function.
// Program, atlas and runs are borrowed.
class BatchCommand : public RenderCommand {
public:
    BatchCommand() { _type = Type::BATCH_COMMAND; }

    void init(float globalZOrder, GLProgram* program, BlendFunc blendType, TextureAtlas* textureAtlas,
              const Mat4& modelViewTransform, uint32_t flags);
    void init(float globalZOrder, GLProgram* program, BlendFunc blendType, TextureAtlas* textureAtlas,
              const Mat4& modelViewTransform) {
        init(globalZOrder, program, blendType, textureAtlas, modelViewTransform, 0);
    }
    // Only these runs, in this order, when not null (init clears it): a tile
    // layer draws the quads on screen. The vector must live until execute.
    void setRanges(const std::vector<QuadRange>* ranges) { _ranges = ranges; }
    void execute();

    GLuint getTextureID() const { return _textureID; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }

private:
    GLuint _textureID = 0;
    GLProgram* _shader = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    TextureAtlas* _textureAtlas = nullptr;
    const std::vector<QuadRange>* _ranges = nullptr;
    Mat4 _mv;
};

}  // namespace stage2d
