/*
 * Holds a slider's settings next to the nodes that show them. The loaders by name record the name
 * and its resource kind, which the file getters hand back, and also change the picture at once.
 * Sizes take another path: setters and onSizeChanged raise the two dirty flags, and adaptRenderers
 * does the fitting. The touch overrides and setPercent share _percent and _barLength, so a percent
 * set from code and one set by a finger end in the same place.
 */
#pragma once

#include "ui/widget/ResourceData.h"
#include "ui/widget/Widget.h"

#include <array>

namespace stage2d {
class Sprite;
class SpriteFrame;
}  // namespace stage2d

namespace stage2d::ui {

class Scale9Sprite;

// A horizontal slider: a bar, a progress bar over its filled part and a ball
// showing an integer percent from 0 to a maximum. Touching the bar or the
// ball moves the ball there; dragging follows the finger.
class Slider : public Widget {
public:
    // A press sends BALL_DOWN after the percent is set, without PERCENT_CHANGED. Each move sends
    // PERCENT_CHANGED; a release sends it once more and then BALL_UP. A cancelled touch sends
    // BALL_CANCEL alone, and the percent reached so far stays.
    enum class EventType : int32_t { PERCENT_CHANGED = 0, BALL_DOWN, BALL_UP, BALL_CANCEL };
    using ccSliderCallback = std::function<void(Ref*, EventType)>;
    using SEL_SlidPercentChangedEvent = void (Ref::*)(Ref*, int);

    static Slider* create();
    // Loads only the bar and the normal ball; returns null when the slider itself cannot be made.
    static Slider* create(const std::string& barTextureName, const std::string& normalBallTextureName,
                          TextureResType resType = TextureResType::LOCAL);
    static Ref* createInstance();

    std::string getDescription() const override;

