/*
 * Holds a table of portrait screen sizes and finds the entry that matches a given window size. The
 * table is filled once, in the constructor, and not changed afterwards, so an index from the
 * lookup stays valid for getScreenSize.
 */
#include "app/shell/ScreenSizePresets.h"

#include <algorithm>

#include "foundation/base/NumberConversions.h"

namespace stage2d {

ScreenSizePresets* ScreenSizePresets::getInstance() {
    static ScreenSizePresets s_instance;
    return &s_instance;
}

ScreenSizePresets::ScreenSizePresets()
    : _screenSizes{
          {"iPhone 3Gs (320x480)", 320, 480},       {"iPhone 4 (640x960)", 640, 960},
          {"iPhone 5 (640x1136)", 640, 1136},       {"iPhone 6 (750x1334)", 750, 1334},
          {"iPhone 6Plus (1242x2208)", 1242, 2208}, {"iPad (768x1024)", 768, 1024},
          {"iPad Retina (1536x2048)", 1536, 2048},  {"Android (480x800)", 480, 800},
          {"Android (480x854)", 480, 854},          {"Android (540x960)", 540, 960},
          {"Android (600x1024)", 600, 1024},        {"Android (720x1280)", 720, 1280},
          {"Android (800x1280)", 800, 1280},        {"Android (1080x1920)", 1080, 1920},
      } {}

int ScreenSizePresets::findScreenSize(const Size& size) const {
    // Truncating and sorting the sides lets one portrait table serve both orientations: 960.5 x
    // 640 becomes 640 x 960 and gives index 1.
    const int a = truncateToInt32(size.width);
    const int b = truncateToInt32(size.height);
    const int width = std::min(a, b);
    const int height = std::max(a, b);
    for (std::size_t i = 0; i < _screenSizes.size(); ++i) {
        if (_screenSizes[i].width == width && _screenSizes[i].height == height) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace stage2d
