/*
 * Implements a textured node whose mesh is one quad, a nine-slice grid, a polygon or an entry in a
 * batch's atlas, as _renderMode selects. Changes to the rectangle or the content size run
 * updateStretchFactor and then updatePolygon, in that order because the vertex positions use the
 * factor; the result lands in _quad or the slice buffers, and _polyInfo borrows it. Outside a
 * batch, draw transforms that mesh into vertices kept by the sprite and queues one command. Inside
 * a batch, changes mark the sprite dirty, and updateTransform later writes its quad to the atlas.
 */
#include "scene/sprite/Sprite.h"

// Sections: creation and initialisation; texture and rectangle; sprite frames;
// nine-slice stretching; flipping, polygons, colour and blending; batching;
// node overrides; geometry (texture and vertex coordinates, stretch factor,
// nine-slice mesh); drawing.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/ScopedRetain.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/image/Image.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/sprite/Animation.h"
#include "scene/sprite/AnimationCache.h"
#include "scene/sprite/AnimationFrame.h"
#include "scene/sprite/SpriteBatchNode.h"
#include "scene/sprite/SpriteFrame.h"
#include "scene/sprite/SpriteFrameCache.h"

namespace stage2d {

namespace {

// The grid has 4 x 4 vertices shared by 3 x 3 quads, and each quad takes two triangles: 9 * 6 = 54
// indices.
constexpr int kSliceVertexCount = 16;
constexpr int kSliceIndexCount = 54;
const char* const kWhiteTextureKey = "/cc_2x2_white_image";

// Takes over the new sprite's first reference. Success hands that reference to the autorelease
// pool, while a failed init drops it and returns null, so a caller never sees a half-initialised
// sprite.
template <typename Init>
Sprite* made(Sprite* sprite, Init init) {
    bool initialised = false;
    try {
        // A failed allocation skips init, so the catch block runs only with a sprite that exists.
        initialised = sprite != nullptr && init(sprite);
    } catch (...) {
        sprite->release();  // an init that throws (no GL context) leaves nothing behind
        throw;
    }
    if (initialised) {
        sprite->autorelease();
        return sprite;
    }
    if (sprite != nullptr) {
        sprite->release();
    }
    return nullptr;
}

TextureCache* textureCache() { return Director::getInstance()->getTextureCache(); }

// The shared white 2 x 2 texture that a sprite without a texture shows.
Texture2D* whiteTexture() {
    TextureCache* cache = textureCache();
    if (Texture2D* texture = cache->getTextureForKey(kWhiteTextureKey)) {
        return texture;
    }
    unsigned char pixels[16];
    std::fill(std::begin(pixels), std::end(pixels), 0xFF);
    auto* image = new Image();
    Texture2D* texture = nullptr;
    // Sixteen bytes are 2 x 2 pixels of four 8-bit channels. If the image refuses them the
    // function returns null, which callers must expect.
    if (image->initWithRawData(pixels, sizeof(pixels), 2, 2, 8, false)) {
        texture = cache->addImage(image, kWhiteTextureKey);
    }
    // Drops the reference from new whether or not a texture was made.
    image->release();
    return texture;
}

// With a content scale factor of 2, the rectangle (10, 20, 30, 40) becomes (20, 40, 60, 80).
Rect rectInPixels(const Rect& rect) {
    const float f = contentScaleFactor();
    return Rect(rect.origin.x * f, rect.origin.y * f, rect.size.width * f, rect.size.height * f);
}

// max(factor, 0), with a quotient that is not a number (0 / 0) giving 0.
float clampedFactor(float factor) { return std::isnan(factor) ? 0.0f : std::max(factor, 0.0f); }

// Writes positions only, with (x1, y1) as the bottom-left corner; colours and texture coordinates
// keep their values.
void setQuadPositions(V3F_C4B_T2F_Quad& quad, float x1, float y1, float x2, float y2) {
    quad.bl.vertices = Vec3(x1, y1, 0);
    quad.br.vertices = Vec3(x2, y1, 0);
    quad.tl.vertices = Vec3(x1, y2, 0);
    quad.tr.vertices = Vec3(x2, y2, 0);
}

}  // namespace

// --- creation and initialisation ----------------------------------------------------

Sprite* Sprite::create() {
    return made(new (std::nothrow) Sprite(), [](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& filename) {
    return made(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect) {
    return made(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithFile(filename, rect); });
}

Sprite* Sprite::create(const PolygonInfo& info) {
    return made(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithPolygon(info); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return made(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return made(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame) {
    if (spriteFrame == nullptr) {
        return nullptr;
    }
    return made(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithSpriteFrame(spriteFrame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& spriteFrameName) {
    return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName));
}

Sprite::Sprite() = default;

Sprite::~Sprite() {
    // A parent no longer drawn by a batch may have let it go without the batch
    // hearing of it: no list keeps it.
    SpriteBatchNode::forgetGoingSprite(this);
    freeSliceBuffers();
    // The sprite holds one reference on its frame and one on its texture, taken in setSpriteFrame
    // and setTexture.
    if (_spriteFrame != nullptr) {
        _spriteFrame->release();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
}

bool Sprite::init() {
    // A null texture makes setTexture fall back to the white one, and the zero rectangle leaves
    // the sprite without an extent until a rectangle is set.
    initWithTexture(nullptr, Rect::ZERO);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture) {
    Rect rect;
    if (texture != nullptr) {
        rect.size = texture->getContentSize();
    }
    return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) { return initWithTexture(texture, rect, false); }

// The other init methods end up here. State is reset first, then the texture and rectangle are
// applied, and setBatchNode(nullptr) comes last because it rebuilds the plain quad from the
// rectangle and offset computed just before.
bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    Node::init();
    // Re-initialised, it leaves the batch it was in (whose list may have held
    // the last reference).
    auto keep = ScopedRetain::ifReferenced(this);
    // _batchNode is already null while forgetDescendant runs, so code called from there finds the
    // sprite outside the batch.
    if (SpriteBatchNode* left = std::exchange(_batchNode, nullptr)) left->forgetDescendant(this);
    _recursiveDirty = false;
    setDirty(false);
    _opacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _flippedX = _flippedY = false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _offsetPosition = Vec2::ZERO;
    _quad = V3F_C4B_T2F_Quad{};
    quadChanged();
    // Clearing the quad zeroed its colours as well. The geometry methods write only positions and
    // texture coordinates, so the colours have to be restored here.
    const Color4B white(255, 255, 255, 255);
    _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = white;

    setTexture(texture);
    setTextureRect(rect, rotated, rect.size);
    setBatchNode(nullptr);

    // setBatchNode(nullptr) has just cleared both flags, so they are raised after it; the next
    // updateTransform then does its full work.
    _recursiveDirty = true;
    setDirty(true);
    return true;
}

bool Sprite::initWithFile(const std::string& filename) {
    if (filename.empty()) {
        return false;
    }
    // The name is stored before loading, so it remains set even when the load fails. Type 0 marks
    // a file name and type 1, in initWithSpriteFrameName, a sprite frame name.
    _fileName = filename;
    _fileType = 0;
    Texture2D* texture = textureCache()->addImage(filename);
    if (texture == nullptr) {
        return false;
    }
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect) {
    if (filename.empty()) {
        return false;
    }
    _fileName = filename;
    _fileType = 0;
    Texture2D* texture = textureCache()->addImage(filename);
    if (texture == nullptr) {
        return false;
    }
    return initWithTexture(texture, rect);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame) {
    if (spriteFrame == nullptr) {
        return false;
    }
    // This pass treats the frame's trimmed rectangle as the whole picture. setSpriteFrame then
    // applies the original size, the trim offset and any polygon, anchor point or centre rectangle
    // the frame carries.
    const bool result = initWithTexture(spriteFrame->getTexture(), spriteFrame->getRect(), spriteFrame->isRotated());
    setSpriteFrame(spriteFrame);
    return result;
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName) {
    if (spriteFrameName.empty()) {
        return false;
    }
    _fileName = spriteFrameName;
    _fileType = 1;
    return initWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName));
}

bool Sprite::initWithPolygon(const PolygonInfo& info) {
    Texture2D* texture = textureCache()->addImage(info.getFilename());
    if (texture == nullptr || !initWithTexture(texture)) {
        return false;
    }
    // Must follow initWithTexture, which ends in quad mode with _polyInfo borrowing _quad and
    // would discard the polygon. The assignment copies the buffers, so later flips and recolouring
    // leave the caller's mesh alone.
    _polyInfo = info;
    _renderMode = RenderMode::POLYGON;
    quadChanged();
    // The polygon's rectangle is in pixels: 200 x 100 at a scale factor of 2 gives a content size
    // of 100 x 50.
    setNodeContentSize(_polyInfo.getRect().size / Director::getInstance()->getContentScaleFactor());
    return true;
}

// --- texture and rectangle ------------------------------------------------------------

void Sprite::setTexture(const std::string& filename) {
    Texture2D* texture = textureCache()->addImage(filename);
    setTexture(texture);
    // Cleared before setTextureRect, because setVertexCoords reads the offset while it rebuilds
    // the quad. A null texture leads to the white texture with an empty rectangle.
    _unflippedOffset = Vec2::ZERO;
    Rect rect;
    if (texture != nullptr) {
        rect.size = texture->getContentSize();
    }
    setTextureRect(rect);
}

void Sprite::setTexture(Texture2D* texture) {
    // Runs before the white texture is substituted, so the program state is looked up with the
    // pointer the caller passed, null included.
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, texture));
    if (texture == nullptr) {
        texture = whiteTexture();
    }
    // A batched sprite shows the atlas's texture, so its own is not replaced. Setting the same
    // texture again keeps the reference and the blend function as they are.
    if (_renderMode == RenderMode::QUAD_BATCHNODE || _texture == texture) {
        return;
    }
    if (texture != nullptr) {
        texture->retain();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
    _texture = texture;
    // The blend function is chosen again with each new texture, so a custom one has to be set
    // after the texture.
    updateBlendFunc();
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

// The content size becomes the untrimmed size, while rect may be the smaller trimmed part of the
// picture. Both sizes must be stored before the two update calls, which derive the stretch and the
// trim offset from their difference.
void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _rectRotated = rotated;
    setNodeContentSize(untrimmedSize);
    _originalContentSize = untrimmedSize;
    setVertexRect(rect);
    updateStretchFactor();
    updatePolygon();
}

// --- sprite frames ------------------------------------------------------------------------

void Sprite::setSpriteFrame(const std::string& spriteFrameName) {
    if (spriteFrameName.empty()) {
        return;
    }
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName)) {
        setSpriteFrame(frame);
    }
}

void Sprite::setSpriteFrame(SpriteFrame* spriteFrame) {
    if (spriteFrame == nullptr) {
        return;
    }
    if (_spriteFrame != spriteFrame) {
        // The new frame is retained before the old one is released, so a frame kept alive only
        // through the old one survives the exchange.
        spriteFrame->retain();
        if (_spriteFrame != nullptr) {
            _spriteFrame->release();
        }
        _spriteFrame = spriteFrame;
    }
    // Set before setTextureRect, whose rebuild places the trimmed picture by this offset.
    _unflippedOffset = spriteFrame->getOffset();
    Texture2D* texture = spriteFrame->getTexture();
    if (texture != _texture) {
        setTexture(texture);
    }
    _rectRotated = spriteFrame->isRotated();
    setTextureRect(spriteFrame->getRect(), _rectRotated, spriteFrame->getOriginalSize());
    // Comes after setTextureRect because a rebuild in quad mode points _polyInfo back at _quad.
    // The frame's mesh is copied, so the sprite can flip and recolour its own vertices.
    if (spriteFrame->hasPolygonInfo()) {
        _polyInfo = spriteFrame->getPolygonInfo();
        _renderMode = RenderMode::POLYGON;
        quadChanged();
    }
    if (spriteFrame->hasAnchorPoint()) {
        setAnchorPoint(spriteFrame->getAnchorPoint());
    }
    // Has no effect on a frame that also has a polygon: setCenterRect returns at once in polygon
    // mode, and in batch mode too.
    if (spriteFrame->hasCenterRect()) {
        setCenterRect(spriteFrame->getCenterRect());
    }
}

SpriteFrame* Sprite::getSpriteFrame() const {
    if (_spriteFrame != nullptr) {
        return _spriteFrame;
    }
    // Without a stored frame, one is built from the sprite's current rectangle, offset and
    // original size, converted from points to pixels. It is not kept, so each call builds another.
    const float f = contentScaleFactor();
    return SpriteFrame::createWithTexture(_texture, rectInPixels(_rect), _rectRotated, _unflippedOffset * f,
                                          _originalContentSize * f);
}

void Sprite::setDisplayFrameWithAnimationName(const std::string& animationName, ssize_t frameIndex) {
    if (animationName.empty()) {
        return;
    }
    Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (animation == nullptr) {
        return;
    }
    const auto& frames = animation->getFrames();
    // The negative case is tested before the cast to size_t, which would turn -1 into a huge
    // index.
    if (frameIndex < 0 || frameIndex >= static_cast<ssize_t>(frames.size())) {
        return;
    }
    setSpriteFrame(frames.at(static_cast<size_t>(frameIndex))->getSpriteFrame());
}

// Compares the rectangle, the GL texture name and the offset, the last with a tolerance. Rotation
// is not compared, and two missing textures count as equal because both names are 0.
bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    if (frame == nullptr) {
        return false;
    }
    const Texture2D* frameTexture = frame->getTexture();
    const GLuint frameName = frameTexture != nullptr ? frameTexture->getName() : 0;
    const GLuint ownName = _texture != nullptr ? _texture->getName() : 0;
    return frame->getRect().equals(_rect) && frameName == ownName && nearlyEqual(frame->getOffset(), _unflippedOffset);
}

