/*
 * Builds sprites and turns cap insets into the centre rectangle that the base sprite stretches.
 * The factories allocate an object and run one of the init overloads, which load the image through
 * Sprite and then settle the insets. setupNineSlice prefers the insets a nine-patch texture
 * carries over the caller's, and setCapInsets does the arithmetic, so the image, its rectangle and
 * its original size must be in place before either runs. The four stored edge insets outlive a
 * switch to plain stretching, which is how the slicing can be restored later.
 */
#include "ui/sprite/Scale9Sprite.h"

#include "foundation/base/Log.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "scene/sprite/SpriteBatchNode.h"
#include "scene/sprite/SpriteFrame.h"

#include <algorithm>
#include <new>

namespace stage2d::ui {

namespace {
// The nine-patch marker border is one pixel; the rectangle moves in by a bit
// more than a point so no marker pixel bleeds in when sampling.
constexpr float kPatchBorderShift = 1.3f;

// Shared tail of the factories: `init` is a callable that runs the chosen overload on the new
// object. The result is autoreleased, so a caller that wants to keep it must retain it or add it
// to a parent.
template <class Init>
Scale9Sprite* make(const Init& init) {
    auto* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite && init(sprite)) {
        sprite->autorelease();
        return sprite;
    }
    // Reached when allocation gave null, where delete does nothing, or when init failed. The
    // object has not been autoreleased yet, so it is deleted directly.
    delete sprite;
    return nullptr;
}
}  // namespace

Scale9Sprite* Scale9Sprite::create() {
    return make([](Scale9Sprite* s) { return s->init(); });
}
Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect, const Rect& capInsets) {
    return make([&](Scale9Sprite* s) { return s->initWithFile(file, rect, capInsets); });
}
Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect) {
    return make([&](Scale9Sprite* s) { return s->initWithFile(file, rect, Rect::ZERO); });
}
// Insets come first here to tell this overload from the one that takes a texture rectangle after
// the file name; the whole image is used.
Scale9Sprite* Scale9Sprite::create(const Rect& capInsets, const std::string& file) {
    return make([&](Scale9Sprite* s) { return s->initWithFile(capInsets, file); });
}
Scale9Sprite* Scale9Sprite::create(const std::string& file) {
    return make([&](Scale9Sprite* s) { return s->initWithFile(Rect::ZERO, file); });
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets) {
    return make([&](Scale9Sprite* s) { return s->initWithSpriteFrame(spriteFrame, capInsets); });
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame) {
    return createWithSpriteFrame(spriteFrame, Rect::ZERO);
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    return make([&](Scale9Sprite* s) { return s->initWithSpriteFrameName(name, capInsets); });
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name) {
    Scale9Sprite* sprite = createWithSpriteFrameName(name, Rect::ZERO);
    if (!sprite) log("Could not allocate Scale9Sprite()");
    return sprite;
}

Scale9Sprite* Scale9Sprite::resizableSpriteWithCapInsets(const Rect& capInsets) const {
    // init takes a non-const sprite but does no more than read its texture, so the cast leaves
    // this object unchanged.
    auto* self = const_cast<Scale9Sprite*>(this);
    return make([&](Scale9Sprite* s) {
        return s->init(self, _rect, _rectRotated, Vec2::ZERO, _originalContentSize, capInsets);
    });
}

// --- initialisers --------------------------------------------------------------------------------

bool Scale9Sprite::init() {
    if (!Sprite::init()) return false;
    setupNineSlice(_texture, Rect::ZERO);
    return true;
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name) {
    return initWithSpriteFrameName(name, Rect::ZERO);
}

