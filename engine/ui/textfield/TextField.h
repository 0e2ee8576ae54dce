#pragma once

#include "text/label/Label.h"
#include "ui/widget/Widget.h"

#include <functional>
#include <string>

namespace stage2d::ui {

class UICCTextField;

// A single-line text entry drawn by the engine: a touch on it attaches its
// renderer to the input method, a touch elsewhere detaches it. The renderer
// only raises flags; the widget reports them to its listeners once per frame
// while it is in a running scene (detach, attach, delete, insert, in that
// order), so flags raised off-stage are reported after the next entry.
// Main thread only.
class TextField : public Widget {
public:
    enum class EventType : int32_t { ATTACH_WITH_IME = 0, DETACH_WITH_IME, INSERT_TEXT, DELETE_BACKWARD };
    using ccTextFieldCallback = std::function<void(Ref*, EventType)>;
    using SEL_TextFieldEvent = void (Ref::*)(Ref*, EventType);

    static TextField* create();
    static TextField* create(const std::string& placeholder, const std::string& fontName, int fontSize);
    static Ref* createInstance();

    std::string getDescription() const override;

    void setTouchSize(const Size& size);
    Size getTouchSize() const;
    void setTouchAreaEnabled(bool enable) { _useTouchArea = enable; }
    bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const override;

    void setPlaceHolder(const std::string& value);
    const std::string& getPlaceHolder() const;
    const Color4B& getPlaceHolderColor() const;
    void setPlaceHolderColor(const Color3B& color);
    void setPlaceHolderColor(const Color4B& color);
    const Color4B& getTextColor() const;
    void setTextColor(const Color4B& textColor);

    void setFontSize(int size);
    int getFontSize() const { return _fontSize; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }

    // Cut to the maximum length (in characters) when that is on.
    void setString(const std::string& text);
    const std::string& getString() const;
    // Characters of the text the renderer shows.
    int getStringLength() const;

    void setMaxLengthEnabled(bool enable);
    bool isMaxLengthEnabled() const;
    void setMaxLength(int length);
    int getMaxLength() const;
    void setPasswordEnabled(bool enable);
    bool isPasswordEnabled() const;
    void setPasswordStyleText(const char* styleText);
    const char* getPasswordStyleText() const;

    // The renderer's event flags.
    bool getAttachWithIME() const;
    void setAttachWithIME(bool attach);
    bool getDetachWithIME() const;
    void setDetachWithIME(bool detach);
    bool getInsertText() const;
    void setInsertText(bool insert);
    bool getDeleteBackward() const;
    void setDeleteBackward(bool deleteBackward);

    void attachWithIME();
    virtual void didNotSelectSelf();

    void setTextAreaSize(const Size& size) { setContentSize(size); }
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;

    void setCursorEnabled(bool enabled);
    void setCursorChar(char cursor);
    void setCursorPosition(size_t position);
    void setCursorFromPoint(const Vec2& point, const Camera* camera);

    void addEventListener(const ccTextFieldCallback& callback) { _eventCallback = callback; }
    void addLegacyEventListener(Ref* target, SEL_TextFieldEvent selector);

    virtual Size getAutoRenderSize();
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    UICCTextField* getRenderer() const { return _textFieldRenderer; }

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onEnter() override;
    void update(float delta) override;
    bool init() override;

    TextField();

protected:
    ~TextField() override;

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    void report(EventType type);
    void refit();

    UICCTextField* _textFieldRenderer = nullptr;  // retained
    float _touchWidth = 0.0f;
    float _touchHeight = 0.0f;
    bool _useTouchArea = false;
    Ref* _textFieldEventListener = nullptr;
    SEL_TextFieldEvent _textFieldEventSelector = nullptr;
    ccTextFieldCallback _eventCallback;
    bool _textFieldRendererAdaptDirty = true;
    std::string _fontName = "Thonburi";
    int _fontSize = 10;
    enum class FontType { SYSTEM, TTF };
    FontType _fontType = FontType::SYSTEM;
    // Colours the renderer keeps only as three channels or not at all.
    Color4B _placeHolderColor = Color4B(127, 127, 127, 255);
};

}  // namespace stage2d::ui
