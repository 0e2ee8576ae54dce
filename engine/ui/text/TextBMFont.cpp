#include "ui/text/TextBMFont.h"

#include <utility>

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "text/label/Label.h"
#include "ui/text/LabelFit.h"

#include <new>

namespace stage2d::ui {

namespace {
const ObjectFactory::TInfo g_textBMFontFactoryInfo("TextBMFont", &TextBMFont::createInstance);
}  // namespace

TextBMFont::TextBMFont() { TextBMFont::initRenderer(); }

TextBMFont::~TextBMFont() {
    if (_labelBMFontRenderer) _labelBMFontRenderer->release();
}

TextBMFont* TextBMFont::create() {
    auto* text = new (std::nothrow) TextBMFont();
    return autoreleasedOrNull(text, text && text->init());
}

TextBMFont* TextBMFont::create(const std::string& text, const std::string& filename) {
    TextBMFont* widget = create();
    if (!widget) return nullptr;
    widget->setFntFile(filename);
    widget->setString(text);
    return widget;
}

Ref* TextBMFont::createInstance() { return TextBMFont::create(); }

std::string TextBMFont::getDescription() const { return "TextBMFont"; }

void TextBMFont::initRenderer() {
    if (_labelBMFontRenderer) return;  // made by the constructor already
    // Held for the widget's life: a script may remove it from the protected
    // children, and every call of the widget still goes through it.
    _labelBMFontRenderer = Label::create();
    _labelBMFontRenderer->retain();
    addProtectedChild(_labelBMFontRenderer, -1, -1);
}

void TextBMFont::setFntFile(const std::string& fileName) {
    if (fileName.empty()) return;
    _fntFileName = fileName;
    _labelBMFontRenderer->setBMFontFilePath(fileName, Vec2::ZERO, 0);
    updateContentSizeWithTextureSize();
}

void TextBMFont::setString(const std::string& value) {
    if (value == _labelBMFontRenderer->getString()) return;
    _stringValue = value;
    _labelBMFontRenderer->setString(value);
    updateContentSizeWithTextureSize();
}

ssize_t TextBMFont::getStringLength() const { return _labelBMFontRenderer->getStringLength(); }

void TextBMFont::resetRender() {
    // A fresh label first, then the old one leaves the children and the
    // widget's hold: its exit and clean-up handlers find the widget with a
    // label to call, and one they reset to stands.
    auto keep = ScopedRetain::ifReferenced(this);
    Label* leaving = std::exchange(_labelBMFontRenderer, nullptr);
    initRenderer();
    removeProtectedChild(leaving, true);
    leaving->release();
}

void TextBMFont::updateContentSizeWithTextureSize() {
    fitContentSizeToTexture(_labelBMFontRenderer->getContentSize());
    _labelBMFontRendererAdaptDirty = true;
}

Node* TextBMFont::getVirtualRenderer() { return _labelBMFontRenderer; }

Size TextBMFont::getVirtualRendererSize() const { return _labelBMFontRenderer->getContentSize(); }

void TextBMFont::onSizeChanged() {
    Widget::onSizeChanged();
    _labelBMFontRendererAdaptDirty = true;
}

void TextBMFont::adaptRenderers() {
    if (!_labelBMFontRendererAdaptDirty) return;
    fitLabelToSize(_labelBMFontRenderer, _contentSize, _ignoreSize);
    _labelBMFontRendererAdaptDirty = false;
}

Widget* TextBMFont::createCloneInstance() { return TextBMFont::create(); }

void TextBMFont::copyClassProperties(Widget* widget) {
    if (auto* model = dynamic_cast<TextBMFont*>(widget)) {
        setFntFile(model->_fntFileName);
        setString(model->_stringValue);
    }
}

}  // namespace stage2d::ui
