#pragma once

#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include "foundation/base/Data.h"
#include "foundation/math/Rect.h"
#include "text/font/Font.h"

namespace stage2d {

// Which glyphs a TrueType atlas renders when it is made.
enum class GlyphCollection : int32_t { DYNAMIC = 0, PRINTABLE_ASCII = 1, ASCII_LATIN1 = 2, CUSTOM = 3 };

class FreeTypeLibrary;
class StrikePictures;

// A TrueType (or any FreeType-readable) font at one pixel size, optionally with
// an outline stroked around each glyph or with distance-field glyphs. Faces of
// one file are opened from one in-memory copy of it.
//
// Ownership: every font keeps the file's bytes and the FreeType library alive
// (shared ownership), so shutting FreeType down or dropping the file cache
// while fonts live only lets go of the process's own reference. The atlas holds
// the font; the font points at its atlas without a reference. Main thread only.
class FontFreeType : public Font {
public:
    static constexpr int kDistanceMapSpread = 3;

    // Null when the file cannot be read or opened, has no usable character map
    // or the size cannot be set (NaN or infinite among them). The result carries its creation reference.
    static FontFreeType* create(const std::string& fontName, float fontSize, GlyphCollection glyphs,
                                const char* customGlyphs, bool distanceFieldEnabled = false, int outline = 0);

    FontFreeType(bool distanceFieldEnabled, float outline);
    ~FontFreeType() override;

    FontAtlas* createFontAtlas() override;
    int* getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters) const override;
    int getFontMaxHeight() const override { return _lineHeight; }

    int getHorizontalKerningForChars(uint32_t first, uint32_t second) const;
    int getFontAscender() const;
    const char* getFontFamily() const;
    bool isDistanceFieldEnabled() const { return _distanceFieldEnabled; }
    float getOutlineSize() const { return _outlineSize; }
    FT_Encoding getEncoding() const { return _encoding; }

    // The glyph set's text: the custom text for CUSTOM, null for DYNAMIC.
    const char* getGlyphCollection() const;
    void setGlyphCollection(GlyphCollection glyphs, const char* customGlyphs = nullptr);

    // The image of a glyph (null when there is none) with its size in pixels,
    // its rectangle relative to the pen and baseline, and its advance. Plain
    // images are one byte a pixel, rows of exactly `width` bytes, whatever form
    // FreeType rendered them in, and belong to the font (valid until the next
    // glyph); outlined ones (two bytes a pixel) belong to the caller and are
    // freed by renderCharAt. A glyph is refused (null and advance 0, with one
    // log line) before FreeType makes its bitmap when the image would not fit
    // an atlas page (FontAtlas::largestGlyphImage) or when its composite
    // components, or a strike compound's, nest past kMaxCompositeDepth or
    // kMaxCompositeComponents.
    unsigned char* getGlyphBitmap(uint32_t code, long& outWidth, long& outHeight, Rect& outRect, int& xAdvance);
    // Copies an image into a page buffer of pageHeight rows of kPageSize pixels
    // at (x, y); whatever falls outside the page is clipped.
    void renderCharAt(unsigned char* dest, int pageHeight, int x, int y, unsigned char* bitmap, long width,
                      long height);

    static bool initFreeType();
    static FT_Library getFTLibrary();
    // Lets go of the process's library and file cache; live fonts keep theirs.
    static void shutdownFreeType();
    // Drops every cached file whose name contains the text.
    static void releaseFont(const std::string& fontName);
    // How many files the cache holds (for tests of sharing).
    static size_t cachedFontDataCount();
    static bool isFontDataCached(const std::string& fontName);

private:
    bool createFontObject(const std::string& fontName, float fontSize);
    unsigned char* getGlyphBitmapWithOutline(uint32_t code, FT_BBox& bbox);
    // Whether the glyph just loaded (not yet rendered, or only measured) and
    // its outline fit an atlas page (FontAtlas::largestGlyphImage);
    // otherwise one log line naming it.
    bool isGlyphWithinBounds(uint32_t code) const;
    bool isImageWithinBounds(uint32_t code, double width, double height) const;
    // Whether the glyph's composite nesting is within kMaxCompositeDepth and
    // kMaxCompositeComponents; otherwise one log line naming it.
    bool isCompositeNestingAccepted(uint32_t code);
    // Whether the glyph's image in a strike, if it has one at this size, is
    // within the strike picture bounds (StrikePictures.h); otherwise one log
    // line naming it.
    bool isStrikePictureAccepted(uint32_t code);

    std::shared_ptr<FreeTypeLibrary> _library;
    std::shared_ptr<const Data> _fontData;
    FT_Face _face = nullptr;
    FT_Stroker _stroker = nullptr;
    FT_Encoding _encoding = FT_ENCODING_UNICODE;
    std::string _fontName;
    bool _distanceFieldEnabled = false;
    bool _hasCompositeGlyphs = false;
    std::unique_ptr<StrikePictures> _strikePictures;  // null for a face without strike tables
    float _outlineSize = 0.0f;
    int _lineHeight = 0;
    FontAtlas* _fontAtlas = nullptr;
    GlyphCollection _usedGlyphs = GlyphCollection::ASCII_LATIN1;
    std::string _customGlyphs;
    std::vector<unsigned char> _glyphImage;  // the last plain glyph, a byte a pixel
};

}  // namespace stage2d
