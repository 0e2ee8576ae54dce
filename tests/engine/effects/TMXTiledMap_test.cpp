#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TMXTestSupport.h"
#include "actions/manager/ActionManager.h"
#include "actions/transform/PositionActions.h"
#include "effects/tilemaps/TMXLayer.h"
#include "effects/tilemaps/TMXMapInfo.h"
#include "effects/tilemaps/TMXTiledMap.h"
#include "engine/scene/sprite/SpriteTestSupport.h"
#include "renderer/atlas/TextureAtlas.h"
#include "scene/sprite/Sprite.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

using test::csvLayer;
using test::tilesetElement;
using test::tmxMap;

class TMXTiledMapTest : public test::SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        ASSERT_TRUE(test::writeTilesetImage(folder.file("tiles.png")));
    }
    TMXTiledMap* map(const std::string& body, int width, int height, int tileWidth = 4, int tileHeight = 4,
                     const std::string& header = "orientation=\"orthogonal\"") {
        return TMXTiledMap::createWithXML(tmxMap(body, width, height, tileWidth, tileHeight, header),
                                          folder.path().string());
    }
    // The quad's bottom-left corner, which the tile's position names.
    static Vec2 quadOrigin(TMXLayer* layer, ssize_t index) {
        const V3F_C4B_T2F_Quad& quad = layer->getTextureAtlas()->getQuads()[index];
        return Vec2(quad.bl.vertices.x, quad.bl.vertices.y);
    }
    test::ScratchFolder folder;
};

TEST_F(TMXTiledMapTest, PositionsPerOrientation) {
    struct Case {
        const char* header;
        int width, height, tileWidth, tileHeight;
        Vec2 cell, position;
    } cases[] = {
        {"orientation=\"orthogonal\"", 3, 2, 32, 16, {0, 0}, {0, 16}},
        {"orientation=\"orthogonal\"", 3, 2, 32, 16, {2, 1}, {64, 0}},
        {"orientation=\"isometric\"", 4, 4, 64, 32, {0, 0}, {96, 96}},
        {"orientation=\"isometric\"", 4, 4, 64, 32, {3, 3}, {96, 0}},
        {"orientation=\"staggered\"", 4, 4, 64, 32, {1, 0}, {64, 48}},
        {"orientation=\"staggered\"", 4, 4, 64, 32, {1, 1}, {96, 32}},
        {"orientation=\"hexagonal\" staggeraxis=\"y\" staggerindex=\"odd\" hexsidelength=\"16\"",
         4,
         4,
         32,
         32,
         {1, 1},
         {48, 48}},
        {"orientation=\"hexagonal\" staggeraxis=\"x\" staggerindex=\"even\" hexsidelength=\"16\"",
         4,
         4,
         32,
         32,
         {1, 1},
         {24, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " " + std::to_string(c.cell.x) + "," + std::to_string(c.cell.y));
        const std::vector<uint32_t> cells(static_cast<size_t>(c.width * c.height), 1);
        TMXTiledMap* tiled = map(tilesetElement(1, 4) + csvLayer("l", c.width, c.height, cells), c.width, c.height,
                                 c.tileWidth, c.tileHeight, c.header);
        ASSERT_NE(tiled, nullptr);
        TMXLayer* layer = tiled->getLayer("l");
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getPositionAt(c.cell), c.position);
        // The tile sprite stands where the position says.
        Sprite* tile = layer->getTileAt(c.cell);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->getPosition(), c.position);
    }
    TMXTiledMap* ortho = map(tilesetElement() + csvLayer("l", 3, 2, {1, 1, 1, 1, 1, 1}), 3, 2, 32, 16);
    ASSERT_NE(ortho, nullptr);
    EXPECT_EQ(ortho->getLayer("l")->getContentSize(), Size(96, 32));
    EXPECT_EQ(ortho->getContentSize(), Size(96, 32));
}

