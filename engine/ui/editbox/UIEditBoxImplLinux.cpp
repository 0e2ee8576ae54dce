/*
 * Holds the one text field behind an edit box and swaps it for another kind when the input mode or
 * flag calls for it. The swap goes through setTextInput, which carries text, text colour, font,
 * placeholder and alignment over before it lets the old field go. Setters such as setText and
 * setVisible write straight to the current field and do nothing when there is none. In the other
 * direction the field calls the textInput methods as its delegate, and these pass its events to
 * the EditBoxImplLinux that owns this object.
 */
#include "ui/editbox/UIEditBoxImplLinux.h"

#include "ui/editbox/EditBox.h"
#include "ui/editbox/EditBoxImplLinux.h"

namespace stage2d::ui {

namespace {
constexpr int kPasswordFlag = static_cast<int>(EditBoxImpl::InputFlag::PASSWORD);
}

UIEditBoxImplLinux::UIEditBoxImplLinux(const Rect& frame, EditBoxImplLinux* editBox)
    : _editBox(editBox), _frameRect(frame) {
    // Starts with the multi-line kind; setInputMode or setInputFlag replaces it when another kind
    // is wanted.
    createMultiLineTextField();
}

// Null detaches and releases the field without a successor, so it cannot call back into a
// destroyed object.
UIEditBoxImplLinux::~UIEditBoxImplLinux() { setTextInput(nullptr); }

void UIEditBoxImplLinux::createSingleLineTextField() {
    setTextInput(CCUISingleLineTextField::createWithFrame(_frameRect));
}

void UIEditBoxImplLinux::createMultiLineTextField() {
    setTextInput(CCUIMultilineTextField::createWithFrame(_frameRect));
}

void UIEditBoxImplLinux::createPasswordTextField() { setTextInput(CCUIPasswordTextField::createWithFrame(_frameRect)); }

void UIEditBoxImplLinux::setTextInput(CCUITextInput* textInput) {
    // Without this check the release below could free the very field that is being kept.
    if (textInput == _textInput) return;
    CCUITextInput* old = _textInput;
    if (textInput != nullptr) {
        textInput->ccui_setTextColor(old && old->ccui_textColor() ? *old->ccui_textColor() : Color4B::WHITE);
        // The values are copied before this object becomes the delegate, so the copying is not
        // reported to it as editing.
        textInput->ccui_setText(old ? old->ccui_text() : std::string());
        // Every kind keeps the placeholder it is given, so a swap never loses it.
        textInput->ccui_setPlaceholder(old ? old->ccui_placeholder() : std::string());
        if (old && old->ccui_font()) {
            textInput->ccui_setFont(old->ccui_font());
        } else {
            // With no font to copy, a frame 20 high gives a size of 30.
            textInput->ccui_setFont(TextInputFont{"", _frameRect.size.height * 1.5f});
        }
        textInput->ccui_setMaxLength(_editBox != nullptr ? _editBox->getMaxLength() : -1);
        textInput->ccui_setTextHorizontalAlignment(old ? old->ccui_alignment() : TextInputAlignment::LEFT);
    }
    if (old != nullptr) {
        // The delegate is cleared first, so that taking the field out of the window cannot report
        // an end of editing here.
        old->ccui_setDelegate(nullptr);
        old->removeFromWindow();
        old->release();
    }
    _textInput = textInput;
    if (_textInput == nullptr) return;
    _textInput->retain();
    _textInput->ccui_setTextColor(_textInput->ccui_textColor());
    _textInput->setHidden(false);
    _textInput->ccui_setDelegate(this);
    // Re-applying the stored flag changes nothing: it equals itself.
    setInputFlag(static_cast<EditBoxImpl::InputFlag>(_dataInputMode));
    setReturnType(static_cast<EditBoxImpl::KeyboardReturnType>(_keyboardReturnType));
}

// The rectangle is not remembered: a field swapped in later starts from the frame given at
// construction until this is called again.
void UIEditBoxImplLinux::updateFrame(const Rect& rect) {
    if (_textInput != nullptr) _textInput->setFrame(rect);
}

void UIEditBoxImplLinux::openKeyboard() {
    if (_textInput == nullptr) return;
    // The field joins the window before it takes the focus; closeKeyboard undoes the two steps in
    // reverse.
    _textInput->addToWindow();
    _textInput->becomeFirstResponder();
    // Moving the box and back marks its transform dirty: its next draw
    // places the field.
    if (_editBox != nullptr && _editBox->getEditBox() != nullptr) {
        Node* box = _editBox->getEditBox();
        const Vec2 position = box->getPosition();
        box->setPosition(position + Vec2(10, 20));
        box->setPosition(position);
    }
}

void UIEditBoxImplLinux::closeKeyboard() {
    if (_textInput == nullptr) return;
    _textInput->resignFirstResponder();
    _textInput->removeFromWindow();
}

std::string UIEditBoxImplLinux::getText() const { return _textInput ? _textInput->ccui_text() : std::string(); }

std::string UIEditBoxImplLinux::getDefaultFontName() const {
    return _textInput && _textInput->ccui_font() ? _textInput->ccui_font()->name : std::string();
}

void UIEditBoxImplLinux::setInputMode(EditBoxImpl::InputMode mode) {
    if (_textInput == nullptr) return;
    if (mode == EditBoxImpl::InputMode::ANY) {
        if (!_textInput->isTextView()) createMultiLineTextField();
        return;
    }
    if (_dataInputMode == kPasswordFlag) return;
    // A password field counts as a single-line field.
    if (_textInput->isTextView()) createSingleLineTextField();
}

void UIEditBoxImplLinux::setInputFlag(EditBoxImpl::InputFlag flag) {
    const int value = static_cast<int>(flag);
    if (value == _dataInputMode) return;
    if (value != kPasswordFlag && _dataInputMode == kPasswordFlag) {
        createSingleLineTextField();
    } else if (value == kPasswordFlag && _dataInputMode != kPasswordFlag) {
        // setTextInput runs while the stored flag still has its old value, so its own setInputFlag
        // call returns at once instead of creating yet another field.
        createPasswordTextField();
    }
    if (value == kPasswordFlag) _dataInputMode = value;
}

void UIEditBoxImplLinux::setTextHorizontalAlignment(TextHAlignment alignment) {
    if (_textInput == nullptr) return;
    TextInputAlignment platform = TextInputAlignment::LEFT;
    if (alignment == TextHAlignment::CENTER) platform = TextInputAlignment::CENTER;
    if (alignment == TextHAlignment::RIGHT) platform = TextInputAlignment::RIGHT;
    _textInput->ccui_setTextHorizontalAlignment(platform);
}

void UIEditBoxImplLinux::setPlaceHolder(const char* text) {
    if (_textInput != nullptr && text != nullptr) _textInput->ccui_setPlaceholder(text);
}

void UIEditBoxImplLinux::setVisible(bool visible) {
    if (_textInput != nullptr) _textInput->setHidden(!visible);
}

void UIEditBoxImplLinux::setTextColor(const Color4B& color) {
    if (_textInput != nullptr) _textInput->ccui_setTextColor(color);
}

void UIEditBoxImplLinux::setFont(const std::optional<TextInputFont>& font) {
    // An empty font is ignored here, whereas setPlaceholderFont passes it on.
    if (_textInput != nullptr && font) _textInput->ccui_setFont(font);
}

void UIEditBoxImplLinux::setPlaceholderFontColor(const Color4B& color) {
    if (_textInput != nullptr) _textInput->ccui_setPlaceholderColor(color);
}

void UIEditBoxImplLinux::setPlaceholderFont(const std::optional<TextInputFont>& font) {
    if (_textInput != nullptr) _textInput->ccui_setPlaceholderFont(font);
}

void UIEditBoxImplLinux::setText(const std::string& text) {
    if (_textInput != nullptr) _textInput->ccui_setText(text);
}

void UIEditBoxImplLinux::setMaxLength(int maxLength) {
    if (_textInput != nullptr) _textInput->ccui_setMaxLength(maxLength);
}

EditBoxEndAction UIEditBoxImplLinux::getEndAction(TextMovement movement) {
    switch (movement) {
        case TextMovement::TAB:
            return EditBoxEndAction::TAB_TO_NEXT;
        case TextMovement::BACKTAB:
            return EditBoxEndAction::TAB_TO_PREVIOUS;
        case TextMovement::RETURN:
            return EditBoxEndAction::RETURN;
        default:
            return EditBoxEndAction::UNKNOWN;
    }
}

// --- the field's notifications -------------------------------------------------------------------

void UIEditBoxImplLinux::textInputDidBeginEditing(CCUITextInput*) {
    // Set before the callbacks, so that isEditing is already true in them.
    _editState = true;
    if (_editBox != nullptr) _editBox->editBoxEditingDidBegin();
}

void UIEditBoxImplLinux::textInputDidChange(CCUITextInput* input) {
    if (_editBox != nullptr) _editBox->editBoxEditingChanged(input->ccui_text());
}

void UIEditBoxImplLinux::textInputDidEndEditing(CCUITextInput*, TextMovement movement) {
    _editState = false;
    // Has to stay the last statement: a handler may remove the box, and this object may be gone
    // with it when the call returns.
    if (_editBox != nullptr) _editBox->editBoxEditingDidEnd(getText(), getEndAction(movement));
}

bool UIEditBoxImplLinux::textInputShouldChange(CCUITextInput* input, size_t location, size_t length,
                                               const std::string& replacement) {
    const int maxLength = _editBox != nullptr ? _editBox->getMaxLength() : -1;
    // A negative maximum means no limit.
    if (maxLength < 0) return true;
    const size_t current = utf16Length(input->ccui_text());
    // Refuses a range that runs past the end, which also keeps the unsigned subtraction below from
    // wrapping.
    if (location + length > current) return false;
    // With a maximum of 5 and "hello" in the field, replacing 2 units by 3 would give 6 and is
    // refused, while replacing them by 2 gives 5 and is allowed.
    return static_cast<size_t>(maxLength) >= current - length + utf16Length(replacement);
}

}  // namespace stage2d::ui
