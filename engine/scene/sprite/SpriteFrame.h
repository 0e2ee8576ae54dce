#pragma once

#include <string>

#include "foundation/base/Ref.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "scene/sprite/PolygonInfo.h"

namespace stage2d {

class Texture2D;

// One picture inside a texture: a rectangle (top-left origin), possibly stored
// turned 90 degrees clockwise, possibly trimmed of its transparent border
// (with the offset and untrimmed size that put it back), with an optional
// anchor point, nine-slice centre rectangle and polygon mesh.
//
// Point fields are pixel fields over the content scale factor. The texture is
// retained; a frame made from a file name loads it on demand through the
// director's texture cache. Main thread only.
class SpriteFrame : public Ref, public Clonable {
public:
    // Rect in points. The frame comes back even when the file does not exist
    // (with its constructed values then).
    static SpriteFrame* create(const std::string& filename, const Rect& rect);
    // Values in pixels; null when the file does not exist.
    static SpriteFrame* create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);

    SpriteFrame() = default;
    ~SpriteFrame() override;

    // Rect in points: not rotated, no offset, untrimmed.
    bool initWithTexture(Texture2D* texture, const Rect& rect);
    bool initWithTextureFilename(const std::string& filename, const Rect& rect);
    // Values in pixels.
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize);
    // False when the file system layer does not know the file.
    bool initWithTextureFilename(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize);

    const Rect& getRect() const { return _rect; }
    void setRect(const Rect& rect);
    const Rect& getRectInPixels() const { return _rectInPixels; }
    void setRectInPixels(const Rect& rectInPixels);

    bool isRotated() const { return _rotated; }
    void setRotated(bool rotated) { _rotated = rotated; }

    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset);
    const Vec2& getOffsetInPixels() const { return _offsetInPixels; }
    void setOffsetInPixels(const Vec2& offsetInPixels);

    // The size and its pixel twin are set independently.
    const Size& getOriginalSize() const { return _originalSize; }
    void setOriginalSize(const Size& size) { _originalSize = size; }
    const Size& getOriginalSizeInPixels() const { return _originalSizeInPixels; }
    void setOriginalSizeInPixels(const Size& sizeInPixels) { _originalSizeInPixels = sizeInPixels; }

    // (NaN, NaN) means none.
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    void setAnchorPoint(const Vec2& anchorPoint) { _anchorPoint = anchorPoint; }
    bool hasAnchorPoint() const;

    // Nine-slice centre in points; NaN means none.
    const Rect& getCenterRect() const { return _centerRect; }
    void setCenterRectInPixels(const Rect& centerRect);
    bool hasCenterRect() const;

    // The retained texture, else the one the director's texture cache holds
    // for the file name (not stored here), else null.
    Texture2D* getTexture() const;
    void setTexture(Texture2D* texture);

    const PolygonInfo& getPolygonInfo() const { return _polygonInfo; }
    // Deep copy.
    void setPolygonInfo(const PolygonInfo& polygonInfo) { _polygonInfo = polygonInfo; }
    bool hasPolygonInfo() const { return _polygonInfo.triangles.vertCount != 0; }

    // Texture, rectangle, rotation, offset, original size and mesh; not the
    // file name, the anchor point or the centre rectangle. Autoreleased.
    SpriteFrame* clone() const override;

protected:
    Vec2 _offset;
    Vec2 _anchorPoint;
    Size _originalSize;
    Rect _rectInPixels;
    bool _rotated = false;
    Rect _rect;
    Rect _centerRect;
    Vec2 _offsetInPixels;
    Size _originalSizeInPixels;
    Texture2D* _texture = nullptr;
    std::string _textureFilename;
    PolygonInfo _polygonInfo;

private:
    void assignPixelFields(const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize);
};

}  // namespace stage2d
