/*
 * Draws a string as one row of equal cells cut from a character-map texture, with one quad for
 * each byte. The image-file and property-list forms of initWithString reduce their input to a
 * texture and an item size; the texture form then sizes the atlas, stores the first character and
 * calls setString. setString grows the atlas where needed and has updateAtlasValues fill in
 * texture coordinates, positions and colours from _string. updateColor later rewrites the colours
 * alone. The atlas must exist before a string is set.
 */
#include "text/label/LabelAtlas.h"

#include <algorithm>
#include <new>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/StringUtils.h"
#include "foundation/base/Value.h"
#include "platform/FileUtils.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"

namespace stage2d {

namespace {

// Settles the one reference that new gave the label: a failed label is released at once, a good
// one goes to the autorelease pool, so a caller who wants to keep it must retain it. A failed
// allocation passes through as null.
LabelAtlas* finish(LabelAtlas* label, bool ok) {
    if (!label) return nullptr;
    if (!ok) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

}  // namespace

LabelAtlas* LabelAtlas::create() { return finish(new (std::nothrow) LabelAtlas(), true); }

LabelAtlas* LabelAtlas::create(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                               int startCharMap) {
    auto* label = new (std::nothrow) LabelAtlas();
    // The && keeps a failed allocation from being initialised; finish then sees the null label and
    // returns null.
    return finish(label, label && label->initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap));
}

LabelAtlas* LabelAtlas::create(const std::string& text, const std::string& plistFile) {
    auto* label = new (std::nothrow) LabelAtlas();
    return finish(label, label && label->initWithString(text, plistFile));
}

bool LabelAtlas::initWithString(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                                int startCharMap) {
    Director* d = director();
    TextureCache* cache = d ? d->getTextureCache() : nullptr;
    // Without a director or texture cache the texture is simply null, and accepting or refusing it
    // is left to initWithTexture in the overload below.
    Texture2D* texture = cache ? cache->addImage(charMapFile) : nullptr;
    return initWithString(text, texture, itemWidth, itemHeight, startCharMap);
}

bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap) {
    // The atlas is sized by bytes, not characters, because each byte gets its own quad; a two-byte
    // UTF-8 character takes two.
    if (!initWithTexture(texture, itemWidth, itemHeight, static_cast<int>(text.size()))) return false;
    // Must be set before setString, which computes every cell relative to it.
    _mapStartChar = startCharMap;
    setString(text);
    return true;
}

bool LabelAtlas::initWithString(const std::string& text, const std::string& plistFile) {
    const std::string path = FileUtils::getInstance()->fullPathForFilename(plistFile);
    const size_t slash = path.rfind('/');
    const std::string folder = (slash == std::string::npos ? path : path.substr(0, slash)) + "/";
    ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(path);
    const float csf = contentScaleFactor();
    const std::string image = folder + dict["textureFilename"].asString();
    // The list gives pixels while the label works in points: 32 pixels at a content scale of 2
    // become 16, and updateAtlasValues multiplies by the scale again when it measures the texture.
    const int width = truncateToInt32(static_cast<float>(dict["itemWidth"].asInt()) / csf);
    const int height = truncateToInt32(static_cast<float>(dict["itemHeight"].asInt()) / csf);
    const int startChar = dict["firstChar"].asInt();
    // A list that names no loadable image is a failure: the label would
    // otherwise have no atlas for its string.
    return initWithString(text, image, width, height, startChar);
}

void LabelAtlas::setString(const std::string& text) {
    if (!_textureAtlas) {
        log("LabelAtlas: setString before the label atlas was initialised is ignored\n");
        return;
    }
    const auto length = static_cast<ssize_t>(text.size());
    if (length > _textureAtlas->getTotalQuads()) {
        // A failed resize returns before _string changes, so the old text, quads and size still
        // belong together.
        if (!_textureAtlas->resizeCapacity(length)) return;
    }
    // Stored first, since updateAtlasValues reads the text from _string and not from an argument.
    _string = text;
    updateAtlasValues();
    setContentSize(Size(static_cast<float>(length * _itemWidth), static_cast<float>(_itemHeight)));
    // updateAtlasValues never lowers the atlas's quad total, so after a shorter text this count is
    // what carries the new length.
    _quadsToDraw = length;
}

