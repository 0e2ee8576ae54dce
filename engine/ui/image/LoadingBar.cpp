/*
 * Draws a percentage as a bar in one of two ways. A plain bar crops the texture rectangle to the
 * filled fraction and is scaled to the widget unless it keeps its texture size; a sliced bar
 * changes the renderer's preferred size instead. Loading a texture runs setupTexture, which
 * measures the image before applying the percentage, and later updates build on those
 * measurements. Size changes set a dirty mark, and adaptRenderers then recomputes length, scale
 * and position.
 */
#include "ui/image/LoadingBar.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "ui/helper/Helper.h"
#include "ui/sprite/Scale9Sprite.h"
#include "ui/widget/SpriteLook.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace stage2d::ui {

namespace {
const ObjectFactory::TInfo g_loadingBarFactoryInfo("LoadingBar", &LoadingBar::createInstance);
}  // namespace

LoadingBar::LoadingBar() { LoadingBar::initRenderer(); }

LoadingBar::~LoadingBar() {
    if (_barRenderer) _barRenderer->release();
}

LoadingBar* LoadingBar::create() {
    auto* bar = new (std::nothrow) LoadingBar();
    return bar ? autoreleasedOrNull(bar, bar->init()) : nullptr;
}

LoadingBar* LoadingBar::create(const std::string& textureName, float percentage) {
    return create(textureName, TextureResType::LOCAL, percentage);
}

LoadingBar* LoadingBar::create(const std::string& textureName, TextureResType texType, float percentage) {
    LoadingBar* bar = create();
    if (!bar) return nullptr;
    // The texture goes first: loading it gives _totalLength its value, and setPercent() redraws
    // only when that length is above zero.
    bar->loadTexture(textureName, texType);
    bar->setPercent(percentage);
    return bar;
}

Ref* LoadingBar::createInstance() { return LoadingBar::create(); }

std::string LoadingBar::getDescription() const { return "LoadingBar"; }

void LoadingBar::initRenderer() {
    if (_barRenderer) return;  // made by the constructor already
    _barRenderer = Scale9Sprite::create();
    // Held as well as shown: a script may take it out of the bar
    // (removeAllProtectedChildren) and still call the bar.
    _barRenderer->retain();
    _barRenderer->setScale9Enabled(false);
    addProtectedChild(_barRenderer, -1, -1);
    _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
}

void LoadingBar::setDirection(Direction direction) {
    if (_direction == direction) return;
    _direction = direction;
    switch (_direction) {
        case Direction::LEFT:
            _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
            _barRenderer->setPosition(Vec2(0.0f, _contentSize.height * 0.5f));
            break;
        case Direction::RIGHT:
            _barRenderer->setAnchorPoint(Vec2(1.0f, 0.5f));
            // The renderer hangs by its right edge at the end of the bar, so a shrinking width
            // retreats from the left: 50 units in a length of 200 cover 150 to 200.
            _barRenderer->setPosition(Vec2(_totalLength, _contentSize.height * 0.5f));
            break;
    }
    updateFlippedX();
}

void LoadingBar::loadTexture(const std::string& texture, TextureResType texType) {
    if (texture.empty()) return;
    _textureFile = texture;
    _renderBarTexType = texType;
    loadSpriteLook(_barRenderer, texture, texType, "LoadingBar");
    if (!_ignoreSize && _customSize.equals(Size::ZERO)) _customSize = _barRenderer->getContentSize();
    setupTexture();
}

void LoadingBar::loadTexture(SpriteFrame* spriteFrame) {
    _barRenderer->initWithSpriteFrame(spriteFrame);
    setupTexture();
}

void LoadingBar::setupTexture() {
    // Both values are read before updateProgressBar() narrows the texture rectangle; taken later
    // they would describe the cropped part.
    _barRendererTextureSize = _barRenderer->getContentSize();
    _originalRect = _barRenderer->getTextureRect();
    switch (_direction) {
        case Direction::LEFT:
            _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
            break;
        case Direction::RIGHT:
            _barRenderer->setAnchorPoint(Vec2(1.0f, 0.5f));
            break;
    }
    updateFlippedX();
    _barRenderer->setCapInsets(_capInsets);
    propagateDisplayedColor();
    barRendererScaleChangedWithSize();
    fitContentSizeToTexture(_barRendererTextureSize);
    updateProgressBar();
    _barRendererAdaptDirty = true;
}

void LoadingBar::updateFlippedX() {
    if (_scale9Enabled) return;
    // Cropping keeps the left part of the texture, so a bar filling from the right is mirrored to
    // have that part begin at its right end.
    _barRenderer->setFlippedX(_direction != Direction::LEFT);
}

