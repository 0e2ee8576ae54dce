#pragma once

#include "actions/tween/ActionTween.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {
class ClippingNode;
class Label;
class Texture2D;
}  // namespace stage2d

namespace stage2d::extension {

// The picture of a switch: a strip of the on-side sprite, the thumb and the
// off-side sprite (with optional labels over the two sides) that slides
// between two offsets behind a mask; a clipping node whose stencil is a sprite
// of the mask texture draws only the part of the strip under the mask's
// opaque pixels. The offset is the tween key "sliderXPosition".
class ControlSwitchSprite : public Sprite, public ActionTweenDelegate {
public:
    // Null when the initialiser fails (a sprite is missing).
    static ControlSwitchSprite* create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                                       Label* onLabel, Label* offLabel);

    ControlSwitchSprite() = default;
    ~ControlSwitchSprite() override;

    bool initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                            Label* onLabel, Label* offLabel);

    void updateTweenAction(float value, const std::string& key) override;
    void needsLayout();
    // Kept between the off and the on offsets.
    void setSliderXPosition(float x);
    float getSliderXPosition() const { return _sliderXPosition; }

    virtual float getOnPosition() const { return _onPosition; }
    virtual void setOnPosition(float position) { _onPosition = position; }
    virtual float getOffPosition() const { return _offPosition; }
    virtual void setOffPosition(float position) { _offPosition = position; }
    virtual Texture2D* getMaskTexture() const { return _maskTexture; }
    virtual void setMaskTexture(Texture2D* texture);
    virtual Sprite* getOnSprite() const { return _onSprite; }
    virtual void setOnSprite(Sprite* sprite);
    virtual Sprite* getOffSprite() const { return _offSprite; }
    virtual void setOffSprite(Sprite* sprite);
    virtual Sprite* getThumbSprite() const { return _thumbSprite; }
    virtual void setThumbSprite(Sprite* sprite);
    virtual Label* getOnLabel() const { return _onLabel; }
    virtual void setOnLabel(Label* label);
    virtual Label* getOffLabel() const { return _offLabel; }
    virtual void setOffLabel(Label* label);

    ClippingNode* getClipper() const { return _clipper; }

protected:
    float _sliderXPosition = 0;
    float _onPosition = 0;
    float _offPosition = 0;
    Texture2D* _maskTexture = nullptr;
    Sprite* _onSprite = nullptr;
    Sprite* _offSprite = nullptr;
    Sprite* _thumbSprite = nullptr;
    Label* _onLabel = nullptr;
    Label* _offLabel = nullptr;
    Sprite* _stencilSprite = nullptr;
    ClippingNode* _clipper = nullptr;  // a child
};

}  // namespace stage2d::extension
