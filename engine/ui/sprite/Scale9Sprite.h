#pragma once

#include "scene/sprite/Sprite.h"

namespace stage2d {
class SpriteBatchNode;
}

namespace stage2d::ui {

// A sprite whose image stretches without distorting its borders: cap insets,
// given in the untrimmed image's points from its top-left corner, cut it into
// nine parts; the corners keep their size. The slicing itself is the sprite's
// centre-rectangle mode: this class chooses the centre rectangle, reads the
// insets of nine-patch textures, switches between sliced and plain stretching
// and between the normal and the gray program.
class Scale9Sprite : public Sprite {
public:
    enum class State : int32_t { NORMAL = 0, GRAY = 1 };
    enum class RenderingType : int32_t { SIMPLE = 0, SLICE = 1 };

    static Scale9Sprite* create();
    static Scale9Sprite* create(const std::string& file, const Rect& rect, const Rect& capInsets);
    static Scale9Sprite* create(const std::string& file, const Rect& rect);
    static Scale9Sprite* create(const Rect& capInsets, const std::string& file);
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name);

    // A new sprite of this one's image and the given insets.
    Scale9Sprite* resizableSpriteWithCapInsets(const Rect& capInsets) const;

    bool init() override;
    bool initWithSpriteFrameName(const std::string& name) override;
    bool initWithFile(const std::string& file) override;
    bool initWithFile(const std::string& file, const Rect& rect) override;
    virtual bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
    virtual bool initWithFile(const Rect& capInsets, const std::string& file);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
    virtual bool initWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                      const Rect& capInsets);
    // `rect` of the batch node's texture, as init(sprite, ...) with a sprite
    // on that texture. False without a batch node or texture.
    virtual bool initWithSpriteBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                         const Rect& capInsets);
    virtual bool initWithSpriteBatchNode(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets);
    using Sprite::initWithSpriteFrame;
    using Sprite::setSpriteFrame;
    virtual void setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
    // Shows `rect` of the source sprite's texture (points; offset and original
    // size too) with the given insets. False, and nothing changes, without a sprite.
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize, const Rect& capInsets);
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    // updateWithSprite with a sprite on the batch node's texture. False, and
    // nothing changes, without a batch node or texture.
    virtual bool updateWithSpriteBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                           const Rect& capInsets);

    // The insets, applied (in SLICE mode) as the sprite's centre rectangle.
    void setCapInsets(const Rect& insets);
    // The sprite's current centre rectangle, in texture-rectangle points.
    Rect getCapInsets() const;
    void setInsetLeft(float value);
    void setInsetTop(float value);
    void setInsetRight(float value);
    void setInsetBottom(float value);
    float getInsetLeft() const { return _insetLeft; }
    float getInsetTop() const { return _insetTop; }
    float getInsetRight() const { return _insetRight; }
    float getInsetBottom() const { return _insetBottom; }

    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return getContentSize(); }
    Size getOriginalSize() const { return _originalContentSize; }

    void setRenderingType(RenderingType type);
    RenderingType getRenderingType() const { return _renderingType; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _renderingType == RenderingType::SLICE; }
    void setState(State state);
    State getState() const { return _brightState; }

    Sprite* getSprite() { return this; }
    void copyTo(Scale9Sprite* copy) const;
    // Nothing to reset: the renderers keep their texture until the next load.
    void resetRender() {}

    Scale9Sprite() = default;

private:
    // A sprite on the batch node's texture; null without either.
    static Sprite* spriteOfBatchNode(SpriteBatchNode* batchNode);
    void setupNineSlice(Texture2D* texture, const Rect& capInsets);
    void applyStoredInsets();

    bool _isPatch9 = false;
    float _insetLeft = 0.0f;
    float _insetRight = 0.0f;
    float _insetTop = 0.0f;
    float _insetBottom = 0.0f;
    State _brightState = State::NORMAL;
    RenderingType _renderingType = RenderingType::SLICE;
};

}  // namespace stage2d::ui
