/*
 * Checks the fast tile map and its layer against expected pixels, and where both can draw a map,
 * against the classic TMXTiledMap, which must show the same cells. A drawing test builds a TMX
 * document in memory from a table of gids, loads it with the scratch folder as the place of its
 * images, draws it into a small offscreen target and reads pixels back. Pixels are copied out
 * before the next drawing replaces them. Gid tables start at the map's top row while pixel y
 * counts upwards, hence the row reversals. Other tests need no drawing: they query and edit cells,
 * in and outside the layer, and follow the sprites made for them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TMXTestSupport.h"
#include "effects/tilemaps/FastTMXLayer.h"
#include "effects/tilemaps/FastTMXTiledMap.h"
#include "effects/tilemaps/TMXLayer.h"
#include "effects/tilemaps/TMXTiledMap.h"
#include "engine/scene/sprite/SpriteTestSupport.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/buffers/Primitive.h"
#include "scene/sprite/Sprite.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

using test::csvLayer;
using test::tilesetElement;
using test::tmxMap;

class FastTMXTest : public test::ScenePixelTest {
protected:
    // The base fixture is set up first. Both images go into the folder that the maps are later
    // loaded from, so a tileset can name them by file name alone. A failed assertion here makes
    // GoogleTest skip the test body.
    void SetUp() override {
        ScenePixelTest::SetUp();
        ASSERT_TRUE(test::writeTilesetImage(folder.file("tiles.png")));
        ASSERT_TRUE(test::writeTilesetImage(folder.file("dots.png"), 1));
    }
    // Cells are square: `tile` is passed as both width and height. The header carries the map's
    // orientation attributes, so one helper serves orthogonal and isometric maps. Callers check
    // the result for null before using it.
    experimental::TMXTiledMap* fastMap(const std::string& body, int width, int height, int tile = 4,
                                       const std::string& header = "orientation=\"orthogonal\"") {
        return experimental::TMXTiledMap::createWithXML(tmxMap(body, width, height, tile, tile, header),
                                                        folder.path().string());
    }
    // As renderOnBlack, with the camera moved by `cameraOffset`.
    void renderSeenFrom(Node* node, const Vec2& cameraOffset) {
        // The view's bottom-left pixel shows the world point `cameraOffset`: with an offset of
        // (24, 40), pixel (2, 2) shows the point (26, 42).
        target->bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Scene* scene = Scene::createWithSize(Size(kView, kView));
        // Leaves the camera added below as the one that draws. With the default camera visible
        // too, the node would also be drawn from the unmoved view, over the same target.
        scene->getDefaultCamera()->setVisible(false);
        Camera* camera = Camera::createOrthographic(kView, kView, -1, 1);
        camera->setPosition(cameraOffset);
        scene->addChild(camera);
        scene->addChild(node);
        scene->onEnter();
        scene->render(renderer.get(), Mat4());
        scene->onExit();
        // Takes the node out of this scene so that the next call can add it to a new one; several
        // tests draw the same map from a list of places.
        scene->removeChild(node);
    }
    // Gid 0 is an empty cell, where the black of the cleared target shows. Other gids start at 1,
    // so gid 1 takes colour 0 and gid 4 takes colour 3.
    static test::Pixel colourOf(uint32_t gid) {
        if (gid == 0) return test::Pixel{0, 0, 0, 255};
        const unsigned char* c = test::kTileColours[(gid - 1) % 4];
        return test::Pixel{c[0], c[1], c[2], 255};
    }
    // The layer counts its visible quads separately for each vertex z; the sum is the number of
    // cells it indexed in the last drawing.
    static int visibleQuads(experimental::TMXLayer* layer) {
        int total = 0;
        for (const auto& entry : layer->getVisibleCounts()) total += entry.second;
        return total;
    }
    test::ScratchFolder folder;
};

TEST_F(FastTMXTest, ClassicAndFastMapsDrawTheSameCells) {
    // Three rows of four gids, top row first, with two empty cells. The flipped entry is cell (3,
    // 1); its expected colour is that of plain gid 1, as the flag is masked off before the lookup.
    const std::vector<uint32_t> cells = {1, 2, 3, 4, 4, 0, 2, 1 | kTMXTileHorizontalFlag, 3, 3, 0, 2};
    const std::string body = tilesetElement() + csvLayer("l", 4, 3, cells);
    TMXTiledMap* classic = TMXTiledMap::createWithXML(tmxMap(body, 4, 3, 4, 4), folder.path().string());
    experimental::TMXTiledMap* fast = fastMap(body, 4, 3);
    ASSERT_NE(classic, nullptr);
    ASSERT_NE(fast, nullptr);
    std::vector<test::Pixel> classicPixels;
    renderOnBlack(classic);
    for (int y = 0; y < 3; ++y) {
        // Samples the middle of each 4-pixel cell. Row 0 is at the top, so cell (0, 0) is read at
        // pixel (2, 10) and cell (0, 2) at (2, 2).
        for (int x = 0; x < 4; ++x) classicPixels.push_back(test::OffscreenTarget::pixel(x * 4 + 2, (2 - y) * 4 + 2));
    }
    renderOnBlack(fast);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const test::Pixel pixel = test::OffscreenTarget::pixel(x * 4 + 2, (2 - y) * 4 + 2);
            EXPECT_EQ(pixel, classicPixels[static_cast<size_t>(y * 4 + x)]) << x << "," << y;
            // The comparison with the classic map alone would pass if both maps were blank or
            // wrong in the same way, so the colour is also checked against the table.
            EXPECT_EQ(pixel, colourOf(cells[static_cast<size_t>(y * 4 + x)] & kTMXFlippedMask)) << x << "," << y;
        }
    }
    EXPECT_EQ(fast->getDescription(), "<FastTMXTiledMap | Tag = -1, Layers = 1");
}

// A classic layer of more tiles than one run of indices draws only the runs
// of quads whose cells are on screen, and shows what the fast map (which
// finds its visible cells its own way) shows, wherever the camera is, on
// orthogonal and isometric maps alike. (It drew every tile every frame: 300 ms
// a frame for a layer of 2,048 x 2,048.)
TEST_F(FastTMXTest, ALargeClassicLayerDrawsTheCellsOnScreenAsTheFastMapDoes) {
    const int width = 130;
    const int height = 160;
    std::vector<uint32_t> cells;
    for (int y = 0; y < height; ++y) {
        // Going one column right changes the value by 1 and one row down by 2, modulo 5, so a cell
        // drawn one row or column off shows another colour. One value in five is 0, which leaves
        // 16,640 of the 20,800 cells filled.
        for (int x = 0; x < width; ++x) cells.push_back(static_cast<uint32_t>((x + 2 * y) % 5));  // 0: empty
    }
    const std::string body = tilesetElement() + csvLayer("l", width, height, cells);
    const struct {
        const char* orientation;
        std::vector<Vec2> cameraPlaces;
    } cases[] = {
        {"orthogonal", {{0, 0}, {200, 100}, {-9, 250}, {510, 633}, {333, -7}}},
        {"isometric", {{228, 348}, {100, 300}, {400, 450}, {190, 55}, {-66, 312}}},
    };
    // Copies the whole view row by row, so that two drawings can be compared with one equality
    // check.
    const auto pixels = [] {
        std::vector<test::Pixel> all;
        for (int y = 0; y < kView; ++y) {
            for (int x = 0; x < kView; ++x) all.push_back(test::OffscreenTarget::pixel(x, y));
        }
        return all;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string header = std::string("orientation=\"") + c.orientation + "\"";
        TMXTiledMap* classic =
            TMXTiledMap::createWithXML(tmxMap(body, width, height, 4, 4, header), folder.path().string());
        experimental::TMXTiledMap* fast = fastMap(body, width, height, 4, header);
        ASSERT_NE(classic, nullptr);
        ASSERT_NE(fast, nullptr);
        TMXLayer* layer = classic->getLayer("l");
        const ssize_t tiles = layer->getTextureAtlas()->getTotalQuads();
        // A precondition of the test: a layer that fits in one run of indices would not exercise
        // the drawing in ranges.
        ASSERT_GT(tiles, TextureAtlas::kMaxCapacity);
        for (const Vec2& place : c.cameraPlaces) {
            SCOPED_TRACE(std::to_string(place.x) + "," + std::to_string(place.y));
            renderSeenFrom(classic, place);
            const std::vector<test::Pixel> seen = pixels();
            // At least one pixel must not be black; otherwise two empty pictures would count as
            // equal below.
            EXPECT_LT(std::count(seen.begin(), seen.end(), colourOf(0)), kView * kView);  // tiles in view
            ssize_t drawn = 0;
            for (const QuadRange& range : layer->getDrawnRanges()) drawn += range.count;
            EXPECT_GT(drawn, 0);
            // With 16,640 quads the limit is 832. The view itself covers far fewer cells, but
            // ranges may include quads beside the visible ones, so the test bounds the amount
            // instead of fixing it.
            EXPECT_LT(drawn, tiles / 20);
            renderSeenFrom(fast, place);
            EXPECT_EQ(seen, pixels());
        }
    }
}

// Whatever the orientation, a large classic layer drawing only the cells on
// screen shows what it shows drawing every tile (as it does once its cells
// are released, which leaves it no way to find them).
TEST_F(FastTMXTest, ALargeClassicLayerOfAnyOrientationShowsWhatItWouldDrawingEverything) {
    const int width = 130;
    const int height = 160;
    std::vector<uint32_t> cells;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) cells.push_back(static_cast<uint32_t>((3 * x + y) % 5));  // 0: empty
    }
    const std::string body = tilesetElement() + csvLayer("l", width, height, cells);
    const char* const headers[] = {
        "orientation=\"orthogonal\"",
        "orientation=\"isometric\"",
        "orientation=\"staggered\" staggeraxis=\"y\" staggerindex=\"odd\"",
        "orientation=\"hexagonal\" staggeraxis=\"x\" staggerindex=\"even\" hexsidelength=\"2\"",
        "orientation=\"hexagonal\" staggeraxis=\"y\" staggerindex=\"odd\" hexsidelength=\"2\"",
    };
    // The first and last cells, one in the middle, and two close to the remaining corners, where
    // an error in finding the visible cells would be likeliest to lose some.
    const Vec2 cellsInView[] = {{0, 0}, {64, 80}, {129, 159}, {1, 158}, {128, 3}};
    const auto pixels = [] {
        std::vector<test::Pixel> all;
        for (int y = 0; y < kView; ++y) {
            for (int x = 0; x < kView; ++x) all.push_back(test::OffscreenTarget::pixel(x, y));
        }
        return all;
    };
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        TMXTiledMap* classic =
            TMXTiledMap::createWithXML(tmxMap(body, width, height, 4, 4, header), folder.path().string());
        ASSERT_NE(classic, nullptr);
        TMXLayer* layer = classic->getLayer("l");
        ASSERT_GT(layer->getTextureAtlas()->getTotalQuads(), TextureAtlas::kMaxCapacity);
        std::vector<Vec2> places;
        // A position is the cell's lower-left corner. Moving the camera 6 pixels left and down of
        // it puts the 4-pixel cell at pixels 6 to 9, the middle of the 16-pixel view.
        for (const Vec2& cell : cellsInView) places.push_back(layer->getPositionAt(cell) - Vec2(6, 6));
        std::vector<std::vector<test::Pixel>> culled;
        for (const Vec2& place : places) {
            renderSeenFrom(classic, place);
            // Ranges present here, and absent after the release below, show that the two rounds
            // took different drawing paths. Without both checks the pictures could match because
            // the same path drew them twice.
            EXPECT_FALSE(layer->getDrawnRanges().empty());
            culled.push_back(pixels());
            EXPECT_LT(std::count(culled.back().begin(), culled.back().end(), colourOf(0)), kView * kView);
        }
        // Comes after the culled pictures of all places are stored, because the layer cannot go
        // back to culling once its cells are released.
        layer->releaseMap();
        for (size_t i = 0; i < places.size(); ++i) {
            renderSeenFrom(classic, places[i]);
            EXPECT_TRUE(layer->getDrawnRanges().empty());
            EXPECT_EQ(culled[i], pixels()) << cellsInView[i].x << "," << cellsInView[i].y;
        }
    }
}

TEST_F(FastTMXTest, OnlyCellsInViewAreIndexedAsTheCameraMoves) {
    // 16 x 16 cells of 4 pixels: the 16-pixel view sees about 4 x 4 of them.
    std::vector<uint32_t> cells;
    for (int y = 0; y < 16; ++y) {
        // Gids run from 1 to 4, never 0, so each cell in view has a quad to count.
        for (int x = 0; x < 16; ++x) cells.push_back(static_cast<uint32_t>((x + y) % 4 + 1));
    }
    experimental::TMXTiledMap* fast = fastMap(tilesetElement() + csvLayer("l", 16, 16, cells), 16, 16);
    ASSERT_NE(fast, nullptr);
    experimental::TMXLayer* layer = fast->getLayer("l");
    ASSERT_NE(layer, nullptr);
    const Vec2 cameraPlaces[] = {{0, 0}, {24, 40}, {48, 8}};
    for (const Vec2& place : cameraPlaces) {
        SCOPED_TRACE(std::to_string(place.x) + "," + std::to_string(place.y));
        renderSeenFrom(fast, place);
        // Sixteen is the 4 x 4 cells the view covers; 36 is 6 x 6, which allows one extra cell on
        // each side.
        EXPECT_GE(visibleQuads(layer), 16);
        EXPECT_LE(visibleQuads(layer), 36);
        // The cells in view are drawn: their pixels have their colours.
        for (int py = 2; py < 16; py += 4) {
            for (int px = 2; px < 16; px += 4) {
                // For the place (24, 40) and pixel (2, 2): column 26 / 4 = 6, and row 15 - 42 / 4
                // = 5 counted from the top. The table holds (6 + 5) % 4 + 1 = 4 there.
                const int cellX = static_cast<int>((place.x + px) / 4);
                const int cellY = 15 - static_cast<int>((place.y + py) / 4);
                EXPECT_EQ(test::OffscreenTarget::pixel(px, py),
                          colourOf(cells[static_cast<size_t>(cellY * 16 + cellX)]))
                    << px << "," << py;
            }
        }
    }
    // Out of sight: no cell is indexed and the old range is not drawn again.
    renderSeenFrom(fast, Vec2(500, 500));
    EXPECT_TRUE(layer->getVisibleCounts().empty());
    // The primitive for vertex z 0 outlives the cells it drew, so its count has to drop to zero; a
    // count left from the previous place would draw those cells again.
    ASSERT_NE(layer->getPrimitive(0), nullptr);
    EXPECT_EQ(layer->getPrimitive(0)->getCount(), 0);
}

TEST_F(FastTMXTest, LayersBeyondSixteenBitIndicesDrawTheirLastCells) {
    // 130 x 130 cells of one pixel: 16,900 quads, beyond 16-bit vertex indices.
    const int side = 130;
    std::vector<uint32_t> cells;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) cells.push_back(static_cast<uint32_t>((x + 2 * y) % 4 + 1));
    }
    experimental::TMXTiledMap* fast =
        fastMap(tilesetElement(1, 1, "dots.png") + csvLayer("l", side, side, cells), side, side, 1);
    ASSERT_NE(fast, nullptr);
    // The bottom-right corner (the last quads) in view.
    renderSeenFrom(fast, Vec2(side - 16, 0));
    // Mismatches are counted so that a broken layer gives one failure instead of up to 256.
    int wrong = 0;
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            const int cellX = side - 16 + px;
            const int cellY = side - 1 - py;
            if (test::OffscreenTarget::pixel(px, py) != colourOf(cells[static_cast<size_t>(cellY * side + cellX)])) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(FastTMXTest, VertexZSplitsTheCommands) {
    std::vector<uint32_t> cells(10, 1);
    const std::string layer = csvLayer("auto", 1, 10, cells);
    // Splits the layer element just after its opening tag and puts the properties in front of the
    // cell data, as the first child of the layer.
    const std::string withProperty = layer.substr(0, layer.find('>') + 1) +
                                     "<properties><property name=\"cc_vertexz\" value=\"automatic\"/>" +
                                     "</properties>" + layer.substr(layer.find('>') + 1);
    experimental::TMXTiledMap* fast = fastMap(tilesetElement() + withProperty, 1, 10);
    ASSERT_NE(fast, nullptr);
    experimental::TMXLayer* fastLayer = fast->getLayer("auto");
    renderSeenFrom(fast, Vec2(0, 0));
    // Rows 6 to 9 are in view (the bottom 16 pixels): vertex z -4 to -1, one quad each.
    for (int z = -4; z <= -1; ++z) {
        // Asserted before the lookup below, since at() throws for a missing key. The z of a row is
        // its number minus the 10 rows: row 6 gives -4 and row 9 gives -1.
        ASSERT_EQ(fastLayer->getVisibleCounts().count(z), 1u) << z;
        EXPECT_EQ(fastLayer->getVisibleCounts().at(z), 1) << z;
    }
    // Row 3 draws with z -7 once in view.
    renderSeenFrom(fast, Vec2(0, 24));
    EXPECT_EQ(fastLayer->getVisibleCounts().count(-7), 1u);
    ASSERT_NE(fastLayer->getPrimitive(-7), nullptr);
    // One quad is two triangles, hence six indices. Row 3 lies at y 24 to 28, the lowest row in
    // view from this place.
    EXPECT_EQ(fastLayer->getPrimitive(-7)->getCount(), 6);
}

TEST_F(FastTMXTest, PositionsSpritesAndRefusals) {
    std::vector<uint32_t> cells(100, 1);
    experimental::TMXTiledMap* ortho = fastMap(tilesetElement() + csvLayer("l", 10, 10, cells), 10, 10, 32);
    ASSERT_NE(ortho, nullptr);
    // Column 2 gives x = 2 * 32 = 64. Rows count from the top, so row 3 of 10 has its lower edge
    // at (10 - 3 - 1) * 32 = 192.
    EXPECT_EQ(ortho->getLayer("l")->getPositionAt(Vec2(2, 3)), Vec2(64, 192));
    experimental::TMXTiledMap* iso = experimental::TMXTiledMap::createWithXML(
        tmxMap(tilesetElement() + csvLayer("l", 4, 4, std::vector<uint32_t>(16, 1)), 4, 4, 64, 32,
               "orientation=\"isometric\""),
        folder.path().string());
    ASSERT_NE(iso, nullptr);
    // Cell (0, 0) is the top of the diamond: x = (4 - 1) * 32 = 96 and y = (2 * 4 - 2) * 16 = 96,
    // using half the tile's width and height.
    EXPECT_EQ(iso->getLayer("l")->getPositionAt(Vec2(0, 0)), Vec2(96, 96));

    experimental::TMXLayer* layer = ortho->getLayer("l");
    Sprite* tile = layer->getTileAt(Vec2(2, 3));
    ASSERT_NE(tile, nullptr);
    // Tag and Z order are the cell's index in the table: 3 * 10 + 2 = 32.
    EXPECT_EQ(tile->getTag(), 32);
    EXPECT_EQ(tile->getLocalZOrder(), 32);
    // A second request returns the sprite already made for the cell, not another one.
    EXPECT_EQ(layer->getTileAt(Vec2(2, 3)), tile);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 3)), 1);
    layer->setTileGID(3, Vec2(2, 3));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 3)), 3);
    layer->removeTileAt(Vec2(2, 3));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 3)), 0);
    EXPECT_EQ(layer->getChildrenCount(), 0);

    // Column 10 of row 0 would have index 10, which belongs to cell (0, 1), so checking the index
    // alone is not enough. -0.25 becomes 0 when cut to an integer, so it must be refused before
    // conversion, and the huge values would overflow an int index.
    const Vec2 outside[] = {{-1, 0}, {10, 0}, {0, 10}, {0, -0.25f}, {1e9f, 1e9f}};
    for (const Vec2& cell : outside) {
        // Starts non-zero so that the check below proves the refused call writes 0 to it.
        uint32_t flags = 7;
        EXPECT_EQ(layer->getTileGIDAt(cell, &flags), 0);
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(layer->getTileAt(cell), nullptr);
        layer->setTileGID(2, cell);
        layer->removeTileAt(cell);
    }
    EXPECT_EQ(layer->getTileGIDAt(Vec2(9, 9)), 1);
    EXPECT_EQ(layer->getDescription(), "<FastTMXLayer | tag = 0, size = 32,32>");
}

// Cell sprites that leave the layer other than through its removeChild (all
// children removed at once, or one whose tag a script changed): the layer
// forgets them, so a later getTileAt or setTileGID on their cells reaches no
// freed sprite, and the cells stay empty as when a sprite is removed alone.
TEST_F(FastTMXTest, CellSpritesThatLeaveTheLayerAreForgotten) {
    struct Case {
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        const char* name;
        void (*remove)(experimental::TMXLayer* layer, Sprite* tile);
    };
    const Case cases[] = {
        {"removeAllChildren", [](experimental::TMXLayer* layer, Sprite*) { layer->removeAllChildren(); }},
        {"removeAllChildrenWithCleanup(false)",
         [](experimental::TMXLayer* layer, Sprite*) { layer->removeAllChildrenWithCleanup(false); }},
        {"removeFromParent after a new tag",
         [](experimental::TMXLayer*, Sprite* tile) {
             // The sprite's tag was its cell index, 32. Tag 7 is the index of cell (7, 0), so a
             // layer that went by the tag would empty that cell and keep a pointer to the departed
             // sprite in the right one.
             tile->setTag(7);
             tile->removeFromParent();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        experimental::TMXTiledMap* map =
            fastMap(tilesetElement() + csvLayer("l", 10, 10, std::vector<uint32_t>(100, 1)), 10, 10);
        ASSERT_NE(map, nullptr);
        // Keeps the map alive when the pool is cleared below; matched by the release at the end of
        // the loop.
        map->retain();
        experimental::TMXLayer* layer = map->getLayer("l");
        Sprite* tile = layer->getTileAt(Vec2(2, 3));
        ASSERT_NE(tile, nullptr);
        c.remove(layer, tile);
        PoolManager::getInstance()->getCurrentPool()->clear();  // the sprite goes
        EXPECT_EQ(layer->getChildrenCount(), 0);
        EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 3)), 0);
        EXPECT_EQ(layer->getTileAt(Vec2(2, 3)), nullptr);
        // Setting a gid revives the empty cell. The next getTileAt then has to make a new sprite
        // with the layer as its parent, not hand back the old one.
        layer->setTileGID(2, Vec2(2, 3));
        EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 3)), 2);
        Sprite* again = layer->getTileAt(Vec2(2, 3));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getParent(), layer);
        map->release();
    }
}

}  // namespace
}  // namespace stage2d

namespace stage2d {
namespace {

// Both layers show a cell's flip flags alike, whether the cell is drawn from
// the map, edited with setTileGID, or a sprite (getTileAt's) edited so. The tile's
// quarters are red, green (top), blue, white (bottom); the table gives the
// quarters on screen, top-left, top-right, bottom-left, bottom-right, for the
// eight combinations of the horizontal, vertical and diagonal (axes swapped
// first) flags.
TEST_F(FastTMXTest, BothLayersShowEachFlipFlagCombinationAsTheTable) {
    const test::Pixel red{255, 0, 0, 255};
    const test::Pixel green{0, 255, 0, 255};
    const test::Pixel blue{0, 0, 255, 255};
    const test::Pixel white{255, 255, 255, 255};
    constexpr int kTile = 8;
    std::vector<unsigned char> rgba;
    for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile * 4; ++x) {
            // The quarters are painted for the first of the four tiles alone; from x = 8 on, the
            // pixels are green above white. The test uses gid 1 throughout.
            const test::Pixel& p = y < kTile / 2 ? (x < kTile / 2 ? red : green) : (x < kTile / 2 ? blue : white);
            rgba.insert(rgba.end(), p.begin(), p.end());
        }
    }
    Image image;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), kTile * 4, kTile, 8));
    ASSERT_TRUE(image.saveToFile(folder.file("quarters.png"), false));
    const uint32_t h = kTMXTileHorizontalFlag;
    const uint32_t v = kTMXTileVerticalFlag;
    const uint32_t d = kTMXTileDiagonalFlag;
    const struct {
        uint32_t flags;
        // Example for diagonal with horizontal: swapping the axes turns red, green, blue, white
        // into red, blue, green, white, and mirroring left to right then gives blue, red, white,
        // green. Mirroring before the swap would give another result.
        std::array<test::Pixel, 4> quarters;
    } cases[] = {
        {0, {red, green, blue, white}},     {h, {green, red, white, blue}},         {v, {blue, white, red, green}},
        {h | v, {white, blue, green, red}}, {d, {red, blue, green, white}},         {d | h, {blue, red, white, green}},
        {d | v, {green, white, red, blue}}, {d | h | v, {white, green, blue, red}},
    };
    // Quarter centres in the target's pixels (y up) of the one cell.
    const std::array<std::array<int, 2>, 4> centres = {{{2, 6}, {6, 6}, {2, 2}, {6, 2}}};
    // The 8-pixel cell fills the lower-left of the view, so its quarters are 4 pixels wide and are
    // sampled at their middles, away from the edges between colours.
    const auto expectQuarters = [&](Node* map, const std::array<test::Pixel, 4>& quarters, const std::string& what) {
        renderOnBlack(map);
        for (size_t q = 0; q < 4; ++q) {
            EXPECT_EQ(test::OffscreenTarget::pixel(centres[q][0], centres[q][1]), quarters[q])
                << what << " quarter " << q;
        }
    };
    for (const auto& c : cases) {
        // The flags are the top three bits of a gid; shifted down they give a number from 0 to 7
        // that names the case in a failure message.
        const std::string flags = std::to_string(c.flags >> 29);
        const std::string fromMap = tilesetElement(1, kTile, "quarters.png") + csvLayer("l", 1, 1, {1 | c.flags});
        const std::string plain = tilesetElement(1, kTile, "quarters.png") + csvLayer("l", 1, 1, {1});
        TMXTiledMap* classic = TMXTiledMap::createWithXML(tmxMap(fromMap, 1, 1, kTile, kTile), folder.path().string());
        ASSERT_NE(classic, nullptr);
        expectQuarters(classic, c.quarters, "classic map, flags " + flags);
        experimental::TMXTiledMap* fast = fastMap(fromMap, 1, 1, kTile);
        ASSERT_NE(fast, nullptr);
        expectQuarters(fast, c.quarters, "fast map, flags " + flags);

        // Edited: the flags set on a plain cell (the classic layer's quad) and
        // on the sprite a cell became (getTileAt itself shows no flags).
        TMXTiledMap* classicEdited =
            TMXTiledMap::createWithXML(tmxMap(plain, 1, 1, kTile, kTile), folder.path().string());
        ASSERT_NE(classicEdited, nullptr);
        classicEdited->getLayer("l")->setTileGID(1, Vec2(0, 0), c.flags);
        expectQuarters(classicEdited, c.quarters, "classic setTileGID, flags " + flags);
        TMXTiledMap* classicSprite =
            TMXTiledMap::createWithXML(tmxMap(plain, 1, 1, kTile, kTile), folder.path().string());
        ASSERT_NE(classicSprite, nullptr);
        // Called for its effect: it turns the cell into a sprite, so the setTileGID that follows
        // has to apply the flags to that sprite instead of to the quad in the layer's atlas.
        ASSERT_NE(classicSprite->getLayer("l")->getTileAt(Vec2(0, 0)), nullptr);
        classicSprite->getLayer("l")->setTileGID(1, Vec2(0, 0), c.flags);
        expectQuarters(classicSprite, c.quarters, "classic sprite, flags " + flags);
        experimental::TMXTiledMap* fastSprite = fastMap(plain, 1, 1, kTile);
        ASSERT_NE(fastSprite, nullptr);
        ASSERT_NE(fastSprite->getLayer("l")->getTileAt(Vec2(0, 0)), nullptr);
        fastSprite->getLayer("l")->setTileGID(1, Vec2(0, 0), c.flags);
        expectQuarters(fastSprite, c.quarters, "fast sprite, flags " + flags);
    }
}

}  // namespace
}  // namespace stage2d
