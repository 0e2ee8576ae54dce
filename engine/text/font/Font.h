#pragma once

#include <string>

#include "foundation/base/Ref.h"

namespace stage2d {

class FontAtlas;

// Where one character's image lies on its atlas page and how it moves the pen.
// U, V, width and height are in points (pixels divided by the content scale
// factor when the definition was made); offsets and advance are in pixels.
struct FontLetterDefinition {
    float U = 0.0f;
    float V = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int textureID = 0;
    bool validDefinition = false;
    int xAdvance = 0;
};

// A source of glyphs. Each kind makes the atlas its labels draw from.
class Font : public Ref {
public:
    ~Font() override = default;

    // A new atlas with one reference that belongs to the caller; null on failure.
    virtual FontAtlas* createFontAtlas() = 0;
    // Per-letter horizontal kerning in pixels, allocated with new[] (the caller
    // frees it); null for an empty text and for kinds without kerning.
    virtual int* getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters) const = 0;
    // Line height in pixels.
    virtual int getFontMaxHeight() const { return 0; }
};

}  // namespace stage2d
