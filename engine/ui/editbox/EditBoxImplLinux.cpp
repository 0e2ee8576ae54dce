/*
 * Connects the shared edit box to one UIEditBoxImplLinux, which holds the actual text field.
 * createNativeControl builds it, and the native setters then pass their values through, doing
 * nothing to the field while there is none. Fonts and frames are converted on the way with the GL
 * view's scale or viewport, and without a view the scale counts as 1. The field's own events come
 * back through the notifications inherited from EditBoxImplCommon.
 */
#include "ui/editbox/EditBoxImplLinux.h"

#include "foundation/base/NumberConversions.h"
#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"
#include "ui/editbox/EditBox.h"
#include "ui/editbox/UIEditBoxImplLinux.h"

#include <filesystem>
#include <new>

namespace stage2d::ui {

// Null when memory runs out. The new object has no native field until initWithSize runs.
EditBoxImpl* createNativeEditBox(EditBox* editBox) { return new (std::nothrow) EditBoxImplLinux(editBox); }

EditBoxImplLinux::EditBoxImplLinux(EditBox* editBox) : EditBoxImplCommon(editBox) {}

// Defaulted here and not in the header because the unique_ptr needs the complete
// UIEditBoxImplLinux to delete it.
EditBoxImplLinux::~EditBoxImplLinux() = default;

bool EditBoxImplLinux::isEditing() { return _nativeField && _nativeField->isEditState(); }

std::optional<TextInputFont> EditBoxImplLinux::constructFont(const char* fontName, int fontSize) const {
    // "fonts/Sample.ttf" becomes "Sample", and null becomes an empty name.
    const std::string name = fontName != nullptr ? std::filesystem::path(fontName).stem().string() : std::string();
    float size = 0.0f;
    if (fontSize == -1) {
        CCUITextInput* field = _nativeField ? _nativeField->textInput() : nullptr;
        // A field 40 high gives 26; without a field the size is 0.
        size = field != nullptr ? static_cast<float>(truncateToInt32(field->getFrame().size.height * 2 / 3)) : 0.0f;
    } else {
        GLView* view = Director::getInstance()->getOpenGLView();
        const float scale = view != nullptr ? view->getScaleX() : 1.0f;
        const float retina = _isRetinaWindow ? 2.0f : 1.0f;
        // With a view scale of 1.5, a size of 15 becomes 22.5 and is cut to 22.
        size = static_cast<float>(truncateToInt32(static_cast<float>(fontSize) * scale / retina));
    }
    // An unknown name falls back to the system font when the label draws it.
    return TextInputFont{name, size};
}

void EditBoxImplLinux::createNativeControl(const Rect& frame) {
    GLView* view = Director::getInstance()->getOpenGLView();
    const float scaleX = view != nullptr ? view->getScaleX() : 1.0f;
    const float scaleY = view != nullptr ? view->getScaleY() : 1.0f;
    float contentScale = Director::getInstance()->getContentScaleFactor();
    if (contentScale == 0.0f) contentScale = 1.0f;
    // With a view scale of 1.5 and a content scale of 2, a box of 200 by 40 gets a field of 150 by
    // 30.
    const Rect native(0, 0, frame.size.width * scaleX / contentScale, frame.size.height * scaleY / contentScale);
    _nativeField = std::make_unique<UIEditBoxImplLinux>(native, this);
    // Needed because a field is made visible as it is installed, and the labels are to show first.
    setNativeVisible(false);
}

void EditBoxImplLinux::setNativeFont(const char* fontName, int fontSize) {
    if (_nativeField) _nativeField->setFont(constructFont(fontName, fontSize));
}

void EditBoxImplLinux::setNativePlaceholderFont(const char* fontName, int fontSize) {
    if (_nativeField) _nativeField->setPlaceholderFont(constructFont(fontName, fontSize));
}

void EditBoxImplLinux::setNativeFontColor(const Color4B& color) {
    if (_nativeField) _nativeField->setTextColor(color);
}

void EditBoxImplLinux::setNativePlaceholderFontColor(const Color4B& color) {
    if (_nativeField) _nativeField->setPlaceholderFontColor(color);
}

void EditBoxImplLinux::setNativeInputMode(InputMode inputMode) {
    // A change of kind brings in a new field that starts from the frame given at creation, which
    // is why it has to be placed again below.
    if (_nativeField) _nativeField->setInputMode(inputMode);
    // Moving the box and back marks its transform dirty: its next draw places
    // the (possibly new) field.
    const Vec2 position = _editBox->getPosition();
    _editBox->setPosition(position + Vec2(10, 10));
    _editBox->setPosition(position);
}

void EditBoxImplLinux::setNativeInputFlag(InputFlag inputFlag) {
    if (_nativeField) _nativeField->setInputFlag(inputFlag);
}

void EditBoxImplLinux::setNativeReturnType(KeyboardReturnType returnType) {
    if (_nativeField) _nativeField->setReturnType(returnType);
}

void EditBoxImplLinux::setNativeTextHorizontalAlignment(TextHAlignment alignment) {
    if (_nativeField) _nativeField->setTextHorizontalAlignment(alignment);
}

void EditBoxImplLinux::setNativeText(const char* text) {
    if (_nativeField) _nativeField->setText(text != nullptr ? text : "");
}

void EditBoxImplLinux::setNativePlaceHolder(const char* text) {
    if (_nativeField) _nativeField->setPlaceHolder(text);
}

void EditBoxImplLinux::setNativeVisible(bool visible) {
    if (_nativeField) _nativeField->setVisible(visible);
}

void EditBoxImplLinux::updateNativeFrame(const Rect& rect) {
    GLView* view = Director::getInstance()->getOpenGLView();
    const float viewportHeight = view != nullptr ? view->getViewPortRect().size.height : 0.0f;
    if (_nativeField) {
        // Flips the vertical axis: in a viewport 600 high, a rectangle 40 high whose top is at 100
        // gets its bottom edge at 460.
        _nativeField->updateFrame(
            Rect(rect.origin.x, viewportHeight - rect.origin.y - rect.size.height, rect.size.width, rect.size.height));
    }
}

const char* EditBoxImplLinux::getNativeDefaultFontName() {
    // Held in a member so that the returned pointer outlives this call; the next call overwrites
    // it.
    _defaultFontName = _nativeField ? _nativeField->getDefaultFontName() : std::string();
    return _defaultFontName.c_str();
}

void EditBoxImplLinux::nativeOpenKeyboard() {
    if (!_nativeField) return;
    _nativeField->setVisible(true);
    _nativeField->openKeyboard();
}

void EditBoxImplLinux::nativeCloseKeyboard() {
    if (_nativeField) _nativeField->closeKeyboard();
}

void EditBoxImplLinux::setNativeMaxLength(int maxLength) {
    if (_nativeField) _nativeField->setMaxLength(maxLength);
}

}  // namespace stage2d::ui
