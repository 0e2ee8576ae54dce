#pragma once

#include <string>

#include "foundation/math/Vec2.h"
#include "text/font/BMFontConfiguration.h"
#include "text/font/Font.h"

namespace stage2d {

// A bitmap font: a parsed description and its page image. Its atlas is filled
// once, with the page image as its only page. Configurations are cached per
// description file name until purgeCachedData. Main thread only.
class FontFNT : public Font {
public:
    // Null when the description or its page image cannot be loaded. Handed to
    // the autorelease pool.
    static FontFNT* create(const std::string& fntFilePath, const Vec2& imageOffset = Vec2::ZERO);

    FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset);
    ~FontFNT() override;

    FontAtlas* createFontAtlas() override;
    // Element i (from 1) is the kerning of the pair (letter i - 1, letter i),
    // applied before letter i, as TrueType fonts give it; element 0 is 0.
    int* getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters) const override;
    int getHorizontalKerningForChars(uint32_t first, uint32_t second) const;

    int getOriginalFontSize() const;
    void setFontSize(float fontSize) { _fontSize = fontSize; }
    BMFontConfiguration* getConfiguration() const { return _configuration; }

    static BMFontConfiguration* loadFNTConfiguration(const std::string& fntFile);
    static void purgeCachedData();
    static void reloadBMFontResource(const std::string& fntFilePath);

private:
    BMFontConfiguration* _configuration;
    Vec2 _imageOffset;
    float _fontSize = 0.0f;
};

}  // namespace stage2d
