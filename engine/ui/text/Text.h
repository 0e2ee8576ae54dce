/*
 * Declares a text widget whose text, alignment, colour and effects live in the label, while the
 * font name, size and kind are also kept in the widget. Getters for the first group therefore ask
 * the label, and those for the second read fields. Size changes raise a flag that adaptRenderers
 * clears after fitting the label.
 */
#pragma once

#include "foundation/base/FontDefinition.h"
#include "foundation/base/Types.h"
#include "ui/widget/Widget.h"

namespace stage2d {
class Label;
class Sprite;
// Declared with its underlying type, so it can be passed by value here without including the
// label's header.
enum class LabelEffect : int32_t;
}  // namespace stage2d

namespace stage2d::ui {

// The widget form of a label: text, font, alignment, colour and effects go to
// one label; the widget's size follows the label's, and the label is fitted
// into the widget's custom size when the widget does not ignore it.
class Text : public Widget {
public:
    // Decides whether a new size goes to the system font or into the TTF configuration.
    enum class Type : int32_t { SYSTEM = 0, TTF = 1 };

    static Text* create();
    static Text* create(const std::string& textContent, const std::string& fontName, float fontSize);
    static Ref* createInstance();

    std::string getDescription() const override;
    bool init() override;
    virtual bool init(const std::string& textContent, const std::string& fontName, float fontSize);

    void setString(const std::string& text);
    const std::string& getString() const;
    ssize_t getStringLength() const;
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    Type getType() const { return _type; }
    void setTouchScaleChangeEnabled(bool enabled) { _touchScaleChangeEnabled = enabled; }
    bool isTouchScaleChangeEnabled() const { return _touchScaleChangeEnabled; }
    void setTextAreaSize(const Size& size);
    const Size& getTextAreaSize() const;
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const;
    void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2, -2),
                      int blurRadius = 0);
    void enableOutline(const Color4B& outlineColor, int outlineSize = 1);
    void enableGlow(const Color4B& glowColor);
    void disableEffect();
    void disableEffect(LabelEffect effect);
    bool isShadowEnabled() const;
    Size getShadowOffset() const;
    float getShadowBlurRadius() const;
    Color4B getShadowColor() const;
    int getOutlineSize() const;
    LabelEffect getLabelEffectType() const;
    Color4B getEffectColor() const;
    virtual Sprite* getLetter(int index);
    virtual Size getAutoRenderSize();
    // The widget keeps ownership. Changes made directly on the label do not resize the widget or
    // mark it for fitting.
    Label* getLabel() const { return _labelRenderer; }

    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    // Makes the renderers: a widget made without init (a script's "new") is usable.
    Text();
    ~Text() override;

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void showNormalLook() override;
    void showPressedLook() override;
    // Empty: disabling the widget leaves the label's scale as it is.
    void showDisabledLook() override {}
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    void updateContentSizeWithTextureSize();
    void labelScaleChangedWithSize();

    // While false, neither the pressed nor the normal look touches the label's scale.
    bool _touchScaleChangeEnabled = false;
    // The label's scale at rest, as last fitted; 1 until then and whenever the custom size is
    // ignored.
    float _normalScaleValueX = 1.0f;
    float _normalScaleValueY = 1.0f;
    std::string _fontName = "Thonburi";
    // Changed only when a size is accepted; setFontName passes it on when it loads a TTF file.
    float _fontSize = 10.0f;
    // Added to both normal scales while pressed.
    float _onSelectedScaleOffset = 0.5f;
    Label* _labelRenderer = nullptr;  // retained
    // Starts true, so the first adaptRenderers call fits the label.
    bool _labelRendererAdaptDirty = true;
    Type _type = Type::SYSTEM;
};

}  // namespace stage2d::ui
