/*
 * Limits and masks the text of an input field and records its input-method events as flags for a
 * poller. Typed text enters through insertText, which trims it to the room left before the base
 * class stores it, then redraws the mask from the stored text. The delegate methods take effect
 * once onEnter has made the object its own delegate.
 */
#include "ui/textfield/UICCTextField.h"

#include <cstring>
#include <new>

namespace stage2d::ui {

namespace {

// Characters by the text field's count rule: every byte that is not a UTF-8
// continuation byte starts one.
int characterCount(const char* text, size_t len) {
    int count = 0;
    for (size_t i = 0; i < len; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80 || byte > 0xBF) ++count;
    }
    return count;
}

// The bytes of the first `characters` characters of `text`.
size_t bytesOfCharacters(const char* text, size_t len, int characters) {
    // Ends on a lead byte or at the end of the text, so a cut at this offset keeps characters
    // whole.
    size_t i = 0;
    int seen = 0;
    while (i < len) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool starts = byte < 0x80 || byte > 0xBF;
        if (starts && seen == characters) break;
        if (starts) ++seen;
        ++i;
    }
    return i;
}

}  // namespace

UICCTextField* UICCTextField::create(const std::string& placeholder, const std::string& fontName, float fontSize) {
    auto* field = new (std::nothrow) UICCTextField();
    if (field == nullptr) return nullptr;
    if (!field->initWithPlaceHolder("", fontName, fontSize)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    if (!placeholder.empty()) field->setPlaceHolder(placeholder);
    return field;
}

void UICCTextField::onEnter() {
    Node::onEnter();
    setDelegate(this);
}

bool UICCTextField::onTextFieldAttachWithIME(TextFieldTTF*) {
    _attachWithIME = true;
    return false;
}

bool UICCTextField::onTextFieldDetachWithIME(TextFieldTTF*) {
    _detachWithIME = true;
    return false;
}

bool UICCTextField::onTextFieldInsertText(TextFieldTTF*, const char* text, size_t len) {
    if (len == 1 && std::strcmp(text, "\n") == 0) return false;
    _insertText = true;
    // True tells the text field to refuse the insertion, here once the limit is reached; the flag
    // is raised even then.
    return _maxLengthEnabled && getCharCount() >= _maxLength;
}

bool UICCTextField::onTextFieldDeleteBackward(TextFieldTTF*, const char*, size_t) {
    _deleteBackward = true;
    return false;
}

void UICCTextField::insertText(const char* text, size_t len) {
    std::string input(text, len);
    // A lone newline skips the limit, so it gets through to the base class even when the field is
    // full.
    if (input != "\n" && _maxLengthEnabled) {
        const int count = characterCount(getString().data(), getString().size());
        if (count >= _maxLength) {
            if (isSecureTextEntry()) setPasswordText(getString());
            return;
        }
        const int inserted = characterCount(text, len);
        // With a limit of 5 and 3 characters present, inserting "abcd" would make 7, so the input
        // is cut to its first 2, "ab".
        if (count + inserted > _maxLength) input.resize(bytesOfCharacters(text, len, _maxLength - count));
    }
    TextFieldTTF::insertText(input.data(), input.size());
    if (isSecureTextEntry() && getCharCount() > 0) setPasswordText(getString());
}

void UICCTextField::deleteBackward() {
    TextFieldTTF::deleteBackward();
    // Skipped when no text is left, since an empty mask would blank the label.
    if (getCharCount() > 0 && isSecureTextEntry()) setPasswordText(getString());
}

void UICCTextField::setPasswordText(const std::string& text) {
    int count = characterCount(text.data(), text.size());
    if (_maxLengthEnabled && _maxLength < count) count = _maxLength;
    std::string shown;
    for (int i = 0; i < count; ++i) shown += getPasswordTextStyle();
    // Calls Label directly, so the mask changes what is drawn without passing through the text
    // field's own setString. Style "*", text "abc" and an enabled limit of 2 show "**".
    Label::setString(shown);
}

}  // namespace stage2d::ui