// --- nine-slice stretching ------------------------------------------------------------------

void Sprite::setCenterRectNormalized(const Rect& rectTopLeft) {
    // Polygon and batched sprites have no slice grid, so the call leaves them unchanged.
    if (_renderMode != RenderMode::QUAD && _renderMode != RenderMode::SLICE9) {
        return;
    }
    // Converts from a top-left origin to the stored bottom-left one: y = 0.2 with height 0.5
    // becomes 1 - 0.2 - 0.5 = 0.3.
    const Rect r(rectTopLeft.origin.x, 1 - rectTopLeft.origin.y - rectTopLeft.size.height, rectTopLeft.size.width,
                 rectTopLeft.size.height);
    if (r.equals(_centerRectNormalized)) {
        return;
    }
    _centerRectNormalized = r;
    // A centre covering the whole picture leaves nothing fixed at the edges, so the sprite returns
    // to a single quad.
    if (r.equals(Rect(0, 0, 1, 1))) {
        _renderMode = RenderMode::QUAD;
        freeSliceBuffers();
    } else if (_renderMode != RenderMode::SLICE9) {
        // The buffers are allocated only on entering this mode. Moving from one centre rectangle
        // to another reuses them, since the grid's topology does not change.
        _renderMode = RenderMode::SLICE9;
        _sliceVertices = new V3F_C4B_T2F[kSliceVertexCount]();
        _sliceIndices = new unsigned short[kSliceIndexCount];
        // Quad i (row i / 3 from the bottom, column i % 3 from the left) has its
        // bottom-left grid vertex at 4 * i / 3.
        for (int i = 0; i < 9; ++i) {
            // Integer division skips the fourth vertex of each row: i = 0, 1, 2 give 0, 1, 2 and i
            // = 3, 4, 5 give 4, 5, 6. Adding 4 reaches the vertex above, so quad 4 uses vertices
            // 5, 6, 9 and 10.
            const auto b = static_cast<unsigned short>(4 * i / 3);
            const unsigned short six[6] = {static_cast<unsigned short>(b + 4), b,
                                           static_cast<unsigned short>(b + 5), static_cast<unsigned short>(b + 1),
                                           static_cast<unsigned short>(b + 5), b};
            std::copy(std::begin(six), std::end(six), _sliceIndices + 6 * i);
        }
    }
    updateStretchFactor();
    updatePolygon();
    updateColor();
}

