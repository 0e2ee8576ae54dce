/*
 * Turns touches and percent values into the look of a slider. A touch is converted to a percent by
 * percentAtPosition, applied by setPercent, which moves the ball and sizes the filled part, and
 * then reported by percentChangedEvent. Loading a picture or changing the size only marks the bars
 * dirty; adaptRenderers later fits them to the content size, sets _barLength and applies the
 * percent again. Until that first fit _barLength is 0, so the ball stays at the left end. The
 * three look methods switch or restyle the ball sprites.
 */
#include "ui/slider/Slider.h"

#include "core/base/Touch.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "scene/sprite/Sprite.h"
#include "ui/helper/Helper.h"
#include "ui/sprite/Scale9Sprite.h"
#include "ui/widget/SpriteLook.h"

#include <new>

namespace stage2d::ui {

namespace {
const ObjectFactory::TInfo g_sliderFactoryInfo("Slider", &Slider::createInstance);

// The rectangle is in the renderer's own coordinates, starting at its lower left corner, so the
// renderer's position and scale need no handling here.
bool pointInRenderer(const Node* renderer, const Vec2& point, const Camera* camera) {
    const Size& size = renderer->getContentSize();
    return isScreenPointInRect(point, camera, *renderer, Rect(0, 0, size.width, size.height), nullptr);
}
}  // namespace

// The renderers are made here and not left to init, so the other methods can use them without null
// checks.
Slider::Slider() {
    setTouchEnabled(true);
    Slider::initRenderer();
}

Slider::~Slider() {
    _sliderEventListener = nullptr;
    _sliderEventSelector = nullptr;
    // Gives back the references taken at the end of initRenderer. Both loops go through
    // heldRenderers, which keeps them in balance.
    for (Node* renderer : heldRenderers()) {
        if (renderer) renderer->release();
    }
}

Slider* Slider::create() {
    auto* slider = new (std::nothrow) Slider();
    // The && keeps init from being called on null when the allocation fails.
    return autoreleasedOrNull(slider, slider && slider->init());
}

Slider* Slider::create(const std::string& barTextureName, const std::string& normalBallTextureName,
                       TextureResType resType) {
    Slider* slider = create();
    if (!slider) return nullptr;
    slider->loadBarTexture(barTextureName, resType);
    slider->loadSlidBallTextureNormal(normalBallTextureName, resType);
    return slider;
}

// Has the Ref* return type that the factory entry at the top needs.
Ref* Slider::createInstance() { return Slider::create(); }

std::string Slider::getDescription() const { return "Slider"; }

bool Slider::init() { return Widget::init(); }

void Slider::initRenderer() {
    if (_barRenderer) return;  // made by the constructor already
    _barRenderer = Scale9Sprite::create();
    _progressBarRenderer = Scale9Sprite::create();
    _barRenderer->setScale9Enabled(false);
    _progressBarRenderer->setScale9Enabled(false);
    // Anchored at the middle of its left edge, the progress bar keeps its left end in place while
    // setPercent changes its width, so it fills from left to right.
    _progressBarRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    // Both bars share order -2, with the progress bar added second to lie over the bar; the ball
    // at -1 comes above them.
    addProtectedChild(_barRenderer, -2, -1);
    addProtectedChild(_progressBarRenderer, -2, -1);

    _slidBallNormalRenderer = Sprite::create();
    _slidBallPressedRenderer = Sprite::create();
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer = Sprite::create();
    _slidBallDisabledRenderer->setVisible(false);
    _slidBallRenderer = Node::create();
    _slidBallRenderer->addChild(_slidBallNormalRenderer);
    _slidBallRenderer->addChild(_slidBallPressedRenderer);
    _slidBallRenderer->addChild(_slidBallDisabledRenderer);
    // The ball node draws nothing itself: colour and opacity given to it reach the three sprites
    // only through these two settings.
    _slidBallRenderer->setCascadeColorEnabled(true);
    _slidBallRenderer->setCascadeOpacityEnabled(true);
    addProtectedChild(_slidBallRenderer, -1, -1);
    // Held as well as shown: a script may take the renderers out of the
    // slider (removeAllProtectedChildren, or the ball's removeAllChildren)
    // and still call the slider.
    for (Node* renderer : heldRenderers()) renderer->retain();
}

// The one list behind both the retains and the releases. A further renderer that is to be held
// must be added here, and the pointers must not be replaced after initRenderer, or the wrong node
// would be released.
std::array<Node*, 6> Slider::heldRenderers() const {
    return {_barRenderer,
            _progressBarRenderer,
            _slidBallNormalRenderer,
            _slidBallPressedRenderer,
            _slidBallDisabledRenderer,
            _slidBallRenderer};
}

// --- loading -------------------------------------------------------------------------------------

void Slider::loadBarTexture(const std::string& fileName, TextureResType resType) {
    _textureFile = fileName;
    _barTexType = resType;
    if (fileName.empty()) {
        _barRenderer->resetRender();
    } else {
        loadSpriteLook(_barRenderer, fileName, resType, "Slider");
    }
    // A slider with a size of its own, but none given yet, takes the size of the bar picture. This
    // is done before setupBarTexture fits the content size.
    if (!_ignoreSize && _customSize.equals(Size::ZERO)) _customSize = _barRenderer->getContentSize();
    setupBarTexture();
}

void Slider::loadBarTexture(SpriteFrame* spriteFrame) {
    _barRenderer->setSpriteFrame(spriteFrame);
    setupBarTexture();
}

// Shared by both loaders and by cloning; it must run after the renderer has its new picture. Size
// and texture rectangle are recorded now because fitting may later give the renderer another size,
// while the scales and the cap insets are worked out from the picture itself. The progress bar is
// marked dirty too, as it is fitted to the same content size.
void Slider::setupBarTexture() {
    propagateDisplayedColor();
    _barRendererAdaptDirty = true;
    _progressBarRendererAdaptDirty = true;
    fitContentSizeToTexture(_barRenderer->getContentSize());
    _barTextureSize = _barRenderer->getContentSize();
    _originalBarRect = _barRenderer->getTextureRect();
}

void Slider::loadProgressBarTexture(const std::string& fileName, TextureResType resType) {
    _progressBarTextureFile = fileName;
    _progressBarTexType = resType;
    if (fileName.empty()) {
        _progressBarRenderer->resetRender();
    } else {
        loadSpriteLook(_progressBarRenderer, fileName, resType, "Slider");
    }
    setupProgressBarTexture();
}

void Slider::loadProgressBarTexture(SpriteFrame* spriteFrame) {
    _progressBarRenderer->setSpriteFrame(spriteFrame);
    setupProgressBarTexture();
}

// Records the uncropped width and rectangle of the new picture. setPercent crops from this width,
// and the cap inset setter restores this rectangle, so it must run before either of them works on
// the new picture.
void Slider::setupProgressBarTexture() {
    propagateDisplayedColor();
    _progressBarRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    _progressBarTextureSize = _progressBarRenderer->getContentSize();
    _originalProgressBarRect = _progressBarRenderer->getTextureRect();
    _progressBarRendererAdaptDirty = true;
}

void Slider::loadBall(Sprite* sprite, const std::string& name, TextureResType type) {
    if (name.empty()) {
        // An empty name clears the sprite by initialising it again without a picture.
        sprite->init();
    } else {
        loadSpriteLook(sprite, name, type, "Slider");
    }
    propagateDisplayedColor();
}

void Slider::loadSlidBallTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                                  TextureResType texType) {
    loadSlidBallTextureNormal(normal, texType);
    loadSlidBallTexturePressed(pressed, texType);
    loadSlidBallTextureDisabled(disabled, texType);
}

