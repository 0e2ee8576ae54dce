#pragma once

#include <string>
#include <vector>

#include "foundation/math/Size.h"

namespace stage2d {

// One screen the player window can imitate, in pixels, portrait (width below height).
struct ScreenSizeEntry {
    std::string title;
    int width = 0;
    int height = 0;
};

// The fixed list of phone and tablet screens the player offers, made on first
// use. Main thread only.
class ScreenSizePresets {
public:
    static ScreenSizePresets* getInstance();

    int getScreenSizeCount() const { return static_cast<int>(_screenSizes.size()); }
    // The index must lie below getScreenSizeCount().
    ScreenSizeEntry getScreenSize(int index) const { return _screenSizes.at(static_cast<std::size_t>(index)); }
    // The first entry whose width is the smaller and whose height the larger
    // of the two sides (truncated), whatever the orientation; -1 when none.
    int findScreenSize(const Size& size) const;

private:
    ScreenSizePresets();
    std::vector<ScreenSizeEntry> _screenSizes;
};

}  // namespace stage2d