Rect Sprite::getCenterRectNormalized() const {
    const Rect& c = _centerRectNormalized;
    // The same formula undoes itself: a stored y of 0.3 with height 0.5 gives back 0.2 from the
    // top.
    return Rect(c.origin.x, 1 - c.origin.y - c.size.height, c.size.width, c.size.height);
}

void Sprite::setCenterRect(const Rect& rectInPoints) {
    if (_renderMode != RenderMode::QUAD && _renderMode != RenderMode::SLICE9) {
        return;
    }
    if (_originalContentSize.equals(Size::ZERO)) {
        return;
    }
    const float w = _rect.size.width;
    const float h = _rect.size.height;
    // For a 100 x 50 rectangle, a centre of (25, 10, 50, 30) points becomes (0.25, 0.2, 0.5, 0.6).
    setCenterRectNormalized(Rect(rectInPoints.origin.x / w, rectInPoints.origin.y / h, rectInPoints.size.width / w,
                                 rectInPoints.size.height / h));
}

Rect Sprite::getCenterRect() const {
    Rect r = getCenterRectNormalized();
    r.origin.x *= _rect.size.width;
    r.size.width *= _rect.size.width;
    r.origin.y *= _rect.size.height;
    r.size.height *= _rect.size.height;
    return r;
}

void Sprite::setStretchEnabled(bool enabled) {
    if (_stretchEnabled == enabled) {
        return;
    }
    _stretchEnabled = enabled;
    if (!enabled) {
        // Switching stretching off also gives up the slice grid, because a whole centre returns
        // the sprite to quad mode.
        setCenterRectNormalized(Rect(0, 0, 1, 1));
    }
    // Needed even after the call above, which returns early without rebuilding when the centre
    // already was the whole picture.
    updateStretchFactor();
    updatePolygon();
}

void Sprite::freeSliceBuffers() {
    // The mesh may borrow them: it is rebuilt before the next draw.
    if (!_polyInfo.isVertsOwner && _polyInfo.triangles.verts == _sliceVertices) {
        _polyInfo.setQuad(&_quad);
    }
    // A command queued before (a script drew the sprite by hand) may point
    // into them: they go once it is drawn.
    Renderer::releaseAfterQueuedCommands([vertices = _sliceVertices, indices = _sliceIndices] {
        delete[] vertices;
        delete[] indices;
    });
    // The deferred deletion holds copies of the pointers. Clearing the members makes a repeated
    // call, or one from a sprite that never had slices, delete only null.
    _sliceVertices = nullptr;
    _sliceIndices = nullptr;
}

// --- flipping, polygons, colour and blending -------------------------------------------------

void Sprite::setFlippedX(bool flippedX) {
    if (_flippedX == flippedX) {
        return;
    }
    _flippedX = flippedX;
    applyFlip(true);
}