void Slider::loadSlidBallTextureNormal(const std::string& normal, TextureResType resType) {
    _slidBallNormalTextureFile = normal;
    _ballNTexType = resType;
    loadBall(_slidBallNormalRenderer, normal, resType);
}

void Slider::loadSlidBallTexturePressed(const std::string& pressed, TextureResType resType) {
    _slidBallPressedTextureFile = pressed;
    _ballPTexType = resType;
    // True only when a name was given and its picture loaded. In the other cases showPressedLook
    // keeps the normal ball and enlarges it, so a failed load never leaves the slider without a
    // ball when pressed.
    _ballPressedLoaded = !pressed.empty() && loadSpriteLook(_slidBallPressedRenderer, pressed, resType, "Slider");
    if (pressed.empty()) _slidBallPressedRenderer->init();
    propagateDisplayedColor();
}

void Slider::loadSlidBallTextureDisabled(const std::string& disabled, TextureResType resType) {
    _slidBallDisabledTextureFile = disabled;
    _ballDTexType = resType;
    // As with the pressed ball, the flag stands for a picture that really loaded; without one
    // showDisabledLook turns the normal ball gray.
    _ballDisabledLoaded = !disabled.empty() && loadSpriteLook(_slidBallDisabledRenderer, disabled, resType, "Slider");
    if (disabled.empty()) _slidBallDisabledRenderer->init();
    propagateDisplayedColor();
}

