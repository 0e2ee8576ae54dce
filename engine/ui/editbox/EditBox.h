#pragma once

#include "core/base/IMEDelegate.h"
#include "ui/editbox/EditBoxImpl.h"
#include "ui/widget/Widget.h"

#include <memory>
#include <string>

namespace stage2d::ui {

class Scale9Sprite;

// A text entry whose editing happens in a text control of the platform laid
// over the widget, while the engine draws the background and, outside
// editing, the text or the placeholder. A touch that ends on the box opens
// the control; the control reports began, changed and ended back to the
// delegate and to the script handler ("began", "changed", "ended" then
// "return"). Every property is kept by the implementation; without one (a
// box that was never initialised) setters do nothing and getters answer
// fixed defaults. Main thread only.
class EditBox : public Widget, public IMEDelegate {
public:
    using InputMode = EditBoxImpl::InputMode;
    using InputFlag = EditBoxImpl::InputFlag;
    using KeyboardReturnType = EditBoxImpl::KeyboardReturnType;

    // The pressed and disabled backgrounds are not used.
    static EditBox* create(const Size& size, Scale9Sprite* normalSprite, Scale9Sprite* pressedSprite = nullptr,
                           Scale9Sprite* disabledSprite = nullptr);
    static EditBox* create(const Size& size, const std::string& normalImage,
                           TextureResType texType = TextureResType::LOCAL);

    bool initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normalSprite);
    bool initWithSizeAndBackgroundSprite(const Size& size, const std::string& normalImage,
                                         TextureResType texType = TextureResType::LOCAL);

    std::string getDescription() const override;

    void setDelegate(EditBoxDelegate* delegate);
    EditBoxDelegate* getDelegate() const { return _delegate; }

    // The box keeps one script function id and releases it when it gets
    // another, is unregistered or goes.
    void registerScriptEditBoxHandler(int handler);
    void unregisterScriptEditBoxHandler();
    int getScriptEditBoxHandler() const { return _scriptEditBoxHandler; }

    // The touch callback: a touch that ends on the box opens the keyboard.
    void touchDownAction(Ref* sender, TouchEventType controlEvent);

    void setText(const char* text);
    const char* getText() const;
    void setFont(const char* fontName, int fontSize);
    void setFontName(const char* fontName);
    const char* getFontName() const;
    void setFontSize(int fontSize);
    int getFontSize() const;
    void setFontColor(const Color3B& color);
    void setFontColor(const Color4B& color);
    const Color4B& getFontColor() const;
    void setPlaceholderFont(const char* fontName, int fontSize);
    void setPlaceholderFontName(const char* fontName);
    const char* getPlaceholderFontName() const;
    void setPlaceholderFontSize(int fontSize);
    int getPlaceholderFontSize() const;
    void setPlaceholderFontColor(const Color3B& color);
    void setPlaceholderFontColor(const Color4B& color);
    const Color4B& getPlaceholderFontColor() const;
    void setPlaceHolder(const char* text);
    const char* getPlaceHolder() const;
    void setInputMode(InputMode inputMode);
    InputMode getInputMode() const;
    void setMaxLength(int maxLength);
    int getMaxLength();
    void setInputFlag(InputFlag inputFlag);
    InputFlag getInputFlag() const;
    void setReturnType(KeyboardReturnType returnType);
    KeyboardReturnType getReturnType() const;
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;

    void openKeyboard() const;
    // The implementation, null before initialisation.
    EditBoxImpl* getImpl() const { return _editBoxImpl.get(); }
    Scale9Sprite* getBackgroundSprite() const { return _backgroundSprite; }

    using Widget::setPosition;
    void setPosition(const Vec2& pos) override;
    void setVisible(bool visible) override;
    void setContentSize(const Size& size) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void onEnter() override;
    void onExit() override;

    // The on-screen keyboard's notifications; nothing raises them on the desktop.
    void keyboardWillShow(IMEKeyboardNotificationInfo& info) override;
    void keyboardDidShow(IMEKeyboardNotificationInfo& info) override {}
    void keyboardWillHide(IMEKeyboardNotificationInfo& info) override;
    void keyboardDidHide(IMEKeyboardNotificationInfo& info) override {}

    EditBox();

protected:
    ~EditBox() override;

    void adaptRenderers() override;

private:
    void updatePosition(float dt);

    std::unique_ptr<EditBoxImpl> _editBoxImpl;
    EditBoxDelegate* _delegate = nullptr;
    Scale9Sprite* _backgroundSprite = nullptr;  // retained
    float _adjustHeight = 0.0f;
    int _scriptEditBoxHandler = 0;
};

}  // namespace stage2d::ui