void Sprite::setFlippedY(bool flippedY) {
    if (_flippedY == flippedY) {
        return;
    }
    _flippedY = flippedY;
    applyFlip(false);
}

// Called only when a flip flag has really changed, which matters for polygons: mirroring is done
// in place, so a second run on the same axis would undo the first. A batched sprite waits for
// updateTransform, and the other modes rebuild their mesh.
void Sprite::applyFlip(bool horizontal) {
    quadChanged();
    if (_renderMode == RenderMode::QUAD_BATCHNODE) {
        setDirty(true);
    } else if (_renderMode == RenderMode::POLYGON) {
        // A polygon mirrors its own vertices within the content size.
        const float extent = horizontal ? _contentSize.width : _contentSize.height;
        for (int i = 0; i < _polyInfo.triangles.vertCount; ++i) {
            Vec3& position = _polyInfo.triangles.verts[i].vertices;
            float& coordinate = horizontal ? position.x : position.y;
            // With a width of 100 a vertex at x = 30 moves to 70. Its texture coordinates stay
            // with it, so the picture is mirrored too.
            coordinate = extent - coordinate;
        }
    } else {
        updatePolygon();
    }
}

void Sprite::setPolygonInfo(const PolygonInfo& info) {
    // Takes a deep copy and leaves the content size as it was, unlike initWithPolygon, which
    // derives it from the polygon's rectangle.
    _polyInfo = info;
    _renderMode = RenderMode::POLYGON;
    quadChanged();
}

void Sprite::setOpacityModifyRGB(bool modify) {
    if (_opacityModifyRGB != modify) {
        _opacityModifyRGB = modify;
        updateColor();
    }
}

void Sprite::updateColor() {
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // With premultiplied colour the channels are scaled by opacity: red 200 at opacity 128 is 200
    // * 128 / 255 = 100.39, truncated to 100.
    if (_opacityModifyRGB) {
        const float alpha = _displayedOpacity / 255.0f;
        color.r = static_cast<uint8_t>(truncateToInt32(color.r * alpha));
        color.g = static_cast<uint8_t>(truncateToInt32(color.g * alpha));
        color.b = static_cast<uint8_t>(truncateToInt32(color.b * alpha));
    }
    // In quad mode these vertices are _quad itself. In the other modes they are a separate mesh,
    // so _quad is coloured as well; populateTriangleSlice9 copies its colours into the grid on
    // each rebuild.
    for (int i = 0; i < _polyInfo.triangles.vertCount; ++i) {
        _polyInfo.triangles.verts[i].colors = color;
    }
    _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = color;
    quadChanged();
    if (_renderMode == RenderMode::QUAD_BATCHNODE) {
        // Into the atlas at the batch's next visit, as a move or a flip: the
        // atlas a visit queued shows the look the sprite had then.
        setDirty(true);
    }
}

void Sprite::updateBlendFunc() {
    // The colour must match the blend function: premultiplied blending expects channels already
    // scaled by alpha, and with the other function scaling them would darken a translucent sprite
    // twice. A missing texture counts as not premultiplied.
    if (_texture != nullptr && _texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

// --- batching ----------------------------------------------------------------------------------

void Sprite::setBatchNode(SpriteBatchNode* batchNode) {
    // The batch it leaves keeps it in its list no longer (a script may set
    // another batch, or none, on a sprite of a batch, then take it out). The
    // list's reference may have been the last one.
    auto keep = ScopedRetain::ifReferenced(this);
    SpriteBatchNode* left = std::exchange(_batchNode, batchNode);
    // Setting the batch the sprite already has must not take it off that batch's list.
    if (left != nullptr && left != batchNode) {
        left->forgetDescendant(this);
    }
    // Joining only switches the mode and takes the atlas. The quad is written later by
    // updateTransform, at the index held in _atlasIndex.
    if (batchNode != nullptr) {
        _renderMode = RenderMode::QUAD_BATCHNODE;
        _transformToBatch = Mat4::IDENTITY;
        _textureAtlas = batchNode->getTextureAtlas();
        return;
    }
    // The slice buffers go while _polyInfo may still borrow them; freeSliceBuffers redirects the
    // mesh to _quad in that case.
    if (_renderMode == RenderMode::SLICE9) {
        freeSliceBuffers();
    }
    _renderMode = RenderMode::QUAD;
    _centerRectNormalized = Rect(0, 0, 1, 1);
    _atlasIndex = -1;
    _textureAtlas = nullptr;
    _recursiveDirty = false;
    setDirty(false);
    // In a batch, updateTransform leaves _quad holding batch-space corners, or four equal points
    // for a hidden sprite. They are put back into the sprite's own space here, because draw
    // applies the node transform itself.
    const float x1 = _offsetPosition.x;
    const float y1 = _offsetPosition.y;
    setQuadPositions(_quad, x1, y1, x1 + _rect.size.width, y1 + _rect.size.height);
    _polyInfo.setQuad(&_quad);
    quadChanged();
}

void Sprite::setDirtyRecursively(bool value) {
    _recursiveDirty = value;
    setDirty(value);
    // Only sprite children are followed; a child of another type is skipped together with what
    // lies below it.
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            sprite->setDirtyRecursively(true);
        }
    }
}

void Sprite::setReorderChildDirtyRecursively() {
    // A flag already set means the ancestors were marked too, so the climb ends here. This also
    // stops the nested calls below from walking the same chain repeatedly.
    if (_reorderChildDirty) {
        return;
    }
    _reorderChildDirty = true;
    for (Node* node = _parent; node != nullptr && node != _batchNode; node = node->getParent()) {
        if (auto* sprite = dynamic_cast<Sprite*>(node)) {
            sprite->setReorderChildDirtyRecursively();
        }
    }
}

