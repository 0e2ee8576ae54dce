#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <iconv.h>

#include "foundation/base/Ref.h"
#include "text/font/Font.h"

namespace stage2d {

class FontFreeType;
class Texture2D;

// The glyph images of one font on texture pages, and where each character's
// image lies. TrueType atlases grow on demand: glyphs are rasterised into a
// 512 x 512 page buffer in memory and only the rows touched since the last
// upload are sent to the current page texture. Bitmap and character-map atlases
// have one page, the font's own texture, filled once by their font.
//
// Every glyph cell (the image, its edge and any distance-field spread) lies
// whole on one page: a cell that does not fit beside or below the cells before
// it goes to a new row or a new page. The font refuses images a page cannot
// hold (largestGlyphImage), so no cell is ever cut or shared.
//
// The atlas holds one reference on its font and on every page texture. Main
// thread only (it owns GL).
class FontAtlas : public Ref {
public:
    static constexpr int kPageSize = 512;
    // The memory one TrueType atlas's pages may take (256 pages, 128 with an
    // outline): at 400 points every character took a page of its own, and
    // 8,000 distinct characters took 2 GB. Characters that would need a page
    // past it are not drawn, with a log line; at usual sizes it holds every
    // glyph of a CJK font.
    static constexpr std::size_t kMaxPageBytes = std::size_t{64} << 20;
    // Pixels around every TrueType glyph image in its cell, half on each side.
    static constexpr int kLetterEdgeExtend = 2;
    static constexpr const char* kPurgeEvent = "__cc_PURGE_FONTATLAS";
    static constexpr const char* kResetEvent = "__cc_RESET_FONTATLAS";

    explicit FontAtlas(Font& font);
    ~FontAtlas() override;
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // How far one preparation may fill the atlas: as many pages as the text
    // needs, or only the page being filled (the characters that would need
    // another page stay without a definition until a label asks for them).
    enum class PageLimit { None, CurrentPage };

    // Makes sure every character of the text has a definition (within the
    // limit), in text order. False for atlases that are not TrueType and when
    // nothing was new.
    bool prepareLetterDefinitions(const std::u32string& text, PageLimit limit = PageLimit::None);

    // The largest side in pixels of a glyph image that a page holds with the
    // cell's edge and, for distance fields, the spread around the image.
    static int largestGlyphImage(bool distanceField);

    // Copies the definition and returns its validity; false (out untouched) for
    // an unknown code.
    bool getLetterDefinition(char32_t code, FontLetterDefinition& out) const;
    void addLetterDefinition(char32_t code, const FontLetterDefinition& definition);
    // Scales sizes, offsets and advances (truncated); U and V stay.
    void scaleFontLetterDefinition(float scale);

    Texture2D* getTexture(int pageIndex) const;
    // Takes one reference; a page stored before is replaced without release.
    void addTexture(Texture2D* texture, int pageIndex);

    float getLineHeight() const { return _lineHeight; }
    void setLineHeight(float lineHeight) { _lineHeight = lineHeight; }
    Font* getFont() const { return _font; }

    // TrueType atlases only: resets, then raises the purge and reset events.
    void purgeTexturesAtlas();

    void setAliasTexParameters();
    void setAntiAliasTexParameters();
    bool isAntialiasEnabled() const { return _antialiasEnabled; }

    // The tables the labels read (and the shrink loop saves and restores).
    std::unordered_map<int64_t, Texture2D*>& getPageTextures() { return _pageTextures; }
    std::unordered_map<char32_t, FontLetterDefinition>& getLetterDefinitions() { return _letterDefinitions; }
    int getCurrentPage() const { return _currentPage; }

    // The font code of each character for a GB2312 font: ASCII maps to itself,
    // every other character to its two GBK bytes (first byte high), 0 when it
    // has none.
    std::vector<uint32_t> convertToGBK(const std::u32string& characters);

private:
    void reset();
    void uploadBand(int startRow, int height);
    void startNewPage();
    // Characters [from, end) get no image: the pages are full.
    void leaveOut(const std::u32string& characters, std::size_t from);
    bool isOutlined() const;

    std::unordered_map<int64_t, Texture2D*> _pageTextures;
    std::unordered_map<char32_t, FontLetterDefinition> _letterDefinitions;
    float _lineHeight = 0.0f;
    Font* _font = nullptr;
    FontFreeType* _trueTypeFont = nullptr;
    iconv_t _gbkConverter = reinterpret_cast<iconv_t>(-1);
    bool _gbkConverterFailed = false;
    int _currentPage = 0;
    std::vector<unsigned char> _pageData;
    int _penX = 0;
    int _penY = 0;
    int _letterPadding = 0;
    int _letterEdgeExtend = 0;
    int _fontAscender = 0;
    bool _antialiasEnabled = true;
    int _rowHeight = 0;
};

}  // namespace stage2d
