/*
 * Packs glyph images into page textures and records where each character's image lies.
 * prepareLetterDefinitions picks the characters without a definition, maps them to font codes,
 * gets their bitmaps, and places them left to right in rows as tall as their tallest cell. Images
 * are drawn into _pageData, which holds the current page only, and uploadBand sends the touched
 * rows to that page's texture. The pen, row height and page number persist between calls, so a
 * later text goes on where the last one stopped.
 */
#include "text/font/FontAtlas.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "text/font/FontFreeType.h"
#include "text/font/TextServices.h"

namespace stage2d {

namespace {

constexpr int kPageBytesA8 = FontAtlas::kPageSize * FontAtlas::kPageSize;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

Texture2D* makePageTexture(const std::vector<unsigned char>& data, PixelFormat format, bool antialias, bool setFilter) {
    auto* texture = new Texture2D();
    if (setFilter) {
        if (antialias) {
            texture->setAntiAliasTexParameters();
        } else {
            texture->setAliasTexParameters();
        }
    }
    const int size = FontAtlas::kPageSize;
    texture->initWithData(data.data(), static_cast<ssize_t>(data.size()), format, size, size, Size(size, size));
    return texture;
}

}  // namespace

FontAtlas::FontAtlas(Font& font) : _font(&font) {
    _font->retain();
    // Null for other kinds of font. Their atlases stop here without a page, and the methods that
    // prepare glyphs or purge test this pointer and do nothing.
    _trueTypeFont = dynamic_cast<FontFreeType*>(_font);
    if (!_trueTypeFont) {
        return;
    }
    _lineHeight = static_cast<float>(_font->getFontMaxHeight());
    _fontAscender = _trueTypeFont->getFontAscender();
    _letterEdgeExtend = kLetterEdgeExtend;
    if (_trueTypeFont->isDistanceFieldEnabled()) {
        _letterPadding += 2 * FontFreeType::kDistanceMapSpread;
    }
    size_t pageBytes = kPageBytesA8;
    // An outlined page has two bytes per pixel (AI88), 512 x 512 x 2 = 524288 in all, and the
    // outline adds its size to the line both above and below.
    if (_trueTypeFont->getOutlineSize() > 0.0f) {
        _lineHeight += 2 * _trueTypeFont->getOutlineSize();
        pageBytes *= 2;
    }
    _pageData.assign(pageBytes, 0);
    Texture2D* texture =
        makePageTexture(_pageData, isOutlined() ? PixelFormat::AI88 : PixelFormat::A8, _antialiasEnabled, false);
    addTexture(texture, 0);
    // The page table took its own reference in addTexture; this gives up the one that came from
    // new.
    texture->release();
}

FontAtlas::~FontAtlas() {
    _font->release();
    for (auto& page : _pageTextures) {
        page.second->release();
    }
    if (_gbkConverter != kNoConverter) {
        iconv_close(_gbkConverter);
    }
}

int FontAtlas::largestGlyphImage(bool distanceField) {
    // Without a distance field this is 512 - 2 = 510: such an image plus its edge fills a page
    // side exactly.
    return kPageSize - kLetterEdgeExtend - (distanceField ? 2 * FontFreeType::kDistanceMapSpread : 0);
}

bool FontAtlas::isOutlined() const { return _trueTypeFont && _trueTypeFont->getOutlineSize() > 0.0f; }

void FontAtlas::reset() {
    for (auto& page : _pageTextures) {
        page.second->release();
    }
    _pageTextures.clear();
    _rowHeight = 0;
    _currentPage = 0;
    _penX = 0;
    _penY = 0;
    _letterDefinitions.clear();
}

void FontAtlas::purgeTexturesAtlas() {
    if (!_trueTypeFont) {
        return;
    }
    reset();
    // Holders may let go of the atlas while the first event is delivered: only
    // the pointer value travels on to the second.
    FontAtlas* self = this;
    notifyFontAtlasEvent(kPurgeEvent, self);
    notifyFontAtlasEvent(kResetEvent, self);
}

void FontAtlas::setAliasTexParameters() {
    if (!_antialiasEnabled) {
        return;
    }
    // startNewPage reads this flag, so pages made later get the same filter as those changed here.
    _antialiasEnabled = false;
    for (auto& page : _pageTextures) {
        page.second->setAliasTexParameters();
    }
}

void FontAtlas::setAntiAliasTexParameters() {
    if (_antialiasEnabled) {
        return;
    }
    _antialiasEnabled = true;
    for (auto& page : _pageTextures) {
        page.second->setAntiAliasTexParameters();
    }
}

Texture2D* FontAtlas::getTexture(int pageIndex) const {
    auto it = _pageTextures.find(pageIndex);
    return it == _pageTextures.end() ? nullptr : it->second;
}

void FontAtlas::addTexture(Texture2D* texture, int pageIndex) {
    texture->retain();
    _pageTextures[pageIndex] = texture;
}

bool FontAtlas::getLetterDefinition(char32_t code, FontLetterDefinition& out) const {
    auto it = _letterDefinitions.find(code);
    if (it == _letterDefinitions.end()) {
        return false;
    }
    out = it->second;
    return out.validDefinition;
}

void FontAtlas::addLetterDefinition(char32_t code, const FontLetterDefinition& definition) {
    _letterDefinitions[code] = definition;
}

void FontAtlas::scaleFontLetterDefinition(float scale) {
    for (auto& entry : _letterDefinitions) {
        FontLetterDefinition& d = entry.second;
        d.width *= scale;
        d.height *= scale;
        d.offsetX *= scale;
        d.offsetY *= scale;
        // The truncation cannot be undone: 15 scaled by 0.5 is 7, and scaling by 2 gives 14. A
        // caller that needs the old values must keep a copy of the table.
        d.xAdvance = truncateToInt32(static_cast<float>(d.xAdvance) * scale);
    }
}

std::vector<uint32_t> FontAtlas::convertToGBK(const std::u32string& characters) {
    std::vector<uint32_t> codes(characters.size(), 0);
    // Opened on first use and kept until the destructor. A failure is remembered, so iconv_open is
    // not tried again and characters beyond ASCII get code 0.
    if (_gbkConverter == kNoConverter && !_gbkConverterFailed) {
        _gbkConverter = iconv_open("GBK//TRANSLIT", "UTF-32LE");
        _gbkConverterFailed = _gbkConverter == kNoConverter;
    }
    for (size_t i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        if (c < 0x80) {
            codes[i] = c;
            continue;
        }
        if (_gbkConverterFailed) {
            continue;
        }
        // One character at a time: GBK writes one or two bytes per character
        // (or several for a transliteration), so pairing a whole converted
        // text with its characters by position drifts.
        unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                               static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
        unsigned char out[8] = {};
        char* inPtr = reinterpret_cast<char*>(in);
        size_t inLeft = sizeof in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        // Returns the converter to its initial state, so that a character that failed leaves
        // nothing behind for the next.
        iconv(_gbkConverter, nullptr, nullptr, nullptr, nullptr);
        const size_t result = iconv(_gbkConverter, &inPtr, &inLeft, &outPtr, &outLeft);
        const size_t written = sizeof out - outLeft;
        // Only a two-byte result can be a GBK pair. U+4E2D goes in as 2D 4E 00 00 and comes out as
        // D6 D0, giving 0xD6D0; a transliteration of another length is dropped, and one too long
        // for the buffer makes iconv fail.
        if (result != static_cast<size_t>(-1) && written == 2) {
            codes[i] = (static_cast<uint32_t>(out[0]) << 8) | out[1];
        }
    }
    return codes;
}

void FontAtlas::uploadBand(int startRow, int height) {
    // Keeps the band on the page: 40 rows from row 500 become 12.
    height = std::min(height, kPageSize - startRow);
    if (height <= 0) {
        return;
    }
    const size_t bytesPerPixel = isOutlined() ? 2 : 1;
    Texture2D* page = getTexture(_currentPage);
    if (page) {
        page->updateWithData(_pageData.data() + static_cast<size_t>(startRow) * kPageSize * bytesPerPixel, 0, startRow,
                             kPageSize, height);
    }
}

void FontAtlas::leaveOut(const std::u32string& characters, std::size_t from) {
    log("FontAtlas: %zu characters are not drawn: the atlas's pages would pass %zu MB", characters.size() - from,
        kMaxPageBytes >> 20);
    // Known as characters without an image, so that no layout asks again.
    FontLetterDefinition none;
    none.validDefinition = false;
    // The character at from is the one that did not fit; those after it are marked too, without
    // trying whether a smaller one would.
    for (std::size_t i = from; i < characters.size(); ++i) {
        _letterDefinitions[characters[i]] = none;
    }
}

void FontAtlas::startNewPage() {
    // The buffer is reused for the new page, so old glyphs must be wiped before the texture is
    // made from it. The caller has to upload the finished page first, or its last rows are lost.
    std::fill(_pageData.begin(), _pageData.end(), 0);
    ++_currentPage;
    Texture2D* texture =
        makePageTexture(_pageData, isOutlined() ? PixelFormat::AI88 : PixelFormat::A8, _antialiasEnabled, true);
    addTexture(texture, _currentPage);
    texture->release();
}

bool FontAtlas::prepareLetterDefinitions(const std::u32string& text, PageLimit limit) {
    if (!_trueTypeFont) {
        return false;
    }
    std::u32string newCharacters;
    std::unordered_set<char32_t> seen;
    for (char32_t c : text) {
        // Definitions are added only further down, so the set is what keeps a character repeated
        // in the text from taking two cells.
        if (_letterDefinitions.find(c) == _letterDefinitions.end() && seen.insert(c).second) {
            newCharacters.push_back(c);
        }
    }
    std::vector<uint32_t> fontCodes;
    switch (_trueTypeFont->getEncoding()) {
        case FT_ENCODING_UNICODE:
            fontCodes.assign(newCharacters.begin(), newCharacters.end());
            break;
        case FT_ENCODING_GB2312:
            fontCodes = convertToGBK(newCharacters);
            break;
        default:
            break;
    }
    // Empty when nothing is new, and also for a font with any other encoding, whose characters
    // then get no definition.
    if (fontCodes.empty()) {
        return false;
    }

    const int paddingHalf = _letterPadding / 2;
    const int extendHalf = _letterEdgeExtend / 2;
    const int border = _letterPadding + _letterEdgeExtend;
    // The current row may already hold glyphs from an earlier call. The upload starts at its top
    // because new cells join that same row.
    int startRow = _penY;
    const float scale = contentScaleFactor();

    for (size_t i = 0; i < newCharacters.size(); ++i) {
        FontLetterDefinition def;
        long bitmapWidth = 0;
        long bitmapHeight = 0;
        Rect rect;
        int advance = 0;
        unsigned char* bitmap = _trueTypeFont->getGlyphBitmap(fontCodes[i], bitmapWidth, bitmapHeight, rect, advance);
        if (bitmap && bitmapWidth > 0 && bitmapHeight > 0) {
            def.width = rect.size.width + static_cast<float>(border);
            def.height = rect.size.height + static_cast<float>(border);
            def.offsetX = rect.origin.x - static_cast<float>(paddingHalf + extendHalf);
            def.offsetY =
                static_cast<float>(_fontAscender) + rect.origin.y - static_cast<float>(paddingHalf + extendHalf);
            // The cell covers what is drawn (the definition) and what is
            // copied (the image with its border), whichever is larger.
            const int cellWidth = std::max(truncateToInt32(def.width), static_cast<int>(bitmapWidth) + border);
            const int cellHeight = std::max(truncateToInt32(def.height), static_cast<int>(bitmapHeight) + border);
            if (_penX + cellWidth > kPageSize || _penY + cellHeight > kPageSize) {
                _penY += _rowHeight;
                _rowHeight = 0;
                _penX = 0;
                // A page keeps room for a line below its last row, and for
                // the whole of a cell taller than a line.
                if (static_cast<float>(_penY) + _lineHeight + static_cast<float>(border) >= kPageSize ||
                    _penY + cellHeight > kPageSize) {
                    // Pages count from 0, so there are _currentPage + 1 now and one more after
                    // this. With 262144 bytes a page, page 255 may still be opened, as 256 pages
                    // make exactly 64 MB, but page 256 may not.
                    const bool full = static_cast<std::size_t>(_currentPage + 2) * _pageData.size() > kMaxPageBytes;
                    if (limit == PageLimit::CurrentPage || full) {
                        // Only outlined bitmaps are freed by this method, and only on the paths
                        // that do not hand them to renderCharAt.
                        if (isOutlined()) {
                            delete[] bitmap;
                        }
                        // When only the page limit stopped the loop, the remaining characters stay
                        // unknown, so that a later call can try them again.
                        if (full) {
                            leaveOut(newCharacters, i);
                        }
                        break;
                    }
                    uploadBand(startRow, kPageSize - startRow);
                    startRow = 0;
                    _penY = 0;
                    startNewPage();
                }
            }
            _rowHeight = std::max(_rowHeight, cellHeight);
            _trueTypeFont->renderCharAt(_pageData.data(), kPageSize, _penX + extendHalf, _penY + extendHalf, bitmap,
                                        bitmapWidth, bitmapHeight);
            def.U = static_cast<float>(_penX);
            def.V = static_cast<float>(_penY);
            def.textureID = _currentPage;
            def.validDefinition = true;
            _penX += cellWidth + 1;
            def.width /= scale;
            def.height /= scale;
            def.U /= scale;
            def.V /= scale;
        } else {
            if (isOutlined() && bitmap) {
                delete[] bitmap;
            }
            // A character without an image, such as a space, is valid if it moves the pen. An
            // invalid one is stored as well, which keeps later calls from asking the font again.
            def.validDefinition = advance != 0;
            _penX += 1;
        }
        def.xAdvance = advance;
        _letterDefinitions[newCharacters[i]] = def;
    }
    // Covers startRow to the bottom of the current row: with startRow 0, _penY 40 and _rowHeight
    // 20, 60 rows. It also runs after an early break, so glyphs already placed still reach the
    // texture.
    uploadBand(startRow, _rowHeight + _penY - startRow);
    return true;
}

}  // namespace stage2d
