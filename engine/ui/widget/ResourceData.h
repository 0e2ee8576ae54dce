#pragma once

#include <string>

namespace stage2d::ui {

// Which file a widget's look was loaded from: its texture type (a
// `Widget::TextureResType` as int), the file or sprite-frame name, and a
// property-list name (always empty for the widgets here).
struct ResourceData {
    int type = 0;
    std::string file;
    std::string plist;
};

}  // namespace stage2d::ui
