/*
 * Declares a widget that hands its image to a nine-slice renderer and keeps beside it what must
 * outlast a change of mode: the cap insets, the ignore-size setting and the measured texture size.
 * Public calls change this state at once; the renderer's preferred size and position follow in
 * adaptRenderers when the dirty flag is set.
 */
#pragma once

#include "ui/widget/ResourceData.h"
#include "ui/widget/Widget.h"

namespace stage2d {
class SpriteFrame;
}

namespace stage2d::ui {

class Scale9Sprite;

// One image through a nine-slice renderer, at its texture size or stretched
// to the widget, optionally sliced by cap insets.
class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& imageFileName, TextureResType texType = TextureResType::LOCAL);
    static Ref* createInstance();

    std::string getDescription() const override;
    bool init() override;
    virtual bool init(const std::string& imageFileName, TextureResType texType = TextureResType::LOCAL);

    // An empty name leaves the current image as it is.
    void loadTexture(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    void loadTexture(SpriteFrame* spriteFrame);
    void setTextureRect(const Rect& rect);
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    ResourceData getRenderFile() const { return {static_cast<int>(_imageTexType), _textureFile, ""}; }

    void setGLProgram(GLProgram* program) override;
    void setGLProgramState(GLProgramState* state) override;
    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override { return _imageTextureSize; }

    // Makes the renderers: a widget made without init (a script's "new") is usable.
    ImageView();
    ~ImageView() override;

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    void setupTexture();

    bool _scale9Enabled = false;
    // The ignore-size setting to return to when slicing is switched off, as a sliced view is held
    // at false.
    bool _prevIgnoreSize = true;
    // Already clamped to the texture size known when they were set; kept while slicing is off as
    // well.
    Rect _capInsets;
    Scale9Sprite* _imageRenderer = nullptr;  // retained
    TextureResType _imageTexType = TextureResType::LOCAL;
    Size _imageTextureSize;
    // Starts true so that the first adaptRenderers() places the renderer.
    bool _imageRendererAdaptDirty = true;
    std::string _textureFile;
};

}  // namespace stage2d::ui
