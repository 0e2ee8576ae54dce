#include "text/font/FontAtlasCache.h"

#include <vector>

#include "foundation/base/StringUtils.h"
#include "platform/FileUtils.h"
#include "renderer/texture/Texture2D.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontCharMap.h"
#include "text/font/FontFNT.h"
#include "text/font/FontFreeType.h"

namespace stage2d {

namespace {

// An outline always wins over a distance field.
bool usesDistanceField(const TTFConfig& config) { return config.distanceFieldEnabled && config.outlineSize <= 0; }

std::string resolved(const std::string& name) { return FileUtils::getInstance()->getNewFilename(name); }

// Keys are built whole: a cut key would let two long paths share an atlas.
std::string fntKey(const Vec2& offset, const std::string& name) {
    return StringUtils::format("%.2f %.2f ", offset.x, offset.y) + name;
}

FontAtlas* storeAtlas(std::unordered_map<std::string, FontAtlas*>& map, const std::string& key, Font* font) {
    if (!font) {
        return nullptr;
    }
    FontAtlas* atlas = font->createFontAtlas();
    if (atlas) {
        map[key] = atlas;
    }
    return atlas;
}

}  // namespace

std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::atlasMap() {
    static auto* map = [] {
        auto* created = new std::unordered_map<std::string, FontAtlas*>();
        created->max_load_factor(1.0f);
        return created;
    }();
    return *map;
}

std::unordered_set<FontAtlas*>& FontAtlasCache::retiredAtlases() {
    static auto* set = new std::unordered_set<FontAtlas*>();
    return *set;
}

size_t FontAtlasCache::size() { return atlasMap().size(); }

FontAtlas* FontAtlasCache::lookUp(const std::string& key) {
    auto it = atlasMap().find(key);
    if (it == atlasMap().end()) {
        return nullptr;
    }
    it->second->retain();
    return it->second;
}

std::string FontAtlasCache::keyForTTF(const TTFConfig& config) {
    const char* prefix = usesDistanceField(config) ? "df " : "";
    return prefix + StringUtils::format("%.2f %d ", config.fontSize, config.outlineSize) +
           resolved(config.fontFilePath);
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig* config) {
    if (!config) {
        return nullptr;
    }
    const std::string key = keyForTTF(*config);
    if (FontAtlas* atlas = lookUp(key)) {
        return atlas;
    }
    FontFreeType* font = FontFreeType::create(resolved(config->fontFilePath), config->fontSize, config->glyphs,
                                              config->customGlyphs, usesDistanceField(*config), config->outlineSize);
    return storeAtlas(atlasMap(), key, font);
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset) {
    const std::string name = resolved(fontFileName);
    const std::string key = fntKey(imageOffset, name);
    if (FontAtlas* atlas = lookUp(key)) {
        return atlas;
    }
    return storeAtlas(atlasMap(), key, FontFNT::create(name, imageOffset));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& plistFile) {
    if (FontAtlas* atlas = lookUp(plistFile)) {
        return atlas;
    }
    return storeAtlas(atlasMap(), plistFile, FontCharMap::create(plistFile));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    if (!texture) {
        return nullptr;
    }
    const std::string key =
        StringUtils::format("name:%u_%d_%d_%d", texture->getName(), itemWidth, itemHeight, startCharMap);
    if (FontAtlas* atlas = lookUp(key)) {
        return atlas;
    }
    return storeAtlas(atlasMap(), key, FontCharMap::create(texture, itemWidth, itemHeight, startCharMap));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                               int startCharMap) {
    const std::string key = StringUtils::format("%d %d %d ", itemWidth, itemHeight, startCharMap) + charMapFile;
    if (FontAtlas* atlas = lookUp(key)) {
        return atlas;
    }
    return storeAtlas(atlasMap(), key, FontCharMap::create(charMapFile, itemWidth, itemHeight, startCharMap));
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas) {
    if (!atlas) {
        return false;
    }
    auto& map = atlasMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second == atlas) {
            if (atlas->getReferenceCount() == 1) {
                map.erase(it);
            }
            atlas->release();
            return true;
        }
    }
    // An atlas handed out before a purge is given back here too, or it would
    // outlive every holder.
    auto& retired = retiredAtlases();
    auto found = retired.find(atlas);
    if (found == retired.end()) {
        return false;
    }
    if (atlas->getReferenceCount() == 1) {
        retired.erase(found);
    }
    atlas->release();
    return true;
}

// Each atlas's purge events run script listeners, which may give atlases back
// (a removed label), ask for new ones or purge again: the snapshot holds a
// reference on each atlas until every event has run, and hands its holds back
// after the map's entries were retired, the way a holder gives one back.
void FontAtlasCache::purgeCachedData() {
    std::vector<FontAtlas*> snapshot;
    snapshot.reserve(atlasMap().size());
    for (auto& entry : atlasMap()) {
        entry.second->retain();
        snapshot.push_back(entry.second);
    }
    for (FontAtlas* atlas : snapshot) {
        atlas->purgeTexturesAtlas();
    }
    // Holders may have given theirs back while the purge events ran.
    for (auto& entry : atlasMap()) {
        retiredAtlases().insert(entry.second);
    }
    atlasMap().clear();
    for (FontAtlas* atlas : snapshot) {
        // The last hold: nothing else knows the atlas any more (a purge
        // nested in the events may have retired it already).
        if (atlas->getReferenceCount() == 1) retiredAtlases().erase(atlas);
        atlas->release();
    }
}

void FontAtlasCache::reloadFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset) {
    const std::string key = fntKey(imageOffset, fontFileName);
    auto& map = atlasMap();
    auto it = map.find(key);
    if (it != map.end()) {
        it->second->release();
        map.erase(it);
    }
    FontFNT::reloadBMFontResource(fontFileName);
    storeAtlas(map, key, FontFNT::create(fontFileName, imageOffset));
}

void FontAtlasCache::unloadFontAtlasTTF(const std::string& fontFileName) {
    auto& map = atlasMap();
    for (auto it = map.begin(); it != map.end();) {
        if (it->first.find(fontFileName) != std::string::npos) {
            it->second->release();
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace stage2d