    void loadBarTexture(const std::string& fileName, TextureResType resType = TextureResType::LOCAL);
    void loadBarTexture(SpriteFrame* spriteFrame);
    void loadProgressBarTexture(const std::string& fileName, TextureResType resType = TextureResType::LOCAL);
    void loadProgressBarTexture(SpriteFrame* spriteFrame);
    // Replaces all three balls: an empty name clears that ball and does not keep the earlier
    // picture.
    void loadSlidBallTextures(const std::string& normal, const std::string& pressed = "",
                              const std::string& disabled = "", TextureResType texType = TextureResType::LOCAL);
    void loadSlidBallTextureNormal(const std::string& normal, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTexturePressed(const std::string& pressed, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTextureDisabled(const std::string& disabled, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTextureNormal(SpriteFrame* spriteFrame);
    void loadSlidBallTexturePressed(SpriteFrame* spriteFrame);
    void loadSlidBallTextureDisabled(SpriteFrame* spriteFrame);

    // Turning this on also makes the slider stop ignoring its own size; turning it off restores
    // the setting from before.
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    // Gives both bars the same insets, each restricted to its own renderer's size. They take
    // effect only while nine-slice is on, but are kept for later.
    void setCapInsets(const Rect& capInsets);
    void setCapInsetsBarRenderer(const Rect& capInsets);
    const Rect& getCapInsetsBarRenderer() const { return _capInsetsBarRenderer; }
    void setCapInsetProgressBarRenderer(const Rect& capInsets);
    const Rect& getCapInsetsProgressBarRenderer() const { return _capInsetsProgressBarRenderer; }

    // Clamped to 0 ... the maximum; reports nothing.
    void setPercent(int percent);
    int getPercent() const { return _percent; }
    // A maximum of 0 or less is refused (logged): every percent divides by it.
    void setMaxPercent(int percent);
    int getMaxPercent() const { return _maxPercent; }
    // Added to the ball's scale while pressed, and only used when no pressed ball is loaded. It is
    // read at the next press, so a ball already enlarged does not change.
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    // Holds a single callback: a new one replaces the last, and an empty one stops the reports.
    void addEventListener(const ccSliderCallback& callback) { _eventCallback = callback; }
    void addLegacyEventListener(Ref* target, SEL_SlidPercentChangedEvent selector);

    Sprite* getSlidBallNormalRenderer() const { return _slidBallNormalRenderer; }
    Sprite* getSlidBallPressedRenderer() const { return _slidBallPressedRenderer; }
    Sprite* getSlidBallDisabledRenderer() const { return _slidBallDisabledRenderer; }
    Node* getSlidBallRenderer() const { return _slidBallRenderer; }
    Scale9Sprite* getBarRenderer() const { return _barRenderer; }
    Scale9Sprite* getProgressBarRenderer() const { return _progressBarRenderer; }
    ResourceData getBackFile() const { return {static_cast<int>(_barTexType), _textureFile, ""}; }
    ResourceData getProgressBarFile() const {
        return {static_cast<int>(_progressBarTexType), _progressBarTextureFile, ""};
    }
    ResourceData getBallNormalFile() const { return {static_cast<int>(_ballNTexType), _slidBallNormalTextureFile, ""}; }
    ResourceData getBallPressedFile() const {
        return {static_cast<int>(_ballPTexType), _slidBallPressedTextureFile, ""};
    }
    ResourceData getBallDisabledFile() const {
        return {static_cast<int>(_ballDTexType), _slidBallDisabledTextureFile, ""};
    }

    // True over the normal ball or the bar; hitPoint is not written.
    bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    // A request to ignore the size has no effect while nine-slice is on.
    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    // The size of the bar alone; the ball is not counted, even where it sticks out.
    Size getVirtualRendererSize() const override;
    bool init() override;

    Slider();

protected:
    ~Slider() override;

    void onSizeChanged() override;
    void initRenderer() override;
    void showNormalLook() override;
    void showPressedLook() override;
    void showDisabledLook() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    // The percent under a world point, truncated towards zero and saturated.
    int percentAtPosition(const Vec2& point) const;
    // Calls the legacy listener, the event callback and the widget callback, in that order.
    void percentChangedEvent(EventType event);
    void setupBarTexture();
    void setupProgressBarTexture();
    void barRendererScaleChangedWithSize();
    void progressBarRendererScaleChangedWithSize();
    void loadBall(Sprite* sprite, const std::string& name, TextureResType type);
    // The renderers the slider retains.
    std::array<Node*, 6> heldRenderers() const;

    // The renderers are retained.
    Scale9Sprite* _barRenderer = nullptr;
    Scale9Sprite* _progressBarRenderer = nullptr;
    // Size and texture rectangle of the bar's picture as loaded, before any fitting; the scales
    // are worked out from this size.
    Size _barTextureSize;
    Rect _originalBarRect;
    // The same for the progress bar. This width is the one that stands for 100 percent when the
    // picture is cropped.
    Size _progressBarTextureSize;
    Rect _originalProgressBarRect;
    Sprite* _slidBallNormalRenderer = nullptr;
    Sprite* _slidBallPressedRenderer = nullptr;
    Sprite* _slidBallDisabledRenderer = nullptr;
    // Parent of the three balls: moving it moves whichever of them is visible.
    Node* _slidBallRenderer = nullptr;
    // Width in the slider's own coordinates over which the percent is spread; 0 until the bar is
    // first fitted.
    float _barLength = 0.0f;
    int _percent = 0;
    // Stays above 0, as setPercent divides by it.
    int _maxPercent = 100;
    bool _scale9Enabled = false;
    // The value to return to when nine-slice is turned off.
    bool _prevIgnoreSize = true;
    float _zoomScale = 0.1f;
    // The ball's scale at rest, to which the pressed look adds the zoom.
    float _ballScaleX = 1.0f;
    float _ballScaleY = 1.0f;
    // Set only by a load by name that worked, or copied from a model; they choose between swapping
    // the ball and restyling the normal one.
    bool _ballPressedLoaded = false;
    bool _ballDisabledLoaded = false;
    Rect _capInsetsBarRenderer;
    Rect _capInsetsProgressBarRenderer;
    // Not retained.
    Ref* _sliderEventListener = nullptr;
    SEL_SlidPercentChangedEvent _sliderEventSelector = nullptr;
    ccSliderCallback _eventCallback;
    TextureResType _barTexType = TextureResType::LOCAL;
    TextureResType _progressBarTexType = TextureResType::LOCAL;
    TextureResType _ballNTexType = TextureResType::LOCAL;
    TextureResType _ballPTexType = TextureResType::LOCAL;
    TextureResType _ballDTexType = TextureResType::LOCAL;
    // Both start raised, so the first adaptRenderers call fits the bars even if nothing was
    // loaded.
    bool _barRendererAdaptDirty = true;
    bool _progressBarRendererAdaptDirty = true;
    std::string _textureFile;
    std::string _progressBarTextureFile;
    std::string _slidBallNormalTextureFile;
    std::string _slidBallPressedTextureFile;
    std::string _slidBallDisabledTextureFile;
};

}  // namespace stage2d::ui
