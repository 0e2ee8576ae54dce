/*
 * Declares the common part of a checkable button: five sprites, for the background, the pressed
 * background, the cross and the disabled forms of background and cross. Each sprite has its own
 * file name, texture type and refit flag, and can be given its image by name or by frame. The
 * widget base drives the look, size and adaptation overrides, while a subclass supplies the one
 * pure virtual call that reports a change of selection. The sprites are shared state: the getters
 * hand out the same pointers that the look methods work on.
 */
#pragma once

#include "ui/widget/ResourceData.h"
#include "ui/widget/Widget.h"

namespace stage2d {
// Forward declarations are enough, because this header only names pointers to these classes.
class Sprite;
class SpriteFrame;
}  // namespace stage2d

namespace stage2d::ui {

// The base of two-state buttons: a background with a cross mark drawn over it
// while selected, looks for the pressed and disabled states, and the selected
// flag. Subclasses decide when the selection changes and report it. A look
// counts as loaded only when its image really loaded.
class AbstractCheckButton : public Widget {
public:
    // The single texType goes with all five names. Images that come partly from files and partly
    // from sprite sheets need the separate loaders, each of which takes its own type.
    virtual bool init(const std::string& backGround, const std::string& backGroundSelected, const std::string& cross,
                      const std::string& backGroundDisabled, const std::string& frontCrossDisabled,
                      TextureResType texType = TextureResType::LOCAL);
    // Declared again because the five-image overload would otherwise hide the inherited init()
    // from callers that use this type.
    bool init() override;

    void loadTextures(const std::string& backGround, const std::string& backGroundSelected, const std::string& cross,
                      const std::string& backGroundDisabled, const std::string& frontCrossDisabled,
                      TextureResType texType = TextureResType::LOCAL);
    void loadTextureBackGround(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTextureBackGroundSelected(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTextureFrontCross(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTextureBackGroundDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTextureFrontCrossDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);
    // The frame overloads take neither a name nor a type, so a caller that has only a SpriteFrame
    // needs no file name.
    void loadTextureBackGround(SpriteFrame* frame);
    void loadTextureBackGroundSelected(SpriteFrame* frame);
    void loadTextureFrontCross(SpriteFrame* frame);
    void loadTextureBackGroundDisabled(SpriteFrame* frame);
    void loadTextureFrontCrossDisabled(SpriteFrame* frame);

    bool isSelected() const { return _isSelected; }
    // Silent: reports nothing.
    void setSelected(bool selected);
    // Only stores the value; a zoom already on screen is not touched by this call.
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    // The renderer getters return the button's own pointer without adding a reference. A caller
    // that wants to keep a sprite beyond the button's life must retain it.
    Sprite* getRendererBackground() const { return _backGroundBoxRenderer; }
    Sprite* getRendererBackgroundSelected() const { return _backGroundSelectedBoxRenderer; }
    Sprite* getRendererFrontCross() const { return _frontCrossRenderer; }
    Sprite* getRendererBackgroundDisabled() const { return _backGroundBoxDisabledRenderer; }
    Sprite* getRendererFrontCrossDisabled() const { return _frontCrossDisabledRenderer; }
    // Built afresh on each call from the stored type and name, so a ResourceData taken earlier
    // does not follow a later load.
    ResourceData getBackNormalFile() const { return {static_cast<int>(_backGroundTexType), _backGroundFileName, ""}; }
    ResourceData getBackPressedFile() const {
        return {static_cast<int>(_backGroundSelectedTexType), _backGroundSelectedFileName, ""};
    }
    ResourceData getBackDisabledFile() const {
        return {static_cast<int>(_backGroundDisabledTexType), _backGroundDisabledFileName, ""};
    }
    ResourceData getCrossNormalFile() const { return {static_cast<int>(_frontCrossTexType), _frontCrossFileName, ""}; }
    ResourceData getCrossDisabledFile() const {
        return {static_cast<int>(_frontCrossDisabledTexType), _frontCrossDisabledFileName, ""};
    }
    // Only the pressed background and the two disabled sprites have a loaded flag; the plain
    // background and the cross have none to ask for.
    bool isBackGroundSelectedLoaded() const { return _isBackgroundSelectedTextureLoaded; }
    bool isBackGroundDisabledLoaded() const { return _isBackgroundDisabledTextureLoaded; }
    bool isFrontCrossDisabledLoaded() const { return _isFrontCrossDisabledTextureLoaded; }

    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    // Protected like the destructor: buttons are made through a subclass and given up through
    // reference counting, not by a direct delete from outside.
    AbstractCheckButton();
    ~AbstractCheckButton() override;

    // Pure virtual, so each concrete subclass must define it. The new state comes in as the
    // argument.
    virtual void dispatchSelectChangedEvent(bool selected) = 0;

    void onSizeChanged() override;
    void initRenderer() override;
    void showNormalLook() override;
    void showPressedLook() override;
    void showDisabledLook() override;
    void adaptRenderers() override;
    void copyClassProperties(Widget* model) override;

    // Scales (or, ignoring the size, centres) one look to the widget's size.
    void fitRenderer(Sprite* renderer, bool storeScale);

private:
    void setupBackgroundTexture();

    // Retained.
    Sprite* _backGroundBoxRenderer = nullptr;
    // Like the others, null until a sprite is made for it.
    Sprite* _backGroundSelectedBoxRenderer = nullptr;
    Sprite* _frontCrossRenderer = nullptr;
    Sprite* _backGroundBoxDisabledRenderer = nullptr;
    Sprite* _frontCrossDisabledRenderer = nullptr;
    bool _isSelected = true;
    bool _isBackgroundSelectedTextureLoaded = false;
    bool _isBackgroundDisabledTextureLoaded = false;
    bool _isFrontCrossDisabledTextureLoaded = false;
    TextureResType _backGroundTexType = TextureResType::LOCAL;
    TextureResType _backGroundSelectedTexType = TextureResType::LOCAL;
    TextureResType _frontCrossTexType = TextureResType::LOCAL;
    TextureResType _backGroundDisabledTexType = TextureResType::LOCAL;
    TextureResType _frontCrossDisabledTexType = TextureResType::LOCAL;
    float _zoomScale = 0.1f;
    // One is the neutral scale, at which a sprite keeps its natural size.
    float _backgroundTextureScaleX = 1.0f;
    float _backgroundTextureScaleY = 1.0f;
    // One flag for each sprite, so that one look can be refitted without the other four. They
    // start set, as no sprite has been fitted yet.
    bool _backGroundBoxRendererAdaptDirty = true;
    bool _backGroundSelectedBoxRendererAdaptDirty = true;
    bool _frontCrossRendererAdaptDirty = true;
    bool _backGroundBoxDisabledRendererAdaptDirty = true;
    bool _frontCrossDisabledRendererAdaptDirty = true;
    std::string _backGroundFileName;
    std::string _backGroundSelectedFileName;
    std::string _frontCrossFileName;
    std::string _backGroundDisabledFileName;
    std::string _frontCrossDisabledFileName;
};

}  // namespace stage2d::ui
