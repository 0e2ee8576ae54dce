/*
 * Builds the data records that make up a rich text: styled text, images, custom nodes and line
 * breaks. Each create passes its arguments through makeElement to the matching init, which stores
 * the shared tag, colour and opacity through the base before its own values. Nothing is drawn or
 * loaded here. Only the custom node element owns a reference to another object.
 */
#include "ui/richtext/RichElement.h"

#include "scene/node/Node.h"

#include <new>

namespace stage2d::ui {

namespace {
// Allocates without throwing, runs the element's init, autoreleases.
template <typename T, typename... Args>
T* makeElement(Args&&... args) {
    auto* element = new (std::nothrow) T();
    if (!element) return nullptr;
    // The result is not checked, as each init here returns true.
    element->init(std::forward<Args>(args)...);
    // The caller must retain the element to keep it beyond the current autorelease pool.
    element->autorelease();
    return element;
}
}  // namespace

bool RichElement::init(int tag, const Color3B& color, uint8_t opacity) {
    _tag = tag;
    _color = color;
    _opacity = opacity;
    return true;
}

RichElementText* RichElementText::create(int tag, const Color3B& color, uint8_t opacity, const std::string& text,
                                         const std::string& fontName, float fontSize, uint32_t flags,
                                         const std::string& url, const Color3B& outlineColor, int outlineSize,
                                         const Color3B& shadowColor, const Size& shadowOffset, int shadowBlurRadius,
                                         const Color3B& glowColor) {
    return makeElement<RichElementText>(tag, color, opacity, text, fontName, fontSize, flags, url, outlineColor,
                                        outlineSize, shadowColor, shadowOffset, shadowBlurRadius, glowColor);
}

bool RichElementText::init(int tag, const Color3B& color, uint8_t opacity, const std::string& text,
                           const std::string& fontName, float fontSize, uint32_t flags, const std::string& url,
                           const Color3B& outlineColor, int outlineSize, const Color3B& shadowColor,
                           const Size& shadowOffset, int shadowBlurRadius, const Color3B& glowColor) {
    // The class name is needed because this init hides the base one.
    RichElement::init(tag, color, opacity);
    _text = text;
    _fontName = fontName;
    _fontSize = fontSize;
    _flags = flags;
    _url = url;
    _outlineColor = outlineColor;
    _outlineSize = outlineSize;
    _shadowColor = shadowColor;
    _shadowOffset = shadowOffset;
    _shadowBlurRadius = shadowBlurRadius;
    _glowColor = glowColor;
    return true;
}

RichElementImage* RichElementImage::create(int tag, const Color3B& color, uint8_t opacity, const std::string& filePath,
                                           const std::string& url) {
    return makeElement<RichElementImage>(tag, color, opacity, filePath, url);
}

bool RichElementImage::init(int tag, const Color3B& color, uint8_t opacity, const std::string& filePath,
                            const std::string& url) {
    RichElement::init(tag, color, opacity);
    _filePath = filePath;
    _url = url;
    // No argument gives a size, so both sides start at -1, which no real length can be.
    _width = -1;
    _height = -1;
    return true;
}

RichElementCustomNode* RichElementCustomNode::create(int tag, const Color3B& color, uint8_t opacity, Node* customNode) {
    return makeElement<RichElementCustomNode>(tag, color, opacity, customNode);
}

RichElementCustomNode::~RichElementCustomNode() {
    // Balances the retain in init; the node may be null.
    if (_customNode) _customNode->release();
}

bool RichElementCustomNode::init(int tag, const Color3B& color, uint8_t opacity, Node* customNode) {
    RichElement::init(tag, color, opacity);
    // Retain before releasing: init again with the same node keeps it alive.
    if (customNode) customNode->retain();
    // With the same node held once, the count goes from 1 to 2 and back to 1. The other order
    // would reach 0 and destroy the node before it is stored.
    if (_customNode) _customNode->release();
    _customNode = customNode;
    return true;
}

RichElementNewLine* RichElementNewLine::create(int tag, const Color3B& color, uint8_t opacity) {
    // Has no data of its own, so the three shared values are all it passes on.
    return makeElement<RichElementNewLine>(tag, color, opacity);
}

}  // namespace stage2d::ui
