/*
 * Separates what edit boxes share from what a platform has to supply. Calls run in two directions:
 * public setters go down to the protected native hooks, and the three editing notifications come
 * up from the control and go out to the delegate and the script handler. The getters answer from
 * the stored fields and do not ask the control. initWithSize is the first call to make, because it
 * creates both the control and the labels that the rest works on.
 */
#pragma once

#include "foundation/math/Rect.h"
#include "ui/editbox/EditBoxImpl.h"

#include <string>

namespace stage2d {
class Label;
}

namespace stage2d::ui {

// The platform-independent half of an edit box's implementation: it keeps
// every property, shows the text (or the placeholder) with two labels while
// the native control is hidden, and turns the control's began, changed and
// ended notifications into delegate calls and script events. The platform
// half supplies the native operations.
class EditBoxImplCommon : public EditBoxImpl {
public:
    explicit EditBoxImplCommon(EditBox* editBox);
    ~EditBoxImplCommon() override;

    bool initWithSize(const Size& size) override;
    void setFont(const char* fontName, int fontSize) override;
    void setFontColor(const Color4B& color) override;
    void setPlaceholderFont(const char* fontName, int fontSize) override;
    void setPlaceholderFontColor(const Color4B& color) override;
    void setInputMode(InputMode inputMode) override;
    void setInputFlag(InputFlag inputFlag) override;
    void setMaxLength(int maxLength) override;
    int getMaxLength() override { return _maxLength; }
    void setTextHorizontalAlignment(TextHAlignment alignment) override;
    void setReturnType(KeyboardReturnType returnType) override;
    void setText(const char* text) override;
    // Points into _text, so it goes stale with the next setText or editing notification.
    const char* getText() override { return _text.c_str(); }
    void setPlaceHolder(const char* text) override;
    const char* getPlaceHolder() const override { return _placeHolder.c_str(); }
    const char* getFontName() const override { return _fontName.c_str(); }
    int getFontSize() const override { return _fontSize; }
    const Color4B& getFontColor() const override { return _colText; }
    const char* getPlaceholderFontName() const override { return _placeholderFontName.c_str(); }
    int getPlaceholderFontSize() const override { return _placeholderFontSize; }
    const Color4B& getPlaceholderFontColor() const override { return _colPlaceHolder; }
    InputMode getInputMode() const override { return _editBoxInputMode; }
    InputFlag getInputFlag() const override { return _editBoxInputFlag; }
    KeyboardReturnType getReturnType() const override { return _keyboardReturnType; }
    TextHAlignment getTextHorizontalAlignment() const override { return _alignment; }
    void doAnimationWhenKeyboardMove(float, float) override {}
    void openKeyboard() override;
    void closeKeyboard() override;
    // Empty because the labels are children of the box and move with it, while the native control
    // is placed from draw.
    void setPosition(const Vec2&) override {}
    void setVisible(bool visible) override;
    void setContentSize(const Size& size) override;
    void setAnchorPoint(const Vec2&) override {}
    void updatePosition(float) override {}
    // Draws nothing itself: it keeps the native control's frame over the box.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void onEnter() override;

    virtual void refreshInactiveText();
    // The last step of editBoxEditingDidEnd. An override has to hide the native control and
    // refresh the labels itself, or call this version.
    virtual void onEndEditing(const std::string& text);

    // Notifications from the native control.
    void editBoxEditingDidBegin();
    void editBoxEditingChanged(const std::string& text);
    // The default action serves a control that cannot tell how editing ended.
    void editBoxEditingDidEnd(const std::string& text, EditBoxEndAction action = EditBoxEndAction::UNKNOWN);

    // Null before initWithSize; the reference stays with this object.
    Label* getLabel() const { return _label; }
    Label* getPlaceholderLabel() const { return _labelPlaceHolder; }

protected:
    // Called from initWithSize and not from the constructor, where a virtual call would not reach
    // the subclass.
    virtual void createNativeControl(const Rect& frame) = 0;
    // The size arrives already multiplied by the label's world scale: 20 in a box scaled by 2
    // comes as 40.
    virtual void setNativeFont(const char* fontName, int fontSize) = 0;
    virtual void setNativeFontColor(const Color4B& color) = 0;
    virtual void setNativePlaceholderFont(const char* fontName, int fontSize) = 0;
    virtual void setNativePlaceholderFontColor(const Color4B& color) = 0;
    virtual void setNativeInputMode(InputMode inputMode) = 0;
    virtual void setNativeInputFlag(InputFlag inputFlag) = 0;
    virtual void setNativeReturnType(KeyboardReturnType returnType) = 0;
    virtual void setNativeTextHorizontalAlignment(TextHAlignment alignment) = 0;
    virtual void setNativeText(const char* text) = 0;
    virtual void setNativePlaceHolder(const char* text) = 0;
    virtual void setNativeVisible(bool visible) = 0;
    // Window frame units, origin at the top left.
    virtual void updateNativeFrame(const Rect& rect) = 0;
    // The pointer has to stay valid until initWithSize has used it for both fonts.
    virtual const char* getNativeDefaultFontName() = 0;
    virtual void nativeOpenKeyboard() = 0;
    virtual void nativeCloseKeyboard() = 0;
    // A subclass without a native limit can leave this empty; getMaxLength still returns the
    // stored value.
    virtual void setNativeMaxLength(int) {}

private:
    void placeInactiveLabels(const Size& size);
    void setInactiveText(const char* text);
    // A script event of the box's handler: "began", "changed", "ended", "return".
    void sendScriptEvent(const char* name);

    Label* _label = nullptr;             // retained
    Label* _labelPlaceHolder = nullptr;  // retained
    InputMode _editBoxInputMode = InputMode::SINGLE_LINE;
    InputFlag _editBoxInputFlag = InputFlag::INITIAL_CAPS_ALL_CHARACTERS;
    KeyboardReturnType _keyboardReturnType = KeyboardReturnType::DEFAULT;
    // Reaches the labels through refreshInactiveText; the setter passes it only to the native
    // control.
    TextHAlignment _alignment = TextHAlignment::LEFT;
    std::string _text;
    std::string _placeHolder;
    std::string _fontName;
    std::string _placeholderFontName;
    // Stays -1 until setFont stores another size.
    int _fontSize = -1;
    int _placeholderFontSize = -1;
    Color4B _colText = Color4B(255, 255, 255, 255);
    // The same colour that initWithSize gives the placeholder label, so the getter agrees with the
    // label before any setter runs.
    Color4B _colPlaceHolder = Color4B(166, 166, 166, 255);
    int _maxLength = -1;
    Size _contentSize;
};

}  // namespace stage2d::ui
