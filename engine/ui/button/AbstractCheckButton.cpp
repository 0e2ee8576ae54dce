/*
 * Draws a two-state button from five stacked sprites: box, pressed box, cross, disabled box and
 * disabled cross. Loading puts an image into one sprite, tints it and marks it for fitting;
 * adaptRenderers later fits the marked sprites to the button's content size. The look methods
 * switch between normal, pressed and disabled by changing visibility, program state and scale.
 * They share _backgroundTextureScaleX and _backgroundTextureScaleY, which fitting the plain box
 * records and which serve as the resting scale for both box and cross.
 */
#include "ui/button/AbstractCheckButton.h"

#include "scene/sprite/Sprite.h"
#include "ui/widget/SpriteLook.h"

namespace stage2d::ui {

namespace {
// The five renderers share this z-order and tag, so a lookup by tag cannot tell them apart; use
// the member pointers.
constexpr int kRendererZOrder = -1;
constexpr int kRendererTag = -1;
constexpr const char* kOwner = "CheckButton";
}  // namespace

AbstractCheckButton::AbstractCheckButton() {
    setTouchEnabled(true);
    // The renderers must exist before init, because setSelected and the loaders use them without a
    // null check. The qualified name makes plain that no override in a subclass runs from a
    // constructor.
    AbstractCheckButton::initRenderer();
}

bool AbstractCheckButton::init() {
    if (!Widget::init()) return false;
    setSelected(false);
    return true;
}

bool AbstractCheckButton::init(const std::string& backGround, const std::string& backGroundSelected,
                               const std::string& cross, const std::string& backGroundDisabled,
                               const std::string& frontCrossDisabled, TextureResType texType) {
    // If the base fails, nothing is loaded and the caller gets false; the renderers still exist
    // and the destructor releases them.
    if (!Widget::init()) return false;
    setSelected(false);
    loadTextures(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType);
    return true;
}

void AbstractCheckButton::initRenderer() {
    if (_backGroundBoxRenderer) return;  // made by the constructor already
    _backGroundBoxRenderer = Sprite::create();
    _backGroundSelectedBoxRenderer = Sprite::create();
    _frontCrossRenderer = Sprite::create();
    _backGroundBoxDisabledRenderer = Sprite::create();
    _frontCrossDisabledRenderer = Sprite::create();
    // Where equal z-orders keep the order of adding, this list is also the stacking order: each
    // cross comes after the box it belongs to and so lies over it.
    for (Sprite* renderer : {_backGroundBoxRenderer, _backGroundSelectedBoxRenderer, _frontCrossRenderer,
                             _backGroundBoxDisabledRenderer, _frontCrossDisabledRenderer}) {
        // Held as well as shown: a script may take the renderers out of the
        // button (removeAllProtectedChildren) and still call the button.
        renderer->retain();
        addProtectedChild(renderer, kRendererZOrder, kRendererTag);
    }
}

// Balances the retain made for each renderer in initRenderer; the references held by the child
// list are not touched here.
AbstractCheckButton::~AbstractCheckButton() {
    for (Sprite* renderer : {_backGroundBoxRenderer, _backGroundSelectedBoxRenderer, _frontCrossRenderer,
                             _backGroundBoxDisabledRenderer, _frontCrossDisabledRenderer}) {
        if (renderer) renderer->release();
    }
}

// --- loading -------------------------------------------------------------------------------------

void AbstractCheckButton::loadTextures(const std::string& backGround, const std::string& backGroundSelected,
                                       const std::string& cross, const std::string& backGroundDisabled,
                                       const std::string& frontCrossDisabled, TextureResType texType) {
    loadTextureBackGround(backGround, texType);
    loadTextureBackGroundSelected(backGroundSelected, texType);
    loadTextureFrontCross(cross, texType);
    loadTextureBackGroundDisabled(backGroundDisabled, texType);
    loadTextureFrontCrossDisabled(frontCrossDisabled, texType);
}

// Shared by both ways of loading the plain box. Only this image drives the button's content size;
// the other four are merely marked to be fitted to it. The colour is propagated because the sprite
// has just taken a new image and must show the button's current tint.
void AbstractCheckButton::setupBackgroundTexture() {
    propagateDisplayedColor();
    fitContentSizeToTexture(_backGroundBoxRenderer->getContentSize());
    _backGroundBoxRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureBackGround(const std::string& name, TextureResType type) {
    _backGroundFileName = name;
    _backGroundTexType = type;
    loadSpriteLook(_backGroundBoxRenderer, name, type, kOwner);
    setupBackgroundTexture();
}

void AbstractCheckButton::loadTextureBackGroundSelected(const std::string& name, TextureResType type) {
    _backGroundSelectedFileName = name;
    _backGroundSelectedTexType = type;
    // Remembered because showPressedLook chooses by it: with an image it swaps boxes, without one
    // it enlarges the plain box.
    _isBackgroundSelectedTextureLoaded = loadSpriteLook(_backGroundSelectedBoxRenderer, name, type, kOwner);
    propagateDisplayedColor();
    _backGroundSelectedBoxRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureFrontCross(const std::string& name, TextureResType type) {
    _frontCrossFileName = name;
    _frontCrossTexType = type;
    // The result is not kept, as no look depends on whether the cross has an image.
    loadSpriteLook(_frontCrossRenderer, name, type, kOwner);
    propagateDisplayedColor();
    _frontCrossRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureBackGroundDisabled(const std::string& name, TextureResType type) {
    _backGroundDisabledFileName = name;
    _backGroundDisabledTexType = type;
    // One half of the test in showDisabledLook, which swaps to the disabled box only when the
    // disabled cross is loaded as well.
    _isBackgroundDisabledTextureLoaded = loadSpriteLook(_backGroundBoxDisabledRenderer, name, type, kOwner);
    propagateDisplayedColor();
    _backGroundBoxDisabledRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureFrontCrossDisabled(const std::string& name, TextureResType type) {
    _frontCrossDisabledFileName = name;
    _frontCrossDisabledTexType = type;
    _isFrontCrossDisabledTextureLoaded = loadSpriteLook(_frontCrossDisabledRenderer, name, type, kOwner);
    propagateDisplayedColor();
    _frontCrossDisabledRendererAdaptDirty = true;
}

// The overloads taking a frame set the image directly and leave the recorded file name and
// resource type unchanged.
void AbstractCheckButton::loadTextureBackGround(SpriteFrame* frame) {
    _backGroundBoxRenderer->setSpriteFrame(frame);
    setupBackgroundTexture();
}

void AbstractCheckButton::loadTextureBackGroundSelected(SpriteFrame* frame) {
    _backGroundSelectedBoxRenderer->setSpriteFrame(frame);
    propagateDisplayedColor();
    _backGroundSelectedBoxRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureFrontCross(SpriteFrame* frame) {
    _frontCrossRenderer->setSpriteFrame(frame);
    propagateDisplayedColor();
    _frontCrossRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureBackGroundDisabled(SpriteFrame* frame) {
    _backGroundBoxDisabledRenderer->setSpriteFrame(frame);
    propagateDisplayedColor();
    _backGroundBoxDisabledRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureFrontCrossDisabled(SpriteFrame* frame) {
    _frontCrossDisabledRenderer->setSpriteFrame(frame);
    propagateDisplayedColor();
    _frontCrossDisabledRendererAdaptDirty = true;
}

void AbstractCheckButton::setSelected(bool selected) {
    // An unchanged state returns before any sprite is touched.
    if (selected == _isSelected) return;
    _isSelected = selected;
    _frontCrossRenderer->setVisible(_isSelected);
}

// --- looks ---------------------------------------------------------------------------------------

void AbstractCheckButton::showNormalLook() {
    _backGroundBoxRenderer->setVisible(true);
    _backGroundSelectedBoxRenderer->setVisible(false);
    _backGroundBoxDisabledRenderer->setVisible(false);
    _frontCrossDisabledRenderer->setVisible(false);
    // Undoes what the other looks may have left behind: the gray program state of the disabled
    // look here, and the zoom of the pressed look in the scale calls below.
    _backGroundBoxRenderer->setGLProgramState(getNormalProgramState(_backGroundBoxRenderer->getTexture()));
    _frontCrossRenderer->setGLProgramState(getNormalProgramState(_frontCrossRenderer->getTexture()));
    _backGroundBoxRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    _frontCrossRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    // showDisabledLook hides the cross without clearing _isSelected, so it has to be shown again
    // here. The cross has just been given the box's scale, and marking it dirty lets
    // adaptRenderers fit it by its own image. On a 60 by 60 button with a 30 by 30 box and a 20 by
    // 20 cross, it gets 2 here and 3 at the next fit.
    if (_isSelected) {
        _frontCrossRenderer->setVisible(true);
        _frontCrossRendererAdaptDirty = true;
    }
}

void AbstractCheckButton::showPressedLook() {
    // A press may follow the disabled look directly, so the gray program state is removed before
    // either branch.
    _backGroundBoxRenderer->setGLProgramState(getNormalProgramState(_backGroundBoxRenderer->getTexture()));
    _frontCrossRenderer->setGLProgramState(getNormalProgramState(_frontCrossRenderer->getTexture()));
    if (_isBackgroundSelectedTextureLoaded) {
        _backGroundBoxRenderer->setVisible(false);
        _backGroundSelectedBoxRenderer->setVisible(true);
        _backGroundBoxDisabledRenderer->setVisible(false);
        _frontCrossDisabledRenderer->setVisible(false);
    } else {
        // The zoom is added to the stored resting scale, not to the sprite's current one, so
        // repeated calls do not build up: a resting scale of 1.5 with a zoom of 0.1 gives 1.6 each
        // time.
        _backGroundBoxRenderer->setScale(_backgroundTextureScaleX + _zoomScale, _backgroundTextureScaleY + _zoomScale);
        _frontCrossRenderer->setScale(_backgroundTextureScaleX + _zoomScale, _backgroundTextureScaleY + _zoomScale);
    }
}

void AbstractCheckButton::showDisabledLook() {
    // Both disabled images are needed for the swap. With only one of them, the plain box keeps its
    // image and is drawn with the gray program state instead.
    if (_isBackgroundDisabledTextureLoaded && _isFrontCrossDisabledTextureLoaded) {
        _backGroundBoxRenderer->setVisible(false);
        _backGroundBoxDisabledRenderer->setVisible(true);
    } else {
        GLProgramState* gray = getGrayProgramState(_backGroundBoxRenderer->getTexture());
        _backGroundBoxRenderer->setGLProgramState(gray);
        _frontCrossRenderer->setGLProgramState(gray);
    }
    _backGroundSelectedBoxRenderer->setVisible(false);
    _frontCrossRenderer->setVisible(false);
    // Drops any zoom left from a press, so the plain box and cross are back at their resting
    // scale.
    _backGroundBoxRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    _frontCrossRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    // The mark is tied to _isSelected alone and not to the branch taken above. Its sprite is
    // marked dirty so that it is fitted before it is relied on for size.
    if (_isSelected) {
        _frontCrossDisabledRenderer->setVisible(true);
        _frontCrossDisabledRendererAdaptDirty = true;
    }
}

// --- sizes ---------------------------------------------------------------------------------------

Node* AbstractCheckButton::getVirtualRenderer() { return _backGroundBoxRenderer; }

// The box's own size without its scale, so the button's natural size depends neither on the cross
// nor on the look being shown.
Size AbstractCheckButton::getVirtualRendererSize() const { return _backGroundBoxRenderer->getContentSize(); }

void AbstractCheckButton::onSizeChanged() {
    Widget::onSizeChanged();
    // Every fitted scale and centre is derived from _contentSize, so a new size makes all five
    // stale. Only the flags are set here; the work waits for adaptRenderers, and several size
    // changes in a row cost one fit.
    _backGroundBoxRendererAdaptDirty = true;
    _backGroundSelectedBoxRendererAdaptDirty = true;
    _frontCrossRendererAdaptDirty = true;
    _backGroundBoxDisabledRendererAdaptDirty = true;
    _frontCrossDisabledRendererAdaptDirty = true;
}

// Stretches a renderer over the content area and centres it. Width and height are scaled
// separately, so proportions may change: a 50 by 50 image on a 100 by 50 button gets scales 2 and
// 1 and sits at (50, 25). With storeScale the result also becomes the resting scale used by the
// looks.
void AbstractCheckButton::fitRenderer(Sprite* renderer, bool storeScale) {
    const Vec2 centre(_contentSize.width * 0.5f, _contentSize.height * 0.5f);
    auto unscaled = [&] {
        renderer->setScale(1.0f);
        if (storeScale) {
            _backgroundTextureScaleX = 1.0f;
            _backgroundTextureScaleY = 1.0f;
        }
    };
    // With _ignoreSize the image is shown at its natural size, so it is only centred and the
    // resting scale returns to 1.
    if (_ignoreSize) {
        unscaled();
        renderer->setPosition(centre);
        return;
    }
    const Size textureSize = renderer->getContentSize();
    // A renderer without an image has no size, and the divisions below would yield infinity or
    // NaN. It gets scale 1 and keeps its position.
    if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
        unscaled();
        return;
    }
    const float scaleX = _contentSize.width / textureSize.width;
    const float scaleY = _contentSize.height / textureSize.height;
    if (storeScale) {
        _backgroundTextureScaleX = scaleX;
        _backgroundTextureScaleY = scaleY;
    }
    renderer->setScaleX(scaleX);
    renderer->setScaleY(scaleY);
    renderer->setPosition(centre);
}

void AbstractCheckButton::adaptRenderers() {
    // The flag is taken by reference, so clearing it here clears the member and the sprite is left
    // alone until something marks it again.
    auto fit = [this](Sprite* renderer, bool& dirty, bool storeScale) {
        if (!dirty) return;
        fitRenderer(renderer, storeScale);
        dirty = false;
    };
    // Only the plain box stores its scale. If another sprite did so too, its image size would
    // replace the resting scale that the looks apply to the box.
    fit(_backGroundBoxRenderer, _backGroundBoxRendererAdaptDirty, true);
    fit(_backGroundSelectedBoxRenderer, _backGroundSelectedBoxRendererAdaptDirty, false);
    fit(_frontCrossRenderer, _frontCrossRendererAdaptDirty, false);
    fit(_backGroundBoxDisabledRenderer, _backGroundBoxDisabledRendererAdaptDirty, false);
    fit(_frontCrossDisabledRenderer, _frontCrossDisabledRendererAdaptDirty, false);
}

// --- cloning -------------------------------------------------------------------------------------

void AbstractCheckButton::copyClassProperties(Widget* widget) {
    // A widget of another type is ignored and this button stays as it is.
    auto* model = dynamic_cast<AbstractCheckButton*>(widget);
    if (!model) return;
    // Images are taken over as the sprite frames the model shows now, whichever way they were
    // loaded, so no file name has to be resolved again.
    loadTextureBackGround(model->_backGroundBoxRenderer->getSpriteFrame());
    loadTextureBackGroundSelected(model->_backGroundSelectedBoxRenderer->getSpriteFrame());
    loadTextureFrontCross(model->_frontCrossRenderer->getSpriteFrame());
    loadTextureBackGroundDisabled(model->_backGroundBoxDisabledRenderer->getSpriteFrame());
    loadTextureFrontCrossDisabled(model->_frontCrossDisabledRenderer->getSpriteFrame());
    setSelected(model->_isSelected);
    _zoomScale = model->_zoomScale;
    // The frame loaders have marked the renderers dirty, so the next adaptRenderers works these
    // scales out anew from this button's own size. Until then the looks use the model's values.
    _backgroundTextureScaleX = model->_backgroundTextureScaleX;
    _backgroundTextureScaleY = model->_backgroundTextureScaleY;
    // The frame loaders do not set these flags, so they are copied by hand; without them the copy
    // could choose the zoom or the gray look where the model swaps images.
    _isBackgroundSelectedTextureLoaded = model->_isBackgroundSelectedTextureLoaded;
    _isBackgroundDisabledTextureLoaded = model->_isBackgroundDisabledTextureLoaded;
    _isFrontCrossDisabledTextureLoaded = model->_isFrontCrossDisabledTextureLoaded;
}

}  // namespace stage2d::ui
