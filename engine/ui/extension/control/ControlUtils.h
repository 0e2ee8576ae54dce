#pragma once

#include "foundation/math/Rect.h"
#include "foundation/math/Vec2.h"

#include <string>

namespace stage2d {
class Node;
class Sprite;
}  // namespace stage2d

namespace stage2d::extension {

// Helpers the controls share: sprite placement from the sprite-frame cache,
// rectangle union and the RGB/HSV conversions (double precision).
class ControlUtils {
public:
    struct RGBA {
        double r = 0, g = 0, b = 0, a = 0;  // each 0 to 1
    };
    // h in degrees from 0 to 360; -1 or not-a-number where the hue is undefined
    // (black, grey), which is how hsvToRgb tells the two apart.
    struct HSV {
        double h = 0, s = 0, v = 0;
    };

    // A sprite of the named cached frame, placed in `target` at `position`
    // with `anchor`; null when the frame is unknown.
    static Sprite* placeSprite(const std::string& spriteFrameName, Node* target, const Vec2& position,
                               const Vec2& anchor);
    static Rect unionOfRects(const Rect& a, const Rect& b);
    static HSV rgbToHsv(RGBA in);
    static RGBA hsvToRgb(HSV in);
};

}  // namespace stage2d::extension