TEST_F(TMXTiledMapTest, VertexZFromTheLayerProperty) {
    const std::vector<uint32_t> cells(10, 1);
    TMXTiledMap* tiled =
        map(tilesetElement() +
                csvLayer("fixed", 1, 10, cells, "")
                    .replace(std::string("<layer name=\"fixed\" width=\"1\" height=\"10\">").size(), 0,
                             "<properties><property name=\"cc_vertexz\" value=\"-5\"/></properties>") +
                csvLayer("auto", 1, 10, cells)
                    .replace(std::string("<layer name=\"auto\" width=\"1\" height=\"10\">").size(), 0,
                             "<properties><property name=\"cc_vertexz\" value=\"automatic\"/></properties>"),
            1, 10);
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->getLayer("fixed")->getTileAt(Vec2(0, 3))->getPositionZ(), -5);
    EXPECT_EQ(tiled->getLayer("auto")->getTileAt(Vec2(0, 3))->getPositionZ(), -7);
    EXPECT_EQ(tiled->getLayer("auto")->getProperty("cc_vertexz").asString(), "automatic");
    EXPECT_TRUE(tiled->getLayer("auto")->getProperty("nothing").isNull());
}

TEST_F(TMXTiledMapTest, FlipFlagsTurnTheTile) {
    const uint32_t diagonalH = 1 | kTMXTileDiagonalFlag | kTMXTileHorizontalFlag;
    TMXTiledMap* tiled = map(tilesetElement() + csvLayer("l", 2, 1, {diagonalH, 2 | kTMXTileVerticalFlag}), 2, 1);
    ASSERT_NE(tiled, nullptr);
    TMXLayer* layer = tiled->getLayer("l");
    uint32_t flags = 0;
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0), &flags), 1u);
    EXPECT_EQ(flags, kTMXTileDiagonalFlag | kTMXTileHorizontalFlag);
    // The quad written at set-up is turned a quarter about the tile's middle:
    // its bottom-left corner moves to the top-left.
    EXPECT_NEAR(quadOrigin(layer, 0).x, 0, 1e-4);
    EXPECT_NEAR(quadOrigin(layer, 0).y, 4, 1e-4);
    // A rotation by the sprite path (setTileGID with flags) gives the same.
    layer->setTileGID(3, Vec2(1, 0), kTMXTileDiagonalFlag | kTMXTileHorizontalFlag);
    Sprite* tile = layer->getTileAt(Vec2(1, 0));
    ASSERT_NE(tile, nullptr);
    layer->setTileGID(2, Vec2(1, 0), kTMXTileDiagonalFlag | kTMXTileHorizontalFlag);
    EXPECT_EQ(tile->getRotation(), 90);
    EXPECT_EQ(tile->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(tile->getPosition(), Vec2(6, 2));
}

TEST_F(TMXTiledMapTest, EditingCellsKeepsQuadsAndSpritesInStep) {
    TMXTiledMap* tiled = map(tilesetElement() + csvLayer("l", 3, 2, {1, 0, 2, 0, 3, 0}), 3, 2);
    ASSERT_NE(tiled, nullptr);
    TMXLayer* layer = tiled->getLayer("l");
    TextureAtlas* atlas = layer->getTextureAtlas();
    ASSERT_EQ(atlas->getTotalQuads(), 3);

    EXPECT_EQ(layer->getTileAt(Vec2(1, 0)), nullptr);
    Sprite* last = layer->getTileAt(Vec2(1, 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(layer->getTileAt(Vec2(1, 1)), last);
    EXPECT_EQ(atlas->getTotalQuads(), 3);
    EXPECT_EQ(last->getAtlasIndex(), 2);

    layer->setTileGID(3, Vec2(0, 0));
    layer->setTileGID(3, Vec2(0, 0));  // the same again changes nothing
    EXPECT_EQ(atlas->getTotalQuads(), 3);
    // A quad inserted on an empty cell takes its sorted place; the sprite after it follows.
    layer->setTileGID(4, Vec2(1, 0));
    EXPECT_EQ(atlas->getTotalQuads(), 4);
    EXPECT_EQ(quadOrigin(layer, 1), Vec2(4, 4));
    EXPECT_EQ(last->getAtlasIndex(), 3);
    EXPECT_EQ(quadOrigin(layer, 3), Vec2(4, 0));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 0)), 4u);

    layer->setTileGID(0, Vec2(2, 0));
    EXPECT_EQ(atlas->getTotalQuads(), 3);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 0)), 0u);
    EXPECT_EQ(last->getAtlasIndex(), 2);
    layer->removeTileAt(Vec2(1, 1));
    EXPECT_EQ(atlas->getTotalQuads(), 2);
    EXPECT_EQ(layer->getChildrenCount(), 0);

    // Callers cannot add children.
    layer->addChild(Sprite::createWithTexture(layer->getTexture()), 0, 7);
    EXPECT_EQ(layer->getChildrenCount(), 0);
}

