/*
 * Opens scalable and bitmap font files with FreeType and produces glyph images, metrics and
 * kerning for an atlas. create checks the sizes, createFontObject reads or shares the file's bytes
 * and opens a face on them, and createFontAtlas makes the atlas and fills in the preset glyphs.
 * For each glyph, getGlyphBitmap measures before it renders and renderCharAt copies the result
 * into a page. Fonts share one FreeType library and, by file name, the font bytes; each holds its
 * own reference to both, so a shutdown or an emptied cache leaves open fonts working.
 */
#include "text/font/FontFreeType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_FONT_FORMATS_H

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/StringUtils.h"
#include "platform/FileUtils.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "text/font/DistanceField.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontSizeLimits.h"
#include "text/font/internal/BdfBitmapBudget.h"
#include "text/font/internal/CompositeNesting.h"
#include "text/font/internal/CompressedBitmapFont.h"
#include "text/font/internal/GlyphCoverage.h"
#include "text/font/internal/StrikePictures.h"
#include "text/font/internal/Woff2Decoding.h"
#include "text/font/internal/WoffInflation.h"

namespace stage2d {

// The FreeType library, alive while the process or any font holds it.
class FreeTypeLibrary {
public:
    FT_Library handle = nullptr;
    ~FreeTypeLibrary() {
        if (handle) {
            FT_Done_FreeType(handle);
        }
    }
};

namespace {

// Returned by reference so that initFreeType can fill the pointer and shutdownFreeType can empty
// it.
std::shared_ptr<FreeTypeLibrary>& processLibrary() {
    static std::shared_ptr<FreeTypeLibrary> library;
    return library;
}

// Font files by name. Each font holds the bytes it was opened from, so the
// cache only shares them: emptying it never pulls bytes from under a face.
std::unordered_map<std::string, std::weak_ptr<const Data>>& fontDataCache() {
    // The map is never deleted, so a font destroyed while the process is exiting still finds it in
    // its destructor.
    static auto* cache = [] {
        auto* map = new std::unordered_map<std::string, std::weak_ptr<const Data>>();
        map->max_load_factor(1.0f);
        return map;
    }();
    return *cache;
}

// The result is UTF-8. PRINTABLE_ASCII gives 95 characters, the 94 from '!' to '~' and then the
// space; other collections than the two named here give an empty string.
std::string glyphSetText(GlyphCollection glyphs) {
    std::string text;
    if (glyphs == GlyphCollection::PRINTABLE_ASCII) {
        for (char c = '!'; c <= '~'; ++c) {
            text.push_back(c);
        }
        text.push_back(' ');
    } else if (glyphs == GlyphCollection::ASCII_LATIN1) {
        text = "\"!";
        for (char c = 35; c <= 126; ++c) {
            text.push_back(c);
        }
        for (unsigned code = 0xA1; code <= 0xFE; ++code) {
            // Codes from 0x80 to 0x7FF take two bytes in UTF-8: 0xE9 becomes 0xC0 | 3 = 0xC3 and
            // 0x80 | 0x29 = 0xA9.
            text.push_back(static_cast<char>(0xC0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        text.push_back(' ');
    }
    return text;
}

}  // namespace

// Repeated calls are cheap and keep the existing library. The shared pointer is set only after
// FreeType has started, so a failure leaves it null and a later call tries again.
bool FontFreeType::initFreeType() {
    auto& library = processLibrary();
    if (library) {
        return true;
    }
    auto created = std::make_shared<FreeTypeLibrary>();
    if (FT_Init_FreeType(&created->handle) != 0) {
        created->handle = nullptr;
        return false;
    }
    library = std::move(created);
    return true;
}

FT_Library FontFreeType::getFTLibrary() {
    initFreeType();
    return processLibrary() ? processLibrary()->handle : nullptr;
}

// Gives up only the process's reference; the library closes when the last font holding it is gone.
// A font created afterwards starts a new library and reads its file again.
void FontFreeType::shutdownFreeType() {
    processLibrary().reset();
    fontDataCache().clear();
}

// Matches any cached name that contains fontName, so "Sans" also drops "fonts/Sans-Bold.ttf", and
// an empty name drops every entry. Open fonts keep their bytes; the next font of that name reads
// the file afresh.
void FontFreeType::releaseFont(const std::string& fontName) {
    auto& cache = fontDataCache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->first.find(fontName) != std::string::npos) {
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

size_t FontFreeType::cachedFontDataCount() {
    size_t count = 0;
    for (const auto& entry : fontDataCache()) {
        // An entry whose bytes no font holds any more can still be in the map, and is not counted.
        count += entry.second.expired() ? 0 : 1;
    }
    return count;
}

bool FontFreeType::isFontDataCached(const std::string& fontName) {
    auto it = fontDataCache().find(fontName);
    return it != fontDataCache().end() && !it->second.expired();
}

// The font is returned with the reference it was made with and is not in the autorelease pool yet;
// createFontAtlas puts it there. A caller that never asks for the atlas has to release the font
// itself.
FontFreeType* FontFreeType::create(const std::string& fontName, float fontSize, GlyphCollection glyphs,
                                   const char* customGlyphs, bool distanceFieldEnabled, int outline) {
    // Refused before anything is rasterised: a glyph of a huge size or
    // outline is a bitmap of gigabytes.
    if (!isFontSizeAccepted(fontSize, "FontFreeType") || !isOutlineSizeAccepted(outline, "FontFreeType")) {
        return nullptr;
    }
    auto* font = new FontFreeType(distanceFieldEnabled, static_cast<float>(outline));
    font->setGlyphCollection(glyphs, customGlyphs);
    if (!font->createFontObject(fontName, fontSize)) {
        // Nothing else holds the font yet, so it is deleted directly. Its destructor closes
        // whatever was opened and drops the cache entry if no other font uses the bytes.
        delete font;
        return nullptr;
    }
    return font;
}

// A constructor cannot report failure: without a library _library stays null, and createFontObject
// then returns false.
FontFreeType::FontFreeType(bool distanceFieldEnabled, float outline) : _distanceFieldEnabled(distanceFieldEnabled) {
    if (!initFreeType()) {
        return;
    }
    _library = processLibrary();
    if (outline > 0.0f) {
        _outlineSize = outline * contentScaleFactor();
        if (FT_Stroker_New(_library->handle, &_stroker) == 0) {
            // The stroker takes its radius in 1/64 pixel, like the outlines: an outline of 2 at
            // content scale 1.5 is 3 pixels, so 192. The miter limit of 0 plays no part with round
            // joins.
            FT_Stroker_Set(_stroker, static_cast<FT_Fixed>(truncateToInt64(_outlineSize * 64)),
                           FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        } else {
            // Without a stroker getGlyphBitmapWithOutline returns null, so getGlyphBitmap gives
            // empty glyphs for this font.
            _stroker = nullptr;
        }
    }
}

FontFreeType::~FontFreeType() {
    // The font's own library reference keeps these valid after a shutdown.
    if (_stroker) {
        FT_Stroker_Done(_stroker);
    }
    // The order matters: the strike pictures were made from the face, and the face reads from
    // _fontData, so the bytes go last. The _library member is destroyed only after this body, when
    // nothing made from it is left.
    _strikePictures.reset();
    if (_face) {
        FT_Done_Face(_face);
    }
    _fontData.reset();
    auto& cache = fontDataCache();
    auto it = cache.find(_fontName);
    // This font's share was dropped just above, so an expired entry means it was the last user. If
    // releaseFont forgot the old bytes and another font has loaded the file since, the entry is
    // alive and stays.
    if (it != cache.end() && it->second.expired()) {
        cache.erase(it);
    }
}

// On failure _face stays null and the caller is expected to delete the font, as create does. Until
// _face is set near the end, each failing path has to close the local face itself.
bool FontFreeType::createFontObject(const std::string& fontName, float fontSize) {
    _fontName = fontName;
    if (!_library) {
        return false;
    }
    auto& cache = fontDataCache();
    auto it = cache.find(fontName);
    if (it != cache.end()) {
        // lock gives null when the last font using these bytes is gone, and the file is then read
        // again.
        _fontData = it->second.lock();
    }
    if (!_fontData) {
        auto data = std::make_shared<Data>(FileUtils::getInstance()->getDataFromFile(fontName));
        if (data->isNull()) {
            return false;
        }
        // Inflated here once for the file: FreeType would inflate a copy for
        // each face (and a compressed bitmap font again at each seek back).
        if (isWoffFont(*data)) {
            *data = inflateWoffFont(*data, fontName);
        } else if (isWoff2Font(*data)) {
            *data = decodeWoff2Font(_library->handle, *data, fontName);
        } else if (isCompressedFont(*data)) {
            *data = inflateCompressedFont(*data, fontName);
        }
        // Checked a second time because unpacking can fail and leave no data.
        if (data->isNull()) {
            return false;
        }
        // FreeType makes every bitmap a BDF font declares when it opens it.
        if (isBdfFont(*data) && !areBdfBitmapsWithinBounds(*data, fontName)) {
            return false;
        }
        // Stored only after unpacking and the checks, so a later font sharing this entry gets
        // plain font data and repeats neither.
        cache[fontName] = data;
        _fontData = std::move(data);
    }
    FT_Face face = nullptr;
    // FreeType does not copy the memory it is given, so _fontData must outlive the face. Index 0
    // opens the first face of a collection.
    if (FT_New_Memory_Face(_library->handle, _fontData->getBytes(), static_cast<FT_Long>(_fontData->getSize()), 0,
                           &face) != 0) {
        return false;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        // Fonts without a Unicode map, symbol fonts for example, use their first map that names an
        // encoding. Character codes are then looked up in that map as they are, without
        // conversion.
        FT_CharMap chosen = nullptr;
        for (int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding != FT_ENCODING_NONE) {
                chosen = face->charmaps[i];
                break;
            }
        }
        // A font with no usable character map is refused, since no code could be turned into a
        // glyph.
        if (!chosen || FT_Select_Charmap(face, chosen->encoding) != 0) {
            FT_Done_Face(face);
            return false;
        }
        _encoding = chosen->encoding;
    }
    // FreeType raises any size below one pixel to one, so a size that is not a
    // number at all would quietly become a 1-pixel font: refuse it instead.
    const double scaledSize = 64.0 * fontSize * contentScaleFactor();
    if (!std::isfinite(scaledSize)) {
        FT_Done_Face(face);
        return false;
    }
    // The size is in 1/64 point, and at 72 dots per inch a point is a pixel: size 24 at content
    // scale 2 gives 3072, or 48 pixels.
    const auto size = static_cast<FT_F26Dot6>(saturateToInt64(scaledSize));
    if (FT_Set_Char_Size(face, size, size, 72, 72) != 0) {
        FT_Done_Face(face);
        return false;
    }
    _face = face;
    // Only glyf outlines have composite glyphs that FreeType follows itself.
    _hasCompositeGlyphs = std::strcmp(FT_Get_Font_Format(face), "TrueType") == 0;
    _strikePictures = StrikePictures::forFace(face);
    // Metrics are in 1/64 pixel and the descender is negative below the baseline: 2304 - (-768) =
    // 3072, which shifts down to 48 pixels.
    _lineHeight = static_cast<int>((_face->size->metrics.ascender - _face->size->metrics.descender) >> 6);
    return true;
}

// A font has one atlas: later calls return the same pointer and do not autorelease the font a
// second time.
FontAtlas* FontFreeType::createFontAtlas() {
    if (_fontAtlas) {
        return _fontAtlas;
    }
    _fontAtlas = new FontAtlas(*this);
    // A DYNAMIC font starts with an empty atlas. A preset text that is not valid UTF-8 adds no
    // glyphs either, but the atlas is still returned.
    if (_usedGlyphs != GlyphCollection::DYNAMIC) {
        std::u32string utf32;
        const char* glyphs = getGlyphCollection();
        // A distance field costs a transform of every pixel of each glyph's
        // cell: the preset glyphs fill at most the first page, and the rest
        // wait for a label that shows them (95 glyphs at 512 points took
        // seconds where the label's own four letters took half a second).
        const auto limit = _distanceFieldEnabled ? FontAtlas::PageLimit::CurrentPage : FontAtlas::PageLimit::None;
        if (glyphs && StringUtils::UTF8ToUTF32(glyphs, utf32)) {
            _fontAtlas->prepareLetterDefinitions(utf32, limit);
        }
    }
    // From the end of the frame the atlas's reference alone keeps the font.
    autorelease();
    return _fontAtlas;
}

// The result is the caller's to delete[]. A font without kerning data still gives an array, all
// zeros; null means empty text or no open face, and without a face outNumLetters is left as it
// was.
int* FontFreeType::getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters) const {
    if (!_face) {
        return nullptr;
    }
    outNumLetters = static_cast<int>(text.size());
    if (text.empty()) {
        return nullptr;
    }
    int* kerning = new int[text.size()]();
    if (FT_HAS_KERNING(_face)) {
        for (size_t i = 1; i < text.size(); ++i) {
            kerning[i] = getHorizontalKerningForChars(text[i - 1], text[i]);
        }
    }
    return kerning;
}

int FontFreeType::getHorizontalKerningForChars(uint32_t first, uint32_t second) const {
    if (!_face) {
        return 0;
    }
    const FT_UInt firstIndex = FT_Get_Char_Index(_face, first);
    const FT_UInt secondIndex = FT_Get_Char_Index(_face, second);
    // Index 0 is the missing-glyph shape, so a pair with a character the font lacks gets no
    // kerning.
    if (firstIndex == 0 || secondIndex == 0) {
        return 0;
    }
    FT_Vector vector;
    if (FT_Get_Kerning(_face, firstIndex, secondIndex, FT_KERNING_DEFAULT, &vector) != 0) {
        return 0;
    }
    // The kerning is in 1/64 pixel and usually negative: -128 moves the second letter 2 pixels
    // closer.
    return static_cast<int>(vector.x >> 6);
}

int FontFreeType::getFontAscender() const { return _face ? static_cast<int>(_face->size->metrics.ascender >> 6) : 0; }

const char* FontFreeType::getFontFamily() const { return _face ? _face->family_name : nullptr; }

// The preset texts are built once and stay valid for the life of the process. The custom text
// belongs to the font, and its pointer is good only until setGlyphCollection changes it. DYNAMIC
// gives null.
const char* FontFreeType::getGlyphCollection() const {
    static const std::string printable = glyphSetText(GlyphCollection::PRINTABLE_ASCII);
    static const std::string latin1 = glyphSetText(GlyphCollection::ASCII_LATIN1);
    switch (_usedGlyphs) {
        case GlyphCollection::PRINTABLE_ASCII:
            return printable.c_str();
        case GlyphCollection::ASCII_LATIN1:
            return latin1.c_str();
        case GlyphCollection::CUSTOM:
            return _customGlyphs.c_str();
        default:
            return nullptr;
    }
}

void FontFreeType::setGlyphCollection(GlyphCollection glyphs, const char* customGlyphs) {
    _usedGlyphs = glyphs;
    if (glyphs == GlyphCollection::CUSTOM) {
        // Copied, so the caller's string need not outlive the call; null counts as an empty set.
        _customGlyphs = customGlyphs ? customGlyphs : "";
    }
}

// Without an outline the result points into _glyphImage, which the next call overwrites, and must
// not be deleted. With an outline it is a new[] array of two bytes per pixel, which renderCharAt
// deletes after copying. Null with an advance is a blank glyph such as a space; failures give null
// with zero size and advance, and may leave outWidth and outHeight unset.
unsigned char* FontFreeType::getGlyphBitmap(uint32_t code, long& outWidth, long& outHeight, Rect& outRect,
                                            int& xAdvance) {
    auto empty = [&]() -> unsigned char* {
        outRect.size.width = 0;
        outRect.size.height = 0;
        xAdvance = 0;
        return nullptr;
    };
    if (!_face) {
        return empty();
    }
    // A composite glyph is walked before FreeType loads it: FreeType follows
    // its components on the stack as deep as the file nests them. A colour
    // strike's picture is looked at too: FreeType decodes it while loading,
    // side data and all.
    if (!isCompositeNestingAccepted(code) || !isStrikePictureAccepted(code)) {
        return empty();
    }
    FT_Int32 flags = FT_LOAD_NO_AUTOHINT;
    // Hinting would bend the outline to the pixel grid of this one size; a distance field keeps
    // the unfitted shape.
    if (_distanceFieldEnabled) {
        flags |= FT_LOAD_NO_HINTING;
    }
    // Measured, then made: an outline is loaded but not yet rendered, and a
    // bitmap glyph (a strike's, or a picture in a colour strike) only tells
    // its size, from the strike or the picture's header. For bitmap glyphs
    // FreeType makes the bitmap while loading, so a picture that claims
    // gigabytes must be refused before the load that makes it.
    if (FT_Load_Char(_face, code, flags | FT_LOAD_BITMAP_METRICS_ONLY) != 0 || !isGlyphWithinBounds(code)) {
        return empty();
    }
    if (_face->glyph->format == FT_GLYPH_FORMAT_BITMAP) {
        // The metrics-only load above may leave a bitmap glyph without pixels, so it is loaded
        // again now that its size has been accepted.
        if (!_face->glyph->bitmap.buffer && FT_Load_Char(_face, code, flags | FT_LOAD_RENDER) != 0) {
            return empty();
        }
    } else if (FT_Render_Glyph(_face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return empty();
    }
    const FT_Glyph_Metrics& metrics = _face->glyph->metrics;
    outRect.origin.x = static_cast<float>(metrics.horiBearingX >> 6);
    // FreeType measures the bearing upwards from the baseline, while the rectangle's y runs
    // downwards: a top 20 pixels above the baseline gives -20.
    outRect.origin.y = static_cast<float>(-(metrics.horiBearingY >> 6));
    outRect.size.width = static_cast<float>(metrics.width >> 6);
    outRect.size.height = static_cast<float>(metrics.height >> 6);
    xAdvance = static_cast<int>(static_cast<unsigned long>(metrics.horiAdvance) >> 6);
    if (!copyGlyphCoverage(_library->handle, _face->glyph->bitmap, _glyphImage)) {
        return empty();
    }
    outWidth = _face->glyph->bitmap.width;
    outHeight = _face->glyph->bitmap.rows;
    unsigned char* image = _glyphImage.empty() ? nullptr : _glyphImage.data();
    if (_outlineSize <= 0.0f || !image) {
        return image;
    }

    // Loading the outline reuses the glyph slot; the coverage is the font's own.
    const long glyphWidth = outWidth;
    const long glyphHeight = outHeight;
    const std::vector<unsigned char>& copy = _glyphImage;
    FT_BBox bbox;
    unsigned char* outline = getGlyphBitmapWithOutline(code, bbox);
    // With an outline set, a glyph that has no vector shape to stroke, such as a picture, comes
    // out empty.
    if (!outline) {
        return empty();
    }
    // Back to FreeType's upward y, in whole pixels, to compare with the stroke's box. A 10 x 22
    // glyph at origin (2, -20) spans x 2 to 12 and y -2 to 20.
    const long glyphMinX = truncateToInt64(outRect.origin.x);
    const long glyphMaxX = glyphMinX + glyphWidth;
    const long glyphMaxY = truncateToInt64(-outRect.origin.y);
    const long glyphMinY = -glyphHeight - truncateToInt64(outRect.origin.y);
    // The box was already fitted to whole pixels, so the shifts lose nothing.
    const long outlineMinX = bbox.xMin >> 6;
    const long outlineMaxX = bbox.xMax >> 6;
    const long outlineMinY = bbox.yMin >> 6;
    const long outlineMaxY = bbox.yMax >> 6;
    const long outlineWidth = outlineMaxX - outlineMinX;
    const long outlineHeight = outlineMaxY - outlineMinY;

    // The image covers both boxes. With the glyph above and a stroke box of x 0 to 14 and y -4 to
    // 22, it starts at x 0 with its top at 22 and measures 14 x 26.
    const long blendMinX = std::min(glyphMinX, outlineMinX);
    const long blendMaxY = std::max(glyphMaxY, outlineMaxY);
    const long blendWidth = std::max(glyphMaxX, outlineMaxX) - blendMinX;
    const long blendHeight = blendMaxY - std::min(glyphMinY, outlineMinY);

    // The two boxes were each checked alone, but their union can be larger than either.
    if (!isImageWithinBounds(code, static_cast<double>(blendWidth), static_cast<double>(blendHeight))) {
        delete[] outline;
        return empty();
    }
    outRect.origin.x = static_cast<float>(blendMinX);
    // Adding the outline size takes back the height the stroke gained at the top: in the example
    // -22 + 2 = -20, the same y as the plain glyph.
    outRect.origin.y = static_cast<float>(-blendMaxY) + _outlineSize;
    outRect.size.width = static_cast<float>(blendWidth);
    outRect.size.height = static_cast<float>(blendHeight);
    outWidth = blendWidth;
    outHeight = blendHeight;

    unsigned char* blend = nullptr;
    if (blendWidth > 0 && blendHeight > 0) {
        // Each pixel has two bytes, the stroke's coverage first and the glyph's second. They start
        // at zero because neither shape need fill the whole image.
        blend = new unsigned char[static_cast<size_t>(blendWidth * blendHeight * 2)]();
        for (long y = 0; y < outlineHeight; ++y) {
            for (long x = 0; x < outlineWidth; ++x) {
                const long px = outlineMinX - blendMinX + x;
                const long py = blendMaxY - outlineMaxY + y;
                blend[(py * blendWidth + px) * 2] = outline[y * outlineWidth + x];
            }
        }
        for (long y = 0; y < glyphHeight; ++y) {
            for (long x = 0; x < glyphWidth; ++x) {
                const long px = glyphMinX - blendMinX + x;
                // Rows run from the top down, so the offset is the distance between the two tops:
                // 22 - 20 = 2 puts the example glyph's first row in row 2, and its first byte at
                // (2 * 14 + 2) * 2 + 1 = 61.
                const long py = blendMaxY - glyphMaxY + y;
                blend[(py * blendWidth + px) * 2 + 1] = copy[static_cast<size_t>(y * glyphWidth + x)];
            }
        }
    }
    delete[] outline;
    return blend;
}

// Reads the glyph slot, so it must follow a load of the same code and come before rendering.
bool FontFreeType::isGlyphWithinBounds(uint32_t code) const {
    const FT_GlyphSlot slot = _face->glyph;
    double width = slot->bitmap.width;
    double height = slot->bitmap.rows;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The bitmap rendering makes covers the outline's box on whole pixels.
        FT_BBox box;
        // This box encloses the curves' control points, so it may be larger than the drawn shape
        // but never smaller.
        FT_Outline_Get_CBox(&slot->outline, &box);
        // Both edges are rounded outwards: from -32 to 650, in 1/64 pixel, runs from -1 to 11 and
        // counts as 12 pixels.
        width = std::ceil(box.xMax / 64.0) - std::floor(box.xMin / 64.0);
        height = std::ceil(box.yMax / 64.0) - std::floor(box.yMin / 64.0);
    }
    // The stroke adds the outline on both sides of the glyph.
    const double outline = 2.0 * static_cast<double>(_outlineSize);
    return isImageWithinBounds(code, width + outline, height + outline);
}

// The limit depends on whether the font makes distance fields, and an image of exactly the largest
// size still passes. A refusal is logged here, so callers only have to give up the glyph.
bool FontFreeType::isImageWithinBounds(uint32_t code, double width, double height) const {
    const int largest = FontAtlas::largestGlyphImage(_distanceFieldEnabled);
    if (width <= largest && height <= largest) {
        return true;
    }
    log("FontFreeType: the glyph of U+%04X in %s would be %.0f x %.0f pixels, more than the %d x %d an atlas page "
        "holds; it is left out",
        static_cast<unsigned>(code), _fontName.c_str(), width, height, largest, largest);
    return false;
}

// Both limits are needed: a shallow glyph can still pull in a great many components.
bool FontFreeType::isCompositeNestingAccepted(uint32_t code) {
    if (!_hasCompositeGlyphs) {
        return true;
    }
    const CompositeNesting nesting = measureCompositeNesting(_face, FT_Get_Char_Index(_face, code));
    if (nesting.depth <= kMaxCompositeDepth && nesting.components <= kMaxCompositeComponents) {
        return true;
    }
    log("FontFreeType: the glyph of U+%04X in %s nests composite glyphs more than %d deep or uses more than %d "
        "components; it is left out",
        static_cast<unsigned>(code), _fontName.c_str(), kMaxCompositeDepth, kMaxCompositeComponents);
    return false;
}

// Fonts for which StrikePictures::forFace gave nothing have no pictures to check and pass at once.
bool FontFreeType::isStrikePictureAccepted(uint32_t code) {
    if (!_strikePictures) {
        return true;
    }
    switch (_strikePictures->check(FT_Get_Char_Index(_face, code))) {
        case StrikePictures::Verdict::Accepted:
            return true;
        case StrikePictures::Verdict::TooMuchSideData:
            log("FontFreeType: the glyph of U+%04X in %s is a picture with more than %u bytes of compressed text or "
                "colour profile; it is left out",
                static_cast<unsigned>(code), _fontName.c_str(), kMaxStrikePictureSideBytes);
            return false;
        case StrikePictures::Verdict::CompoundPastBounds:
            log("FontFreeType: the glyph of U+%04X in %s nests compound strike images more than %d deep or uses more "
                "than %d components; it is left out",
                static_cast<unsigned>(code), _fontName.c_str(), kMaxCompositeDepth, kMaxCompositeComponents);
            return false;
    }
    // Reached only by a verdict the switch does not name, which counts as a refusal.
    return false;
}

// Gives the filled stroke as one byte of coverage per pixel, top row first, in a new[] array the
// caller deletes. bbox receives its place relative to the glyph origin in 1/64 pixel and is
// meaningful only when the result is not null.
unsigned char* FontFreeType::getGlyphBitmapWithOutline(uint32_t code, FT_BBox& bbox) {
    // Asking for no bitmap makes a font that also has strikes give its outline, which the stroker
    // needs.
    if (!_stroker || FT_Load_Char(_face, code, FT_LOAD_NO_BITMAP) != 0 ||
        _face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return nullptr;
    }
    // This is a copy taken out of the slot, so every path from here on must free it with
    // FT_Done_Glyph.
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(_face->glyph, &glyph) != 0) {
        return nullptr;
    }
    // Keeps the outer border only, so filling it covers the glyph's body as well as the rim. The
    // final 1 frees the unstroked glyph and puts the stroked one in its place.
    FT_Glyph_StrokeBorder(&glyph, _stroker, 0, 1);
    if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &bbox);
    const long width = (bbox.xMax - bbox.xMin) >> 6;
    const long rows = (bbox.yMax - bbox.yMin) >> 6;
    // The glyph was measured with an estimate of the stroke; the stroke's own
    // box is held to the same bound before it is rendered.
    if (!isImageWithinBounds(code, static_cast<double>(width), static_cast<double>(rows))) {
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    // At least one byte is allocated, so an empty stroke box does not look like a failure to the
    // caller. The zeros matter because the rasteriser writes only where the shape is.
    auto* buffer = new unsigned char[static_cast<size_t>(std::max(width * rows, 1L))]();
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.buffer = buffer;
    bitmap.width = static_cast<unsigned>(width);
    bitmap.rows = static_cast<unsigned>(rows);
    // A positive pitch stores the top row first, the order in which getGlyphBitmap blends the
    // rows.
    bitmap.pitch = static_cast<int>(width);
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    FT_Raster_Params params;
    std::memset(&params, 0, sizeof params);
    params.source = outline;
    params.target = &bitmap;
    params.flags = FT_RASTER_FLAG_AA;
    // The bitmap starts at (0, 0), so the shape's lower left corner is moved there. bbox keeps the
    // old position, from which getGlyphBitmap places the stroke over the glyph.
    FT_Outline_Translate(outline, -bbox.xMin, -bbox.yMin);
    FT_Outline_Render(_library->handle, outline, &params);
    FT_Done_Glyph(glyph);
    return buffer;
}

// dest is a page kPageSize pixels wide and pageHeight high, with two bytes per pixel for an
// outlined font without distance field and one byte otherwise. An outlined font's bitmap is
// deleted here and must not be used afterwards; a plain one belongs to the font and is left alone.
void FontFreeType::renderCharAt(unsigned char* dest, int pageHeight, int x, int y, unsigned char* bitmap, long width,
                                long height) {
    const int pageWidth = FontAtlas::kPageSize;
    // Copies rows of `w` pixels of `bpp` bytes, clipped to the page.
    auto copyClipped = [&](const unsigned char* src, long w, long h, int bpp) {
        // Clipping is on the right and bottom only: on a page 512 wide, 10 columns at x 508 are
        // cut to 4. A negative x or y copies nothing.
        const long columns = std::min<long>(w, pageWidth - x);
        if (x < 0 || y < 0 || columns <= 0) {
            return;
        }
        const long rows = std::min<long>(h, pageHeight - y);
        for (long row = 0; row < rows; ++row) {
            // The source advances by its full width w even when fewer columns are copied; stepping
            // by the clipped width would slant the image.
            std::memcpy(dest + (static_cast<size_t>(y + row) * pageWidth + x) * bpp, src + row * w * bpp,
                        static_cast<size_t>(columns * bpp));
        }
    };
    if (_distanceFieldEnabled) {
        const std::vector<unsigned char> map =
            makeDistanceMap(bitmap, static_cast<int>(width), static_cast<int>(height));
        const int spread = 2 * kDistanceFieldSpread;
        // The map has a border of kDistanceFieldSpread pixels on each side, so (x, y) is the
        // corner of that border and the glyph itself starts further in.
        copyClipped(map.data(), width + spread, height + spread, 1);
        if (_outlineSize > 0.0f) {
            delete[] bitmap;
        }
    } else if (_outlineSize > 0.0f) {
        copyClipped(bitmap, width, height, 2);
        delete[] bitmap;
    } else {
        copyClipped(bitmap, width, height, 1);
    }
}

}  // namespace stage2d
