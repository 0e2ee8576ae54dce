/*
 * Turns a parsed bitmap-font description and its page image into a font and a filled atlas. create
 * takes the description through a cache keyed by file name, refuses one without a page image or
 * glyphs, and hands out an autoreleased font; createFontAtlas then turns glyph rectangles into
 * letter definitions and attaches the image as page 0. The cache and each font hold separate
 * references to a configuration, so purging or reloading the cache leaves living fonts with the
 * description they started with.
 */
#include "text/font/FontFNT.h"

#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "foundation/base/Log.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "text/font/FontAtlas.h"
#include "text/font/TextServices.h"

namespace stage2d {

namespace {

// Configurations by description file name, one reference each.
std::unordered_map<std::string, BMFontConfiguration*>*& configurationCache() {
    static std::unordered_map<std::string, BMFontConfiguration*>* cache = nullptr;
    return cache;
}

// The map is made on first use, and made again after a purge, which leaves the pointer null.
std::unordered_map<std::string, BMFontConfiguration*>& ensureConfigurationCache() {
    auto*& cache = configurationCache();
    if (!cache) {
        cache = new std::unordered_map<std::string, BMFontConfiguration*>();
    }
    return *cache;
}

}  // namespace

BMFontConfiguration* FontFNT::loadFNTConfiguration(const std::string& fntFile) {
    auto& cache = ensureConfigurationCache();
    auto it = cache.find(fntFile);
    if (it != cache.end()) {
        return it->second;
    }
    // A failed parse is not stored, so the next request for the same name tries the file again.
    BMFontConfiguration* configuration = BMFontConfiguration::create(fntFile);
    if (configuration) {
        configuration->retain();
        cache[fntFile] = configuration;
    }
    return configuration;
}

void FontFNT::purgeCachedData() {
    auto*& cache = configurationCache();
    if (!cache) {
        return;
    }
    for (auto& entry : *cache) {
        entry.second->release();
    }
    delete cache;
    cache = nullptr;
}

// The old entry goes before the file is parsed again, so a failed parse leaves the name uncached
// and the texture untouched.
void FontFNT::reloadBMFontResource(const std::string& fntFilePath) {
    auto& cache = ensureConfigurationCache();
    auto it = cache.find(fntFilePath);
    if (it != cache.end()) {
        it->second->release();
        cache.erase(it);
    }
    BMFontConfiguration* configuration = BMFontConfiguration::create(fntFilePath);
    if (configuration) {
        configuration->retain();
        cache[fntFilePath] = configuration;
        textTextureCache()->reloadTexture(configuration->getAtlasName());
    }
}

FontFNT* FontFNT::create(const std::string& fntFilePath, const Vec2& imageOffset) {
    BMFontConfiguration* configuration = loadFNTConfiguration(fntFilePath);
    if (!configuration) {
        return nullptr;
    }
    if (configuration->getAtlasName().empty() || configuration->_fontDefDictionary.empty()) {
        log("FontFNT: '%s' defines no page image or no glyph", fntFilePath.c_str());
        return nullptr;
    }
    // createFontAtlas asks for the same image again; trying it here makes a missing image fail
    // before a font exists.
    if (!textTextureCache()->addImage(configuration->getAtlasName())) {
        log("FontFNT: page image '%s' of '%s' cannot be loaded", configuration->getAtlasName().c_str(),
            fntFilePath.c_str());
        return nullptr;
    }
    auto* font = new FontFNT(configuration, imageOffset);
    font->autorelease();
    return font;
}

// The offset comes in pixels and is kept divided by the content scale: (10, 4) at scale 2 becomes
// (5, 2), the unit of U and V in createFontAtlas.
FontFNT::FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset)
    : _configuration(configuration), _imageOffset(imageOffset / contentScaleFactor()) {
    _configuration->retain();
    _fontSize = static_cast<float>(_configuration->_fontSize);
}

FontFNT::~FontFNT() { _configuration->release(); }

int FontFNT::getOriginalFontSize() const { return _configuration->_fontSize; }

int FontFNT::getHorizontalKerningForChars(uint32_t first, uint32_t second) const {
    return _configuration->kerningFor(first, second);
}

// The array comes from new[] and the font keeps no pointer to it, so the caller must delete[] it.
// Empty text gives null with a count of 0.
int* FontFNT::getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters) const {
    outNumLetters = static_cast<int>(text.size());
    if (text.empty()) {
        return nullptr;
    }
    int* kerning = new int[text.size()]();
    for (size_t i = 1; i < text.size(); ++i) {
        kerning[i] = getHorizontalKerningForChars(text[i - 1], text[i]);
    }
    return kerning;
}

FontAtlas* FontFNT::createFontAtlas() {
    const auto* characterSet = _configuration->getCharacterSet();
    if (_configuration->_fontDefDictionary.empty() || !characterSet || characterSet->empty() ||
        _configuration->_commonHeight == 0) {
        return nullptr;
    }
    auto* atlas = new FontAtlas(*this);
    const float originalSize = static_cast<float>(_configuration->_fontSize);
    // Only the line height takes this factor: a common height of 40 in a font of size 32 set to 16
    // gives 40 * 0.5 = 20. Equal sizes skip the division.
    const float factor = std::fabs(_fontSize - originalSize) < FLT_EPSILON ? 1.0f : _fontSize / originalSize;
    atlas->setLineHeight(static_cast<float>(_configuration->_commonHeight) * factor);

    const float scale = contentScaleFactor();
    for (const auto& entry : _configuration->_fontDefDictionary) {
        const BMFontDef& fontDef = entry.second;
        // Glyphs with codes past the Basic Multilingual Plane get no definition.
        if (fontDef.charID > 65535) {
            continue;
        }
        FontLetterDefinition def;
        // The rectangle is in image pixels while the offset was already divided in the
        // constructor: x 64 at scale 2 with a stored offset of 5 gives 37.
        def.U = fontDef.rect.origin.x / scale + _imageOffset.x;
        def.V = fontDef.rect.origin.y / scale + _imageOffset.y;
        def.width = fontDef.rect.size.width / scale;
        def.height = fontDef.rect.size.height / scale;
        def.offsetX = fontDef.xOffset;
        def.offsetY = fontDef.yOffset;
        def.textureID = 0;
        def.validDefinition = true;
        def.xAdvance = fontDef.xAdvance;
        atlas->addLetterDefinition(fontDef.charID, def);
    }
    Texture2D* texture = textTextureCache()->addImage(_configuration->getAtlasName());
    if (!texture) {
        // Nobody else has seen the atlas yet, so releasing it here discards it along with its
        // definitions.
        atlas->release();
        return nullptr;
    }
    atlas->addTexture(texture, 0);
    return atlas;
}

}  // namespace stage2d
