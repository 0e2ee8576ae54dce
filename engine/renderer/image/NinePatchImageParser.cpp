#include "renderer/image/NinePatchImageParser.h"

#include "foundation/base/Log.h"
#include "renderer/image/Image.h"
#include "renderer/texture/ContentScaleFactor.h"

namespace stage2d {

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
    return filepath.size() >= 7 && filepath.compare(filepath.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int NinePatchImageParser::getFrameWidth() const {
    return int(_isRotated ? _imageFrame.size.height : _imageFrame.size.width);
}

int NinePatchImageParser::getFrameHeight() const {
    return int(_isRotated ? _imageFrame.size.width : _imageFrame.size.height);
}

NinePatchImageParser::Pixel NinePatchImageParser::getPixelOrigin(Direction direction) const {
    const long x = long(_imageFrame.origin.x), y = long(_imageFrame.origin.y);
    if (direction == Direction::Vertical && _isRotated) return {x + long(_imageFrame.size.height) - 1, y};
    return {x, y};
}

int NinePatchImageParser::alphaAt(Pixel pixel) const {
    if (pixel.x < 0 || pixel.y < 0 || pixel.x >= _image->getWidth() || pixel.y >= _image->getHeight()) return 0;
    const long index = pixel.y * _image->getWidth() + pixel.x;
    const unsigned char* data = _image->getData();
    if (_image->getRenderFormat() == PixelFormat::RGBA8888) return data[index * 4 + 3];
    const unsigned char* p = data + index * 3;
    return (p[0] | p[1] | p[2]) == 0 ? 255 : 0;
}

Vec2 NinePatchImageParser::parseMargin(Direction direction) const {
    const bool horizontal = direction == Direction::Horizontal;
    const int start = int(horizontal ? _imageFrame.origin.x : _imageFrame.origin.y);
    const int end = start + (horizontal ? getFrameWidth() : getFrameHeight());
    if (start > end) return Vec2(0, 0);
    const Pixel origin = getPixelOrigin(direction);
    auto pixel = [&](int i) { return horizontal ? Pixel{origin.x + i, origin.y} : Pixel{origin.x, origin.y + i}; };
    int startIndex = 0, endIndex = 0;
    int previous = alphaAt(origin);
    for (int i = 0;; ++i) {
        const int alpha = alphaAt(pixel(i));
        if (alpha != previous) {
            if (alpha == 0) {
                endIndex = i;
                break;
            }
            startIndex = i;
        }
        if (start + i >= end) {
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
    const Vec2 h = parseHorizontalMargin();
    const Vec2 v = parseVerticalMargin();
    Rect insets = _isRotated ? Rect(v.y, _imageFrame.size.height - h.y, v.y - v.x, h.y - h.x)
                             : Rect(h.x, v.x, h.y - h.x, v.y - v.x);
    const float scale = contentScaleFactor();
    return Rect(insets.origin.x / scale, insets.origin.y / scale, insets.size.width / scale,
                insets.size.height / scale);
}

}  // namespace stage2d