// Refreshes the sprite's atlas quad if it is dirty. A child multiplies its parent sprite's
// _transformToBatch by its own transform, so the parent must be brought up to date first.
void Sprite::updateTransform() {
    if (isDirty()) {
        quadChanged();
        auto* parentSprite = (_parent != nullptr && _parent != _batchNode) ? dynamic_cast<Sprite*>(_parent) : nullptr;
        if (!_visible || (parentSprite != nullptr && parentSprite->_shouldBeHidden)) {
            // A hidden sprite keeps its place in the atlas, but its corners collapse to one point
            // and cover no pixels. _shouldBeHidden passes this on to child sprites, which test it
            // on their parent.
            setQuadPositions(_quad, 0, 0, 0, 0);
            _shouldBeHidden = true;
        } else {
            _shouldBeHidden = false;
            if (parentSprite == nullptr) {
                _transformToBatch = getNodeToParentTransform();
            } else {
                _transformToBatch = parentSprite->_transformToBatch * getNodeToParentTransform();
            }
            const float x1 = _offsetPosition.x;
            const float y1 = _offsetPosition.y;
            const float x2 = x1 + _rect.size.width;
            const float y2 = y1 + _rect.size.height;
            const float* m = _transformToBatch.m;
            // The matrix is column-major, with the translation in m[12] and m[13]: a pure move by
            // (50, 20) takes (10, 5) to (60, 25). Depth is the sprite's own _positionZ, not a
            // transformed value.
            auto corner = [&](float x, float y) {
                return Vec3(x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13], _positionZ);
            };
            _quad.bl.vertices = corner(x1, y1);
            _quad.br.vertices = corner(x2, y1);
            _quad.tl.vertices = corner(x1, y2);
            _quad.tr.vertices = corner(x2, y2);
            // Texture coordinates are redone along with the positions because a flip in a batch
            // only marks the sprite dirty.
            setTextureCoords(_rect);
        }
        if (_textureAtlas != nullptr) {
            _textureAtlas->updateQuad(&_quad, _atlasIndex);
        }
        _recursiveDirty = false;
        setDirty(false);
    }
    Node::updateTransform();
}

// --- node overrides -------------------------------------------------------------------------

std::string Sprite::getDescription() const {
    GLuint name = 0;
    // A batched sprite reports the texture of the atlas it is drawn from, not its own; 0 stands
    // for no texture.
    if (_renderMode == RenderMode::QUAD_BATCHNODE) {
        if (_batchNode != nullptr && _batchNode->getTextureAtlas() != nullptr &&
            _batchNode->getTextureAtlas()->getTexture() != nullptr) {
            name = _batchNode->getTextureAtlas()->getTexture()->getName();
        }
    } else if (_texture != nullptr) {
        name = _texture->getName();
    }
    char text[80];
    std::snprintf(text, sizeof(text), "<Sprite | Tag = %d, TextureID = %d>", _tag, static_cast<int>(name));
    return text;
}

// _recursiveDirty means the sprites below were marked already, so several setters called in a row
// walk the subtree only once. updateTransform clears the flag.
void Sprite::markDirtyForTransform() {
    if (_recursiveDirty) {
        return;
    }
    _recursiveDirty = true;
    setDirty(true);
    if (!_children.empty()) {
        setDirtyRecursively(true);
    }
}

// As in the setters that follow, the base class stores the value first and the subtree is marked
// afterwards, since batched descendants have quads computed from this sprite's transform.
void Sprite::setScaleX(float scaleX) {
    Node::setScaleX(scaleX);
    markDirtyForTransform();
}

void Sprite::setScaleY(float scaleY) {
    Node::setScaleY(scaleY);
    markDirtyForTransform();
}

void Sprite::setScale(float scale) {
    Node::setScale(scale);
    markDirtyForTransform();
}

void Sprite::setScale(float scaleX, float scaleY) {
    Node::setScale(scaleX, scaleY);
    markDirtyForTransform();
}

void Sprite::setPosition(const Vec2& position) {
    Node::setPosition(position);
    markDirtyForTransform();
}

void Sprite::setPosition(float x, float y) {
    Node::setPosition(x, y);
    markDirtyForTransform();
}

void Sprite::setPositionZ(float positionZ) {
    Node::setPositionZ(positionZ);
    markDirtyForTransform();
}

void Sprite::setSkewX(float skewX) {
    Node::setSkewX(skewX);
    markDirtyForTransform();
}

void Sprite::setSkewY(float skewY) {
    Node::setSkewY(skewY);
    markDirtyForTransform();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint) {
    Node::setAnchorPoint(anchorPoint);
    markDirtyForTransform();
}

void Sprite::setVisible(bool visible) {
    Node::setVisible(visible);
    // Descendants must be marked as well, because each copies the hidden state from its parent
    // sprite only while it is itself being updated.
    markDirtyForTransform();
}

void Sprite::setRotation(float rotation) {
    Node::setRotation(rotation);
    markDirtyForTransform();
}

void Sprite::setRotationSkewX(float rotationX) {
    Node::setRotationSkewX(rotationX);
    markDirtyForTransform();
}

void Sprite::setRotationSkewY(float rotationY) {
    Node::setRotationSkewY(rotationY);
    markDirtyForTransform();
}

void Sprite::setIgnoreAnchorPointForPosition(bool ignore) { Node::setIgnoreAnchorPointForPosition(ignore); }

void Sprite::setContentSize(const Size& size) {
    Node::setContentSize(size);
    // A new size changes the stretch, so the factor is computed before the mesh that uses it.
    updateStretchFactor();
    updatePolygon();
}

bool Sprite::acceptsBatchedChild(Node* child) const {
    // Outside a batch a child of any type is accepted. Inside one, addChild relies on this test
    // for its static_cast to Sprite.
    if (_renderMode != RenderMode::QUAD_BATCHNODE || dynamic_cast<Sprite*>(child) != nullptr) {
        return true;
    }
    log("Sprite: a sprite drawn by a batch node only takes sprites as children; %s refused",
        child->getDescription().c_str());
    return false;
}

void Sprite::addChild(Node* child, int localZOrder, int tag) {
    // Refused before the batch takes it: Node::addChild would refuse it after.
    if (child == nullptr || refusesChild(child, "Sprite::addChild") || !acceptsBatchedChild(child)) {
        return;
    }
    auto keep = ScopedRetain::ifReferenced(this);
    if (_renderMode == RenderMode::QUAD_BATCHNODE && _batchNode != nullptr) {
        // The batch takes the child before the node does. If it refuses, the method stops here and
        // the child joins neither.
        if (!_batchNode->appendChild(static_cast<Sprite*>(child))) {
            return;
        }
        if (!_reorderChildDirty) {
            setReorderChildDirtyRecursively();
        }
    }
    Node::addChild(child, localZOrder, tag);
}

