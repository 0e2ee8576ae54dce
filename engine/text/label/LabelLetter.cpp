/*
 * Keeps one character's quad current in a texture atlas shared with other quads. Position and
 * colour reach the atlas by separate paths: updateTransform rewrites the four corners when the
 * node is dirty, updateColor rewrites the four corner colours, and each then sends the whole
 * _quad, so neither undoes the other's part. Both skip the atlas write when the index is outside
 * its current quads.
 */
#include "text/label/LabelLetter.h"

#include <new>

#include "renderer/atlas/TextureAtlas.h"

namespace stage2d {

LabelLetter* LabelLetter::create() {
    auto* letter = new (std::nothrow) LabelLetter();
    if (letter && letter->init()) {
        letter->autorelease();
        return letter;
    }
    if (letter) letter->release();
    return nullptr;
}

LabelLetter* LabelLetter::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    auto* letter = new (std::nothrow) LabelLetter();
    if (letter && letter->initWithTexture(texture, rect, rotated)) {
        // The scene graph must not draw it: its quad is drawn by the label.
        letter->Sprite::setVisible(false);
        letter->autorelease();
        return letter;
    }
    if (letter) letter->release();
    return nullptr;
}

// Only the flag changes, and updateColor turns it into alpha. _displayedOpacity is left alone, so
// showing the letter again brings back its former opacity.
void LabelLetter::setVisible(bool visible) {
    _letterVisible = visible;
    updateColor();
}

void LabelLetter::updateTransform() {
    if (isDirty()) {
        const Mat4& m = getNodeToParentTransform();
        const float x1 = _offsetPosition.x;
        const float y1 = _offsetPosition.y;
        const float x2 = x1 + _rect.size.width;
        const float y2 = y1 + _rect.size.height;
        // Applies the 2D part of a column-major matrix, with the translation in m[12] and m[13].
        // With no rotation or scale, a translation of (100, 50), an offset of (2, 3) and a 10 by
        // 20 rect, bottom left lands at (102, 53) and top right at (112, 73).
        auto corner = [&](float x, float y) {
            return Vec3(x * m.m[0] + y * m.m[4] + m.m[12], x * m.m[1] + y * m.m[5] + m.m[13], _positionZ);
        };
        _quad.bl.vertices = corner(x1, y1);
        _quad.br.vertices = corner(x2, y1);
        _quad.tl.vertices = corner(x1, y2);
        _quad.tr.vertices = corner(x2, y2);
        quadChanged();
        if (_textureAtlas && _atlasIndex >= 0 && _atlasIndex < _textureAtlas->getTotalQuads()) {
            _textureAtlas->updateQuad(&_quad, _atlasIndex);
        }
        _recursiveDirty = false;
        setDirty(false);
    }
    // Runs for a clean letter too, since its children may have changes of their own.
    Node::updateTransform();
}

void LabelLetter::updateColor() {
    if (!_textureAtlas) return;
    const uint8_t alpha = _letterVisible ? _displayedOpacity : 0;
    Color4B colour(_displayedColor.r, _displayedColor.g, _displayedColor.b, alpha);
    // For premultiplied colour the channels must shrink with the same alpha that is stored,
    // including the 0 of a hidden letter.
    if (_opacityModifyRGB) {
        colour.r = scaleChannel(colour.r, alpha);
        colour.g = scaleChannel(colour.g, alpha);
        colour.b = scaleChannel(colour.b, alpha);
    }
    _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = colour;
    quadChanged();
    if (_atlasIndex >= 0 && _atlasIndex < _textureAtlas->getTotalQuads())
        _textureAtlas->updateQuad(&_quad, _atlasIndex);
}

}  // namespace stage2d
