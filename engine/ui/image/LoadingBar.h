#pragma once

#include "ui/widget/ResourceData.h"
#include "ui/widget/Widget.h"

namespace stage2d {
class SpriteFrame;
}

namespace stage2d::ui {

class Scale9Sprite;

// A progress value from 0 to 100 shown as a bar image filled from the left or
// the right: cropped to the filled fraction, or stretched to it when sliced.
class LoadingBar : public Widget {
public:
    enum class Direction : int32_t { LEFT = 0, RIGHT = 1 };

    static LoadingBar* create();
    static LoadingBar* create(const std::string& textureName, float percentage = 0);
    static LoadingBar* create(const std::string& textureName, TextureResType texType, float percentage = 0);
    static Ref* createInstance();

    std::string getDescription() const override;

    void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    void loadTexture(const std::string& texture, TextureResType texType = TextureResType::LOCAL);
    void loadTexture(SpriteFrame* spriteFrame);
    // Kept within 0 ... 100: NaN becomes 0, the infinities clamp.
    void setPercent(float percent);
    float getPercent() const { return _percent; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    ResourceData getRenderFile() const { return {static_cast<int>(_renderBarTexType), _textureFile, ""}; }
    Scale9Sprite* getBarRenderer() const { return _barRenderer; }
    float getTotalLength() const { return _totalLength; }

    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override { return _barRendererTextureSize; }

    // Makes the renderers: a widget made without init (a script's "new") is usable.
    LoadingBar();
    ~LoadingBar() override;

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    void setupTexture();
    void updateFlippedX();
    void updateProgressBar();
    void barRendererScaleChangedWithSize();
    void setScale9Scale();

    Direction _direction = Direction::LEFT;
    float _percent = 100.0f;
    float _totalLength = 0.0f;
    Scale9Sprite* _barRenderer = nullptr;  // retained
    TextureResType _renderBarTexType = TextureResType::LOCAL;
    Size _barRendererTextureSize;
    Rect _originalRect;
    bool _scale9Enabled = false;
    bool _prevIgnoreSize = true;
    Rect _capInsets;
    bool _barRendererAdaptDirty = true;
    std::string _textureFile;
};

}  // namespace stage2d::ui
