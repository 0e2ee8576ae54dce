#pragma once

#include "core/base/IMEDelegate.h"
#include "foundation/base/Types.h"
#include "foundation/math/Rect.h"
#include "scene/node/Node.h"

#include <cstdint>
#include <optional>
#include <string>

namespace stage2d {
class EventListenerTouchOneByOne;
class Label;
}  // namespace stage2d

namespace stage2d::ui {

// The desktop edit box's own text controls, drawn by the engine: a
// single-line field, a password field (one mark per character, no copying)
// and a multi-line text view. Each is a node shown in the text input window
// (TextInputWindow) at a frame in window units, and an input-method delegate
// that takes the typed text while it has the keyboard. They draw no
// background and no border: the edit box under them does.

// The platform's text alignment numbers.
enum class TextInputAlignment : int32_t { LEFT = 0, RIGHT = 1, CENTER = 2 };

// How editing ended, as the window reports it.
enum class TextMovement : uint32_t { OTHER = 0, RETURN = 16, TAB = 17, BACKTAB = 18 };

// A font of the platform: an empty name is the system font.
struct TextInputFont {
    std::string name;
    float size = 0.0f;
};

class CCUITextInput;

// Receives a field's editing notifications.
class CCUITextInputDelegate {
public:
    virtual ~CCUITextInputDelegate() = default;
    virtual void textInputDidBeginEditing(CCUITextInput* input) = 0;
    virtual void textInputDidChange(CCUITextInput* input) = 0;
    virtual void textInputDidEndEditing(CCUITextInput* input, TextMovement movement) = 0;
    // A text view asks before each change: the characters [location, location
    // + length) (UTF-16 units) are to be replaced by `replacement`.
    virtual bool textInputShouldChange(CCUITextInput* input, size_t location, size_t length,
                                       const std::string& replacement) {
        return true;
    }
};

// The common protocol of the three kinds, and their shared editing: a cursor
// (in characters), typed text inserted at it, backspace and delete, left,
// right, home and end; Return, Tab and Shift-Tab end the editing, as does a
// click outside the frame. The clipboard's text arrives as typed text.
class CCUITextInput : public Node, public IMEDelegate {
public:
    enum class Kind { SINGLE_LINE, PASSWORD, MULTI_LINE };
    virtual Kind kind() const = 0;
    bool isTextView() const { return kind() == Kind::MULTI_LINE; }

    // --- the protocol -------------------------------------------------------------------
    const std::string& ccui_text() const { return _text; }
    void ccui_setText(const std::string& text);
    const std::optional<Color4B>& ccui_textColor() const { return _textColor; }
    void ccui_setTextColor(const std::optional<Color4B>& color);
    const std::optional<TextInputFont>& ccui_font() const { return _font; }
    void ccui_setFont(const std::optional<TextInputFont>& font);
    virtual int32_t ccui_maxLength() const = 0;
    virtual void ccui_setMaxLength(int32_t length) = 0;
    const std::string& ccui_placeholder() const { return _placeholder; }
    virtual void ccui_setPlaceholder(const std::string& placeholder);
    virtual std::optional<Color4B> ccui_placeholderColor() const = 0;
    virtual void ccui_setPlaceholderColor(const std::optional<Color4B>&) {}
    virtual std::optional<TextInputFont> ccui_placeholderFont() const = 0;
    virtual void ccui_setPlaceholderFont(const std::optional<TextInputFont>&) {}
    TextInputAlignment ccui_alignment() const { return _alignment; }
    void ccui_setTextHorizontalAlignment(TextInputAlignment alignment);
    void ccui_setDelegate(CCUITextInputDelegate* delegate) { _delegate = delegate; }

    // --- the view -----------------------------------------------------------------------
    // In window frame units, origin at the bottom left.
    const Rect& getFrame() const { return _frame; }
    void setFrame(const Rect& frame);
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden);
    // Shows the field in the text input window (moving it there when it is
    // elsewhere) / takes it out.
    void addToWindow();
    void removeFromWindow();
    bool isInWindow() const { return getParent() != nullptr; }