void LabelAtlas::updateAtlasValues() {
    // _itemsPerRow is a divisor below, so zero has to be turned away here.
    if (_itemsPerRow == 0 || !_textureAtlas) return;
    Texture2D* texture = _textureAtlas->getTexture();
    const auto n = static_cast<ssize_t>(_string.size());
    // The loop writes straight into the quad buffer, so text beyond its capacity must not reach
    // it.
    if (n > _textureAtlas->getCapacity()) return;
    const float textureWide = static_cast<float>(texture->getPixelsWide());
    const float textureHigh = static_cast<float>(texture->getPixelsHigh());
    const float csf = _ignoreContentScaleFactor ? 1.0f : contentScaleFactor();
    const float itemWidthInPixels = static_cast<float>(_itemWidth) * csf;
    const float itemHeightInPixels = static_cast<float>(_itemHeight) * csf;
    const Color4B colour(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);

    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    for (ssize_t i = 0; i < n; ++i) {
        // Bytes below the first character wrap round, as unsigned bytes do.
        const auto cell = static_cast<unsigned char>(static_cast<unsigned char>(_string[static_cast<size_t>(i)]) -
                                                     static_cast<unsigned char>(_mapStartChar));
        // Here row is the cell's place within its line and column is the line number from the top.
        // With a first character of 32 and 16 items per row, byte 65 is cell 33: row 1, column 2.
        const float row = static_cast<float>(cell % _itemsPerRow);
        const float column = static_cast<float>(cell / _itemsPerRow);
        // Texture coordinates are fractions of the image: row 1 with items 16 pixels wide in a
        // 256-pixel texture spans 0.0625 to 0.125.
        const float left = row * itemWidthInPixels / textureWide;
        const float right = left + itemWidthInPixels / textureWide;
        const float top = column * itemHeightInPixels / textureHigh;
        const float bottom = top + itemHeightInPixels / textureHigh;

        V3F_C4B_T2F_Quad& quad = quads[i];
        quad.tl.texCoords = Tex2F(left, top);
        quad.tr.texCoords = Tex2F(right, top);
        quad.bl.texCoords = Tex2F(left, bottom);
        quad.br.texCoords = Tex2F(right, bottom);
        const float x = static_cast<float>(i * _itemWidth);
        const float w = static_cast<float>(_itemWidth);
        const float h = static_cast<float>(_itemHeight);
        quad.bl.vertices = Vec3(x, 0, 0);
        quad.br.vertices = Vec3(x + w, 0, 0);
        quad.tl.vertices = Vec3(x, h, 0);
        quad.tr.vertices = Vec3(x + w, h, 0);
        quad.tl.colors = quad.tr.colors = quad.bl.colors = quad.br.colors = colour;
    }
    if (n > 0) {
        _textureAtlas->setDirty(true);
        // Only the shortfall is added: 8 bytes over a total of 5 quads add 3, and a shorter text
        // adds none.
        const ssize_t missing = n - _textureAtlas->getTotalQuads();
        if (missing > 0) _textureAtlas->increaseTotalQuadsWith(missing);
    }
}

void LabelAtlas::updateColor() {
    if (!_textureAtlas) return;
    Color4B colour(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // Colours are multiplied by opacity in integers and rounded down: a channel of 200 at opacity
    // 128 becomes 100.
    if (_isOpacityModifyRGB) {
        colour.r = static_cast<uint8_t>(colour.r * _displayedOpacity / 255);
        colour.g = static_cast<uint8_t>(colour.g * _displayedOpacity / 255);
        colour.b = static_cast<uint8_t>(colour.b * _displayedOpacity / 255);
    }
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    // The smaller count keeps the loop within quads that exist as well as within the text.
    const auto n = std::min(static_cast<ssize_t>(_string.size()), _textureAtlas->getTotalQuads());
    for (ssize_t i = 0; i < n; ++i) {
        quads[i].tl.colors = quads[i].bl.colors = quads[i].tr.colors = quads[i].br.colors = colour;
    }
}

std::string LabelAtlas::getDescription() const {
    return StringUtils::format("<LabelAtlas | Tag = %d, Label = '%s'>", _tag, _string.c_str());
}

}  // namespace stage2d
