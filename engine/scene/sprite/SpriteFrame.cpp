/*
 * Describes one rectangle of a texture in both pixels and points, converting with the content
 * scale factor in force when a value is set. The create functions allocate, run an init overload
 * and autorelease; overloads taking points convert to pixels and hand over to the pixel ones,
 * which end in assignPixelFields. The texture is either retained or left as a file name that
 * getTexture resolves through the texture cache. A successful init clears the anchor point and
 * centre rectangle, so those have to be set after it.
 */
#include "scene/sprite/SpriteFrame.h"

#include <cmath>
#include <limits>

#include "platform/FileUtils.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"

namespace stage2d {

namespace {

// With a scale factor of 2, the point rectangle (10, 20, 30, 40) becomes (20, 40, 60, 80) in
// pixels.
Rect pointsToPixels(const Rect& rect) {
    const float f = contentScaleFactor();
    return Rect(rect.origin.x * f, rect.origin.y * f, rect.size.width * f, rect.size.height * f);
}

Rect pixelsToPoints(const Rect& rect) {
    const float f = contentScaleFactor();
    return Rect(rect.origin.x / f, rect.origin.y / f, rect.size.width / f, rect.size.height / f);
}

}  // namespace

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect) {
    auto* frame = new SpriteFrame();
    frame->initWithTextureFilename(filename, rect);
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize) {
    auto* frame = new SpriteFrame();
    // The frame is not in the autorelease pool yet, so a failed init can delete it outright;
    // autoreleasing first would leave the pool holding a freed object.
    if (!frame->initWithTextureFilename(filename, rect, rotated, offset, originalSize)) {
        delete frame;
        return nullptr;
    }
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    auto* frame = new SpriteFrame();
    frame->initWithTexture(texture, rect);
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize) {
    auto* frame = new SpriteFrame();
    frame->initWithTexture(texture, rect, rotated, offset, originalSize);
    frame->autorelease();
    return frame;
}

SpriteFrame::~SpriteFrame() {
    if (_texture != nullptr) {
        _texture->release();
    }
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect) {
    const Rect rectInPixels = pointsToPixels(rect);
    return initWithTexture(texture, rectInPixels, false, Vec2::ZERO, rectInPixels.size);
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rect) {
    const Rect rectInPixels = pointsToPixels(rect);
    return initWithTextureFilename(filename, rectInPixels, false, Vec2::ZERO, rectInPixels.size);
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize) {
    // Retain comes before release: if the same texture is passed again and this frame holds its
    // last reference, releasing first would free it.
    if (texture != nullptr) {
        texture->retain();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
    _texture = texture;
    assignPixelFields(rect, rotated, offset, originalSize);
    return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize) {
    // A missing file leaves the frame as it was, its former texture included.
    if (!FileUtils::getInstance()->isFileExist(filename)) {
        return false;
    }
    // A texture still held would win over the file name in getTexture, so it is let go here.
    if (_texture != nullptr) {
        _texture->release();
        _texture = nullptr;
    }
    _textureFilename = filename;
    assignPixelFields(rect, rotated, offset, originalSize);
    return true;
}

void SpriteFrame::assignPixelFields(const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize) {
    const float factor = contentScaleFactor();
    _rectInPixels = rect;
    _rect = pixelsToPoints(rect);
    _offsetInPixels = offset;
    _offset = offset / factor;
    _originalSizeInPixels = originalSize;
    _originalSize = originalSize / factor;
    _rotated = rotated;
    // NaN marks both as unset, because zero is a valid anchor or corner. NaN is unequal even to
    // itself, so the has functions test with isnan, and looking at x alone is enough.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    _anchorPoint = Vec2(nan, nan);
    _centerRect = Rect(nan, nan, nan, nan);
}

void SpriteFrame::setRect(const Rect& rect) {
    _rect = rect;
    _rectInPixels = pointsToPixels(rect);
}

void SpriteFrame::setRectInPixels(const Rect& rectInPixels) {
    _rectInPixels = rectInPixels;
    _rect = pixelsToPoints(rectInPixels);
}

void SpriteFrame::setOffset(const Vec2& offset) {
    _offset = offset;
    _offsetInPixels = offset * contentScaleFactor();
}

void SpriteFrame::setOffsetInPixels(const Vec2& offsetInPixels) {
    _offsetInPixels = offsetInPixels;
    _offset = offsetInPixels / contentScaleFactor();
}

bool SpriteFrame::hasAnchorPoint() const { return !std::isnan(_anchorPoint.x); }

void SpriteFrame::setCenterRectInPixels(const Rect& centerRect) { _centerRect = pixelsToPoints(centerRect); }

bool SpriteFrame::hasCenterRect() const { return !std::isnan(_centerRect.origin.x); }

Texture2D* SpriteFrame::getTexture() const {
    if (_texture != nullptr) {
        return _texture;
    }
    if (!_textureFilename.empty()) {
        return Director::getInstance()->getTextureCache()->addImage(_textureFilename);
    }
    return nullptr;
}

// Setting null on a frame that has a file name sends getTexture back to the texture cache.
void SpriteFrame::setTexture(Texture2D* texture) {
    if (_texture == texture) {
        return;
    }
    if (texture != nullptr) {
        texture->retain();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
    _texture = texture;
}

SpriteFrame* SpriteFrame::clone() const {
    auto* copy = new SpriteFrame();
    // The pixel overload works out the point fields afresh. Reading _texture directly, not through
    // getTexture, keeps cloning from loading a file.
    copy->initWithTexture(_texture, _rectInPixels, _rotated, _offsetInPixels, _originalSizeInPixels);
    copy->setPolygonInfo(_polygonInfo);
    copy->autorelease();
    return copy;
}

}  // namespace stage2d