bool Scale9Sprite::initWithFile(const std::string& file) { return initWithFile(Rect::ZERO, file); }

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect) {
    return initWithFile(file, rect, Rect::ZERO);
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets) {
    // A zero rectangle stands for the whole file, which lets the overloads without a rectangle
    // share this path.
    const bool loaded = rect.equals(Rect::ZERO) ? Sprite::initWithFile(file) : Sprite::initWithFile(file, rect);
    if (!loaded) return false;
    // Must follow the load: it reads the texture, frame, rectangle and original size that loading
    // sets.
    setupNineSlice(_texture, capInsets);
    return true;
}

bool Scale9Sprite::initWithFile(const Rect& capInsets, const std::string& file) {
    if (!Sprite::initWithFile(file)) return false;
    setupNineSlice(_texture, capInsets);
    return true;
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets) {
    if (!Sprite::initWithSpriteFrame(spriteFrame)) return false;
    setupNineSlice(_texture, capInsets);
    return true;
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    if (!Sprite::initWithSpriteFrameName(name)) return false;
    setupNineSlice(_texture, capInsets);
    return true;
}

// Treats the rectangle as an untrimmed image: no offset, and an original size equal to the
// rectangle's own size.
bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets) {
    return init(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, const Rect& capInsets) {
    return init(sprite, rect, false, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                        const Rect& capInsets) {
    // A null source is accepted and gives a sprite without a texture. There is no nine-patch data
    // to look up, so the insets are applied directly.
    if (!sprite) {
        if (!Sprite::initWithTexture(nullptr, rect, rotated)) return false;
        if (!_isPatch9) setCapInsets(capInsets);
        return true;
    }
    Texture2D* texture = sprite->getTexture();
    Rect frameRect = rect;
    // A zero rectangle selects the whole texture. Its origin is already zero, so filling in the
    // size is enough.
    if (frameRect.equals(Rect::ZERO) && texture) frameRect.size = texture->getContentSize();
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, frameRect, rotated, offset, originalSize);
    if (!frame || !Sprite::initWithSpriteFrame(frame)) return false;
    setupNineSlice(texture, capInsets);
    return true;
}

// The returned sprite merely carries the texture to the init and update overloads that expect a
// source sprite. It is a temporary, so callers do not release it.
Sprite* Scale9Sprite::spriteOfBatchNode(SpriteBatchNode* batchNode) {
    if (!batchNode || !batchNode->getTexture()) return nullptr;
    return Sprite::createWithTexture(batchNode->getTexture());
}

bool Scale9Sprite::initWithSpriteBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                           const Rect& capInsets) {
    // Without a source sprite init() would make an empty sprite and succeed;
    // a missing batch node is a failed init instead.
    Sprite* sprite = spriteOfBatchNode(batchNode);
    return sprite && init(sprite, rect, rotated, capInsets);
}

