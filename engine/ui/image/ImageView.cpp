/*
 * Shows one image by driving a single nine-slice renderer that the constructor makes and the view
 * retains. Loading swaps the renderer's image, after which setupTexture measures it and marks the
 * layout dirty; adaptRenderers later sizes and centres the renderer and clears that mark. Slicing,
 * cap insets and the ignore-size setting depend on each other: insets are clamped to the measured
 * texture, and a sliced view refuses to ignore its size.
 */
#include "ui/image/ImageView.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "ui/helper/Helper.h"
#include "ui/sprite/Scale9Sprite.h"

#include <new>

namespace stage2d::ui {

namespace {
const ObjectFactory::TInfo g_imageViewFactoryInfo("ImageView", &ImageView::createInstance);
}  // namespace

ImageView::ImageView() { ImageView::initRenderer(); }

ImageView::~ImageView() {
    if (_imageRenderer) _imageRenderer->release();
}

ImageView* ImageView::create() {
    auto* view = new (std::nothrow) ImageView();
    return view ? autoreleasedOrNull(view, view->init()) : nullptr;
}

ImageView* ImageView::create(const std::string& imageFileName, TextureResType texType) {
    auto* view = new (std::nothrow) ImageView();
    return view ? autoreleasedOrNull(view, view->init(imageFileName, texType)) : nullptr;
}

Ref* ImageView::createInstance() { return ImageView::create(); }

std::string ImageView::getDescription() const { return "ImageView"; }

bool ImageView::init() {
    if (!Widget::init()) return false;
    _imageTexType = TextureResType::LOCAL;
    return true;
}

bool ImageView::init(const std::string& imageFileName, TextureResType texType) {
    if (!Widget::init()) return false;
    loadTexture(imageFileName, texType);
    return true;
}

void ImageView::initRenderer() {
    if (_imageRenderer) return;  // made by the constructor already
    _imageRenderer = Scale9Sprite::create();
    // Held as well as shown: a script may take it out of the view
    // (removeAllProtectedChildren) and still call the view.
    _imageRenderer->retain();
    _imageRenderer->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    addProtectedChild(_imageRenderer, -1, -1);
}

void ImageView::loadTexture(const std::string& fileName, TextureResType texType) {
    if (fileName.empty()) return;
    // Stored before the load is tried, so getRenderFile() reports the requested name and type even
    // when it fails.
    _textureFile = fileName;
    _imageTexType = texType;
    bool loaded = false;
    switch (texType) {
        case TextureResType::PLIST:
            loaded = _imageRenderer->initWithSpriteFrameName(fileName);
            break;
        case TextureResType::LOCAL:
            loaded = _imageRenderer->initWithFile(fileName);
            break;
        // Another type loads nothing and takes the same path as a failed load.
        default:
            break;
    }
    if (!loaded) {
        log("ImageView: could not load \"%s\"", fileName.c_str());
        _imageRenderer->init();
    }
    // A widget that keeps its own size but has none yet takes the image's size as its custom size.
    if (!_ignoreSize && _customSize.equals(Size::ZERO)) _customSize = _imageRenderer->getContentSize();
    setupTexture();
}

void ImageView::loadTexture(SpriteFrame* spriteFrame) {
    _imageRenderer->initWithSpriteFrame(spriteFrame);
    setupTexture();
}

void ImageView::setupTexture() {
    // Measured anew after an image change, because clamping the cap insets and fitting the widget
    // both use this size.
    _imageTextureSize = _imageRenderer->getContentSize();
    propagateDisplayedColor();
    fitContentSizeToTexture(_imageTextureSize);
    _imageRendererAdaptDirty = true;
}

void ImageView::setTextureRect(const Rect& rect) {
    if (_scale9Enabled) return;
    if (Sprite* sprite = _imageRenderer->getSprite()) sprite->setTextureRect(rect);
}

void ImageView::setScale9Enabled(bool enabled) {
    if (_scale9Enabled == enabled) return;
    _scale9Enabled = enabled;
    _imageRenderer->setRenderingType(enabled ? Scale9Sprite::RenderingType::SLICE
                                             : Scale9Sprite::RenderingType::SIMPLE);
    if (_scale9Enabled) {
        // ignoreContentAdaptWithSize() also overwrites _prevIgnoreSize, here with false, so the
        // old setting is saved first and put back afterwards for the time slicing ends.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        // _scale9Enabled is already false here; otherwise the guard in
        // ignoreContentAdaptWithSize() would drop a restored true.
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    setCapInsets(_capInsets);
    _imageRendererAdaptDirty = true;
}

void ImageView::setCapInsets(const Rect& capInsets) {
    // The clamped insets replace the requested ones even while slicing is off; the renderer
    // receives them once setScale9Enabled(true) calls this method again.
    _capInsets = Helper::restrictCapInsetRect(capInsets, _imageTextureSize);
    if (_scale9Enabled) _imageRenderer->setCapInsets(_capInsets);
}

void ImageView::setGLProgram(GLProgram* program) {
    Widget::setGLProgram(program);
    _imageRenderer->setGLProgram(program);
}

void ImageView::setGLProgramState(GLProgramState* state) {
    Widget::setGLProgramState(state);
    _imageRenderer->setGLProgramState(state);
}

void ImageView::ignoreContentAdaptWithSize(bool ignore) {
    if (_scale9Enabled && ignore) return;
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

Node* ImageView::getVirtualRenderer() { return _imageRenderer; }

void ImageView::onSizeChanged() {
    Widget::onSizeChanged();
    _imageRendererAdaptDirty = true;
}

void ImageView::adaptRenderers() {
    // Size changes just set the mark, so several of them before this call cost one update.
    if (!_imageRendererAdaptDirty) return;
    _imageRenderer->setPreferredSize(_contentSize);
    _imageRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
    _imageRendererAdaptDirty = false;
}

Widget* ImageView::createCloneInstance() { return ImageView::create(); }

void ImageView::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<ImageView*>(widget);
    if (!model) return;
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    if (Sprite* sprite = model->_imageRenderer->getSprite()) {
        _imageRenderer->initWithSpriteFrame(sprite->getSpriteFrame());
        setupTexture();
    }
    // Comes after setupTexture(), since the insets are clamped to the texture size that it
    // measures.
    setCapInsets(model->_capInsets);
}

}  // namespace stage2d::ui
