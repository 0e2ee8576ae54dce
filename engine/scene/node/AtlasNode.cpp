/*
 * Draws a run of quads from a texture atlas as a single command and keeps colour and blending in
 * step with the texture's alpha. Setup puts the texture into an atlas first, because the blend
 * function, the colour scaling flag and the cell counts are worked out from the texture the atlas
 * holds. The colour asked for stays in _colorUnmodified, while Node holds the shown one, scaled by
 * opacity when _isOpacityModifyRGB is set. Changes of colour, opacity or flag go through setColor
 * to keep the two matched.
 */
#include "scene/node/AtlasNode.h"
#include "foundation/base/NumberConversions.h"

#include <algorithm>
#include <new>

#include "renderer/atlas/TextureAtlas.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"

namespace stage2d {

AtlasNode* AtlasNode::create(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender) {
    auto* node = new (std::nothrow) AtlasNode();
    if (node && node->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender)) {
        node->autorelease();
        return node;
    }
    if (node) node->release();
    return nullptr;
}

AtlasNode::~AtlasNode() {
    if (_textureAtlas) _textureAtlas->release();
}

bool AtlasNode::initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender) {
    Director* d = director();
    TextureCache* cache = d ? d->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(tile) : nullptr;
    if (!texture) return false;
    return initWithTexture(texture, tileWidth, tileHeight, itemsToRender);
}

bool AtlasNode::initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender) {
    if (!texture) return false;
    _itemWidth = tileWidth;
    _itemHeight = tileHeight;
    // With the flag on, the first getColor made through updateBlendFunc below returns this white,
    // so the node starts white whatever Node held before.
    _colorUnmodified = Color3B::WHITE;
    _isOpacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

    auto* atlas = new (std::nothrow) TextureAtlas();
    if (!atlas || !atlas->initWithTexture(texture, itemsToRender)) {
        if (atlas) atlas->release();
        return false;
    }
    setTextureAtlas(atlas);
    // setTextureAtlas took its own reference, so the one from new is given back here.
    atlas->release();

    updateBlendFunc();
    updateOpacityModifyRGB();
    calculateMaxItems();
    _quadsToDraw = itemsToRender;
    if (GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(
            GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, texture)) {
        setGLProgramState(state);
    }
    return true;
}

void AtlasNode::setTextureAtlas(TextureAtlas* textureAtlas) {
    // Retaining first keeps the atlas alive when the one already held is passed in again.
    if (textureAtlas) textureAtlas->retain();
    if (_textureAtlas) _textureAtlas->release();
    _textureAtlas = textureAtlas;
}

Texture2D* AtlasNode::getTexture() const { return _textureAtlas ? _textureAtlas->getTexture() : nullptr; }

void AtlasNode::setTexture(Texture2D* texture) {
    if (!_textureAtlas) return;
    _textureAtlas->setTexture(texture);
    // This replaces a blend function set by hand, so a caller's own one has to be set after the
    // texture.
    updateBlendFunc();
    updateOpacityModifyRGB();
}

void AtlasNode::calculateMaxItems() {
    Texture2D* texture = getTexture();
    if (!texture || _itemWidth <= 0 || _itemHeight <= 0) {
        _itemsPerRow = _itemsPerColumn = 0;
        return;
    }
    const Size size = _ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    // Cells down the sheet, then cells across: a 128 by 64 texture with 32 by 32 tiles gives 2 per
    // column and 4 per row.
    _itemsPerColumn = saturateToInt32(size.height / static_cast<float>(_itemHeight));
    _itemsPerRow = saturateToInt32(size.width / static_cast<float>(_itemWidth));
}

void AtlasNode::updateBlendFunc() {
    Texture2D* texture = getTexture();
    if (texture && texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

void AtlasNode::updateOpacityModifyRGB() {
    Texture2D* texture = getTexture();
    _isOpacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

void AtlasNode::setColor(const Color3B& color) {
    _colorUnmodified = color;
    Color3B shown = color;
    if (_isOpacityModifyRGB) {
        // At opacity 128 a red of 200 is shown as 200 * 128 / 255 = 100. _colorUnmodified keeps
        // the 200, so repeated opacity changes do not darken it step by step.
        shown.r = static_cast<uint8_t>(shown.r * _displayedOpacity / 255);
        shown.g = static_cast<uint8_t>(shown.g * _displayedOpacity / 255);
        shown.b = static_cast<uint8_t>(shown.b * _displayedOpacity / 255);
    }
    Node::setColor(shown);
}

const Color3B& AtlasNode::getColor() const { return _isOpacityModifyRGB ? _colorUnmodified : Node::getColor(); }

void AtlasNode::setOpacity(uint8_t opacity) {
    Node::setOpacity(opacity);
    // The tint follows the new opacity.
    if (_isOpacityModifyRGB) setColor(_colorUnmodified);
}

void AtlasNode::setOpacityModifyRGB(bool value) {
    // Read before the flag changes, because getColor picks its source by the flag. Setting the
    // colour again afterwards scales or unscales the shown one to match.
    const Color3B oldColor = getColor();
    _isOpacityModifyRGB = value;
    setColor(oldColor);
}

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_textureAtlas || !renderer) return;
    // Never more quads than the atlas has room for: the command reads them all.
    const ssize_t quads = std::clamp<ssize_t>(_quadsToDraw, 0, _textureAtlas->getCapacity());
    _quadCommand.init(_globalZOrder, _textureAtlas->getTexture(), _glProgramState, _blendFunc,
                      _textureAtlas->getQuads(), quads, transform, flags);
    // The command is handed over by address, which is why it is a member and not a local.
    renderer->addCommand(&_quadCommand);
}

}  // namespace stage2d