// The removal of every child takes the tile sprites' cells and quads along,
// as removing each would: the other cells keep theirs. The layer emptied the
// whole atlas and kept every cell, so the cells pointed at quads that were
// gone.
TEST_F(TMXTiledMapTest, RemovingEveryTileSpriteTakesTheirCellsAlong) {
    TMXTiledMap* tiled = map(tilesetElement() + csvLayer("l", 3, 2, {1, 0, 2, 0, 3, 0}), 3, 2);
    ASSERT_NE(tiled, nullptr);
    TMXLayer* layer = tiled->getLayer("l");
    ASSERT_NE(layer->getTileAt(Vec2(0, 0)), nullptr);
    ASSERT_NE(layer->getTileAt(Vec2(1, 1)), nullptr);
    layer->removeAllChildren();
    EXPECT_EQ(layer->getChildrenCount(), 0);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 0u);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 1)), 0u);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 0)), 2u);
    ASSERT_EQ(layer->getTextureAtlas()->getTotalQuads(), 1);
    EXPECT_EQ(quadOrigin(layer, 0), Vec2(8, 4));
    Sprite* kept = layer->getTileAt(Vec2(2, 0));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getAtlasIndex(), 0);
}

// A script may give a tile sprite another batch, or none, or re-initialise
// it, then take it out of the layer: the sprites it had been given stayed in
// the layer's list, went with it, and the layer's end read them freed. They
// leave the list with their parent, and every sprite listed is alive.
TEST_F(TMXTiledMapTest, SpritesBelowATileSpriteThatLeftTheLayerAreNotReadFreed) {
    struct Way {
        const char* name;
        void (*leave)(Sprite* tile, SpriteBatchNode* other);
    };
    const Way ways[] = {
        {"no batch", [](Sprite* tile, SpriteBatchNode*) { tile->setBatchNode(nullptr); }},
        {"another batch", [](Sprite* tile, SpriteBatchNode* other) { tile->setBatchNode(other); }},
        {"re-initialised", [](Sprite* tile, SpriteBatchNode*) { tile->initWithTexture(nullptr); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TMXTiledMap* tiled = map(tilesetElement() + csvLayer("l", 2, 1, {1, 2}), 2, 1);
        ASSERT_NE(tiled, nullptr);
        tiled->retain();
        TMXLayer* layer = tiled->getLayer("l");
        SpriteBatchNode* other = SpriteBatchNode::createWithTexture(layer->getTexture());
        other->retain();
        Sprite* tile = layer->getTileAt(Vec2(0, 0));
        ASSERT_NE(tile, nullptr);
        tile->addChild(Sprite::createWithTexture(layer->getTexture(), Rect(0, 0, 4, 4)));
        tile->getChildren().at(0)->addChild(Sprite::createWithTexture(layer->getTexture(), Rect(4, 0, 4, 4)));
        ASSERT_EQ(layer->getDescendants().size(), 3u);

        way.leave(tile, other);
        tile->removeFromParent();
        // The tile sprite and the sprites below it go, unless something holds them.
        PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_TRUE(layer->getDescendants().empty());
        for (Sprite* listed : layer->getDescendants()) EXPECT_EQ(listed->getBatchNode(), layer);
        tiled->release();
        other->release();
    }
}

TEST_F(TMXTiledMapTest, CellsOutsideTheLayerOrAfterReleaseAreRefused) {
    TMXTiledMap* tiled = map(tilesetElement() + csvLayer("l", 3, 2, {1, 1, 1, 1, 1, 1}), 3, 2);
    ASSERT_NE(tiled, nullptr);
    TMXLayer* layer = tiled->getLayer("l");
    const Vec2 outside[] = {{-1, 0}, {3, 0}, {0, 2}, {0, -0.5f}, {2.5f, 2.0001f}, {1e9f, 0}};
    for (const Vec2& cell : outside) {
        uint32_t flags = 99;
        EXPECT_EQ(layer->getTileGIDAt(cell, &flags), 0u);
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(layer->getTileAt(cell), nullptr);
        layer->setTileGID(2, cell);
        layer->removeTileAt(cell);
    }
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 6);
    // Inside, a fraction falls to its cell.
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2.5f, 1.5f)), 1u);

    // A node that is no tile sprite of this layer is not taken out.
    Sprite* stranger = Sprite::createWithTexture(layer->getTexture());
    layer->removeChild(stranger, true);
    layer->removeChild(nullptr, true);
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 6);

    layer->releaseMap();
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 0u);
    EXPECT_EQ(layer->getTileAt(Vec2(0, 0)), nullptr);
    layer->setTileGID(2, Vec2(0, 0));
    layer->removeTileAt(Vec2(0, 0));
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 6);
}

