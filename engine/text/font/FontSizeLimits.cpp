/*
 * Tests requested font and outline sizes against fixed upper limits, logging the caller's name on
 * refusal.
 */
#include "text/font/FontSizeLimits.h"

#include <cmath>

#include "foundation/base/Log.h"

namespace stage2d {

bool isFontSizeAccepted(float fontSize, const char* who) {
    // Positive infinity fails the comparison; zero and negative sizes pass, so callers must handle
    // those themselves.
    if (!std::isnan(fontSize) && fontSize <= kMaxFontSize) return true;
    log("%s: font size %g is refused (the largest is %g)", who, static_cast<double>(fontSize),
        static_cast<double>(kMaxFontSize));
    return false;
}

bool isOutlineSizeAccepted(int outlineSize, const char* who) {
    if (outlineSize <= kMaxOutlineSize) return true;
    log("%s: outline size %d is refused (the largest is %d)", who, outlineSize, kMaxOutlineSize);
    return false;
}

}  // namespace stage2d