void LoadingBar::setScale9Enabled(bool enabled) {
    if (_scale9Enabled == enabled) return;
    _scale9Enabled = enabled;
    _barRenderer->setScale9Enabled(enabled);
    if (_scale9Enabled) {
        // Saved because the next call overwrites _prevIgnoreSize with false; the old setting is
        // needed again when slicing ends.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    setCapInsets(_capInsets);
    updateProgressBar();
    _barRendererAdaptDirty = true;
}

void LoadingBar::setCapInsets(const Rect& capInsets) {
    _capInsets = Helper::restrictCapInsetRect(capInsets, _barRendererTextureSize);
    if (!_scale9Enabled) return;
    // A plain bar may have cropped the texture rectangle; slicing needs the whole image back
    // before the insets are applied.
    _barRenderer->setTextureRect(_originalRect, _barRenderer->isTextureRectRotated(), _barRendererTextureSize);
    _barRenderer->setCapInsets(_capInsets);
}

void LoadingBar::setPercent(float percent) {
    // NaN (a script's 0/0 progress) shows an empty bar: the stored percent
    // must stay a number within 0 ... 100 for the renderer's sizes.
    const float clamped = std::isnan(percent) ? 0.0f : std::clamp(percent, 0.0f, 100.0f);
    if (_percent == clamped) return;
    _percent = clamped;
    // With no length yet the value is just stored; setupTexture() applies it when a texture is
    // loaded.
    if (_totalLength > 0.0f) updateProgressBar();
}

void LoadingBar::updateProgressBar() {
    if (_scale9Enabled) {
        setScale9Scale();
        return;
    }
    const float factor = _percent / 100.0f;
    Rect rect = _barRenderer->getTextureRect();
    // Computed from the full texture width, not the current rectangle, so repeated calls do not
    // compound: 25 percent of 200 gives 50, and 50 percent afterwards gives 100.
    rect.size.width = _barRendererTextureSize.width * factor;
    _barRenderer->setTextureRect(rect, _barRenderer->isTextureRectRotated(), rect.size);
}

void LoadingBar::setScale9Scale() {
    // The filled part of the total length at full height: 25 percent of 400 is 100 wide.
    _barRenderer->setPreferredSize(Size(_percent / 100.0f * _totalLength, _contentSize.height));
}

void LoadingBar::ignoreContentAdaptWithSize(bool ignore) {
    if (_scale9Enabled && ignore) return;
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

Node* LoadingBar::getVirtualRenderer() { return _barRenderer; }

void LoadingBar::onSizeChanged() {
    Widget::onSizeChanged();
    _barRendererAdaptDirty = true;
}

void LoadingBar::adaptRenderers() {
    if (!_barRendererAdaptDirty) return;
    barRendererScaleChangedWithSize();
    _barRendererAdaptDirty = false;
}

void LoadingBar::barRendererScaleChangedWithSize() {
    const float width = _contentSize.width;
    const float height = _contentSize.height;
    if (_unifySize) {
        _totalLength = width;
        setPercent(_percent);
    } else if (_ignoreSize) {
        if (!_scale9Enabled) {
            // At its own size the bar is as long as its texture and is not scaled.
            _totalLength = _barRendererTextureSize.width;
            _barRenderer->setScale(1.0f);
        }
    } else {
        _totalLength = width;
        if (_scale9Enabled) {
            setScale9Scale();
            _barRenderer->setScale(1.0f);
        } else {
            const Size textureSize = _barRendererTextureSize;
            // Avoids dividing by zero for a texture without width or height; the position is then
            // left as it was too.
            if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
                _barRenderer->setScale(1.0f);
                return;
            }
            // Scaling uses the full texture size, so the crop survives it: a texture 100 wide at
            // 25 percent is cropped to 25 and, in a widget 200 wide, shown at 50.
            _barRenderer->setScaleX(width / textureSize.width);
            _barRenderer->setScaleY(height / textureSize.height);
        }
    }
    switch (_direction) {
        case Direction::LEFT:
            _barRenderer->setPosition(Vec2(0.0f, height * 0.5f));
            break;
        case Direction::RIGHT:
            _barRenderer->setPosition(Vec2(_totalLength, height * 0.5f));
            break;
    }
}

Widget* LoadingBar::createCloneInstance() { return LoadingBar::create(); }

void LoadingBar::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<LoadingBar*>(widget);
    if (!model) return;
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    // The image comes from the model's renderer, not from a reload by name, so _textureFile has to
    // be copied separately below.
    model->_barRenderer->copyTo(_barRenderer);
    setupTexture();
    setCapInsets(model->_capInsets);
    setPercent(model->_percent);
    setDirection(model->_direction);
    _textureFile = model->_textureFile;
    _totalLength = model->_totalLength;
    _barRendererTextureSize = model->_barRendererTextureSize;
}

}  // namespace stage2d::ui
