#pragma once

#include <string>

#include "text/font/Font.h"

namespace stage2d {

class Texture2D;

// A font cut from one image in a grid of equal cells holding consecutive codes
// in reading order from a first code. Its atlas has the image as its only page.
// Main thread only.
class FontCharMap : public Font {
public:
    // From a property list naming the image (relative to the list's folder),
    // the cell size and the first code. Null when the image cannot be loaded.
    static FontCharMap* create(const std::string& plistFile);
    static FontCharMap* create(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
        : _texture(texture), _mapStartChar(startCharMap), _itemWidth(itemWidth), _itemHeight(itemHeight) {}

    FontAtlas* createFontAtlas() override;
    // No kerning: always null, the count untouched.
    int* getHorizontalKerningForTextUTF32(const std::u32string&, int&) const override { return nullptr; }

private:
    Texture2D* _texture;  // the atlas holds the reference
    int _mapStartChar;
    int _itemWidth;
    int _itemHeight;
};

}  // namespace stage2d
