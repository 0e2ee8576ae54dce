/*
 * Presents a Label child behind a node with its own content size. Setters pass their value
 * straight to the inner label, and those that may change its measurements also raise
 * _contentDirty. The size is not copied at that moment: visit copies it once before drawing,
 * however many setters ran, while getContentSize and getBoundingBox copy it on demand. Getters
 * read from the inner label, so apart from the font definition copy no text state is kept twice.
 */
#include "text/label/LabelTTF.h"

#include <algorithm>
#include <new>

#include "foundation/base/NumberConversions.h"
#include "foundation/base/StringUtils.h"
#include "text/label/Label.h"

namespace stage2d {

// Gives a wrapper around an empty inner label; text and font can follow through the setters,
// because the constructor has already made the child.
LabelTTF* LabelTTF::create() {
    auto* label = new (std::nothrow) LabelTTF();
    if (label) label->autorelease();
    return label;
}

LabelTTF* LabelTTF::create(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                           TextHAlignment hAlignment, TextVAlignment vAlignment) {
    auto* label = new (std::nothrow) LabelTTF();
    if (!label) return nullptr;
    // The result needs no check, as initWithString has no failing path and returns true.
    label->initWithString(text, fontName, fontSize, dimensions, hAlignment, vAlignment);
    label->autorelease();
    return label;
}

LabelTTF* LabelTTF::createWithFontDefinition(const std::string& text, const FontDefinition& textDefinition) {
    auto* label = new (std::nothrow) LabelTTF();
    if (!label) return nullptr;
    label->initWithStringAndTextDefinition(text, textDefinition);
    label->autorelease();
    return label;
}

// The inner label must exist before any other method runs, since they use _label without a null
// check. Its zero anchor puts its lower left corner on the wrapper's origin, so the two content
// areas coincide, while the wrapper itself is placed by its centre. Cascading is switched on so
// that opacity and colour set on the wrapper reach the child.
LabelTTF::LabelTTF() {
    _label = Label::create();
    // Held as well as shown: a script may take it out of this node
    // (removeAllChildren) and still call every forwarding function.
    _label->retain();
    _label->setAnchorPoint(Vec2::ZERO);
    addChild(_label);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
}

// Gives back the constructor's own retain; the child list's reference is separate from it.
LabelTTF::~LabelTTF() { _label->release(); }

bool LabelTTF::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                              const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    _label->setString(text);
    _label->setSystemFontSize(fontSize);
    _label->setDimensions(dimensions.width, dimensions.height);
    _label->setAlignment(hAlignment, vAlignment);
    _label->setSystemFontName(fontName);
    _contentDirty = true;
    return true;
}

bool LabelTTF::initWithStringAndTextDefinition(const std::string& text, const FontDefinition& textDefinition) {
    _label->setFontDefinition(textDefinition);
    _label->setString(text);
    _contentDirty = true;
    return true;
}

void LabelTTF::setTextDefinition(const FontDefinition& textDefinition) {
    _label->setFontDefinition(textDefinition);
    _contentDirty = true;
}

// The reference points at a member that the next call overwrites, so a caller that wants to
// compare two definitions must copy the first.
const FontDefinition& LabelTTF::getTextDefinition() {
    _fontDefinition = _label->getFontDefinition();
    return _fontDefinition;
}

void LabelTTF::setString(const std::string& text) {
    _label->setString(text);
    _contentDirty = true;
}

const std::string& LabelTTF::getString() const { return _label->getString(); }

// The inner label takes both axes in one call, so the vertical one is read back and passed
// unchanged. setVerticalAlignment does the same the other way round.
void LabelTTF::setHorizontalAlignment(TextHAlignment alignment) {
    _label->setAlignment(alignment, _label->getVerticalAlignment());
    _contentDirty = true;
}

TextHAlignment LabelTTF::getHorizontalAlignment() const { return _label->getHorizontalAlignment(); }

