/*
 * Finds the stretchable area of a nine-patch image from the markers along the first row and first
 * column of a frame. parseCapInset checks the image's format and the frame's origin, scans both
 * directions through parseMargin, and divides the resulting rectangle by the content scale factor.
 * The frame may be a rotated part of a larger sheet, which swaps its sides and moves the start of
 * the vertical scan. The parser works on the image through a plain pointer, so the image must stay
 * alive while it is parsed.
 */
#include "renderer/image/NinePatchImageParser.h"

#include <algorithm>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "renderer/image/Image.h"
#include "renderer/texture/ContentScaleFactor.h"

namespace stage2d {

// Reads the image's size at once, so the pointer must not be null here. The other constructor and
// setSpriteFrameInfo only store it.
NinePatchImageParser::NinePatchImageParser(Image* image)
    : _image(image), _imageFrame(0, 0, float(image->getWidth()), float(image->getHeight())) {}

NinePatchImageParser::NinePatchImageParser(Image* image, const Rect& frame, bool rotated)
    : _image(image), _imageFrame(frame), _isRotated(rotated) {}

void NinePatchImageParser::setSpriteFrameInfo(Image* image, const Rect& frame, bool rotated) {
    _image = image;
    _imageFrame = frame;
    _isRotated = rotated;
}

bool NinePatchImageParser::isNinePatchImage(const std::string& filepath) {
    static const std::string suffix = ".9.png";
    // The suffix has 6 characters, so 7 demands at least one before it: "a.9.png" passes, ".9.png"
    // does not. The test also keeps the subtraction from wrapping on short paths.
    return filepath.size() >= 7 && filepath.compare(filepath.size() - suffix.size(), suffix.size(), suffix) == 0;
}

namespace {
// A frame's size as a whole number of pixels. A sheet may give any float: the
// value is truncated and held within +/-2^31, so sums with positions inside
// the image never overflow (no scan runs past the image anyway).
int64_t framePixels(float size) {
    constexpr int64_t kLimit = int64_t(1) << 31;
    return std::clamp(saturateToInt64(size), -kLimit, kLimit);
}
}  // namespace

// Measured along the image's own axes: a rotated frame of 40 x 20 covers 20 columns and 40 rows.
int64_t NinePatchImageParser::getFrameWidth() const {
    return framePixels(_isRotated ? _imageFrame.size.height : _imageFrame.size.width);
}

int64_t NinePatchImageParser::getFrameHeight() const {
    return framePixels(_isRotated ? _imageFrame.size.width : _imageFrame.size.height);
}

bool NinePatchImageParser::frameOriginInImage() const {
    const float x = _imageFrame.origin.x, y = _imageFrame.origin.y;
    // Compared before truncation, since -0.5 would otherwise become 0 and count as inside. A NaN
    // fails every comparison and is rejected too.
    return x >= 0 && y >= 0 && x < float(_image->getWidth()) && y < float(_image->getHeight());
}

NinePatchImageParser::Pixel NinePatchImageParser::getPixelOrigin(Direction direction) const {
    // Only called once the origin is known to lie inside the image.
    const int64_t x = truncateToInt64(_imageFrame.origin.x), y = truncateToInt64(_imageFrame.origin.y);
    // In a rotated frame the vertical markers lie in its last column in the image: with x = 10 and
    // a height of 20 the scan starts at x = 29.
    if (direction == Direction::Vertical && _isRotated) return {x + framePixels(_imageFrame.size.height) - 1, y};
    return {x, y};
}

bool NinePatchImageParser::inImage(Pixel pixel) const {
    return pixel.x >= 0 && pixel.y >= 0 && pixel.x < _image->getWidth() && pixel.y < _image->getHeight();
}

// RGB888 has no alpha, so pure black stands for an opaque marker and any other colour for
// transparent. Any format but RGBA8888 is indexed at 3 bytes per pixel, which relies on
// parseCapInset admitting only these two.
int NinePatchImageParser::alphaAt(Pixel pixel) const {
    if (!inImage(pixel)) return 0;
    const int64_t index = pixel.y * _image->getWidth() + pixel.x;
    const unsigned char* data = _image->getData();
    if (_image->getRenderFormat() == PixelFormat::RGBA8888) return data[index * 4 + 3];
    const unsigned char* p = data + index * 3;
    return (p[0] | p[1] | p[2]) == 0 ? 255 : 0;
}

// Returns the index where the marker starts and the one just past it: alphas 0, 0, 255, 255, 0
// give (2, 4). A change between two nonzero alphas moves the start, so 0, 128, 255, 0 gives (2,
// 3).
Vec2 NinePatchImageParser::parseMargin(Direction direction) const {
    const bool horizontal = direction == Direction::Horizontal;
    const int64_t start = truncateToInt64(horizontal ? _imageFrame.origin.x : _imageFrame.origin.y);
    const int64_t end = start + (horizontal ? getFrameWidth() : getFrameHeight());
    // Only a negative frame size gets here; a size of zero goes on and stops at the first pixel.
    if (start > end) return Vec2(0, 0);
    const Pixel origin = getPixelOrigin(direction);
    auto pixel = [&](int64_t i) { return horizontal ? Pixel{origin.x + i, origin.y} : Pixel{origin.x, origin.y + i}; };
    int64_t startIndex = 0, endIndex = 0;
    // Seeded with the first pixel, so a marker that begins there keeps start index 0.
    int previous = alphaAt(origin);
    for (int64_t i = 0;; ++i) {
        const Pixel at = pixel(i);
        const int alpha = alphaAt(at);
        if (alpha != previous) {
            if (alpha == 0) {
                endIndex = i;
                break;
            }
            startIndex = i;
        }
        // Past the image every pixel reads transparent, so nothing changes
        // before the frame's end: the scan stops at the image's edge rather
        // than walking a frame's declared size pixel by pixel.
        if (start + i >= end || !inImage(at)) {
            // This test follows the comparison, so the pixel just past the frame is still read and
            // can close a marker that reaches the frame's edge. With no closing change the end
            // stays 0.
            endIndex = 0;
            break;
        }
        previous = alpha;
    }
    return Vec2(float(startIndex), float(endIndex));
}

Vec2 NinePatchImageParser::parseHorizontalMargin() const { return parseMargin(Direction::Horizontal); }

Vec2 NinePatchImageParser::parseVerticalMargin() const { return parseMargin(Direction::Vertical); }

Rect NinePatchImageParser::parseCapInset() const {
    if (!_image || !_image->getData()) return Rect();
    const PixelFormat format = _image->getRenderFormat();
    if (format != PixelFormat::RGBA8888 && format != PixelFormat::RGB888) {
        log("NinePatchImageParser: only RGBA8888 and RGB888 images carry markers");
        return Rect();
    }
    if (!frameOriginInImage()) {
        log("NinePatchImageParser: the frame at (%g, %g) lies outside the %d x %d image; it has no insets",
            double(_imageFrame.origin.x), double(_imageFrame.origin.y), _image->getWidth(), _image->getHeight());
        return Rect();
    }
    const Vec2 h = parseHorizontalMargin();
    const Vec2 v = parseVerticalMargin();
    // With h = (4, 12), v = (3, 9) and a frame height of 20, the upright result is (4, 3, 8, 6)
    // and the rotated one (9, 8, 6, 8).
    Rect insets = _isRotated ? Rect(v.y, _imageFrame.size.height - h.y, v.y - v.x, h.y - h.x)
                             : Rect(h.x, v.x, h.y - h.x, v.y - v.x);
    // Markers are counted in pixels; at a scale of 2, an inset at 4 with width 8 becomes 2 and 4.
    const float scale = contentScaleFactor();
    return Rect(insets.origin.x / scale, insets.origin.y / scale, insets.size.width / scale,
                insets.size.height / scale);
}

}  // namespace stage2d
