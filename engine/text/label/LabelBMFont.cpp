/*
 * Wraps a bitmap-font Label in a node of its own and passes text, font, layout and colour calls on
 * to it. The constructor creates the inner label, so the forwarding methods rely on _label from
 * then on. initWithString loads the font before it applies width, alignment and text. The text,
 * width and alignment setters end in syncSize, and getContentSize calls it as well, so a size read
 * here is the inner label's current one.
 */
#include "text/label/LabelBMFont.h"

#include <new>

#include "foundation/base/StringUtils.h"
#include "scene/sprite/Sprite.h"
#include "text/label/Label.h"

namespace stage2d {

LabelBMFont* LabelBMFont::create() {
    auto* label = new (std::nothrow) LabelBMFont();
    if (label) label->autorelease();
    return label;
}

LabelBMFont* LabelBMFont::create(const std::string& text, const std::string& fntFile, float width,
                                 TextHAlignment alignment, const Vec2& imageOffset) {
    auto* label = new (std::nothrow) LabelBMFont();
    if (label && label->initWithString(text, fntFile, width, alignment, imageOffset)) {
        label->autorelease();
        return label;
    }
    // A label whose font was refused still holds the reference from new, which is given back here.
    if (label) label->release();
    return nullptr;
}

LabelBMFont::LabelBMFont() {
    _label = Label::create();
    // Held as well as shown: a script may take it out of this node
    // (removeAllChildren) and still call every forwarding function.
    _label->retain();
    _label->setAnchorPoint(Vec2::ZERO);
    addChild(_label);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // Lets an opacity set on this node reach the inner label, which does the drawing.
    setCascadeOpacityEnabled(true);
}

// Gives back the constructor's own reference; the one held by the child list is separate.
LabelBMFont::~LabelBMFont() { _label->release(); }

bool LabelBMFont::initWithString(const std::string& text, const std::string& fntFile, float width,
                                 TextHAlignment alignment, const Vec2& imageOffset) {
    // The font comes first, so a refused file returns before the width, text or stored file name
    // is touched.
    if (!_label->setBMFontFilePath(fntFile, imageOffset, 0.0f)) return false;
    _fntFile = fntFile;
    _label->setMaxLineWidth(width);
    _label->setAlignment(alignment, _label->getVerticalAlignment());
    _label->setString(text);
    syncSize();
    return true;
}

void LabelBMFont::syncSize() const {
    // The wrapper's size mirrors the inner label's, which may lay out first.
    const Size& size = _label->getContentSize();
    // The cast lets the const getContentSize refresh the stored size, and naming Node calls the
    // base setter directly, past any override.
    const_cast<LabelBMFont*>(this)->Node::setContentSize(size);
}

void LabelBMFont::setString(const std::string& text) {
    _label->setString(text);
    syncSize();
}

const std::string& LabelBMFont::getString() const { return _label->getString(); }

void LabelBMFont::setAlignment(TextHAlignment alignment) {
    _label->setAlignment(alignment, _label->getVerticalAlignment());
    syncSize();
}

void LabelBMFont::setWidth(float width) {
    _label->setMaxLineWidth(width);
    syncSize();
}

void LabelBMFont::setLineBreakWithoutSpace(bool breakWithoutSpace) {
    _label->setLineBreakWithoutSpace(breakWithoutSpace);
    syncSize();
}

void LabelBMFont::setFntFile(const std::string& fntFile, const Vec2& imageOffset) {
    if (fntFile == _fntFile) return;
    _fntFile = fntFile;
    // The size is not copied here; the next getContentSize picks up what the new font gives.
    _label->setBMFontFilePath(fntFile, imageOffset, 0.0f);
}

Sprite* LabelBMFont::getLetter(int index) { return _label->getLetter(index); }

Node* LabelBMFont::getChildByTag(int tag) const { return _label->getLetter(tag); }

void LabelBMFont::setBlendFunc(const BlendFunc& blendFunc) { _label->setBlendFunc(blendFunc); }

const BlendFunc& LabelBMFont::getBlendFunc() const { return _label->getBlendFunc(); }

void LabelBMFont::setColor(const Color3B& color) { _label->setColor(color); }

void LabelBMFont::setOpacityModifyRGB(bool isOpacityModifyRGB) {
    // Called directly because the label may no longer be among the children. If it is, the loop
    // hands it the same value again, which Label ignores as unchanged.
    _label->setOpacityModifyRGB(isOpacityModifyRGB);
    for (Node* child : _children) child->setOpacityModifyRGB(isOpacityModifyRGB);
}

bool LabelBMFont::isOpacityModifyRGB() const { return _label->isOpacityModifyRGB(); }

const Size& LabelBMFont::getContentSize() const {
    syncSize();
    return Node::getContentSize();
}

std::string LabelBMFont::getDescription() const {
    return StringUtils::format("<LabelBMFont | Tag = %d, Label = '%s'>", _tag, _label->getString().c_str());
}

}  // namespace stage2d
