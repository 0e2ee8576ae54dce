#pragma once

#include <cstddef>
#include <string>

#include "core/base/IMEDelegate.h"
#include "text/label/Label.h"

namespace stage2d {

class Camera;
class TextFieldTTF;

// May veto what a text field is about to do: each operation answers true to
// stop it. The base vetoes nothing.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool onTextFieldAttachWithIME(TextFieldTTF* sender) { return false; }
    virtual bool onTextFieldDetachWithIME(TextFieldTTF* sender) { return false; }
    virtual bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t len) { return false; }
    virtual bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* delText, size_t len) { return false; }
    virtual bool onVisit(TextFieldTTF* sender, Renderer* renderer, const Mat4& transform, uint32_t flags) {
        return false;
    }
};

// A label that takes input-method text while attached: typed text goes in at a
// cursor (with a TrueType font), backspace deletes, control keys move the
// cursor. Empty and detached, it shows a placeholder in its own colour; in
// secure mode one password symbol per character. Characters are counted and
// split by UTF-8 lead bytes, so any bytes (also invalid UTF-8) split into as
// many characters as are counted. Main thread only.
class TextFieldTTF : public Label, public IMEDelegate {
public:
    static TextFieldTTF* createWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                               TextHAlignment alignment, const std::string& fontName, float fontSize);
    static TextFieldTTF* createWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                               float fontSize);

    TextFieldTTF();
    ~TextFieldTTF() override;

    bool initWithPlaceHolder(const std::string& placeholder, const Size& dimensions, TextHAlignment alignment,
                             const std::string& fontName, float fontSize);
    bool initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize);

    TextFieldDelegate* getDelegate() const { return _delegate; }
    void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }

    bool attachWithIME() override;
    bool detachWithIME() override;
    bool isAttachWithIME() const { return _isAttachWithIME; }
    void setAttachWithIME(bool attach);

    int getCharCount() const { return _charCount; }
    virtual const Color3B& getPlaceHolderColor() const;
    virtual void setPlaceHolderColor(const Color3B& color);
    virtual void setPlaceHolderColor(const Color4B& color);
    const Color4B& getTextColorOfInput() const { return _colorText; }
    void setTextColor(const Color4B& color) override;
    virtual void appendString(const std::string& text);
    virtual void setPlaceHolder(const std::string& text);
    virtual const std::string& getPlaceHolder() const { return _placeHolder; }
    virtual void setSecureTextEntry(bool value);
    virtual void setPasswordTextStyle(const std::string& text);
    const std::string& getPasswordTextStyle() const { return _passwordStyleText; }
    virtual bool isSecureTextEntry() const { return _secureTextEntry; }

    // The entered text, not what the label shows.
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _inputText; }

    void setCursorEnabled(bool enabled);
    bool isCursorEnabled() const { return _cursorEnabled; }
    void setCursorChar(char cursor);
    void setCursorPosition(size_t position);
    size_t getCursorPosition() const { return _cursorPosition; }
    void setCursorFromPoint(const Vec2& point, const Camera* camera);

    bool canAttachWithIME() override;
    bool canDetachWithIME() override;
    void didAttachWithIME() override;
    void didDetachWithIME() override;
    void insertText(const char* text, size_t len) override;
    void deleteBackward() override;
    const std::string& getContentText() override { return _inputText; }
    void controlKey(EventKeyboard::KeyCode keyCode) override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Label::visit;
    void update(float delta) override;

private:
    // The display text with the cursor's two characters at the cursor.
    void makeStringSupportCursor(std::string& display);
    void deleteAtCursor();

    TextFieldDelegate* _delegate = nullptr;
    int _charCount = 0;
    std::string _inputText;
    std::string _placeHolder;
    Color4B _colorSpaceHolder = Color4B(127, 127, 127, 255);
    Color3B _placeHolderColor3 = Color3B(127, 127, 127);
    Color4B _colorText = Color4B::WHITE;
    bool _secureTextEntry = false;
    std::string _passwordStyleText = "\xe2\x80\xa2";
    bool _cursorEnabled = false;
    size_t _cursorPosition = 0;
    char _cursorChar = '|';
    float _cursorShowingTime = 0;
    bool _isAttachWithIME = false;
};

}  // namespace stage2d