void LabelTTF::setVerticalAlignment(TextVAlignment alignment) {
    _label->setAlignment(_label->getHorizontalAlignment(), alignment);
    _contentDirty = true;
}

TextVAlignment LabelTTF::getVerticalAlignment() const { return _label->getVerticalAlignment(); }

void LabelTTF::setDimensions(const Size& dimensions) {
    _label->setDimensions(dimensions.width, dimensions.height);
    _contentDirty = true;
}

const Size& LabelTTF::getDimensions() const { return _label->getDimensions(); }

void LabelTTF::setFontSize(float fontSize) {
    _label->setSystemFontSize(fontSize);
    _contentDirty = true;
}

float LabelTTF::getFontSize() const { return _label->getSystemFontSize(); }

void LabelTTF::setFontName(const std::string& fontName) {
    _label->setSystemFontName(fontName);
    _contentDirty = true;
}

const std::string& LabelTTF::getFontName() const { return _label->getSystemFontName(); }

void LabelTTF::enableShadow(const Size& shadowOffset, float shadowOpacity, float shadowBlur, bool) {
    // Opacity is a fraction: 1.0 becomes alpha 255 and 0.2 becomes 51. The value goes through a
    // 32-bit integer before it is narrowed to a byte, because a plain cast of an out-of-range
    // float is undefined.
    const uint8_t alpha = saturateTo<uint8_t>(saturateToInt32(shadowOpacity * 255.0f));
    _label->enableShadow(Color4B(0, 0, 0, alpha), shadowOffset, saturateToInt32(shadowBlur));
    _contentDirty = true;
}

void LabelTTF::disableShadow(bool) {
    _label->disableEffect();
    _contentDirty = true;
}

void LabelTTF::enableStroke(const Color3B& strokeColor, float strokeSize, bool) {
    _label->enableOutline(Color4B(strokeColor.r, strokeColor.g, strokeColor.b, 255), saturateToInt32(strokeSize));
    _contentDirty = true;
}

void LabelTTF::disableStroke(bool) {
    _label->disableEffect();
    _contentDirty = true;
}

void LabelTTF::setFontFillColor(const Color3B& tintColor, bool) {
    _label->setTextColor(Color4B(tintColor.r, tintColor.g, tintColor.b, 255));
}

void LabelTTF::setBlendFunc(const BlendFunc& blendFunc) { _label->setBlendFunc(blendFunc); }

const BlendFunc& LabelTTF::getBlendFunc() const { return _label->getBlendFunc(); }

// Writes exactly -1 or 1, so any other horizontal scale given to the inner label through
// getInnerLabel is replaced.
void LabelTTF::setFlippedX(bool flippedX) { _label->setScaleX(flippedX ? -1.0f : 1.0f); }

void LabelTTF::setFlippedY(bool flippedY) { _label->setScaleY(flippedY ? -1.0f : 1.0f); }

void LabelTTF::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (_contentDirty) {
        // Must come before Node::visit, so that the wrapper is visited with the size that belongs
        // to the current text. The flag is cleared here and nowhere else.
        Node::setContentSize(_label->getContentSize());
        _contentDirty = false;
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

// Refreshes the wrapper's size from the inner label on every call, which is why a const query has
// to write through const_cast. _contentDirty stays as it was, so the next visit may copy the same
// size again. The returned reference is to the wrapper's own _contentSize.
const Size& LabelTTF::getContentSize() const {
    const_cast<LabelTTF*>(this)->Node::setContentSize(_label->getContentSize());
    return _contentSize;
}

Rect LabelTTF::getBoundingBox() const {
    // Called for its side effect: it brings _contentSize up to date before the base class works
    // out the box.
    getContentSize();
    return Node::getBoundingBox();
}

std::string LabelTTF::getDescription() const {
    return StringUtils::format("<LabelTTF | FontName = %s, FontSize = %f, Label = '%s'>",
                               _label->getSystemFontName().c_str(), static_cast<double>(_label->getSystemFontSize()),
                               _label->getString().c_str());
}

}  // namespace stage2d
