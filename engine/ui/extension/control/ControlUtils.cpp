/*
 * Stateless helpers that place a sprite from a cached frame, join two rectangles and convert
 * colours between RGB and HSV. The two conversions share a convention for colours without a hue:
 * rgbToHsv marks them in h, and hsvToRgb reads the mark when the saturation is zero.
 */
#include "ui/extension/control/ControlUtils.h"

#include "foundation/base/NumberConversions.h"
#include "scene/sprite/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace stage2d::extension {

Sprite* ControlUtils::placeSprite(const std::string& spriteFrameName, Node* target, const Vec2& position,
                                  const Vec2& anchor) {
    Sprite* sprite = Sprite::createWithSpriteFrameName(spriteFrameName);
    if (sprite == nullptr) return nullptr;
    sprite->setPosition(position);
    sprite->setAnchorPoint(anchor);
    if (target != nullptr) target->addChild(sprite);
    return sprite;
}

// The result also covers the gap between the two: ten-wide rectangles starting at x 0 and x 20
// give one of width 30 starting at 0.
Rect ControlUtils::unionOfRects(const Rect& a, const Rect& b) {
    const float x1 = std::min(a.getMinX(), b.getMinX());
    const float y1 = std::min(a.getMinY(), b.getMinY());
    const float x2 = std::max(a.getMaxX(), b.getMaxX());
    const float y2 = std::max(a.getMaxY(), b.getMaxY());
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// The alpha of the input is dropped, and hsvToRgb answers with alpha 1, so a caller that needs it
// has to carry it across.
ControlUtils::HSV ControlUtils::rgbToHsv(RGBA in) {
    HSV out;
    const double max = std::max({in.r, in.g, in.b});
    const double min = std::min({in.r, in.g, in.b});
    out.v = max;
    if (!(max > 0.0)) {
        out.s = 0.0;
        out.h = -1.0;
        return out;
    }
    const double delta = max - min;
    out.s = delta / max;
    // A grey has no hue: not-a-number, which hsvToRgb reads as "give v back".
    if (delta == 0.0) {
        out.h = std::numeric_limits<double>::quiet_NaN();
        return out;
    }
    if (in.r >= max) {
        out.h = (in.g - in.b) / delta;
    } else if (in.g >= max) {
        out.h = 2.0 + (in.b - in.r) / delta;
    } else {
        out.h = 4.0 + (in.r - in.g) / delta;
    }
    out.h *= 60.0;
    // Red with more blue than green comes out negative: (1, 0, 0.5) gives -0.5, then -30 degrees,
    // stored as 330.
    if (out.h < 0.0) out.h += 360.0;
    return out;
}

ControlUtils::RGBA ControlUtils::hsvToRgb(HSV in) {
    RGBA out;
    out.a = 1.0;
    if (in.s <= 0.0) {
        const double grey = std::isnan(in.h) ? in.v : 0.0;
        out.r = out.g = out.b = grey;
        return out;
    }
    double hh = in.h >= 360.0 ? 0.0 : in.h;
    hh /= 60.0;
    // A hue of not-a-number (or out of range) with some saturation falls in
    // the last sector.
    const int64_t i = truncateToInt64(hh);
    // The fraction within the 60-degree sector: with s and v at 1, hue 30 gives sector 0 and 0.5,
    // so t is 0.5 and the colour is (1, 0.5, 0).
    const double ff = hh - static_cast<double>(i);
    const double p = in.v * (1.0 - in.s);
    const double q = in.v * (1.0 - in.s * ff);
    const double t = in.v * (1.0 - in.s * (1.0 - ff));
    switch (i) {
        case 0:
            out.r = in.v, out.g = t, out.b = p;
            break;
        case 1:
            out.r = q, out.g = in.v, out.b = p;
            break;
        case 2:
            out.r = p, out.g = in.v, out.b = t;
            break;
        case 3:
            out.r = p, out.g = q, out.b = in.v;
            break;
        case 4:
            out.r = t, out.g = p, out.b = in.v;
            break;
        default:
            out.r = in.v, out.g = p, out.b = q;
            break;
    }
    return out;
}

}  // namespace stage2d::extension