TEST_F(TMXTiledMapTest, HexagonalStaggerXCellsFindTheirOwnQuads) {
    for (const char* index : {"odd", "even"}) {
        SCOPED_TRACE(index);
        TMXTiledMap* tiled = map(tilesetElement() + csvLayer("l", 3, 2, {1, 2, 3, 4, 1, 2}), 3, 2, 4, 4,
                                 std::string("orientation=\"hexagonal\" staggeraxis=\"x\" hexsidelength=\"2\" "
                                             "staggerindex=\"") +
                                     index + "\"");
        ASSERT_NE(tiled, nullptr);
        TMXLayer* layer = tiled->getLayer("l");
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const Vec2 cell(static_cast<float>(x), static_cast<float>(y));
                Sprite* tile = layer->getTileAt(cell);
                ASSERT_NE(tile, nullptr);
                // The sprite took over the quad drawn at its own place.
                EXPECT_EQ(quadOrigin(layer, tile->getAtlasIndex()), layer->getPositionAt(cell)) << x << "," << y;
            }
        }
        layer->removeTileAt(Vec2(1, 0));
        EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 0)), 0u);
        EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 5);
        EXPECT_NE(layer->getTileAt(Vec2(2, 1)), nullptr);
    }
}

TEST_F(TMXTiledMapTest, LayersTilesetsAndQueries) {
    const std::string groups =
        "<objectgroup name=\"g\"><object name=\"a\" x=\"0\" y=\"0\"/></objectgroup>"
        "<objectgroup name=\"g\"><object name=\"b\" x=\"0\" y=\"0\"/></objectgroup>";
    TMXTiledMap* tiled =
        map("<properties><property name=\"level\" value=\"3\"/></properties>" + tilesetElement(1) +
                tilesetElement(65, 4, "tiles.png", "second") + csvLayer("first", 2, 1, {3, 70}) +
                csvLayer("hidden", 2, 1, {1, 1}, " visible=\"0\"") + csvLayer("low", 2, 1, {3, 5}) +
                csvLayer("empty", 2, 1, {0, 0}) + csvLayer("third", 1, 1, {2}) +
                "<tileset firstgid=\"100\" name=\"t\" tilewidth=\"4\" tileheight=\"4\"><tile id=\"2\"><properties>"
                "<property name=\"solid\" value=\"yes\"/></properties></tile></tileset>" +
                groups,
            2, 1);
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->getLayerNum(), 4);
    ASSERT_EQ(tiled->getChildrenCount(), 3);
    EXPECT_EQ(tiled->getLayer("first")->getTileSet()->_name, "second");
    EXPECT_EQ(tiled->getLayer("low")->getTileSet()->_name, "tiles");
    EXPECT_EQ(tiled->getLayer("first")->getTag(), 0);
    EXPECT_EQ(tiled->getLayer("low")->getTag(), 1);
    EXPECT_EQ(tiled->getLayer("low")->getLocalZOrder(), 1);
    EXPECT_EQ(tiled->getLayer("third")->getTag(), 3);
    EXPECT_EQ(tiled->getLayer("hidden"), nullptr);
    EXPECT_EQ(tiled->getLayer("empty"), nullptr);
    EXPECT_EQ(tiled->getObjectGroup("g")->getObjects().size(), 1u);
    EXPECT_FALSE(tiled->getObjectGroup("g")->getObject("a").empty());
    EXPECT_EQ(tiled->getObjectGroup("none"), nullptr);
    EXPECT_EQ(tiled->getProperty("level").asString(), "3");
    EXPECT_EQ(tiled->getPropertiesForGID(102).asValueMap().at("solid").asString(), "yes");
    EXPECT_TRUE(tiled->getPropertiesForGID(5).isNull());
    Value* stored = nullptr;
    EXPECT_FALSE(tiled->getPropertiesForGID(5, &stored));
    EXPECT_EQ(stored, nullptr);
    EXPECT_TRUE(tiled->getPropertiesForGID(102, &stored));
    ASSERT_NE(stored, nullptr);
    tiled->setTag(5);
    EXPECT_EQ(tiled->getDescription(), "<TMXTiledMap | Tag = 5, Layers = 3");
    EXPECT_EQ(tiled->getLayer("low")->getDescription(), "<TMXLayer | tag = 1, size = 4,4>");

    EXPECT_EQ(TMXTiledMap::create(folder.file("missing.tmx")), nullptr);
    EXPECT_EQ(TMXTiledMap::createWithXML("", folder.path().string()), nullptr);
}