bool Scale9Sprite::initWithSpriteBatchNode(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets) {
    return initWithSpriteBatchNode(batchNode, rect, false, capInsets);
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets) {
    // The frame goes in first because the insets are measured against the new image's sizes.
    // Nine-patch data is not consulted here: the given insets apply, and zero insets mean thirds.
    Sprite::setSpriteFrame(spriteFrame);
    setCapInsets(capInsets);
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& originalSize, const Rect& capInsets) {
    if (!sprite) return false;
    // The frame takes pixels.
    const float scale = contentScaleFactor();
    // With a scale of 2, a rectangle at (10, 20) of size 30 x 40 becomes (20, 40) of size 60 x 80.
    // Offset and original size are scaled alike, while the insets stay in points for setCapInsets.
    const Rect rectInPixels(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                            rect.size.height * scale);
    SpriteFrame* frame = SpriteFrame::createWithTexture(sprite->getTexture(), rectInPixels, rotated, offset * scale,
                                                        Size(originalSize.width * scale, originalSize.height * scale));
    if (!frame) return false;
    setSpriteFrame(frame);
    setCapInsets(capInsets);
    return true;
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets) {
    return updateWithSprite(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::updateWithSpriteBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                             const Rect& capInsets) {
    // A missing batch node or texture arrives as a null sprite, which updateWithSprite rejects
    // before touching anything.
    return updateWithSprite(spriteOfBatchNode(batchNode), rect, rotated, capInsets);
}

// Chooses between the insets parsed from a nine-patch texture and the caller's. Parsed insets win,
// and the caller's are then ignored; a zero result from the texture means it has none for this
// frame, and the caller's are used.
void Scale9Sprite::setupNineSlice(Texture2D* texture, const Rect& capInsets) {
    if (texture && texture->hasNinePatchInfo()) {
        const Rect parsed = texture->getSpriteFrameCapInsets(_spriteFrame);
        if (!parsed.equals(Rect::ZERO)) {
            // Cuts the marker border off the visible rectangle: (0, 0) with size 50 x 50 becomes
            // (1.3, 1.3) with size 48 x 48. This comes before setCapInsets, which clamps the
            // centre to the rectangle's size.
            Rect inner = _rect;
            inner.origin.x += kPatchBorderShift;
            inner.origin.y += kPatchBorderShift;
            inner.size.width -= 2;
            inner.size.height -= 2;
            setTextureRect(inner, _rectRotated, inner.size);
            _isPatch9 = true;
            setCapInsets(parsed);
        }
    }
    if (!_isPatch9) setCapInsets(capInsets);
}

// --- insets --------------------------------------------------------------------------------------

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    const Size original = _originalContentSize;
    Rect insets = capInsets;
    // Zero insets mean equal thirds: a 90 x 60 image gets a centre at (30, 20) of size 30 x 20,
    // leaving 30 points on the right and 20 at the bottom.
    if (insets.equals(Rect::ZERO)) {
        insets = Rect(original.width / 3, original.height / 3, original.width / 3, original.height / 3);
    }
    // Each value is checked alone. A start beyond the image falls back to 0 and an oversized
    // extent to 1, not to the image's size: in an image 60 wide, a width of 80 becomes 1.
    if (insets.origin.x > original.width) insets.origin.x = 0;
    if (insets.origin.y > original.height) insets.origin.y = 0;
    if (insets.size.width > original.width) insets.size.width = 1;
    if (insets.size.height > original.height) insets.size.height = 1;

    // Stored as distances from the four edges of the untrimmed image, before trimming is
    // considered, so applyStoredInsets can rebuild the same rectangle.
    _insetLeft = insets.origin.x;
    _insetTop = insets.origin.y;
    _insetRight = original.width - _insetLeft - insets.size.width;
    _insetBottom = original.height - _insetTop - insets.size.height;

    // From the untrimmed image to the trimmed one inside the texture rectangle.
    const Size trimmed = _rect.size;
    // Subtracts the margin trimmed off the left and top. The offset's y points up while insets
    // count down, hence the opposite signs. For a 100 x 100 original trimmed to 80 x 60 with
    // offset (5, -10), the margins are 15 and 30, so insets at (20, 30) start at (5, 0).
    const float x = insets.origin.x - ((original.width - trimmed.width) / 2 + _unflippedOffset.x);
    const float y = insets.origin.y - ((original.height - trimmed.height) / 2 - _unflippedOffset.y);
    // Insets that begin past the trimmed image would give a centre of negative
    // size: the centre stays inside the texture rectangle.
    const float left = std::clamp(x, 0.0f, trimmed.width);
    const float top = std::clamp(y, 0.0f, trimmed.height);
    // The far edge is clamped as well, then the clamped start is taken off. With a trimmed width
    // of 40, x = -20 and an inset width of 30, left is 0 and the far edge 10, so the centre is 10
    // wide. With x = 50 both edges land on 40 and the width is 0.
    const float width = std::max(0.0f, std::min(trimmed.width, x + insets.size.width) - left);
    const float height = std::max(0.0f, std::min(trimmed.height, y + insets.size.height) - top);

    // In SIMPLE mode the edge insets above are still recorded but the centre is left alone, so the
    // whole image keeps stretching. Polygon sprites do not get a centre rectangle here.
    if (_renderingType == RenderingType::SLICE && _renderMode != RenderMode::POLYGON) {
        setCenterRect(Rect(left, top, width, height));
    }
}

