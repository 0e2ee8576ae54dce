#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/math/Vec2.h"
#include "text/font/TTFConfig.h"

namespace stage2d {

class FontAtlas;
class Texture2D;

// Shares atlases between labels: one atlas per font setting, made on the first
// request. The map holds no reference of its own: an atlas's count is the number
// of holders it was handed to, and holders give theirs back through
// releaseFontAtlas. Keys are kept whole, however long the font path. A purge
// forgets the atlases for new requests, but their holders still give them back
// through releaseFontAtlas. Main thread only.
class FontAtlasCache {
public:
    static FontAtlas* getFontAtlasTTF(const TTFConfig* config);
    static FontAtlas* getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset = Vec2::ZERO);
    static FontAtlas* getFontAtlasCharMap(const std::string& plistFile);
    static FontAtlas* getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    static FontAtlas* getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                          int startCharMap);

    // False for null and for atlases the cache never handed out (nothing released).
    static bool releaseFontAtlas(FontAtlas* atlas);
    // Purges every TrueType atlas and forgets all entries without releasing.
    static void purgeCachedData();
    static void reloadFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset = Vec2::ZERO);
    // Releases and removes every entry whose key contains the name.
    static void unloadFontAtlasTTF(const std::string& fontFileName);

    // The keys, as the requests form them (for tests of sharing).
    static std::string keyForTTF(const TTFConfig& config);
    static size_t size();

private:
    static FontAtlas* lookUp(const std::string& key);
    static std::unordered_map<std::string, FontAtlas*>& atlasMap();
    // Atlases forgotten by a purge while holders still had them.
    static std::unordered_set<FontAtlas*>& retiredAtlases();
};

}  // namespace stage2d