    // Takes the keyboard: typed text goes here, and the delegate hears that
    // editing began. False when the input method refuses.
    bool becomeFirstResponder();
    // Gives the keyboard back, ending the editing (movement OTHER) if it ran.
    void resignFirstResponder();
    bool isEditing() const { return _editing; }
    size_t getCursor() const { return _cursor; }

    // What the field shows for its text (the password field masks it).
    virtual std::string shownText() const { return _text; }
    // The label the field draws with (for the frame's look and for tests).
    Label* getTextLabel() const { return _label; }

    void onExit() override;

    // --- the input method ----------------------------------------------------------------
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    // It stands for the platform's text control: what is typed into it is its alone.
    bool takesTypingKeys() const override { return true; }
    void insertText(const char* text, size_t len) override;
    void deleteBackward() override;
    void controlKey(EventKeyboard::KeyCode keyCode) override;
    const std::string& getContentText() override { return _text; }

protected:
    CCUITextInput();
    ~CCUITextInput() override;
    bool initWithFrame(const Rect& frame);

    // Whether the text may become `proposed` by replacing [location, location
    // + length) with `replacement` (lengths in UTF-16 units).
    virtual bool acceptsChange(const std::string& proposed, size_t location, size_t length,
                               const std::string& replacement) = 0;
    // Lays the label out for the frame's size.
    virtual void placeLabel(const Size& size) = 0;
    // What a single-line field does with pasted line breaks.
    virtual std::string singleLine(const std::string& text) const;

    void refresh();
    void endEditing(TextMovement movement);

    CCUITextInputDelegate* _delegate = nullptr;
    Label* _label = nullptr;  // retained

private:
    void replaceAtCursor(size_t removeBefore, size_t removeAfter, const std::string& insert);

    std::string _text;
    std::optional<Color4B> _textColor;
    std::optional<TextInputFont> _font;
    std::string _placeholder;
    TextInputAlignment _alignment = TextInputAlignment::LEFT;
    Rect _frame;
    bool _hidden = false;
    bool _editing = false;
    size_t _cursor = 0;
    EventListenerTouchOneByOne* _clickListener = nullptr;
};

// Enforces the single-line fields' maximum length.
class CCUITextFieldFormatter {
public:
    int32_t maximumLength = INT32_MAX;
    // The proposed length (UTF-16 units) against the maximum compared
    // unsigned, so a negative maximum allows any length.
    bool isPartialStringValid(const std::string& proposed) const;
};

class CCUISingleLineTextField : public CCUITextInput {
public:
    static CCUISingleLineTextField* createWithFrame(const Rect& frame);
    Kind kind() const override { return Kind::SINGLE_LINE; }
    int32_t ccui_maxLength() const override;
    void ccui_setMaxLength(int32_t length) override;
    std::optional<Color4B> ccui_placeholderColor() const override { return Color4B::WHITE; }
    std::optional<TextInputFont> ccui_placeholderFont() const override;

protected:
    bool acceptsChange(const std::string& proposed, size_t, size_t, const std::string&) override;
    void placeLabel(const Size& size) override;

private:
    std::optional<CCUITextFieldFormatter> _formatter;
};

class CCUIPasswordTextField : public CCUISingleLineTextField {
public:
    static CCUIPasswordTextField* createWithFrame(const Rect& frame);
    Kind kind() const override { return Kind::PASSWORD; }
    // One bullet per character.
    std::string shownText() const override;
};

class CCUIMultilineTextField : public CCUITextInput {
public:
    static CCUIMultilineTextField* createWithFrame(const Rect& frame);
    Kind kind() const override { return Kind::MULTI_LINE; }
    int32_t ccui_maxLength() const override { return 0; }
    void ccui_setMaxLength(int32_t) override {}
    std::optional<Color4B> ccui_placeholderColor() const override { return std::nullopt; }
    std::optional<TextInputFont> ccui_placeholderFont() const override { return std::nullopt; }

protected:
    bool acceptsChange(const std::string& proposed, size_t location, size_t length,
                       const std::string& replacement) override;
    void placeLabel(const Size& size) override;
    std::string singleLine(const std::string& text) const override { return text; }
};

// Length of UTF-8 text in UTF-16 units.
size_t utf16Length(const std::string& text);

}  // namespace stage2d::ui
