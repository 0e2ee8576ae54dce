/*
 * Implements a text widget as a thin layer over one label that it creates in its constructor and
 * retains. Setters that can change the label's extent pass the value on, then call
 * updateContentSizeWithTextureSize, which resizes the widget and marks the label as out of date.
 * The scaling and centring wait until adaptRenderers runs and finds that mark. The scales worked
 * out there are kept, so that the pressed look can enlarge the label and the normal look can put
 * it back.
 */
#include "ui/text/Text.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "platform/FileUtils.h"
#include "text/font/FontSizeLimits.h"
#include "text/label/Label.h"

#include <new>

namespace stage2d::ui {

namespace {
// Built during static initialisation; ties the name "Text" to createInstance so the widget can be
// made by name.
const ObjectFactory::TInfo g_textFactoryInfo("Text", &Text::createInstance);

Color4B toColor4B(const Color4F& color) {
    return Color4B(
        static_cast<uint8_t>(truncateToInt32(color.r * 255)), static_cast<uint8_t>(truncateToInt32(color.g * 255)),
        static_cast<uint8_t>(truncateToInt32(color.b * 255)), static_cast<uint8_t>(truncateToInt32(color.a * 255)));
}
}  // namespace

// Qualified because virtual dispatch does not reach a derived class during construction. The guard
// in initRenderer makes a second call harmless to the label.
Text::Text() { Text::initRenderer(); }

Text::~Text() {
    if (_labelRenderer) _labelRenderer->release();
}

Text* Text::create() {
    auto* text = new (std::nothrow) Text();
    return autoreleasedOrNull(text, text && text->init());
}

Text* Text::create(const std::string& textContent, const std::string& fontName, float fontSize) {
    auto* text = new (std::nothrow) Text();
    return autoreleasedOrNull(text, text && text->init(textContent, fontName, fontSize));
}

Ref* Text::createInstance() { return Text::create(); }

// Scripts and tools know this widget by its label.
std::string Text::getDescription() const { return "Label"; }

bool Text::init() { return Widget::init(); }

bool Text::init(const std::string& textContent, const std::string& fontName, float fontSize) {
    if (!Widget::init()) return false;
    // The name goes first because it decides _type, which setFontSize uses to choose its path. For
    // a TTF file and size 24, the file is first set up at the default size 10 and then again at
    // 24. A refused size leaves the 10 in place.
    setFontName(fontName);
    setFontSize(fontSize);
    setString(textContent);
    return true;
}

void Text::initRenderer() {
    if (_labelRenderer) return;  // made by the constructor already
    _labelRenderer = Label::create();
    // Held as well as shown: a script may take it out of the text
    // (removeAllProtectedChildren) and still call the text.
    _labelRenderer->retain();
    addProtectedChild(_labelRenderer, -1, -1);
}

// Call this after each label change that may alter its extent. It only marks the label; the scale
// is worked out later in adaptRenderers.
void Text::updateContentSizeWithTextureSize() {
    fitContentSizeToTexture(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

void Text::setString(const std::string& text) {
    // Equal text skips the layout and the resize.
    if (text == _labelRenderer->getString()) return;
    _labelRenderer->setString(text);
    updateContentSizeWithTextureSize();
}

const std::string& Text::getString() const { return _labelRenderer->getString(); }

ssize_t Text::getStringLength() const { return _labelRenderer->getStringLength(); }

void Text::setFontSize(float size) {
    // The label would refuse it and keep its size: so does the widget.
    if (!isFontSizeAccepted(size, "Text")) return;
    if (_type == Type::SYSTEM) {
        _labelRenderer->setSystemFontSize(size);
    } else {
        // Read, change one field, write back: the font file and the other TTF settings stay as
        // they were.
        TTFConfig config = _labelRenderer->getTTFConfig();
        config.fontSize = size;
        _labelRenderer->setTTFConfig(config);
    }
    // Reached only for an accepted size, so the stored value matches what the label was given and
    // setFontName can reuse it.
    _fontSize = size;
    updateContentSizeWithTextureSize();
}

// A name that exists as a file is loaded as a TTF; any other name is handed over as a system font
// name.
void Text::setFontName(const std::string& name) {
    if (FileUtils::getInstance()->isFileExist(name)) {
        TTFConfig config = _labelRenderer->getTTFConfig();
        config.fontFilePath = name;
        config.fontSize = _fontSize;
        _labelRenderer->setTTFConfig(config);
        _type = Type::TTF;
    } else {
        _labelRenderer->setSystemFontName(name);
        // Checks the kind in use until now, so it must stay ahead of the assignment to _type.
        if (_type == Type::TTF) _labelRenderer->requestSystemFontRefresh();
        _type = Type::SYSTEM;
    }
    _fontName = name;
    updateContentSizeWithTextureSize();
}

void Text::setTextAreaSize(const Size& size) {
    _labelRenderer->setDimensions(size.width, size.height);
    // Stored before the update below so that the resize works with the new size. A widget that
    // ignores its custom size keeps the old value and only the label's dimensions change.
    if (!_ignoreSize) _customSize = size;
    updateContentSizeWithTextureSize();
}

const Size& Text::getTextAreaSize() const { return _labelRenderer->getDimensions(); }

void Text::setTextHorizontalAlignment(TextHAlignment alignment) {
    // The label takes both alignments in one call, so the other axis is read back to leave it
    // unchanged.
    _labelRenderer->setAlignment(alignment, _labelRenderer->getVerticalAlignment());
}
TextHAlignment Text::getTextHorizontalAlignment() const { return _labelRenderer->getHorizontalAlignment(); }

void Text::setTextVerticalAlignment(TextVAlignment alignment) {
    _labelRenderer->setAlignment(_labelRenderer->getHorizontalAlignment(), alignment);
}
TextVAlignment Text::getTextVerticalAlignment() const { return _labelRenderer->getVerticalAlignment(); }

void Text::setTextColor(const Color4B& color) { _labelRenderer->setTextColor(color); }
const Color4B& Text::getTextColor() const { return _labelRenderer->getTextColor(); }

void Text::enableShadow(const Color4B& shadowColor, const Size& offset, int blurRadius) {
    _labelRenderer->enableShadow(shadowColor, offset, blurRadius);
}

void Text::enableOutline(const Color4B& outlineColor, int outlineSize) {
    _labelRenderer->enableOutline(outlineColor, outlineSize);
    // An outline can change the label's extent, so the widget is measured again; enableShadow and
    // enableGlow do not do this.
    updateContentSizeWithTextureSize();
}

void Text::enableGlow(const Color4B& glowColor) {
    // Glow applies to TTF text only; under a system font the call does nothing, so set the font
    // first.
    if (_type == Type::TTF) _labelRenderer->enableGlow(glowColor);
}

void Text::disableEffect() {
    _labelRenderer->disableEffect();
    updateContentSizeWithTextureSize();
}

void Text::disableEffect(LabelEffect effect) {
    _labelRenderer->disableEffect(effect);
    // Matches the enabling side: only the outline had resized the widget.
    if (effect == LabelEffect::OUTLINE) updateContentSizeWithTextureSize();
}

bool Text::isShadowEnabled() const { return _labelRenderer->isShadowEnabled(); }
Size Text::getShadowOffset() const { return _labelRenderer->getShadowOffset(); }
float Text::getShadowBlurRadius() const { return _labelRenderer->getShadowBlurRadius(); }
Color4B Text::getShadowColor() const { return toColor4B(_labelRenderer->getShadowColor()); }
int Text::getOutlineSize() const { return truncateToInt32(_labelRenderer->getOutlineSize()); }
LabelEffect Text::getLabelEffectType() const { return _labelRenderer->getLabelEffectType(); }
Color4B Text::getEffectColor() const { return toColor4B(_labelRenderer->getEffectColor()); }
Sprite* Text::getLetter(int index) { return _labelRenderer->getLetter(index); }

// Returns the size the text takes without a bounding box. If the widget ignores its custom size,
// that is the label's present size. Otherwise the dimensions are set to 0 for the measurement and
// then to the widget's content size, so a 100x40 widget may report 180x20 for text that would run
// on in one line.
Size Text::getAutoRenderSize() {
    Size size = _labelRenderer->getContentSize();
    if (_ignoreSize) return size;
    _labelRenderer->setDimensions(0, 0);
    size = _labelRenderer->getContentSize();
    _labelRenderer->setDimensions(_contentSize.width, _contentSize.height);
    return size;
}

Node* Text::getVirtualRenderer() { return _labelRenderer; }

Size Text::getVirtualRendererSize() const { return _labelRenderer->getContentSize(); }

void Text::onSizeChanged() {
    Widget::onSizeChanged();
    _labelRendererAdaptDirty = true;
}

void Text::adaptRenderers() {
    // Several setters in a row cost one fit, since they all set the same flag.
    if (!_labelRendererAdaptDirty) return;
    labelScaleChangedWithSize();
    _labelRendererAdaptDirty = false;
}

// Fits the label to the widget. When the custom size is ignored the scale is 1; otherwise the
// label is given the widget's dimensions, measured, and scaled by the remaining ratio. A 200x50
// widget over a label measuring 100x50 gets scales 2 and 1.
void Text::labelScaleChangedWithSize() {
    if (_ignoreSize) {
        _labelRenderer->setScale(1.0f);
        _normalScaleValueX = _normalScaleValueY = 1.0f;
    } else {
        _labelRenderer->setDimensions(_contentSize.width, _contentSize.height);
        const Size textureSize = _labelRenderer->getContentSize();
        // Empty text would lead to a division by zero. This exit also leaves the position and the
        // stored normal scales as they were.
        if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
            _labelRenderer->setScale(1.0f);
            return;
        }
        const float scaleX = _contentSize.width / textureSize.width;
        const float scaleY = _contentSize.height / textureSize.height;
        _labelRenderer->setScaleX(scaleX);
        _labelRenderer->setScaleY(scaleY);
        // Kept for showNormalLook and showPressedLook, which start from the fitted scale and not
        // from 1.
        _normalScaleValueX = scaleX;
        _normalScaleValueY = scaleY;
    }
    _labelRenderer->setPosition(Vec2(_contentSize.width / 2.0f, _contentSize.height / 2.0f));
}

void Text::showNormalLook() {
    if (!_touchScaleChangeEnabled) return;
    _labelRenderer->setScaleX(_normalScaleValueX);
    _labelRenderer->setScaleY(_normalScaleValueY);
}

void Text::showPressedLook() {
    if (!_touchScaleChangeEnabled) return;
    // The offset is added, not multiplied: a fitted scale of 1 becomes 1.5 and one of 2 becomes
    // 2.5.
    _labelRenderer->setScaleX(_normalScaleValueX + _onSelectedScaleOffset);
    _labelRenderer->setScaleY(_normalScaleValueY + _onSelectedScaleOffset);
}

Widget* Text::createCloneInstance() { return Text::create(); }

void Text::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<Text*>(widget);
    // A null model, or one that is not a Text, changes nothing.
    if (!model) return;
    // The font comes first: it sets _type, which the size setter here and enableGlow below depend
    // on.
    setFontName(model->_fontName);
    setFontSize(model->_fontSize);
    setTextColor(model->getTextColor());
    setString(model->getString());
    setTouchScaleChangeEnabled(model->_touchScaleChangeEnabled);
    setTextHorizontalAlignment(model->getTextHorizontalAlignment());
    setTextVerticalAlignment(model->getTextVerticalAlignment());
    setTextAreaSize(model->getTextAreaSize());
    // Follows the text area, whose setter has just resized the widget.
    setContentSize(model->getContentSize());
    Label* label = model->_labelRenderer;
    // The label reports one effect type, outline or glow. The shadow has its own flag and is
    // copied separately below.
    switch (label->getLabelEffectType()) {
        case LabelEffect::OUTLINE:
            enableOutline(model->getEffectColor(), model->getOutlineSize());
            break;
        case LabelEffect::GLOW:
            enableGlow(model->getEffectColor());
            break;
        default:
            break;
    }
    if (label->isShadowEnabled()) {
        enableShadow(model->getShadowColor(), label->getShadowOffset(), truncateToInt32(label->getShadowBlurRadius()));
    }
}

}  // namespace stage2d::ui