// Tile sets that name one picture differently share one texture: a map of
// eight such sets once decoded and uploaded a 16,384 x 4,096 picture eight times.
TEST_F(TMXTiledMapTest, TileSetsNamingOnePictureDifferentlyShareItsTexture) {
    folder.makeFolder("art");
    const std::string spellings[] = {"tiles.png", "./tiles.png", "././tiles.png", ".//tiles.png", "art/../tiles.png"};
    std::string body;
    for (int i = 0; i < 5; ++i) body += tilesetElement(1 + 4 * i, 4, spellings[i], "set" + std::to_string(i));
    for (int i = 0; i < 5; ++i) {
        body += csvLayer("layer" + std::to_string(i), 1, 1, {static_cast<uint32_t>(1 + 4 * i)});
    }
    TMXTiledMap* tiled = map(body, 1, 1);
    ASSERT_NE(tiled, nullptr);
    Texture2D* first = tiled->getLayer("layer0")->getTextureAtlas()->getTexture();
    ASSERT_NE(first, nullptr);
    for (int i = 1; i < 5; ++i) {
        SCOPED_TRACE(spellings[i]);
        ASSERT_EQ(tiled->getLayer("layer" + std::to_string(i))->getTileSet()->_name, "set" + std::to_string(i));
        EXPECT_EQ(tiled->getLayer("layer" + std::to_string(i))->getTextureAtlas()->getTexture(), first);
    }
}

