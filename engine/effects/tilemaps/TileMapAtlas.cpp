/*
 * Shows a picture as a grid of tiles, all drawn from one texture atlas. Initialisation reads the
 * picture, counts the cells with a non-zero red byte to size the atlas, then fills one quad for
 * each and files its index under the cell's "x,y" key. A later tile change writes the pixel first
 * and then finds the quad through that key, so picture, keys and quads must stay in step. Reading
 * and changing cells needs the picture, while drawing needs only the quads.
 */
#include "effects/tilemaps/TileMapAtlas.h"

#include <new>
#include <string>

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "platform/FileUtils.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/image/TgaReader.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"

namespace stage2d {

namespace {

// The key of a cell in the position-to-index map: column and row as the
// default stream formatting prints them (whole numbers without decimals).
std::string cellKey(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

}  // namespace

TileMapAtlas* TileMapAtlas::create(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight) {
    auto* atlas = new (std::nothrow) TileMapAtlas();
    return autoreleasedOrNull(atlas, atlas && atlas->initWithTileFile(tile, mapFile, tileWidth, tileHeight));
}

TileMapAtlas::~TileMapAtlas() { releaseMap(); }

bool TileMapAtlas::initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth,
                                    int tileHeight) {
    // The member is about to take a new picture, so one left from an earlier initialisation is
    // freed first.
    releaseMap();
    TgaImageInfo* info = tgaReadFile(FileUtils::getInstance()->fullPathForFilename(mapFile));
    // The cell arithmetic reads 3 bytes a pixel: only 24-bit pictures that loaded.
    if (info == nullptr || info->status != TGA_OK || info->pixelDepth != 24 || info->imageData == nullptr ||
        info->width <= 0 || info->height <= 0) {
        log("TileMapAtlas: %s is not a 24-bit TGA picture", mapFile.c_str());
        // The record is not in _TGAInfo yet, so neither releaseMap nor the destructor would free
        // it.
        tgaDestroy(info);
        return false;
    }
    _TGAInfo = info;
    // Counted before the atlas is made because the count becomes its capacity. The test matches
    // the one in updateAtlasValues: a pixel of (0, 200, 50) is an empty cell in both, whatever its
    // other colours.
    _itemsToRender = 0;
    const int pixels = info->width * info->height;
    for (int i = 0; i < pixels; ++i) {
        if (info->imageData[i * 3] != 0) ++_itemsToRender;
    }
    if (!AtlasNode::initWithTileFile(tile, tileWidth, tileHeight, _itemsToRender)) {
        releaseMap();
        return false;
    }
    // A tile set narrower than one item has no column to pick tiles from.
    if (_itemsPerRow <= 0) {
        log("TileMapAtlas: %s is narrower than one item", tile.c_str());
        releaseMap();
        return false;
    }
    updateAtlasValues();
    setContentSize(Size(static_cast<float>(info->width * _itemWidth), static_cast<float>(info->height * _itemHeight)));
    return true;
}

unsigned char* TileMapAtlas::pixelAt(const Vec2& position) const {
    if (_TGAInfo == nullptr) return nullptr;
    // The negated test refuses NaN too, since every comparison with NaN is false.
    if (!(position.x >= 0 && position.y >= 0 && position.x < _TGAInfo->width && position.y < _TGAInfo->height)) {
        return nullptr;
    }
    // Inside the picture: both coordinates truncate to valid pixels.
    const auto index = static_cast<size_t>(truncateToInt32(position.y)) * static_cast<size_t>(_TGAInfo->width) +
                       static_cast<size_t>(truncateToInt32(position.x));
    // Rows lie one after another at three bytes a pixel: in a picture 10 wide, position (2.7, 1.2)
    // is pixel 1 * 10 + 2 = 12, at byte 36.
    return _TGAInfo->imageData + index * 3;
}

Color3B TileMapAtlas::getTileAt(const Vec2& position) const {
    const unsigned char* pixel = pixelAt(position);
    if (pixel == nullptr) return Color3B(0, 0, 0);
    return Color3B(pixel[0], pixel[1], pixel[2]);
}

void TileMapAtlas::setTile(const Color3B& tile, const Vec2& position) {
    unsigned char* pixel = pixelAt(position);
    // No tile can be added where there was none.
    if (pixel == nullptr || pixel[0] == 0) return;
    // Only red picks the tile, but all three bytes are kept so that getTileAt gives back the whole
    // colour.
    pixel[0] = tile.r;
    pixel[1] = tile.g;
    pixel[2] = tile.b;
    // Keyed by the cell the position falls in, as at initialisation: a
    // fractional position rewrites its own cell's quad.
    const int x = truncateToInt32(position.x);
    const int y = truncateToInt32(position.y);
    const auto found = _posToAtlasIndex.find(cellKey(x, y));
    if (found == _posToAtlasIndex.end()) return;
    updateQuadAt(x, y, tile, found->second.asInt());
}

// Quad indices are handed out up each column, then on to the next. If only (0,0), (0,2) and (1,0)
// hold tiles, they get 0, 1 and 2. The bound on total keeps the indices within the count the atlas
// was sized for.
void TileMapAtlas::updateAtlasValues() {
    if (_TGAInfo == nullptr || _textureAtlas == nullptr) return;
    int total = 0;
    for (int x = 0; x < _TGAInfo->width; ++x) {
        for (int y = 0; y < _TGAInfo->height && total < _itemsToRender; ++y) {
            const unsigned char* pixel = _TGAInfo->imageData + (static_cast<size_t>(y) * _TGAInfo->width + x) * 3;
            if (pixel[0] == 0) continue;
            updateQuadAt(x, y, Color3B(pixel[0], pixel[1], pixel[2]), total);
            _posToAtlasIndex[cellKey(x, y)] = Value(total);
            ++total;
        }
    }
}

void TileMapAtlas::updateQuadAt(int x, int y, const Color3B& colour, ssize_t index) {
    // An index at or past the capacity would write beyond the quad array, and zero items a row
    // would divide by zero below.
    if (_textureAtlas == nullptr || _itemsPerRow <= 0 || index < 0 || index >= _textureAtlas->getCapacity()) return;
    const float scale = Director::getInstance()->getContentScaleFactor();
    Texture2D* texture = _textureAtlas->getTexture();
    const float textureWide = static_cast<float>(texture->getPixelsWide());
    const float textureHigh = static_cast<float>(texture->getPixelsHigh());
    const float itemW = static_cast<float>(_itemWidth);
    const float itemH = static_cast<float>(_itemHeight);
    // Tiles are numbered along the rows of the tile set: with 8 items a row, red 19 is column 3,
    // row 2.
    const int column = colour.r % _itemsPerRow;
    const int row = colour.r / _itemsPerRow;
    // The scale factor brings item sizes to the texture's pixels before dividing. Column 3 of
    // 32-wide items at scale 2 in a 512-pixel texture runs from 192 / 512 = 0.375 to 0.5.
    const float left = column * (itemW * scale) / textureWide;
    const float right = left + (itemW * scale) / textureWide;
    const float top = row * (itemH * scale) / textureHigh;
    const float bottom = top + (itemH * scale) / textureHigh;

    V3F_C4B_T2F_Quad& quad = _textureAtlas->getQuads()[index];
    // Texture rows count downwards while node positions count upwards, so the smaller v goes to
    // the upper corners.
    quad.tl.texCoords = Tex2F{left, top};
    quad.tr.texCoords = Tex2F{right, top};
    quad.bl.texCoords = Tex2F{left, bottom};
    quad.br.texCoords = Tex2F{right, bottom};
    const float X = static_cast<float>(x) * itemW;
    const float Y = static_cast<float>(y) * itemH;
    quad.bl.vertices = Vec3(X, Y, 0);
    quad.br.vertices = Vec3(X + itemW, Y, 0);
    quad.tl.vertices = Vec3(X, Y + itemH, 0);
    quad.tr.vertices = Vec3(X + itemW, Y + itemH, 0);
    // The tint comes from the node's displayed colour and opacity; the cell's colour served only
    // to pick the tile.
    const Color4B colour4(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    quad.tl.colors = quad.tr.colors = quad.bl.colors = quad.br.colors = colour4;
    _textureAtlas->setDirty(true);
    // Grows the count of quads just far enough to include this one: index 4 with 4 quads adds 1.
    // Rewriting an existing quad adds none.
    if (_textureAtlas->getTotalQuads() < index + 1) {
        _textureAtlas->increaseTotalQuadsWith(index + 1 - _textureAtlas->getTotalQuads());
    }
}

void TileMapAtlas::releaseMap() {
    tgaDestroy(_TGAInfo);
    // Without this a second call, such as the destructor's, would free the picture again; pixelAt
    // also relies on the null.
    _TGAInfo = nullptr;
}

}  // namespace stage2d
