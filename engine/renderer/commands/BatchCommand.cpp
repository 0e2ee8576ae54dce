/*
 * Keeps what init was given until execute, which sets program, texture and blend function and then
 * lets the atlas draw its quads.
 */
#include "renderer/commands/BatchCommand.h"

#include "renderer/atlas/TextureAtlas.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/Texture2D.h"

namespace stage2d {

void BatchCommand::init(float globalZOrder, GLProgram* program, BlendFunc blendType, TextureAtlas* textureAtlas,
                        const Mat4& modelViewTransform, uint32_t flags) {
    RenderCommand::init(globalZOrder, modelViewTransform, flags);
    // Read here once, so a texture the atlas changes to later is bound only after another init; 0
    // without atlas or texture.
    _textureID = textureAtlas && textureAtlas->getTexture() ? textureAtlas->getTexture()->getName() : 0;
    _blendType = blendType;
    _shader = program;
    _textureAtlas = textureAtlas;
    // Drops the last use's runs, so setRanges must follow init.
    _ranges = nullptr;
    _mv = modelViewTransform;
}

void BatchCommand::execute() {
    if (_shader) {
        _shader->use();
        _shader->setUniformsForBuiltins(_mv);
    }
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendType.src, _blendType.dst);
    if (!_textureAtlas) {
        return;
    }
    if (_ranges) {
        _textureAtlas->drawRanges(_ranges->data(), _ranges->size());
    } else {
        _textureAtlas->drawQuads();
    }
}

}  // namespace stage2d
