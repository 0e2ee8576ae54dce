#pragma once

#include "ui/widget/Widget.h"

#include <string>

namespace stage2d {
class Sprite;
}

namespace stage2d::ui {

// Gives `sprite` the image `name` of `type` (a file through the texture cache,
// or a sprite-frame name) and answers whether an image was really loaded. A
// name that loads nothing, or an unknown type, is logged with `owner`; an
// empty name is handed to the sprite as it is and is no image.
bool loadSpriteLook(Sprite* sprite, const std::string& name, Widget::TextureResType type, const char* owner);

}  // namespace stage2d::ui