void Sprite::addChild(Node* child, int localZOrder, const std::string& name) {
    // Refused before the batch takes it: Node::addChild would refuse it after.
    if (child == nullptr || refusesChild(child, "Sprite::addChild") || !acceptsBatchedChild(child)) {
        return;
    }
    auto keep = ScopedRetain::ifReferenced(this);
    if (_renderMode == RenderMode::QUAD_BATCHNODE && _batchNode != nullptr) {
        // Follows the same order as the overload with a tag: the batch first, and the node only if
        // the batch accepted the child.
        if (!_batchNode->appendChild(static_cast<Sprite*>(child))) {
            return;
        }
        if (!_reorderChildDirty) {
            setReorderChildDirtyRecursively();
        }
    }
    Node::addChild(child, localZOrder, name);
}

void Sprite::reorderChild(Node* child, int localZOrder) {
    // The batch is told only on the first reorder; while _reorderChildDirty stays set, a sort is
    // already pending.
    if (_renderMode == RenderMode::QUAD_BATCHNODE && _batchNode != nullptr && !_reorderChildDirty) {
        setReorderChildDirtyRecursively();
        _batchNode->reorderBatch(true);
    }
    Node::reorderChild(child, localZOrder);
}

void Sprite::childLeft(Node* child, const Vector<Node*>& list) {
    if (_renderMode == RenderMode::QUAD_BATCHNODE && _batchNode != nullptr) {
        // A child that has already left this batch, or belongs to another, must not be removed
        // from this atlas, hence the comparison of batch nodes.
        if (auto* sprite = dynamic_cast<Sprite*>(child); sprite != nullptr && sprite->getBatchNode() == _batchNode) {
            _batchNode->removeSpriteFromAtlas(sprite);
        }
    }
    Node::childLeft(child, list);
}

void Sprite::sortAllChildren() {
    if (!_reorderChildDirty) {
        return;
    }
    // std::sort does not preserve the order of equal elements, so the order among siblings rests
    // entirely on their sort keys.
    std::sort(_children.begin(), _children.end(),
              [](const Node* a, const Node* b) { return sortKeyOf(a) < sortKeyOf(b); });
    // In a batch the whole subtree must be in order. Unflagged children return at once, and none
    // with a flagged sprite below is missed, because setReorderChildDirtyRecursively also marks
    // the sprite ancestors.
    if (_renderMode == RenderMode::QUAD_BATCHNODE) {
        for (Node* child : _children) {
            child->sortAllChildren();
        }
    }
    _reorderChildDirty = false;
}

// --- geometry ---------------------------------------------------------------------------------

void Sprite::updateStretchFactor() {
    const Size& size = _contentSize;
    const float rw = _rect.size.width;
    const float rh = _rect.size.height;
    const float ow = _originalContentSize.width;
    const float oh = _originalContentSize.height;
    if (_renderMode == RenderMode::QUAD) {
        _stretchFactor = Vec2(clampedFactor(size.width / ow), clampedFactor(size.height / oh));
    } else if (_renderMode == RenderMode::SLICE9) {
        const Rect& c = _centerRectNormalized;
        const float cx = c.origin.x;
        const float cy = c.origin.y;
        const float cw = c.size.width;
        const float ch = c.size.height;
        // Content minus the transparent trim and the two fixed edge slices,
        // over the centre's own size.
        const float sx = (size.width - (ow - rw) - rw * cx - rw * (1 - cx - cw)) / (rw * cw);
        const float sy = (size.height - (oh - rh) - rh * cy - rh * (1 - cy - ch)) / (rh * ch);
        // With a rectangle 100 wide, no trim, a centre from 0.25 to 0.75 and content 200 wide, sx
        // is (200 - 25 - 25) / 50 = 3. Content narrower than the two edges would give a negative
        // factor, which is clamped to 0.
        _stretchFactor = Vec2(clampedFactor(sx), clampedFactor(sy));
    }
}

void Sprite::setTextureCoords(const Rect& rectInPoints, V3F_C4B_T2F_Quad* outQuad) {
    quadChanged();
    Texture2D* texture = _renderMode == RenderMode::QUAD_BATCHNODE
                             ? (_textureAtlas != nullptr ? _textureAtlas->getTexture() : nullptr)
                             : _texture;
    if (texture == nullptr) {
        return;
    }
    const Rect r = rectInPixels(rectInPoints);
    const auto atlasWidth = static_cast<float>(texture->getPixelsWide());
    const auto atlasHeight = static_cast<float>(texture->getPixelsHigh());
    float rw = r.size.width;
    float rh = r.size.height;
    // The rectangle's size describes the upright picture. A rotated one occupies its height across
    // the texture and its width down it, so 40 x 30 covers 30 x 40 pixels there.
    if (_rectRotated) {
        std::swap(rw, rh);
    }
    // On a 200 x 100 pixel texture, the pixel rectangle (20, 10, 40, 30) gives left 0.1, right
    // 0.3, top 0.1 and bottom 0.4.
    float left = r.origin.x / atlasWidth;
    float right = (r.origin.x + rw) / atlasWidth;
    float top = r.origin.y / atlasHeight;
    float bottom = (r.origin.y + rh) / atlasHeight;
    // For a rotated picture the screen's horizontal axis runs along the texture's vertical one, so
    // a vertical flip exchanges left and right, and a horizontal flip exchanges top and bottom.
    if ((!_rectRotated && _flippedX) || (_rectRotated && _flippedY)) {
        std::swap(left, right);
    }
    if ((!_rectRotated && _flippedY) || (_rectRotated && _flippedX)) {
        std::swap(top, bottom);
    }
    if (_rectRotated) {
        // The picture lies turned 90 degrees clockwise in the texture.
        outQuad->bl.texCoords = Tex2F(left, top);
        outQuad->br.texCoords = Tex2F(left, bottom);
        outQuad->tl.texCoords = Tex2F(right, top);
        outQuad->tr.texCoords = Tex2F(right, bottom);
    } else {
        outQuad->bl.texCoords = Tex2F(left, bottom);
        outQuad->br.texCoords = Tex2F(right, bottom);
        outQuad->tl.texCoords = Tex2F(left, top);
        outQuad->tr.texCoords = Tex2F(right, top);
    }
}

