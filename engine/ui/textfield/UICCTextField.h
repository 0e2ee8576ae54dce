#pragma once

#include "text/field/TextFieldTTF.h"

namespace stage2d::ui {

// The text field widget's renderer: a TextFieldTTF that is its own delegate.
// It never calls the widget: each input-method event raises a flag that the
// widget reports once per frame and clears. On top of the text field it
// counts a maximum length in characters and shows the password style text
// once per character. Main thread only.
class UICCTextField : public TextFieldTTF, public TextFieldDelegate {
public:
    // Null when the allocation fails.
    static UICCTextField* create(const std::string& placeholder, const std::string& fontName, float fontSize);

    void onEnter() override;

    // The delegate side: flags only; a lone newline is let through untouched
    // so that the text field detaches.
    bool onTextFieldAttachWithIME(TextFieldTTF* sender) override;
    bool onTextFieldDetachWithIME(TextFieldTTF* sender) override;
    bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t len) override;
    bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* delText, size_t len) override;

    void insertText(const char* text, size_t len) override;
    void deleteBackward() override;

    void setMaxLengthEnabled(bool enable) { _maxLengthEnabled = enable; }
    bool isMaxLengthEnabled() const { return _maxLengthEnabled; }
    void setMaxLength(int length) { _maxLength = length; }
    int getMaxLength() const { return _maxLength; }
    int getCharCount() const { return TextFieldTTF::getCharCount(); }
    void setPasswordEnabled(bool enable) { setSecureTextEntry(enable); }
    bool isPasswordEnabled() const { return isSecureTextEntry(); }
    void setPasswordStyleText(const std::string& styleText) { setPasswordTextStyle(styleText); }
    // Shows the style text once per character of `text`, at most the
    // maximum length times when that is on.
    void setPasswordText(const std::string& text);

    void setAttachWithIME(bool attach) { _attachWithIME = attach; }
    bool getAttachWithIME() const { return _attachWithIME; }
    void setDetachWithIME(bool detach) { _detachWithIME = detach; }
    bool getDetachWithIME() const { return _detachWithIME; }
    void setInsertText(bool insert) { _insertText = insert; }
    bool getInsertText() const { return _insertText; }
    void setDeleteBackward(bool deleteBackward) { _deleteBackward = deleteBackward; }
    bool getDeleteBackward() const { return _deleteBackward; }

    UICCTextField() = default;

private:
    bool _maxLengthEnabled = false;
    int _maxLength = 0;
    bool _attachWithIME = false;
    bool _detachWithIME = false;
    bool _insertText = false;
    bool _deleteBackward = false;
};

}  // namespace stage2d::ui
