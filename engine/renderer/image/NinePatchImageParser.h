#pragma once

#include <cstdint>
#include <string>

#include "foundation/math/Rect.h"
#include "foundation/math/Vec2.h"

namespace stage2d {

class Image;

// Reads the cap insets of a nine-patch picture (a PNG named "*.9.png") from
// its marker pixels: an opaque run in the frame's top row marks the
// horizontally stretchable span, one in its left column the vertical one.
// The frame is the whole image or one sprite frame of an atlas, possibly
// stored rotated by 90 degrees (its markers then sit in the stored region's
// top row and rightmost column).
//
// RGBA8888 images are read by their alpha; RGB888 images, which have none,
// take black pixels as markers. Pixels outside the image count as transparent:
// the scan reads one pixel past the frame, which at the image's edge would
// otherwise be the next row's first pixel, and a frame may lie about its size
// (the scan stops at the image's edge). A frame whose origin lies outside the
// image has no insets.
// The image is not retained; main thread.
class NinePatchImageParser {
public:
    NinePatchImageParser() = default;
    explicit NinePatchImageParser(Image* image);
    NinePatchImageParser(Image* image, const Rect& frame, bool rotated);
    virtual ~NinePatchImageParser() = default;

    void setSpriteFrameInfo(Image* image, const Rect& frame, bool rotated);
    // In points: the pixel insets divided by the content scale factor.
    Rect parseCapInset() const;

    // At least 7 characters, ending in ".9.png" (case-sensitive).
    static bool isNinePatchImage(const std::string& filepath);

private:
    enum class Direction { Horizontal, Vertical };

    int64_t getFrameWidth() const;
    int64_t getFrameHeight() const;
    struct Pixel {
        int64_t x, y;
    };
    // A frame whose origin is not a pixel of the image has no markers.
    bool frameOriginInImage() const;
    bool inImage(Pixel pixel) const;
    // The first pixel the scan in that direction reads.
    Pixel getPixelOrigin(Direction direction) const;
    // (start index, end index) of the opaque run, relative to the frame.
    Vec2 parseHorizontalMargin() const;
    Vec2 parseVerticalMargin() const;
    Vec2 parseMargin(Direction direction) const;
    int alphaAt(Pixel pixel) const;

    Image* _image = nullptr;
    Rect _imageFrame;
    bool _isRotated = false;
};

}  // namespace stage2d
