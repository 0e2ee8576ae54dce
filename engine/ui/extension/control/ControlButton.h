#pragma once

#include "foundation/base/Map.h"
#include "foundation/base/Types.h"
#include "ui/extension/control/Control.h"
#include "ui/sprite/Scale9Sprite.h"

#include <string>
#include <unordered_map>

namespace stage2d {
class SpriteFrame;
}

namespace stage2d::extension {

// A push button: a title node over a nine-slice background. Title, title
// colour, title node and background are kept per state (a missing state falls
// back to NORMAL); each state change swaps in the nodes of the new state and
// sizes the button around them. While pressed it zooms by its scale ratio and
// reports the touch as TOUCH_DOWN, the drag events, TOUCH_UP_INSIDE or
// TOUCH_UP_OUTSIDE, or TOUCH_CANCEL. Every node of the per-state maps is a
// child of the button; only the current ones are visible.
class ControlButton : public Control {
public:
    // Tag of the zoom action run while highlighting changes.
    static constexpr int kZoomActionTag = static_cast<int>(0xCCCB0001u);

    // Each is null when the initialiser fails (no title node, a title node
    // that is not a text label, or no background).
    static ControlButton* create();
    static ControlButton* create(Node* label, ui::Scale9Sprite* backgroundSprite);
    static ControlButton* create(Node* label, ui::Scale9Sprite* backgroundSprite, bool adjustBackGroundSize);
    static ControlButton* create(const std::string& title, const std::string& fontName, float fontSize);
    static ControlButton* create(ui::Scale9Sprite* sprite);

    ControlButton() = default;
    ~ControlButton() override;

    bool init() override;
    virtual bool initWithLabelAndBackgroundSprite(Node* label, ui::Scale9Sprite* backgroundSprite,
                                                  bool adjustBackGroundSize);
    virtual bool initWithBackgroundSprite(ui::Scale9Sprite* sprite);
    virtual bool initWithTitleAndFontNameAndFontSize(const std::string& title, const std::string& fontName,
                                                     float fontSize);

    virtual std::string getTitleForState(State state);
    virtual void setTitleForState(const std::string& title, State state);
    virtual Color3B getTitleColorForState(State state) const;
    virtual void setTitleColorForState(const Color3B& color, State state);
    virtual Node* getTitleLabelForState(State state);
    virtual void setTitleLabelForState(Node* label, State state);
    virtual void setTitleTTFForState(const std::string& fontName, State state);
    virtual const std::string& getTitleTTFForState(State state);
    virtual void setTitleTTFSizeForState(float size, State state);
    virtual float getTitleTTFSizeForState(State state);
    virtual void setTitleBMFontForState(const std::string& fntFile, State state);
    virtual const std::string& getTitleBMFontForState(State state);
    virtual ui::Scale9Sprite* getBackgroundSpriteForState(State state);
    virtual void setBackgroundSpriteForState(ui::Scale9Sprite* sprite, State state);
    virtual void setBackgroundSpriteFrameForState(SpriteFrame* spriteFrame, State state);
    virtual void setMargins(int marginH, int marginV);

    virtual const Color3B& getCurrentTitleColor() const { return _currentTitleColor; }
    virtual Node* getTitleLabel() const { return _titleLabel; }
    virtual void setTitleLabel(Node* label);
    virtual ui::Scale9Sprite* getBackgroundSprite() const { return _backgroundSprite; }
    virtual void setBackgroundSprite(ui::Scale9Sprite* sprite);
    virtual const Size& getPreferredSize() const { return _preferredSize; }
    virtual void setPreferredSize(const Size& size);
    virtual bool getZoomOnTouchDown() const { return _zoomOnTouchDown; }
    virtual void setZoomOnTouchDown(bool zoom) { _zoomOnTouchDown = zoom; }
    virtual float getScaleRatio() const { return _scaleRatio; }
    virtual void setScaleRatio(float ratio) { _scaleRatio = ratio; }
    virtual const Vec2& getLabelAnchorPoint() const { return _labelAnchorPoint; }
    virtual void setLabelAnchorPoint(const Vec2& point);
    virtual int getVerticalMargin() const { return _verticalMargin; }
    virtual int getHorizontalOrigin() const { return _horizontalMargin; }

    bool isPushed() const { return _pushActive; }
    const std::string& getCurrentTitle() const { return _currentTitle; }
    void setAdjustBackgroundImage(bool adjust);
    bool doesAdjustBackgroundImage() const { return _adjustsBackgroundImage; }

    void setOpacity(uint8_t opacity) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setColor(const Color3B& color) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    void needsLayout() override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

protected:
    bool _pushActive = false;
    bool _layoutReady = false;
    bool _adjustsBackgroundImage = false;
    std::string _currentTitle;
    Color3B _currentTitleColor = Color3B::WHITE;
    Node* _titleLabel = nullptr;
    ui::Scale9Sprite* _backgroundSprite = nullptr;
    Size _preferredSize;
    bool _zoomOnTouchDown = false;
    float _scaleRatio = 1.0f;
    Vec2 _labelAnchorPoint;
    std::unordered_map<int, std::string> _titleByState;
    std::unordered_map<int, Color3B> _titleColorByState;
    Map<int, Node*> _titleLabelByState;
    Map<int, ui::Scale9Sprite*> _backgroundSpriteByState;
    int _verticalMargin = 2;
    int _horizontalMargin = 8;
    // A state's label or background is being replaced: a replacement asked
    // for by the nodes' handlers meanwhile is refused.
    bool _changingStateNode = false;
};

}  // namespace stage2d::extension