class TMXTiledMapPixelTest : public test::ScenePixelTest {
protected:
    void SetUp() override {
        ScenePixelTest::SetUp();
        ASSERT_TRUE(test::writeTilesetImage(folder.file("tiles.png")));
    }
    test::ScratchFolder folder;
};

TEST_F(TMXTiledMapPixelTest, AFourByThreeMapLightsEachCellInItsTileColour) {
    const std::vector<uint32_t> cells = {1, 2, 3, 4, 4, 0, 2, 1, 3, 3, 0, 2};
    TMXTiledMap* tiled = TMXTiledMap::createWithXML(tmxMap(tilesetElement() + csvLayer("l", 4, 3, cells), 4, 3, 4, 4),
                                                    folder.path().string());
    ASSERT_NE(tiled, nullptr);
    renderOnBlack(tiled);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint32_t gid = cells[static_cast<size_t>(y * 4 + x)];
            const test::Pixel expected =
                gid == 0 ? test::Pixel{0, 0, 0, 255}
                         : test::Pixel{test::kTileColours[gid - 1][0], test::kTileColours[gid - 1][1],
                                       test::kTileColours[gid - 1][2], 255};
            // Row 0 is the top row: 4 pixels per cell, y upward from the bottom.
            EXPECT_EQ(test::OffscreenTarget::pixel(x * 4 + 2, (2 - y) * 4 + 2), expected) << x << "," << y;
        }
    }
}

// One run of 16-bit indices addresses 16,384 quads: the tiles past it were not
// drawn, getTileAt gave nil for them, and each one logged a line.
TEST_F(TMXTiledMapPixelTest, TilesPastTheAtlasAreDrawnAndEdited) {
    // 128 x 130 cells of 4 pixels, all red: the bottom two rows (cells 16,384
    // on) are past the first run, and the view shows the bottom-left 4 x 4 cells.
    const int width = 128;
    const int height = 130;
    std::vector<uint32_t> cells(static_cast<size_t>(width * height), 1);
    const auto cell = [&](int x, int y) -> uint32_t& { return cells[static_cast<size_t>(y * width + x)]; };
    cell(2, 129) = 3;  // blue, cell 16,514
    cell(1, 128) = 2;  // green, cell 16,385
    TMXTiledMap* tiled = TMXTiledMap::createWithXML(
        tmxMap(tilesetElement() + csvLayer("big", width, height, cells), width, height, 4, 4), folder.path().string());
    ASSERT_NE(tiled, nullptr);
    TMXLayer* layer = tiled->getLayer("big");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), width * height);
    EXPECT_TRUE(test::spriteLogLines().empty()) << test::spriteLogLines().front();

    // Pixel (x, y) of the cell (column, rows from the bottom).
    const auto at = [](int column, int fromBottom) {
        return test::OffscreenTarget::pixel(column * 4 + 2, fromBottom * 4 + 2);
    };
    const test::Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    renderOnBlack(tiled);
    EXPECT_EQ(at(2, 0), blue);
    EXPECT_EQ(at(1, 1), green);
    EXPECT_EQ(at(0, 0), red);
    EXPECT_EQ(at(3, 3), red);  // row 126, in the atlas

    // Asked for, a tile past the atlas becomes a sprite drawn in its place.
    Sprite* sprite = layer->getTileAt(Vec2(2, 129));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(layer->getTileAt(Vec2(2, 129)), sprite);
    EXPECT_EQ(sprite->getPosition(), Vec2(8, 0));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 129)), 3u);
    renderOnBlack(tiled);
    EXPECT_EQ(at(2, 0), blue);

    // Edits past the atlas: a new GID, a removed tile, a tile in an emptied cell.
    layer->setTileGID(3, Vec2(0, 129));
    layer->removeTileAt(Vec2(1, 128));
    layer->removeTileAt(Vec2(3, 128));
    layer->setTileGID(2, Vec2(3, 128));
    layer->removeTileAt(Vec2(2, 129));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 128)), 0u);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(3, 128)), 2u);
    EXPECT_EQ(layer->getTileAt(Vec2(2, 129)), nullptr);
    renderOnBlack(tiled);
    EXPECT_EQ(at(0, 0), blue);
    EXPECT_EQ(at(1, 1), black);
    EXPECT_EQ(at(3, 1), green);
    EXPECT_EQ(at(2, 0), black);
    EXPECT_EQ(at(1, 0), red);
}

