/*
 * Declares a widget that keeps a parallel set of state for each of its three looks: a renderer, an
 * image name with its source type, a loaded flag, a texture size, cap insets and an adapt flag.
 * Callers can set images and insets for all looks at once or for one at a time, while the title
 * has one label and one font setting shared by all looks. The protected overrides are the points
 * where the Widget base drives the drawing, sizing and cloning.
 */
#pragma once

#include "foundation/base/FontDefinition.h"
#include "ui/widget/ResourceData.h"
#include "ui/widget/Widget.h"

namespace stage2d {
// Forward declarations are enough because only pointers to these types appear here. A source file
// that calls their methods has to include their headers itself.
class Label;
class SpriteFrame;
}  // namespace stage2d

namespace stage2d::ui {

class Scale9Sprite;

// A push button: normal, pressed and disabled looks drawn by nine-slice
// sprites, an optional title label centred on it, and a zoom of the normal
// look and title while pressed. A look counts as loaded only when its image
// was loaded; a failed load is logged and the look falls back as if it had no
// image.
class Button : public Widget {
public:
    // The values and the underlying type are spelled out, so reordering the names without keeping
    // the numbers would change what a stored int32_t means.
    enum class FontType : int32_t { SYSTEM = 0, TTF = 1, BMFONT = 2 };

    static Button* create();
    // One texType covers all three names. Looks that come from different kinds of source need the
    // separate loaders below.
    static Button* create(const std::string& normalImage, const std::string& selectedImage = "",
                          const std::string& disableImage = "", TextureResType texType = TextureResType::LOCAL);
    static Ref* createInstance();

    std::string getDescription() const override;
    bool init() override;
    // The image parameters have no defaults here, so a plain init() still resolves to the override
    // above instead of becoming ambiguous.
    virtual bool init(const std::string& normalImage, const std::string& selectedImage, const std::string& disableImage,
                      TextureResType texType = TextureResType::LOCAL);

    void loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                      TextureResType texType = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& normal, TextureResType texType = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& selected, TextureResType texType = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& disabled, TextureResType texType = TextureResType::LOCAL);
    // A literal nullptr selects this overload rather than the string one, because a pointer
    // conversion ranks above constructing a std::string.
    void loadTextureNormal(SpriteFrame* frame);
    void loadTexturePressed(SpriteFrame* frame);
    void loadTextureDisabled(SpriteFrame* frame);
    void resetNormalRender();
    void resetPressedRender();
    void resetDisabledRender();
    ResourceData getNormalFile() const;
    ResourceData getPressedFile() const;
    ResourceData getDisabledFile() const;
    // The pointer is borrowed. The button holds its own reference, so a caller that keeps the
    // renderer beyond the button's life must retain it.
    Scale9Sprite* getRendererNormal() const { return _buttonNormalRenderer; }
    Scale9Sprite* getRendererClicked() const { return _buttonClickedRenderer; }
    Scale9Sprite* getRendererDisabled() const { return _buttonDisabledRenderer; }

    void setCapInsets(const Rect& capInsets);
    void setCapInsetsNormalRenderer(const Rect& capInsets);
    // Returns a reference into the button: it shows later changes to the insets and dangles once
    // the button is gone. Copy the Rect to keep a value.
    const Rect& getCapInsetsNormalRenderer() const { return _capInsetsNormal; }
    void setCapInsetsPressedRenderer(const Rect& capInsets);
    const Rect& getCapInsetsPressedRenderer() const { return _capInsetsPressed; }
    void setCapInsetsDisabledRenderer(const Rect& capInsets);
    const Rect& getCapInsetsDisabledRenderer() const { return _capInsetsDisabled; }

    virtual void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    // This and setZoomScale() only store the value; neither call touches a look that is already on
    // screen.
    void setPressedActionEnabled(bool enabled) { _pressedActionEnabled = enabled; }
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }
    virtual Size getNormalTextureSize() const { return _normalTextureSize; }
    virtual Size getNormalSize() const;
    bool isNormalLoaded() const { return _normalTextureLoaded; }
    bool isPressedLoaded() const { return _pressedTextureLoaded; }
    bool isDisabledLoaded() const { return _disabledTextureLoaded; }

    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    void setTitleFontSize(float size);
    // The size is held as an int, so the getter can only return whole numbers: 12.5 can never be
    // read back as 12.5.
    float getTitleFontSize() const { return static_cast<float>(_fontSize); }
    void setTitleFontName(const std::string& fontName);
    std::string getTitleFontName() const;
    void setTitleAlignment(TextHAlignment hAlignment);
    void setTitleAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    // A null label keeps the current title.
    void setTitleLabel(Label* label);
    Label* getTitleLabel() const { return _titleRenderer; }
    // Gives the same pointer as getTitleLabel(). The field is initialised to null, so check the
    // result before using it.
    Label* getTitleRenderer() const { return _titleRenderer; }

    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    Button();

protected:
    // Protected, so a button can be neither a local variable nor deleted directly from outside; it
    // has to live on the heap and end through its reference count.
    ~Button() override;

    void onSizeChanged() override;
    void initRenderer() override;
    void showNormalLook() override;
    void showPressedLook() override;
    void showDisabledLook() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    // Loads `name` of `type` into `renderer`; false (logged) when nothing was loaded.
    bool loadInto(Scale9Sprite* renderer, const std::string& name, TextureResType type);
    void setupNormalTexture(bool loaded);
    void setupPressedTexture(bool loaded);
    void setupDisabledTexture(bool loaded);
    void createTitleRenderer();
    void updateContentSize();
    void centreTitle();

    // The renderers and the title are retained.
    Scale9Sprite* _buttonNormalRenderer = nullptr;
    Scale9Sprite* _buttonClickedRenderer = nullptr;
    Scale9Sprite* _buttonDisabledRenderer = nullptr;
    Label* _titleRenderer = nullptr;
    float _zoomScale = 0.1f;
    bool _prevIgnoreSize = true;
    bool _scale9Enabled = false;
    bool _pressedActionEnabled = false;
    Rect _capInsetsNormal;
    Rect _capInsetsPressed;
    Rect _capInsetsDisabled;
    Size _normalTextureSize;
    Size _pressedTextureSize;
    Size _disabledTextureSize;
    bool _normalTextureLoaded = false;
    bool _pressedTextureLoaded = false;
    bool _disabledTextureLoaded = false;
    bool _normalTextureAdaptDirty = true;
    bool _pressedTextureAdaptDirty = true;
    bool _disabledTextureAdaptDirty = true;
    // A name identifies an image only together with the matching texture type below, so the two
    // must be changed as a pair.
    std::string _normalFileName;
    std::string _clickedFileName;
    std::string _disabledFileName;
    TextureResType _normalTexType = TextureResType::LOCAL;
    TextureResType _pressedTexType = TextureResType::LOCAL;
    TextureResType _disabledTexType = TextureResType::LOCAL;
    int _fontSize = 10;
    FontType _type = FontType::SYSTEM;
    std::string _fontName;
};

}  // namespace stage2d::ui