void Sprite::setVertexCoords(const Rect& rect, V3F_C4B_T2F_Quad* outQuad) {
    quadChanged();
    const float relX = _flippedX ? -_unflippedOffset.x : _unflippedOffset.x;
    const float relY = _flippedY ? -_unflippedOffset.y : _unflippedOffset.y;
    // Centres the trimmed picture in the original size, then shifts it by the offset. An original
    // width of 100, a rectangle of 60 and an offset of 5 give 5 + 20 = 25; flipped horizontally,
    // -5 + 20 = 15.
    _offsetPosition.x = relX + (_originalContentSize.width - _rect.size.width) * 0.5f;
    _offsetPosition.y = relY + (_originalContentSize.height - _rect.size.height) * 0.5f;
    // A plain quad scales its trim margins along with the picture. In slice mode they keep their
    // size, which is why updateStretchFactor subtracts them unscaled.
    if (_renderMode == RenderMode::QUAD) {
        _offsetPosition.x *= _stretchFactor.x;
        _offsetPosition.y *= _stretchFactor.y;
    }
    // Batched corners are computed in updateTransform from _offsetPosition, so storing the offset
    // and marking the sprite dirty is enough.
    if (_renderMode == RenderMode::QUAD_BATCHNODE) {
        setDirty(true);
        return;
    }
    const float x1 = 0 + _offsetPosition.x + rect.origin.x;
    const float y1 = 0 + _offsetPosition.y + rect.origin.y;
    setQuadPositions(*outQuad, x1, y1, x1 + rect.size.width, y1 + rect.size.height);
}

// Rebuilds the mesh from the current rectangle, sizes and flips. A polygon is left as it is,
// because its vertices come from outside and cannot be derived again.
void Sprite::updatePolygon() {
    quadChanged();
    if (_renderMode == RenderMode::QUAD || _renderMode == RenderMode::QUAD_BATCHNODE) {
        const float rw = _rect.size.width;
        const float rh = _rect.size.height;
        Rect target;
        // With stretching on, the picture fills the content size. With it off, it keeps its
        // natural size and is centred: content 200 wide around an original 100 starts at x = 50.
        if (_stretchEnabled) {
            target = Rect(0, 0, rw * _stretchFactor.x, rh * _stretchFactor.y);
        } else {
            target = Rect((_contentSize.width - _originalContentSize.width) * 0.5f,
                          (_contentSize.height - _originalContentSize.height) * 0.5f, rw, rh);
        }
        setTextureCoords(_rect, &_quad);
        setVertexCoords(target, &_quad);
        _polyInfo.setQuad(&_quad);
    } else if (_renderMode == RenderMode::SLICE9) {
        populateTriangleSlice9();
    }
}

// Computes nine texture rectangles and nine vertex rectangles in the same order, bottom row first
// and left to right, then runs each pair through the quad methods and gathers the corners into the
// shared 4 x 4 grid.
void Sprite::populateTriangleSlice9() {
    const Rect& c = _centerRectNormalized;
    // Texture side: the slices of the picture as it lies in the texture.
    float cx1 = c.origin.x;
    float cy1 = c.origin.y;
    float cx2 = c.origin.x + c.size.width;
    float cy2 = c.origin.y + c.size.height;
    const float ox = _rect.origin.x;
    const float oy = _rect.origin.y;
    float sw = _rect.size.width;
    float sh = _rect.size.height;
    // The centre is given for the upright picture, so its borders are turned to match the texture:
    // the vertical range becomes the horizontal one, and the horizontal range, mirrored, becomes
    // the vertical one.
    if (_rectRotated) {
        const float oldCx1 = cx1;
        const float oldCx2 = cx2;
        cx1 = cy1;
        cx2 = cy2;
        cy1 = 1 - oldCx2;
        cy2 = 1 - oldCx1;
        std::swap(sw, sh);
    }
    // A width of 100 with borders at 0.25 and 0.75 splits into 25, 50 and 25.
    const float w0 = sw * cx1;
    const float w1 = sw * (cx2 - cx1);
    const float w2 = sw * (1 - cx2);
    const float h0 = sh * cy1;
    const float h1 = sh * (cy2 - cy1);
    const float h2 = sh * (1 - cy2);
    const float tu0 = ox;
    const float tu1 = tu0 + w0;
    const float tu2 = tu1 + w1;
    // Texture rows count downwards from the top, so the top slice starts at oy and the bottom
    // slice, index 0, comes last at oy + h2 + h1.
    const float tv2 = oy;
    const float tv1 = tv2 + h2;
    const float tv0 = tv1 + h1;
    Rect textureRects[9];
    if (!_rectRotated) {
        textureRects[0] = Rect(tu0, tv0, w0, h0);
        textureRects[1] = Rect(tu1, tv0, w1, h0);
        textureRects[2] = Rect(tu2, tv0, w2, h0);
        textureRects[3] = Rect(tu0, tv1, w0, h1);
        textureRects[4] = Rect(tu1, tv1, w1, h1);
        textureRects[5] = Rect(tu2, tv1, w2, h1);
        textureRects[6] = Rect(tu0, tv2, w0, h2);
        textureRects[7] = Rect(tu1, tv2, w1, h2);
        textureRects[8] = Rect(tu2, tv2, w2, h2);
    } else {
        // Sizes exchanged: the texture-coordinate step exchanges them back.
        textureRects[0] = Rect(tu0, tv2, h2, w0);
        textureRects[1] = Rect(tu0, tv1, h1, w0);
        textureRects[2] = Rect(tu0, tv0, h0, w0);
        textureRects[3] = Rect(tu1, tv2, h2, w1);
        textureRects[4] = Rect(tu1, tv1, h1, w1);
        textureRects[5] = Rect(tu1, tv0, h0, w1);
        textureRects[6] = Rect(tu2, tv2, h2, w2);
        textureRects[7] = Rect(tu2, tv1, h1, w2);
        textureRects[8] = Rect(tu2, tv0, h0, w2);
    }

    // Vertex side: only the centre column and row stretch.
    const float W = _rect.size.width;
    const float H = _rect.size.height;
    cx1 = c.origin.x;
    cy1 = c.origin.y;
    cx2 = c.origin.x + c.size.width;
    cy2 = c.origin.y + c.size.height;
    float x0s = W * cx1;
    const float x1s = W * (cx2 - cx1) * _stretchFactor.x;
    float x2s = W * (1 - cx2);
    float y0s = H * cy1;
    const float y1s = H * (cy2 - cy1) * _stretchFactor.y;
    float y2s = H * (1 - cy2);
    // When the fixed edges do not fit, each takes half of the content instead: edges of 25 and 25
    // in a width of 30 become 15 and 15, so they meet without overlapping.
    if (x0s + x2s > _contentSize.width) {
        x0s = x2s = _contentSize.width * 0.5f;
    }
    if (y0s + y2s > _contentSize.height) {
        y0s = y2s = _contentSize.height * 0.5f;
    }
    // Mirroring moves column 0 to the right and column 2 to the left. With widths 20, 60 and 30,
    // x2 is 0, x1 is 30 and x0 is 90, so the total stays 110.
    const float x1 = 0 + (_flippedX ? x2s : x0s);
    float x2 = x1 + x1s;
    const float y1 = 0 + (_flippedY ? y2s : y0s);
    float y2 = y1 + y1s;
    float x0 = 0;
    float y0 = 0;
    if (_flippedX) {
        x0 = x2;
        x2 = 0;
    }
    if (_flippedY) {
        y0 = y2;
        y2 = 0;
    }
    const Rect vertexRects[9] = {
        Rect(x0, y0, x0s, y0s), Rect(x1, y0, x1s, y0s), Rect(x2, y0, x2s, y0s),
        Rect(x0, y1, x0s, y1s), Rect(x1, y1, x1s, y1s), Rect(x2, y1, x2s, y1s),
        Rect(x0, y2, x0s, y2s), Rect(x1, y2, x1s, y2s), Rect(x2, y2, x2s, y2s),
    };

    // The copy carries the current vertex colour.
    V3F_C4B_T2F_Quad quad = _quad;
    // Each pass overwrites the positions and texture coordinates of the same scratch quad, so its
    // corners must be copied out before the next one.
    for (int i = 0; i < 9; ++i) {
        setTextureCoords(textureRects[i], &quad);
        setVertexCoords(vertexRects[i], &quad);
        copyCornerQuad(i, quad);
    }
    TrianglesCommand::Triangles triangles;
    triangles.verts = _sliceVertices;
    triangles.indices = _sliceIndices;
    triangles.vertCount = kSliceVertexCount;
    triangles.indexCount = kSliceIndexCount;
    // The mesh only borrows the grid, so the buffers must stay in place until freeSliceBuffers
    // points the mesh elsewhere.
    _polyInfo.setTriangles(triangles);
}