Rect Scale9Sprite::getCapInsets() const { return getCenterRect(); }

void Scale9Sprite::applyStoredInsets() {
    // Turns edge distances back into a rectangle: in an image 100 wide, a left inset of 30 and a
    // right inset of 20 give a width of 50.
    const Size original = _originalContentSize;
    setCapInsets(Rect(_insetLeft, _insetTop, original.width - _insetLeft - _insetRight,
                      original.height - _insetTop - _insetBottom));
}

void Scale9Sprite::setInsetLeft(float value) {
    _insetLeft = value;
    // In SIMPLE mode the value is just stored, and takes effect when setRenderingType switches
    // back to SLICE. The other three setters work the same way.
    if (_renderingType == RenderingType::SLICE) applyStoredInsets();
}
void Scale9Sprite::setInsetTop(float value) {
    _insetTop = value;
    if (_renderingType == RenderingType::SLICE) applyStoredInsets();
}
void Scale9Sprite::setInsetRight(float value) {
    _insetRight = value;
    if (_renderingType == RenderingType::SLICE) applyStoredInsets();
}
void Scale9Sprite::setInsetBottom(float value) {
    _insetBottom = value;
    if (_renderingType == RenderingType::SLICE) applyStoredInsets();
}

// --- modes ---------------------------------------------------------------------------------------

void Scale9Sprite::setRenderingType(RenderingType type) {
    if (_renderMode == RenderMode::POLYGON || _renderingType == type) return;
    // Set before the insets are reapplied, because setCapInsets tests this field and would skip
    // the centre rectangle if it still said SIMPLE.
    _renderingType = type;
    if (type == RenderingType::SIMPLE) {
        // A centre covering the whole image leaves no borders, so all of it stretches.
        setCenterRectNormalized(Rect(0, 0, 1, 1));
    } else {
        applyStoredInsets();
    }
}

void Scale9Sprite::setScale9Enabled(bool enabled) {
    if (_renderMode == RenderMode::POLYGON) return;
    setRenderingType(enabled ? RenderingType::SLICE : RenderingType::SIMPLE);
    // Set even when the rendering type was already the requested one, since setRenderingType
    // returns early in that case.
    setStretchEnabled(enabled);
}

void Scale9Sprite::setState(State state) {
    // Asking for the current state returns early and leaves the program state alone, including one
    // set from outside this method.
    if (_brightState == state) return;
    _brightState = state;
    switch (state) {
        case State::NORMAL:
            setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(
                GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, _texture));
            break;
        case State::GRAY:
            setGLProgramState(
                GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_GRAYSCALE, _texture));
            break;
    }
}

void Scale9Sprite::copyTo(Scale9Sprite* copy) const {
    // Initialising comes first so that the mode, size, transform and colour copied below are
    // applied on top of the shared frame.
    copy->initWithSpriteFrame(getSpriteFrame(), getCapInsets());
    copy->setRenderingType(_renderingType);
    copy->setScale9Enabled(_renderingType == RenderingType::SLICE);
    copy->_isPatch9 = _isPatch9;
    copy->_brightState = _brightState;
    copy->setContentSize(getContentSize());
    copy->setPosition(getPosition());
    copy->setScaleX(getScaleX());
    copy->setScaleY(getScaleY());
    copy->setRotation(getRotation());
    // The two skew angles follow the plain rotation so that their separate values are the last
    // ones applied.
    copy->setRotationSkewX(getRotationSkewX());
    copy->setRotationSkewY(getRotationSkewY());
    copy->setColor(getColor());
    copy->setOpacity(getOpacity());
    copy->_originalContentSize = _originalContentSize;
}

}  // namespace stage2d::ui