// A tile sprite past the first run of 16,384 quads is an ordinary child of
// the layer, as below it: it runs while the layer does, actions move it, it
// draws in its cell's place among its neighbours wherever it goes, and
// removing it empties the cell. (It used to be a sprite of the layer's own,
// never running, drawn above every tile, kept by removeChild, and leaked at
// close with the action given to it.)
TEST_F(TMXTiledMapPixelTest, ATileSpritePastTheFirstRunIsAnOrdinaryChild) {
    const int width = 128;
    const int height = 130;
    std::vector<uint32_t> cells(static_cast<size_t>(width * height), 1);  // red
    cells[129 * width + 2] = 3;                                           // blue, cell 16,514
    TMXTiledMap* tiled = TMXTiledMap::createWithXML(
        tmxMap(tilesetElement() + csvLayer("big", width, height, cells), width, height, 4, 4), folder.path().string());
    ASSERT_NE(tiled, nullptr);
    TMXLayer* layer = tiled->getLayer("big");
    ASSERT_NE(layer, nullptr);

    // A running scene of the map, drawn on black.
    Scene* scene = Scene::createWithSize(Size(kView, kView));
    scene->getDefaultCamera()->setVisible(false);
    scene->addChild(Camera::createOrthographic(kView, kView, -1, 1));
    scene->addChild(tiled);
    scene->onEnter();
    const auto render = [&] {
        target->bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        scene->render(renderer.get(), Mat4());
    };
    // Pixel of the cell (column, rows from the bottom).
    const auto at = [](int column, int fromBottom) {
        return test::OffscreenTarget::pixel(column * 4 + 2, fromBottom * 4 + 2);
    };
    const test::Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};

    Sprite* sprite = layer->getTileAt(Vec2(2, 129));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getParent(), layer);
    EXPECT_TRUE(sprite->isRunning());
    EXPECT_EQ(sprite->getTag(), 129 * width + 2);

    // An action moves it one cell left (half way), over a neighbour drawn
    // before it; it still runs when the sprite is removed below.
    auto* actions = new ActionManager();
    sprite->setActionManager(actions);
    sprite->runAction(MoveBy::create(2.0f, Vec2(-8, 0)));
    actions->update(0.0f);  // the first tick starts it
    actions->update(1.0f);
    EXPECT_EQ(sprite->getPosition(), Vec2(4, 0));
    render();
    EXPECT_EQ(at(1, 0), blue);
    EXPECT_EQ(at(2, 0), black);
    // Moved one cell right of its own, it goes under the neighbour drawn after it.
    sprite->setPosition(Vec2(12, 0));
    render();
    EXPECT_EQ(at(3, 0), red);
    EXPECT_EQ(at(1, 0), red);

    // Removing the child empties its cell and ends its action (or the action,
    // the sprite and the manager would hold each other for good).
    layer->removeChild(sprite);
    EXPECT_EQ(actions->getNumberOfRunningActions(), 0);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 129)), 0u);
    EXPECT_EQ(layer->getTileAt(Vec2(2, 129)), nullptr);
    render();
    EXPECT_EQ(at(2, 0), black);
    EXPECT_EQ(at(3, 0), red);

    scene->onExit();
    actions->release();
}

}  // namespace
}  // namespace stage2d
