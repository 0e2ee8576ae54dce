#pragma once

#include <cstdint>
#include <string>

#include "foundation/base/Types.h"
#include "foundation/math/Size.h"

namespace stage2d {

// Horizontal and vertical placement of text in its box; scripts pass the numbers.
enum class TextHAlignment : int32_t { LEFT = 0, CENTER = 1, RIGHT = 2 };
enum class TextVAlignment : int32_t { TOP = 0, CENTER = 1, BOTTOM = 2 };

struct FontShadow {
    bool _shadowEnabled = false;
    Size _shadowOffset;
    float _shadowBlur = 0.0f;
    float _shadowOpacity = 0.0f;
};

struct FontStroke {
    bool _strokeEnabled = false;
    Color3B _strokeColor = Color3B::BLACK;
    uint8_t _strokeAlpha = 255;
    float _strokeSize = 0.0f;
};

// The style of a text drawn with a system font: labels hand it to textures,
// which hand it to the device's text renderer.
struct FontDefinition {
    std::string _fontName;
    int _fontSize = 0;
    TextHAlignment _alignment = TextHAlignment::CENTER;
    TextVAlignment _vertAlignment = TextVAlignment::TOP;
    // The box to lay the text out in; 0 or less on an axis means unbounded.
    Size _dimensions;
    Color3B _fontFillColor = Color3B::WHITE;
    uint8_t _fontAlpha = 255;
    FontShadow _shadow;
    FontStroke _stroke;
    bool _enableWrap = true;
    // 1 measures without a height limit, 2 shrinks the font until the text
    // fits the box, anything else lays out within the box.
    int _overflow = 0;
};

}  // namespace stage2d
