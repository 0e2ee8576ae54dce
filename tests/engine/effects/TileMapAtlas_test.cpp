#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effects/tilemaps/TileMapAtlas.h"
#include "engine/scene/sprite/SpriteTestSupport.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/image/Image.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// An uncompressed TGA of `depth` bits, rows stored bottom row first; `red`
// gives each pixel's red value in that order (green 10, blue 20).
std::vector<unsigned char> tga(int width, int height, const std::vector<unsigned char>& red, int depth = 24) {
    std::vector<unsigned char> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (unsigned char byte : {static_cast<unsigned char>(width), static_cast<unsigned char>(width >> 8),
                               static_cast<unsigned char>(height), static_cast<unsigned char>(height >> 8),
                               static_cast<unsigned char>(depth), static_cast<unsigned char>(0)}) {
        bytes.push_back(byte);
    }
    for (unsigned char r : red) {
        bytes.insert(bytes.end(), {20, 10, r});  // blue, green, red
        if (depth == 32) bytes.push_back(255);
    }
    return bytes;
}

class TileMapAtlasTest : public test::SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        // Four 16 x 16 items a row, two rows.
        std::vector<unsigned char> rgba(64 * 32 * 4, 255);
        auto* image = new Image();
        ASSERT_TRUE(image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), 64, 32, 8));
        ASSERT_TRUE(image->saveToFile(folder.file("items.png"), false));
        image->release();
        folder.write("map.tga", tga(2, 2, {0, 5, 7, 0}));
    }
    TileMapAtlas* make(const std::string& map = "map.tga", int item = 16) {
        return TileMapAtlas::create(folder.file("items.png"), folder.file(map), item, item);
    }
    static V3F_C4B_T2F_Quad quad(TileMapAtlas* atlas, int index) { return atlas->getTextureAtlas()->getQuads()[index]; }
    test::ScratchFolder folder;
};

TEST_F(TileMapAtlasTest, CellsBecomeQuadsColumnByColumn) {
    TileMapAtlas* atlas = make();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getTextureAtlas()->getTotalQuads(), 2);
    EXPECT_EQ(atlas->getContentSize(), Size(32, 32));
    // Column 0 first: cell (0, 1) (red 7) is quad 0, cell (1, 0) (red 5) quad 1.
    EXPECT_EQ(quad(atlas, 0).bl.vertices, Vec3(0, 16, 0));
    const V3F_C4B_T2F_Quad second = quad(atlas, 1);
    EXPECT_EQ(second.bl.vertices, Vec3(16, 0, 0));
    EXPECT_EQ(second.tr.vertices, Vec3(32, 16, 0));
    // Red 5 with 4 items a row: item column 1, row 1.
    EXPECT_FLOAT_EQ(second.tl.texCoords.u, 0.25f);
    EXPECT_FLOAT_EQ(second.tl.texCoords.v, 0.5f);
    EXPECT_FLOAT_EQ(second.br.texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(second.br.texCoords.v, 1.0f);
    EXPECT_EQ(atlas->getTileAt(Vec2(1, 0)), Color3B(5, 10, 20));
}

TEST_F(TileMapAtlasTest, SetTileRewritesItsOwnCellOnly) {
    TileMapAtlas* atlas = make();
    ASSERT_NE(atlas, nullptr);
    // No tile can be added on an empty cell.
    atlas->setTile(Color3B(3, 0, 0), Vec2(0, 0));
    EXPECT_EQ(atlas->getTileAt(Vec2(0, 0)).r, 0);

    // A fractional position rewrites the quad of its own cell, not quad 0.
    const V3F_C4B_T2F_Quad firstBefore = quad(atlas, 0);
    atlas->setTile(Color3B(2, 40, 50), Vec2(1.5f, 0.25f));
    EXPECT_EQ(atlas->getTileAt(Vec2(1, 0)), Color3B(2, 40, 50));
    EXPECT_FLOAT_EQ(quad(atlas, 1).tl.texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(quad(atlas, 1).tl.texCoords.v, 0.0f);
    EXPECT_EQ(quad(atlas, 1).bl.vertices, Vec3(16, 0, 0));
    EXPECT_FLOAT_EQ(quad(atlas, 0).tl.texCoords.u, firstBefore.tl.texCoords.u);
    EXPECT_FLOAT_EQ(quad(atlas, 0).tl.texCoords.v, firstBefore.tl.texCoords.v);

    // Red 0 draws item 0, and the cell then counts as empty.
    atlas->setTile(Color3B(0, 1, 1), Vec2(0, 1));
    EXPECT_FLOAT_EQ(quad(atlas, 0).tl.texCoords.u, 0.0f);
    atlas->setTile(Color3B(6, 1, 1), Vec2(0, 1));
    EXPECT_EQ(atlas->getTileAt(Vec2(0, 1)), Color3B(0, 1, 1));
}

TEST_F(TileMapAtlasTest, RefusedMapsPositionsAndReleasedMaps) {
    folder.write("deep.tga", tga(2, 2, {0, 5, 7, 0}, 32));
    folder.write("short.tga", std::string("\0\0\2", 3));
    EXPECT_EQ(make("deep.tga"), nullptr);
    EXPECT_EQ(make("short.tga"), nullptr);
    EXPECT_EQ(make("missing.tga"), nullptr);
    // Items wider than the tile set: no column to take tiles from.
    EXPECT_EQ(make("map.tga", 80), nullptr);

    TileMapAtlas* atlas = make();
    ASSERT_NE(atlas, nullptr);
    const Vec2 outside[] = {{-1, 0}, {2, 0}, {0, 2}, {0, -0.5f}, {70000, 70000}};
    for (const Vec2& position : outside) {
        EXPECT_EQ(atlas->getTileAt(position), Color3B(0, 0, 0));
        atlas->setTile(Color3B(1, 1, 1), position);
    }
    EXPECT_EQ(atlas->getTileAt(Vec2(1, 0)), Color3B(5, 10, 20));
    atlas->releaseMap();
    EXPECT_EQ(atlas->getTileAt(Vec2(1, 0)), Color3B(0, 0, 0));
    atlas->setTile(Color3B(1, 1, 1), Vec2(1, 0));
    atlas->updateAtlasValues();
    EXPECT_EQ(atlas->getTextureAtlas()->getTotalQuads(), 2);
}

}  // namespace
}  // namespace stage2d
