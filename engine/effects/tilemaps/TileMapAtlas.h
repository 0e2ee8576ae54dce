#pragma once

#include <string>

#include "foundation/base/Types.h"
#include "foundation/base/Value.h"
#include "foundation/math/Vec2.h"
#include "scene/node/AtlasNode.h"

namespace stage2d {

struct TgaImageInfo;

// The simplest tile map: a 24-bit TGA picture in which each pixel is a cell
// (row 0 the bottom row) and the pixel's red value picks the tile of a
// tile-set texture (0: no tile). All tiles are quads of one atlas, laid out
// column by column; a cell keeps its quad when its tile changes, and cells
// cannot be added or removed.
//
// Refused: a map that is not a 24-bit TGA (the init fails), a tile set
// narrower than one item (the init fails), cell positions outside the
// picture and calls after releaseMap (black, nothing). Main thread only.
class TileMapAtlas : public AtlasNode {
public:
    static TileMapAtlas* create(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight);

    TileMapAtlas() = default;

    bool initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight);
    // The cell's colour; black when refused.
    Color3B getTileAt(const Vec2& position) const;
    void setTile(const Color3B& tile, const Vec2& position);
    // Frees the picture: the quads stay, the cell calls are refused.
    void releaseMap();
    void updateAtlasValues() override;

    const TgaImageInfo* getTGAInfo() const { return _TGAInfo; }

protected:
    ~TileMapAtlas() override;

private:
    // The pixel of a position inside the picture, or null.
    unsigned char* pixelAt(const Vec2& position) const;
    void updateQuadAt(int x, int y, const Color3B& colour, ssize_t index);

    ValueMap _posToAtlasIndex;
    int _itemsToRender = 0;
    TgaImageInfo* _TGAInfo = nullptr;
};

}  // namespace stage2d
