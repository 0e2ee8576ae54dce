#pragma once

#include "ui/editbox/EditBoxImplCommon.h"

#include <memory>
#include <optional>
#include <string>

namespace stage2d::ui {

struct TextInputFont;
class UIEditBoxImplLinux;

// The desktop edit box: the shared implementation over the engine's own
// text fields (UIEditBoxImplLinux and its fields), which it places at the
// box's rectangle in window units and styles from the box's properties.
class EditBoxImplLinux : public EditBoxImplCommon {
public:
    explicit EditBoxImplLinux(EditBox* editBox);
    ~EditBoxImplLinux() override;

    bool isEditing() override;
    UIEditBoxImplLinux* getNativeField() const { return _nativeField.get(); }

    // A font of the platform for a name (the last path component without its
    // extension) and a size; -1 takes two thirds of the field's height.
    std::optional<TextInputFont> constructFont(const char* fontName, int fontSize) const;

    void createNativeControl(const Rect& frame) override;
    void setNativeFont(const char* fontName, int fontSize) override;
    void setNativeFontColor(const Color4B& color) override;
    void setNativePlaceholderFont(const char* fontName, int fontSize) override;
    void setNativePlaceholderFontColor(const Color4B& color) override;
    void setNativeInputMode(InputMode inputMode) override;
    void setNativeInputFlag(InputFlag inputFlag) override;
    void setNativeReturnType(KeyboardReturnType returnType) override;
    void setNativeTextHorizontalAlignment(TextHAlignment alignment) override;
    void setNativeText(const char* text) override;
    void setNativePlaceHolder(const char* text) override;
    void setNativeVisible(bool visible) override;
    // `rect` in window units with the origin at the top left; the field's
    // frame has its origin at the bottom left of the viewport.
    void updateNativeFrame(const Rect& rect) override;
    const char* getNativeDefaultFontName() override;
    void nativeOpenKeyboard() override;
    void nativeCloseKeyboard() override;
    void setNativeMaxLength(int maxLength) override;

private:
    // Nothing sets it: the font-size divisor is always 1.
    bool _isRetinaWindow = false;
    std::unique_ptr<UIEditBoxImplLinux> _nativeField;
    std::string _defaultFontName;
};

}  // namespace stage2d::ui