void Slider::loadSlidBallTextureNormal(SpriteFrame* spriteFrame) {
    _slidBallNormalRenderer->setSpriteFrame(spriteFrame);
    propagateDisplayedColor();
}

void Slider::loadSlidBallTexturePressed(SpriteFrame* spriteFrame) {
    _slidBallPressedRenderer->setSpriteFrame(spriteFrame);
    propagateDisplayedColor();
}

void Slider::loadSlidBallTextureDisabled(SpriteFrame* spriteFrame) {
    _slidBallDisabledRenderer->setSpriteFrame(spriteFrame);
    propagateDisplayedColor();
}

// --- nine-slice ----------------------------------------------------------------------------------

void Slider::setScale9Enabled(bool enabled) {
    if (_scale9Enabled == enabled) return;
    _scale9Enabled = enabled;
    _barRenderer->setScale9Enabled(enabled);
    _progressBarRenderer->setScale9Enabled(enabled);
    if (_scale9Enabled) {
        // ignoreContentAdaptWithSize overwrites _prevIgnoreSize with false, so the earlier setting
        // is kept aside and stored again afterwards. Switching nine-slice off then brings it back:
        // a slider that ignored its size before does so again.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        // _scale9Enabled is already false here; otherwise the guard in ignoreContentAdaptWithSize
        // would turn down a stored true.
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // While nine-slice is off the setters only store the insets, so they are applied again now
    // that the mode has changed.
    setCapInsetsBarRenderer(_capInsetsBarRenderer);
    setCapInsetProgressBarRenderer(_capInsetsProgressBarRenderer);
    _barRendererAdaptDirty = true;
    _progressBarRendererAdaptDirty = true;
}

void Slider::ignoreContentAdaptWithSize(bool ignore) {
    // A nine-slice slider is stretched to a given size, so a request to follow the picture's size
    // is dropped, and _prevIgnoreSize is left alone.
    if (_scale9Enabled && ignore) return;
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

void Slider::setCapInsets(const Rect& capInsets) {
    setCapInsetsBarRenderer(capInsets);
    setCapInsetProgressBarRenderer(capInsets);
}

void Slider::setCapInsetsBarRenderer(const Rect& capInsets) {
    // The stored insets are the restricted ones, so the getter may return a smaller rectangle than
    // was passed in.
    _capInsetsBarRenderer = Helper::restrictCapInsetRect(capInsets, _barRenderer->getContentSize());
    if (!_scale9Enabled) return;
    _barRenderer->setTextureRect(_originalBarRect, _barRenderer->isTextureRectRotated(), _barTextureSize);
    _barRenderer->setCapInsets(_capInsetsBarRenderer);
}

void Slider::setCapInsetProgressBarRenderer(const Rect& capInsets) {
    _capInsetsProgressBarRenderer = Helper::restrictCapInsetRect(capInsets, _progressBarRenderer->getContentSize());
    if (!_scale9Enabled) return;
    // Without nine-slice, setPercent leaves the texture rectangle cropped to the filled part. The
    // full rectangle is put back first, so that the insets refer to the whole picture.
    _progressBarRenderer->setTextureRect(_originalProgressBarRect, _progressBarRenderer->isTextureRectRotated(),
                                         _progressBarTextureSize);
    _progressBarRenderer->setCapInsets(_capInsetsProgressBarRenderer);
}

// --- percent -------------------------------------------------------------------------------------

void Slider::setPercent(int percent) {
    if (percent > _maxPercent) percent = _maxPercent;
    if (percent < 0) percent = 0;
    _percent = percent;
    // The division relies on _maxPercent being above 0, which setMaxPercent ensures.
    const auto fraction = static_cast<float>(static_cast<double>(percent) / static_cast<double>(_maxPercent));
    const float distance = _barLength * fraction;
    _slidBallRenderer->setPosition(Vec2(distance, _contentSize.height / 2.0f));
    if (_scale9Enabled) {
        // Nine-slice resizes the bar itself, so its end caps keep their shape at every percent.
        _progressBarRenderer->setPreferredSize(Size(distance, _contentSize.height));
    } else {
        // The picture is cropped, not squeezed. At 25 of 100 with a bar length of 200 and a
        // picture 80 wide, the crop is 20 wide; the fitted scale of 200 / 80 = 2.5 shows it 50
        // wide, which is also where the ball stands. The width comes from the recorded size and
        // not from the current rectangle, so repeated calls do not shrink it further.
        Rect rect = _progressBarRenderer->getTextureRect();
        rect.size.width = _progressBarTextureSize.width * fraction;
        _progressBarRenderer->setTextureRect(rect, _progressBarRenderer->isTextureRectRotated(), rect.size);
    }
}

void Slider::setMaxPercent(int percent) {
    if (percent <= 0) {
        log("Slider::setMaxPercent: %d refused, the maximum must be above 0", percent);
        return;
    }
    _maxPercent = percent;
}

int Slider::percentAtPosition(const Vec2& point) const {
    Vec3 nodeSpace;
    // Called for the point it writes to nodeSpace, which this class's own hitTest does not fill
    // in. The result is ignored because a drag may go on outside the slider.
    Widget::hitTest(point, _hitCamera, &nodeSpace);
    // Before the bar is fitted its length is 0: no percent can be read off it.
    if (!(_barLength > 0.0f)) return 0;
    // With a bar length of 200 and a maximum of 100, x = 51 gives 25.5 and so 25, and x = 250
    // gives 125, which setPercent cuts to 100. Saturating matters for points far away, whose value
    // may not fit an int.
    return saturateToInt32(static_cast<double>(nodeSpace.x / _barLength * static_cast<float>(_maxPercent)));
}

// The ball is tested as well as the bar because it may stick out beyond it. The normal ball stands
// for all three looks, and the hit point is left unwritten.
bool Slider::hitTest(const Vec2& point, const Camera* camera, Vec3*) const {
    return pointInRenderer(_slidBallNormalRenderer, point, camera) || pointInRenderer(_barRenderer, point, camera);
}

// --- touches -------------------------------------------------------------------------------------

bool Slider::onTouchBegan(Touch* touch, Event* event) {
    // The base call goes first: _hit and _touchBeganPosition are read after it and are not set in
    // this class.
    const bool hit = Widget::onTouchBegan(touch, event);
    if (_hit) {
        setPercent(percentAtPosition(_touchBeganPosition));
        percentChangedEvent(EventType::BALL_DOWN);
    }
    return hit;
}

// Neither the base handler nor a hit test is used, so a finger that slides off the bar still moves
// the ball, up to the ends set by setPercent. The event is sent for each move, even if the percent
// stays the same.
void Slider::onTouchMoved(Touch* touch, Event*) {
    _touchMovePosition = touch->getLocation();
    setPercent(percentAtPosition(_touchMovePosition));
    percentChangedEvent(EventType::PERCENT_CHANGED);
}

// The percent is not read again from the touch: it stays as the press or the last move left it.
// Listeners get the final change before BALL_UP.
void Slider::onTouchEnded(Touch* touch, Event* event) {
    Widget::onTouchEnded(touch, event);
    percentChangedEvent(EventType::PERCENT_CHANGED);
    percentChangedEvent(EventType::BALL_UP);
}

void Slider::onTouchCancelled(Touch* touch, Event* event) {
    Widget::onTouchCancelled(touch, event);
    percentChangedEvent(EventType::BALL_CANCEL);
}

// The target is not retained, so it must stay alive for as long as it is set here.
void Slider::addLegacyEventListener(Ref* target, SEL_SlidPercentChangedEvent selector) {
    _sliderEventListener = target;
    _sliderEventSelector = selector;
}

void Slider::percentChangedEvent(EventType event) {
    // A callback may drop the last outside reference to the slider. This one keeps it alive while
    // the remaining callbacks are read and called.
    retain();
    // The legacy selector and the widget callback get 0 for every kind of event; only
    // _eventCallback can tell them apart.
    if (_sliderEventListener && _sliderEventSelector) (_sliderEventListener->*_sliderEventSelector)(this, 0);
    if (_eventCallback) _eventCallback(this, event);
    if (_widgetEventCallback) _widgetEventCallback(this, 0);
    release();
}

// --- looks and sizes -----------------------------------------------------------------------------

Node* Slider::getVirtualRenderer() { return _barRenderer; }

Size Slider::getVirtualRendererSize() const { return _barRenderer->getContentSize(); }

void Slider::onSizeChanged() {
    Widget::onSizeChanged();
    _barRendererAdaptDirty = true;
    _progressBarRendererAdaptDirty = true;
}

// The bar goes first because it sets _barLength, which the setPercent call at the end of the
// progress bar's fitting reads.
void Slider::adaptRenderers() {
    if (_barRendererAdaptDirty) {
        barRendererScaleChangedWithSize();
        _barRendererAdaptDirty = false;
    }
    if (_progressBarRendererAdaptDirty) {
        progressBarRendererScaleChangedWithSize();
        _progressBarRendererAdaptDirty = false;
    }
}

void Slider::barRendererScaleChangedWithSize() {
    const float width = _contentSize.width;
    const float height = _contentSize.height;
    if (_unifySize) {
        _barLength = width;
        _barRenderer->setPreferredSize(_contentSize);
    } else if (_ignoreSize) {
        _barRenderer->setScale(1.0f);
        _barLength = width;
    } else {
        _barLength = width;
        if (_scale9Enabled) {
            _barRenderer->setPreferredSize(_contentSize);
            _barRenderer->setScale(1.0f);
        } else if (_barTextureSize.width <= 0.0f || _barTextureSize.height <= 0.0f) {
            // An empty picture has no size to divide by.
            _barRenderer->setScale(1.0f);
        } else {
            // A 100 by 10 picture in a 200 by 40 slider gets scales 2 and 4.
            _barRenderer->setScaleX(width / _barTextureSize.width);
            _barRenderer->setScaleY(height / _barTextureSize.height);
        }
    }
    _barRenderer->setPosition(Vec2(width / 2.0f, height / 2.0f));
    // The percent has not changed, but the length it is spread over may have: the ball and the
    // fill must be placed anew.
    setPercent(_percent);
}

void Slider::progressBarRendererScaleChangedWithSize() {
    const float width = _contentSize.width;
    const float height = _contentSize.height;
    const Size textureSize = _progressBarTextureSize;
    auto scaleToWidget = [&] {
        _progressBarRenderer->setScaleX(width / textureSize.width);
        _progressBarRenderer->setScaleY(height / textureSize.height);
    };
    if (_unifySize) {
        _progressBarRenderer->setPreferredSize(_contentSize);
    } else if (_ignoreSize) {
        // The progress picture may differ in size from the bar's, so it is scaled to the slider
        // even where the bar keeps scale 1.
        if (!_scale9Enabled && textureSize.width > 0.0f && textureSize.height > 0.0f) scaleToWidget();
    } else if (_scale9Enabled) {
        _progressBarRenderer->setPreferredSize(_contentSize);
        _progressBarRenderer->setScale(1.0f);
    } else {
        if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
            _progressBarRenderer->setScale(1.0f);
            return;
        }
        scaleToWidget();
    }
    _progressBarRenderer->setPosition(Vec2(0.0f, height / 2.0f));
    setPercent(_percent);
}

// Undoes whatever the other two looks may have changed: visibility, the gray program and the zoom.
void Slider::showNormalLook() {
    _slidBallNormalRenderer->setVisible(true);
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer->setVisible(false);
    _slidBallNormalRenderer->setGLProgramState(getNormalProgramState(_slidBallNormalRenderer->getTexture()));
    _slidBallNormalRenderer->setScale(_ballScaleX, _ballScaleY);
}

void Slider::showPressedLook() {
    // The normal ball may still be gray from the disabled look.
    _slidBallNormalRenderer->setGLProgramState(getNormalProgramState(_slidBallNormalRenderer->getTexture()));
    if (_ballPressedLoaded) {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallPressedRenderer->setVisible(true);
        _slidBallDisabledRenderer->setVisible(false);
    } else {
        // With the default zoom of 0.1 a ball at scale 1 grows to 1.1.
        _slidBallNormalRenderer->setScale(_ballScaleX + _zoomScale, _ballScaleY + _zoomScale);
    }
}

void Slider::showDisabledLook() {
    if (_ballDisabledLoaded) {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallDisabledRenderer->setVisible(true);
    } else {
        _slidBallNormalRenderer->setGLProgramState(getGrayProgramState(_slidBallNormalRenderer->getTexture()));
    }
    _slidBallNormalRenderer->setScale(_ballScaleX, _ballScaleY);
    _slidBallPressedRenderer->setVisible(false);
}

// --- cloning -------------------------------------------------------------------------------------

Widget* Slider::createCloneInstance() { return Slider::create(); }

void Slider::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<Slider*>(widget);
    if (!model) return;
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    model->_barRenderer->copyTo(_barRenderer);
    // Run after copyTo, so that the sizes and rectangles recorded are those of the copied picture.
    setupBarTexture();
    model->_progressBarRenderer->copyTo(_progressBarRenderer);
    setupProgressBarTexture();
    loadSlidBallTextureNormal(model->_slidBallNormalRenderer->getSpriteFrame());
    loadSlidBallTexturePressed(model->_slidBallPressedRenderer->getSpriteFrame());
    loadSlidBallTextureDisabled(model->_slidBallDisabledRenderer->getSpriteFrame());
    setPercent(model->getPercent());
    _maxPercent = model->_maxPercent;
    // The sprite frame loaders used above do not set these flags. Without the copy the clone would
    // zoom or gray its normal ball where the model swaps in another.
    _ballPressedLoaded = model->_ballPressedLoaded;
    _ballDisabledLoaded = model->_ballDisabledLoaded;
    // The clone reports to the same listeners as its model, and the target is again not retained.
    _sliderEventListener = model->_sliderEventListener;
    _sliderEventSelector = model->_sliderEventSelector;
    _eventCallback = model->_eventCallback;
    _widgetEventCallback = model->_widgetEventCallback;
}

}  // namespace stage2d::ui