void Sprite::copyCornerQuad(int index, const V3F_C4B_T2F_Quad& quad) {
    // The four corner quads start at grid vertices 0, 2, 8 and 10, and together they cover all 16
    // vertices. The other five quads share those vertices and need no copy.
    if (index != 0 && index != 2 && index != 6 && index != 8) {
        return;
    }
    if (_flippedX) {
        // The grid is stored by position on screen. Flipped horizontally, quad 0 is drawn on the
        // right, so its corners go to slot 2, that is vertices 2, 3, 6 and 7; the vertical flip
        // exchanges rows the same way.
        index = index % 3 == 0 ? index + 2 : index - 2;
    }
    if (_flippedY) {
        index = index <= 2 ? index + 6 : index - 6;
    }
    const int b = 4 * index / 3;
    _sliceVertices[b] = quad.bl;
    _sliceVertices[b + 1] = quad.br;
    _sliceVertices[b + 4] = quad.tl;
    _sliceVertices[b + 5] = quad.tr;
}

// --- drawing ----------------------------------------------------------------------------------

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_texture == nullptr) {
        return;
    }
    // A moved sprite is always tested; an unmoved one only when the camera is
    // not the default one or the default camera's view changed.
    bool test = (flags & FLAGS_TRANSFORM_DIRTY) != 0;
    if (!test) {
        const Camera* visiting = Camera::getVisitingCamera();
        test = visiting != Camera::getDefaultCamera() || (visiting != nullptr && visiting->isViewProjectionUpdated());
    }
    if (test) {
        // The answer is kept in _insideBounds, and visits that skip the test reuse it.
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    }
    if (!_insideBounds) {
        return;
    }
    // What the sprite looks like at its visit is what is drawn, whatever its
    // mesh (quad, nine-slice grid, polygon): the vertices go through the matrix
    // here, not when the queue is drawn, so a change made after the visit in the
    // same frame (a render texture's content, a draw handler's recolouring)
    // shows from the next visit on. They are kept between frames and
    // transformed again only when the mesh or the matrix (the sprite's, a
    // parent's, the caller's) changed.
    const TrianglesCommand::Triangles& mesh = _polyInfo.triangles;
    // _drawnQuad is four consecutive vertex records, so a mesh of up to four vertices fits there
    // without using the vector.
    const bool inDrawnQuad = mesh.vertCount <= 4;
    // The matrix is compared as well as the flag, because a move seen during a culled visit
    // returned above without transforming. The comparison uses the matrix of the last queued
    // command, so it must come before init replaces it.
    if (!_drawnQuadCurrent || (flags & FLAGS_TRANSFORM_DIRTY) != 0 ||
        std::memcmp(transform.m, _trianglesCommand.getModelView().m, sizeof(transform.m)) != 0) {
        if (!inDrawnQuad) {
            // Grows with the largest mesh, then stays: a still frame allocates nothing.
            _drawnMesh.resize(static_cast<std::size_t>(mesh.vertCount));
        }
        auto* drawn = inDrawnQuad ? reinterpret_cast<V3F_C4B_T2F*>(&_drawnQuad) : _drawnMesh.data();
        for (int i = 0; i < mesh.vertCount; ++i) {
            transform.transformPoint(mesh.verts[i].vertices, &drawn[i].vertices);
            drawn[i].colors = mesh.verts[i].colors;
            drawn[i].texCoords = mesh.verts[i].texCoords;
        }
        _drawnQuadCurrent = true;
    }
    // Copies the record, not the buffers: the indices and counts are the mesh's own and only the
    // vertex pointer is replaced.
    TrianglesCommand::Triangles drawnTriangles = mesh;
    drawnTriangles.verts = inDrawnQuad ? reinterpret_cast<V3F_C4B_T2F*>(&_drawnQuad) : _drawnMesh.data();
    _trianglesCommand.init(_globalZOrder, _texture, _glProgramState, _blendFunc, drawnTriangles, transform, flags);
    // The vertices have already been through the matrix, so the renderer has to be told not to
    // apply it a second time.
    _trianglesCommand.setVerticesInWorld(true);
    // The queue receives a pointer to a member, which refers to the kept vertices and the mesh's
    // indices. They must remain valid until the queue is drawn, which is why the slice and polygon
    // buffers are released through the renderer.
    renderer->addCommand(&_trianglesCommand);
}

}  // namespace stage2d
