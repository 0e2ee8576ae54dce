#include "text/font/FontCharMap.h"

#include <cstdint>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/Value.h"
#include "platform/FileUtils.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "text/font/FontAtlas.h"
#include "text/font/TextServices.h"

namespace stage2d {

namespace {

// One letter definition is kept per cell: a grid of 1 x 1 cells over a large
// picture would take gigabytes. No character map needs more cells than the
// Basic Multilingual Plane has codes.
constexpr int64_t kMaxCells = 65536;

const Value& valueOr(const ValueMap& map, const std::string& key) {
    static const Value none;
    auto it = map.find(key);
    return it == map.end() ? none : it->second;
}

}  // namespace

FontCharMap* FontCharMap::create(const std::string& plistFile) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plistFile);
    const size_t slash = fullPath.find_last_of('/');
    const std::string folder = (slash == std::string::npos ? fullPath : fullPath.substr(0, slash)) + "/";
    const ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    const std::string texturePath = folder + valueOr(dict, "textureFilename").asString();
    const int width = valueOr(dict, "itemWidth").asInt();
    const int height = valueOr(dict, "itemHeight").asInt();
    const int startChar = valueOr(dict, "firstChar").asInt();
    Texture2D* texture = textTextureCache()->addImage(texturePath);
    if (!texture) {
        return nullptr;
    }
    auto* font = new FontCharMap(texture, width, height, startChar);
    font->autorelease();
    return font;
}

FontCharMap* FontCharMap::create(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap) {
    Texture2D* texture = textTextureCache()->addImage(charMapFile);
    if (!texture) {
        return nullptr;
    }
    return create(texture, itemWidth, itemHeight, startCharMap);
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    auto* font = new FontCharMap(texture, itemWidth, itemHeight, startCharMap);
    font->autorelease();
    return font;
}

FontAtlas* FontCharMap::createFontAtlas() {
    const Size& size = _texture->getContentSizeInPixels();
    // A cell width or height of 0 (or less) gives no grid: no letters.
    const bool grid = _itemWidth > 0 && _itemHeight > 0;
    const int64_t rows = grid ? truncateToInt32(size.height / static_cast<float>(_itemHeight)) : 0;
    const int64_t columns = grid ? truncateToInt32(size.width / static_cast<float>(_itemWidth)) : 0;
    if (rows * columns > kMaxCells) {
        log("FontCharMap: %lld x %lld cells of %d x %d pixels are refused (at most %lld cells)",
            static_cast<long long>(columns), static_cast<long long>(rows), _itemWidth, _itemHeight,
            static_cast<long long>(kMaxCells));
        return nullptr;
    }
    auto* atlas = new FontAtlas(*this);
    atlas->setLineHeight(static_cast<float>(_itemHeight));
    const float scale = contentScaleFactor();
    FontLetterDefinition def;
    def.width = static_cast<float>(_itemWidth) / scale;
    def.height = static_cast<float>(_itemHeight) / scale;
    def.validDefinition = true;
    def.xAdvance = _itemWidth;
    // Codes count on from the first in 32-bit wrap-around: a first code near
    // the top of int goes on past it instead of overflowing.
    char32_t code = lowBits<char32_t>(_mapStartChar);
    for (int64_t row = 0; row < rows; ++row) {
        for (int64_t column = 0; column < columns; ++column) {
            def.U = static_cast<float>(_itemWidth * column) / scale;
            def.V = static_cast<float>(_itemHeight * row) / scale;
            atlas->addLetterDefinition(code++, def);
        }
    }
    atlas->addTexture(_texture, 0);
    return atlas;
}

}  // namespace stage2d
