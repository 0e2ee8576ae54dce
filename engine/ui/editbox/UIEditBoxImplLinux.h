#pragma once

#include "foundation/math/Rect.h"
#include "ui/editbox/DesktopTextFields.h"
#include "ui/editbox/EditBoxImpl.h"

#include <optional>
#include <string>

namespace stage2d::ui {

class EditBoxImplLinux;

// The desktop edit box's controller: it holds the one text field of the box,
// swaps it for another kind when the input mode or flag asks for a
// multi-line, single-line or password field (moving text, colour, font,
// placeholder, length limit and alignment over), shows and focuses it, and
// reports its editing back to the implementation. It starts with a
// multi-line field. Main thread only.
class UIEditBoxImplLinux : public CCUITextInputDelegate {
public:
    UIEditBoxImplLinux(const Rect& frame, EditBoxImplLinux* editBox);
    ~UIEditBoxImplLinux() override;
    UIEditBoxImplLinux(const UIEditBoxImplLinux&) = delete;
    UIEditBoxImplLinux& operator=(const UIEditBoxImplLinux&) = delete;

    CCUITextInput* textInput() const { return _textInput; }
    void setTextInput(CCUITextInput* textInput);
    bool isEditState() const { return _editState; }

    void createSingleLineTextField();
    void createMultiLineTextField();
    void createPasswordTextField();

    void updateFrame(const Rect& rect);
    void openKeyboard();
    void closeKeyboard();
    std::string getText() const;
    std::string getDefaultFontName() const;
    void setInputMode(EditBoxImpl::InputMode mode);
    void setInputFlag(EditBoxImpl::InputFlag flag);
    void setReturnType(EditBoxImpl::KeyboardReturnType) {}
    void setTextHorizontalAlignment(TextHAlignment alignment);
    void setPlaceHolder(const char* text);
    void setVisible(bool visible);
    void setTextColor(const Color4B& color);
    void setFont(const std::optional<TextInputFont>& font);
    void setPlaceholderFontColor(const Color4B& color);
    void setPlaceholderFont(const std::optional<TextInputFont>& font);
    void setText(const std::string& text);
    void setMaxLength(int maxLength);

    static EditBoxEndAction getEndAction(TextMovement movement);

    // The field's notifications.
    void textInputDidBeginEditing(CCUITextInput* input) override;
    void textInputDidChange(CCUITextInput* input) override;
    void textInputDidEndEditing(CCUITextInput* input, TextMovement movement) override;
    bool textInputShouldChange(CCUITextInput* input, size_t location, size_t length,
                               const std::string& replacement) override;

private:
    CCUITextInput* _textInput = nullptr;
    bool _editState = false;
    EditBoxImplLinux* _editBox = nullptr;
    Rect _frameRect;
    // The last password decision of the input flag.
    int _dataInputMode = 5;
    int _keyboardReturnType = 0;
};

}  // namespace stage2d::ui
