/*
 * Runs Lua chunks against the tile map classes under cc and ccexp and compares what `run` returns
 * with an exact string: empty when the chunk ends without an error, the error text otherwise. The
 * Lua asserts therefore do the detailed checking, and the C++ side sees just the first one that
 * fails. The fixture writes the tile picture and publishes the map text before each test, and the
 * scripts load that text together with `scratch`. In the two layer tests the first chunk leaves
 * `map` or `layer` behind as Lua globals, and the later error checks depend on them.
 */
#include <string>
#include <vector>

#include "GLBindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Configuration.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "support/GLContext.h"

namespace {

// Tile maps from scripts, on a real GL context: a 2 x 2 map of 4-pixel tiles
// (its second cell flipped horizontally) in the global `mapXml`, whose
// picture is scratch/tiles.png.
class TileMapBindingTest : public GLBindingTest {
protected:
    void SetUp() override {
        GLBindingTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a fixture that is only partly set up.
        if (HasFatalFailure()) return;
        // Sixteen by four pixels hold four 4-pixel tiles in one row, so gids 1 to 4 have a
        // picture. The classic layer test uses gid 4, which a narrower picture would not cover.
        writeWhitePicture("tiles.png", 16, 4);
        // The cells run row by row: (0,0) is 1, (1,0) is 2147483650, (0,1) is 3 and (1,1) is
        // empty. 2147483650 is 2^31 + 2, meaning gid 2 with the top bit as the flip flag; scripts
        // read that flag back as the signed 32-bit number -2147483648. Tile ids count from 0
        // within the tileset and gids from firstgid, so the properties of id 2 belong to gid 1 + 2
        // = 3.
        const std::string xml =
            "<map version=\"1.0\" orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"4\" "
            "tileheight=\"4\"><properties><property name=\"level\" value=\"3\"/></properties>"
            "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\"><image source=\"tiles.png\"/>"
            "<tile id=\"2\"><properties><property name=\"solid\" value=\"yes\"/></properties></tile></tileset>"
            "<layer name=\"ground\" width=\"2\" height=\"2\"><data encoding=\"csv\">1,2147483650,3,0</data></layer>"
            "<objectgroup name=\"things\"><object name=\"box\" x=\"4\" y=\"0\" width=\"4\" height=\"4\"/>"
            "</objectgroup></map>";
        script.setGlobal("mapXml", xml);
    }
};

// Inheritance is probed through methods: `retain` for cc.Ref, `getDescendants` for the batch node
// and `getQuadsToDraw` for the atlas node. `pairs` visits the table in no fixed order, so the
// asserts in the loop carry the class name to show which one failed.
TEST_F(TileMapBindingTest, EveryClassIsRegisteredOnItsBase) {
    EXPECT_EQ(run("local bases = {TMXObjectGroup = 'cc.Ref', TMXLayerInfo = 'cc.Ref', TMXTilesetInfo = 'cc.Ref',\n"
                  "  TMXLayer = 'cc.SpriteBatchNode', TMXTiledMap = 'cc.Node', TileMapAtlas = 'cc.AtlasNode'}\n"
                  "for name, base in pairs(bases) do\n"
                  "  local made = cc[name]:new()\n"
                  "  assert(tolua.type(made) == 'cc.' .. name, name)\n"
                  "  assert(made.retain, name)\n"
                  "end\n"
                  "assert(cc.TMXLayer:new().getDescendants and cc.TileMapAtlas:new().getQuadsToDraw)\n"
                  // The map description has no script base: cc.Ref's methods do not reach it.
                  "local info = cc.TMXMapInfo:new()\n"
                  "assert(tolua.type(info) == 'cc.TMXMapInfo' and info.retain == nil and info.getLayers)\n"
                  "assert(tolua.type(ccexp.TMXLayer:new()) == 'ccexp.TMXLayer')\n"
                  "assert(ccexp.TMXLayer.getTileGIDAt and ccexp.TMXTiledMap.createWithXML)\n"),
              "");
}

// Property values arrive as strings, hence '3' and not 3, and the tile properties are keyed by the
// gid as a string too. Of the four entries given to `setLayers`, the number and the object group
// are skipped without an error, which leaves two layers.
TEST_F(TileMapBindingTest, MapDescriptionsThroughScripts) {
    EXPECT_EQ(run("local info = cc.TMXMapInfo:createWithXML(mapXml, scratch)\n"
                  "assert(info:getMapSize().width == 2 and info:getTileSize().height == 4)\n"
                  "assert(info:getOrientation() == 0 and info:getProperties().level == '3')\n"
                  "local layers = info:getLayers()\n"
                  "assert(#layers == 1 and tolua.type(layers[1]) == 'cc.TMXLayerInfo')\n"
                  "assert(info:getTileProperties()['3'].solid == 'yes')\n"
                  "assert(info:getTilesets()[1]:getRectForGID(2).width == 4)\n"
                  // Only live objects of the type are collected.
                  "local a, b = cc.TMXLayerInfo:new(), cc.TMXLayerInfo:new()\n"
                  "info:setLayers({a, 5, cc.TMXObjectGroup:new(), b})\n"
                  "assert(#info:getLayers() == 2)\n"
                  "assert(cc.TMXMapInfo:create(scratch .. '/missing.tmx') == nil)\n"
                  // No descriptions: nil and false, never a crash.
                  "assert(cc.TMXLayer:create(nil, nil, nil) == nil)\n"
                  "assert(cc.TMXLayer:new():initWithTilesetInfo(nil, a, info) == false)\n"
                  "local group = cc.TMXObjectGroup:new()\n"
                  "assert(group:getProperty('absent') == nil)\n"),
              "");
    // A wrong entry inside the table is skipped, but an argument that is no table at all raises an
    // error. The message names the C function, not the Lua method.
    EXPECT_EQ(run("cc.TMXMapInfo:new():setLayers(5)"),
              "invalid arguments in function 'lua_stage2d_TMXMapInfo_setLayers'");
}

// `select('#', ...)` counts returned values, which tells a call that returns nothing from one that
// returns nil. The refused two-entry `setTiles` must leave (0,1) at its loaded gid 3; the
// four-entry one then puts its third value there, index 0 + 1 * 2 = 2, so the cell reads 4.
TEST_F(TileMapBindingTest, ClassicLayerTilesFromScripts) {
    // `map` and `layer` must stay global here: the error checks after this chunk run as separate
    // chunks and could not see locals.
    EXPECT_EQ(run("map = cc.TMXTiledMap:createWithXML(mapXml, scratch)\n"
                  "layer = map:getLayer('ground')\n"
                  "assert(tolua.type(layer) == 'cc.TMXLayer' and map:getLayer('none') == nil)\n"
                  // The one-argument form gives no flags; the two-argument form gives them.
                  "local gid, flags = layer:getTileGIDAt({x = 1, y = 0})\n"
                  "assert(gid == 2 and flags == 0)\n"
                  "gid, flags = layer:getTileGIDAt({x = 1, y = 0}, 0)\n"
                  "assert(gid == 2 and flags == -2147483648)\n"
                  "assert(select('#', layer:getTileGIDAt({x = 1, y = 0}, 'x')) == 0)\n"
                  "assert(layer:getTileGIDAt({x = 5, y = 0}) == 0)\n"
                  "assert(tolua.type(layer:getTileAt({x = 0, y = 0})) == 'cc.Sprite')\n"
                  "assert(layer:getTileAt({x = 1, y = 1}) == nil)\n"
                  "layer:setTileGID(3, {x = 1, y = 1})\n"
                  "assert(layer:getTileGIDAt({x = 1, y = 1}) == 3)\n"
                  "assert(layer:getProperty('absent') == nil)\n"
                  "assert(map:getPropertiesForGID(3).solid == 'yes' and map:getPropertiesForGID(9) == nil)\n"
                  "assert(map:getProperty('level') == '3' and map:getLayerNum() == 1)\n"
                  "assert(map:getObjectGroup('things'):getObject('box').x == 4)\n"
                  // A table shorter than the layer is refused; a whole one replaces the cells.
                  "assert(select('#', layer:setTiles({1, 2})) == 0)\n"
                  "assert(layer:getTileGIDAt({x = 0, y = 1}) == 3)\n"
                  "assert(layer:setTiles({4, 4, 4, 0}) == layer)\n"
                  "assert(layer:getTileGIDAt({x = 0, y = 1}) == 4)\n"
                  // A layer from new has no cells: its tile calls do nothing.
                  "local bare = cc.TMXLayer:new()\n"
                  "bare:setLayerSize({width = 2, height = 2})\n"
                  "assert(bare:getTileGIDAt({x = 0, y = 0}) == 0 and bare:getTileAt({x = 0, y = 0}) == nil)\n"
                  "bare:setTileGID(1, {x = 0, y = 0}); bare:removeTileAt({x = 0, y = 0})\n"
                  "bare:setTiles({1, 1, 1, 1}); bare:setTileGID(2, {x = 0, y = 0})\n"
                  "assert(bare:getTileAt({x = 0, y = 0}) == nil)\n"),
              "");
    // An empty table raises an error, unlike the short table above, which is refused by returning
    // no values.
    EXPECT_EQ(run("layer:setTiles({})"), "Table's len equal 0");
    // The receiver passed by the colon is not counted: gid, position and two zeros make 4. The
    // comparison is exact, so the space and newline at the end of the message matter.
    EXPECT_EQ(run("layer:setTileGID(1, {x = 0, y = 0}, 0, 0)"),
              "cc.TMXLayer:setTileGID has wrong number of arguments: 4, was expecting 2 \n");
    // The message mentions just the one-argument form, although the two-argument call above is
    // accepted as well.
    EXPECT_EQ(run("layer:getTileGIDAt()"),
              "cc.TMXLayer:getTileGIDAt has wrong number of arguments: 0, was expecting 1 \n");
    // A gid without properties gives nil, as 9 does above, while leaving the gid out is an error.
    EXPECT_EQ(run("map:getPropertiesForGID()"),
              "cc.TMXTiledMap:getPropertiesForGID has wrong number of arguments: 0, was expecting 1 \n");
}

// The second argument of `getTileGIDAt` selects the form that returns flags: 7 here gives the same
// flags as 0 does on the classic layer, but a string returns nothing. Asking twice for the tile at
// (0,0) must give the same sprite. `setObjectGroups` drops the number and keeps the two groups in
// order, as the same objects.
TEST_F(TileMapBindingTest, FastLayerTilesFromScripts) {
    EXPECT_EQ(run("map = ccexp.TMXTiledMap:createWithXML(mapXml, scratch)\n"
                  "layer = map:getLayer('ground')\n"
                  "assert(tolua.type(layer) == 'ccexp.TMXLayer' and map:getLayer('none') == nil)\n"
                  "local gid, flags = layer:getTileGIDAt({x = 1, y = 0})\n"
                  "assert(gid == 2 and flags == 0)\n"
                  "gid, flags = layer:getTileGIDAt({x = 1, y = 0}, 7)\n"
                  "assert(gid == 2 and flags == -2147483648)\n"
                  "assert(select('#', layer:getTileGIDAt({x = 1, y = 0}, 'x')) == 0)\n"
                  "local sprite = layer:getTileAt({x = 0, y = 0})\n"
                  "assert(tolua.type(sprite) == 'cc.Sprite' and layer:getTileAt({x = 0, y = 0}) == sprite)\n"
                  "assert(layer:getTileAt({x = 1, y = 1}) == nil)\n"
                  "layer:setTileGID(0, {x = 0, y = 0})\n"
                  "assert(layer:getTileGIDAt({x = 0, y = 0}) == 0)\n"
                  "assert(layer:getProperty('absent') == nil and map:getPropertiesForGID(9) == nil)\n"
                  "assert(map:getPropertiesForGID(3).solid == 'yes')\n"
                  "local g1, g2 = cc.TMXObjectGroup:new(), cc.TMXObjectGroup:new()\n"
                  "map:setObjectGroups({g1, 5, g2})\n"
                  "local groups = map:getObjectGroups()\n"
                  "assert(#groups == 2 and groups[1] == g1 and groups[2] == g2)\n"
                  "layer:setupTileSprite(nil, {x = 0, y = 0}, 1)\n"
                  "assert(ccexp.TMXLayer:create(nil, nil, nil) == nil)\n"
                  "local bare = ccexp.TMXLayer:new()\n"
                  "assert(bare:getTileGIDAt({x = 0, y = 0}) == 0 and bare:getTileAt({x = 0, y = 0}) == nil)\n"),
              "");
    EXPECT_EQ(run("layer:getTileGIDAt({x = 0, y = 0}, 1, 2)"),
              "ccexp.TMXLayer:getTileGIDAt has wrong number of arguments: 3, was expecting 1 \n");
    EXPECT_EQ(run("layer:setTileGID(1, {x = 0, y = 0}, 0, 0)"),
              "ccexp.TMXLayer:setTileGID has wrong number of arguments: 4, was expecting 2 \n");
    // The argument count is right here and the type is wrong, so the error is the
    // invalid-arguments one and not the count message.
    EXPECT_EQ(run("layer:getTileAt('x')"),
              "invalid arguments in function 'lua_stage2d_experimental_TMXLayer_getTileAt'");
}

// A layer size of 100,000 x 100,000 made the cell index of (50000, 50000)
// overflow an int on both layer kinds.
TEST_F(TileMapBindingTest, LayerSizesPastTheCellCapAreRefused) {
    // With a width of 100,000 the index of (50000, 50000) is 50000 * 100000 + 50000 =
    // 5,000,050,000, past the int limit of 2,147,483,647. The cap is tested from both sides: 2048
    // * 1024 = 2,097,152 cells are accepted, 2049 * 1024 = 2,098,176 are not. 0 / 0 is NaN, for
    // which every ordered comparison is false, so a plain "too large" test would let it through.
    // Refused sizes come first because their checks expect the loaded 2 x 2 size to be still in
    // place.
    EXPECT_EQ(run("for _, kind in ipairs({cc.TMXTiledMap, ccexp.TMXTiledMap}) do\n"
                  "  local layer = kind:createWithXML(mapXml, scratch):getLayer('ground')\n"
                  "  for _, size in ipairs({{width = 100000, height = 100000}, {width = 2049, height = 1024},\n"
                  "                         {width = -1, height = 2}, {width = 0 / 0, height = 2}}) do\n"
                  "    layer:setLayerSize(size)\n"
                  "    local now = layer:getLayerSize()\n"
                  "    assert(now.width == 2 and now.height == 2, tolua.type(layer))\n"
                  "    assert(layer:getTileAt({x = 50000, y = 50000}) == nil)\n"
                  "    assert(layer:getTileGIDAt({x = 50000, y = 50000}) == 0)\n"
                  "  end\n"
                  // Within the cap but past the cells held: those cells read nothing.
                  "  layer:setLayerSize({width = 2048, height = 1024})\n"
                  "  assert(layer:getLayerSize().width == 2048)\n"
                  "  assert(layer:getTileAt({x = 2000, y = 1000}) == nil)\n"
                  "  assert(layer:getTileGIDAt({x = 2047, y = 1023}) == 0)\n"
                  "  assert(layer:getTileGIDAt({x = 0, y = 0}) == 1)\n"
                  "end\n"),
              "");
}

TEST_F(TileMapBindingTest, TileMapAtlasFromScripts) {
    // A 2 x 1 picture: red 0 then red 2.
    const std::vector<unsigned char> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 2};
    // The map picture has to exist before the script runs, since `create` gives nil when it is
    // missing, as the last assert shows with none.tga.
    folder.write("scratch/map.tga", tga);
    // Reads outside the map and reads after `releaseMap` both give red 0. Cell (1,0) held red 3
    // just before the release, so the 0 read afterwards shows that the map data is gone;
    // `releaseMap` therefore has to follow the other checks on this atlas.
    EXPECT_EQ(run("local atlas = cc.TileMapAtlas:create(scratch .. '/tiles.png', scratch .. '/map.tga', 4, 4)\n"
                  "assert(tolua.type(atlas) == 'cc.TileMapAtlas')\n"
                  "assert(atlas:getTileAt({x = 1, y = 0}).r == 2)\n"
                  "atlas:setTile({r = 3, g = 4, b = 5}, {x = 1, y = 0})\n"
                  "local c = atlas:getTileAt({x = 1, y = 0})\n"
                  "assert(c.r == 3 and c.g == 4 and c.b == 5)\n"
                  "assert(atlas:getTileAt({x = 9, y = 9}).r == 0)\n"
                  "atlas:releaseMap()\n"
                  "assert(atlas:getTileAt({x = 1, y = 0}).r == 0)\n"
                  "assert(cc.TileMapAtlas:create(scratch .. '/tiles.png', scratch .. '/none.tga', 4, 4) == nil)\n"),
              "");
}

}  // namespace
