#include "text/font/FontCharMap.h"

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
    auto* atlas = new FontAtlas(*this);
    const Size& size = _texture->getContentSizeInPixels();
    atlas->setLineHeight(static_cast<float>(_itemHeight));
    if (_itemWidth > 0 && _itemHeight > 0) {
        const int rows = truncateToInt32(size.height / static_cast<float>(_itemHeight));
        const int columns = truncateToInt32(size.width / static_cast<float>(_itemWidth));
        const float scale = contentScaleFactor();
        FontLetterDefinition def;
        def.width = static_cast<float>(_itemWidth) / scale;
        def.height = static_cast<float>(_itemHeight) / scale;
        def.validDefinition = true;
        def.xAdvance = _itemWidth;
        int code = _mapStartChar;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                def.U = static_cast<float>(_itemWidth * column) / scale;
                def.V = static_cast<float>(_itemHeight * row) / scale;
                atlas->addLetterDefinition(static_cast<char32_t>(code), def);
                ++code;
            }
        }
    }
    atlas->addTexture(_texture, 0);
    return atlas;
}

}  // namespace stage2d
