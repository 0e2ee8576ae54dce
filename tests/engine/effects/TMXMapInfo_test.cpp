/*
 * Checks how TMXMapInfo turns TMX text into tile sets, layers, object groups and properties, and
 * how it keeps to its bounds when a file asks for too much. Short helpers build the XML; parse()
 * feeds it in from memory, while tests that need relative file names write to a ScratchFolder and
 * load through TMXMapInfo::create. The records are then compared field by field, with cellsOf()
 * copying a layer's raw cell array into a vector. Tests that count log lines share g_logLines, so
 * they clear it, install recordLog, parse, and remove the relay before the first assertion that
 * can leave the test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TMXTestSupport.h"
#include "effects/tilemaps/TMXMapInfo.h"
#include "effects/tilemaps/TileMapLimits.h"
#include "foundation/base/Log.h"
#include "support/AllocationMeter.h"
#include "support/ScratchFolder.h"
#include "support/JoinedText.h"

namespace stage2d {
namespace {

using test::base64Data;
using test::tmxMap;
using test::TMXPacking;

// A layer without an array gives an empty vector, not zeros. A comparison with six zeros therefore
// also proves that the array was allocated, which the tests of layers with missing data rely on.
std::vector<uint32_t> cellsOf(const TMXLayerInfo* layer) {
    const auto count = static_cast<size_t>(layer->_layerSize.width * layer->_layerSize.height);
    return layer->_tiles == nullptr ? std::vector<uint32_t>{}
                                    : std::vector<uint32_t>(layer->_tiles, layer->_tiles + count);
}

// The second argument is the resource folder that image paths are joined to, so "b.png" becomes
// "res/b.png". A failed parse is reported with EXPECT because ASSERT needs a function returning
// void; the null pointer still reaches the caller, which has to test it before use.
TMXMapInfo* parse(const std::string& xml) {
    TMXMapInfo* info = TMXMapInfo::createWithXML(xml, "res");
    EXPECT_NE(info, nullptr);
    return info;
}

// Just the opening tag: the caller appends the data, if any, and the closing tag. Its 3 x 2 size
// is why the expected vectors for these layers hold six cells.
const std::string kLayer32 = "<layer name=\"ground\" width=\"3\" height=\"2\">";

// One document and the checks on its parsed map. The name appears in the failure trace, since the
// checks run inside a lambda and their lines alone don't tell which document was being read.
struct ParseCase {
    const char* name;
    std::string xml;
    std::function<void(TMXMapInfo&)> check;
};

TEST(TMXMapInfoTest, DocumentCases) {
    // An ASSERT inside one of these lambdas leaves that lambda only, so a failed case ends early
    // and the loop below goes on with the next one.
    const std::vector<ParseCase> cases = {
        {"version 1.2 accepted, map header read", tmxMap("", 10, 8),
         [](TMXMapInfo& m) {
             EXPECT_EQ(m.getOrientation(), TMXOrientationOrtho);
             EXPECT_EQ(m.getMapSize(), Size(10, 8));
             EXPECT_EQ(m.getTileSize(), Size(32, 32));
             // The header gives no stagger attributes here, so these two are the defaults. The
             // case with unknown values expects the same pair.
             EXPECT_EQ(m.getStaggerAxis(), TMXStaggerAxis_Y);
             EXPECT_EQ(m.getStaggerIndex(), TMXStaggerIndex_Even);
             // Once the document is closed no element may still count as the open one; otherwise a
             // later property would be filed under a stale parent.
             EXPECT_EQ(m.getParentElement(), TMXPropertyNone);
         }},
        {"hexagonal header",
         tmxMap("", 4, 4, 32, 32,
                "orientation=\"hexagonal\" staggeraxis=\"x\" staggerindex=\"odd\" hexsidelength=\"6.7\""),
         [](TMXMapInfo& m) {
             EXPECT_EQ(m.getOrientation(), TMXOrientationHex);
             EXPECT_EQ(m.getStaggerAxis(), TMXStaggerAxis_X);
             EXPECT_EQ(m.getStaggerIndex(), TMXStaggerIndex_Odd);
             // The fraction is cut off, not rounded: 6.7 gives 6.
             EXPECT_EQ(m.getHexSideLength(), 6);
         }},
        {"unknown orientation and stagger values change nothing",
         tmxMap("", 4, 4, 32, 32, "orientation=\"round\" staggeraxis=\"z\" staggerindex=\"third\""),
         [](TMXMapInfo& m) {
             EXPECT_EQ(m.getOrientation(), TMXOrientationOrtho);
             EXPECT_EQ(m.getStaggerAxis(), TMXStaggerAxis_Y);
             EXPECT_EQ(m.getStaggerIndex(), TMXStaggerIndex_Even);
         }},
        {"the last image of a tile set wins, paths against the resource folder",
         tmxMap("<tileset firstgid=\"1\" name=\"t\" tilewidth=\"32\" tileheight=\"32\" spacing=\"2\" margin=\"1\">"
                "<tileoffset x=\"3\" y=\"-4\"/><image source=\"a.png\"/><tile id=\"0\"><image source=\"b.png\"/>"
                "</tile></tileset>"),
         [](TMXMapInfo& m) {
             ASSERT_EQ(m.getTilesets().size(), 1u);
             const TMXTilesetInfo* t = m.getTilesets().at(0);
             EXPECT_EQ(t->_name, "t");
             // The attributes of the tile set stay as read although its child elements follow; of
             // the two images, the one inside the tile replaces the earlier a.png.
             EXPECT_EQ(t->_firstGid, 1);
             EXPECT_EQ(t->_spacing, 2);
             EXPECT_EQ(t->_margin, 1);
             EXPECT_EQ(t->_tileOffset, Vec2(3, -4));
             // The name as written in the file is kept beside the joined path, so both have to
             // change together when a later image replaces an earlier one.
             EXPECT_EQ(t->_originSourceImage, "b.png");
             EXPECT_EQ(t->_sourceImage, "res/b.png");
         }},
        {"visibility and opacity",
         tmxMap("<layer name=\"a\" width=\"1\" height=\"1\" visible=\"0\" opacity=\"0.5\" x=\"2\" y=\"-1\"/>"
                "<layer name=\"b\" width=\"1\" height=\"1\" visible=\"false\"/>"
                "<layer name=\"c\" width=\"1\" height=\"1\"/>"),
         [](TMXMapInfo& m) {
             ASSERT_EQ(m.getLayers().size(), 3u);
             EXPECT_FALSE(m.getLayers().at(0)->_visible);
             // 0.5 x 255 is 127.5, and the fraction is dropped. A layer without the attribute is
             // fully opaque at 255, as the third layer shows.
             EXPECT_EQ(m.getLayers().at(0)->_opacity, 127);
             EXPECT_EQ(m.getLayers().at(0)->_offset, Vec2(2, -1));
             // The word "false" hides a layer just as "0" does; a missing attribute leaves it
             // visible.
             EXPECT_FALSE(m.getLayers().at(1)->_visible);
             EXPECT_TRUE(m.getLayers().at(2)->_visible);
             EXPECT_EQ(m.getLayers().at(2)->_opacity, 255);
         }},
        {"base64 plain, zlib and gzip layers",
         tmxMap(kLayer32 + base64Data({1, 2, 3, 4, 5, 0x80000006u}) + "</layer>" + kLayer32 +
                base64Data({7, 8, 9, 10, 11, 12}, TMXPacking::Zlib) + "</layer>" + kLayer32 +
                base64Data({13, 14, 15, 16, 17, 18}, TMXPacking::Gzip) + "</layer>"),
         [](TMXMapInfo& m) {
             ASSERT_EQ(m.getLayers().size(), 3u);
             // The top bit of the last cell has to survive, because flip flags share the 32 bits
             // with the tile number. A decoder that went through a signed or masked value would
             // lose it.
             EXPECT_EQ(cellsOf(m.getLayers().at(0)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 0x80000006u}));
             EXPECT_EQ(cellsOf(m.getLayers().at(1)), (std::vector<uint32_t>{7, 8, 9, 10, 11, 12}));
             EXPECT_EQ(cellsOf(m.getLayers().at(2)), (std::vector<uint32_t>{13, 14, 15, 16, 17, 18}));
             // Text is gathered only while a data element is open. If this stayed true after the
             // last layer, later text in the document would be collected as well.
             EXPECT_FALSE(m.isStoringCharacters());
         }},
        {"CSV rows: leading line feed, trailing commas, carriage return",
         tmxMap(kLayer32 + "<data encoding=\"csv\">\n1,2,3,\n4,5,6</data></layer>" + kLayer32 +
                "<data encoding=\"csv\">1,2,&#13;\n4,5,6</data></layer>"),
         [](TMXMapInfo& m) {
             ASSERT_EQ(m.getLayers().size(), 2u);
             // Neither the leading line feed nor the comma that ends the first row makes a cell:
             // "1,2,3," is three values, so 4 lands in cell 3.
             EXPECT_EQ(cellsOf(m.getLayers().at(0)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
             // A carriage return after the comma is one more (blank) token: a cell 0.
             EXPECT_EQ(cellsOf(m.getLayers().at(1)), (std::vector<uint32_t>{1, 2, 0, 4, 5, 6}));
         }},
        {"XML tiles: surplus ignored, the next layer starts at cell 0",
         tmxMap(kLayer32 +
                "<data><tile gid=\"1\"/><tile gid=\"2\"/><tile gid=\"3\"/><tile gid=\"4\"/><tile gid=\"5\"/>"
                "<tile gid=\"6\"/><tile gid=\"7\"/></data></layer>" +
                kLayer32 + "<data><tile gid=\"9\"/></data></layer>"),
         [](TMXMapInfo& m) {
             ASSERT_EQ(m.getLayers().size(), 2u);
             // Seven tiles are given for six cells. The seventh must not be written, as it would
             // fall past the end of the array.
             EXPECT_EQ(cellsOf(m.getLayers().at(0)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
             // The running cell index is reset between layers, so gid 9 goes to cell 0 although
             // the previous layer ended beyond its last cell. Cells without a tile element stay 0.
             EXPECT_EQ(cellsOf(m.getLayers().at(1)), (std::vector<uint32_t>{9, 0, 0, 0, 0, 0}));
         }},
        {"tile properties under first GID + id, repeated names replaced; property precedence",
         tmxMap("<properties><property name=\"k\" value=\"first\"/><property name=\"k\" value=\"second\"/>"
                "</properties>"
                "<tileset firstgid=\"11\" name=\"t\" tilewidth=\"16\" tileheight=\"16\">"
                "<property name=\"onMap\" value=\"yes\"/>"
                "<tile id=\"4\"><properties><property name=\"p\" value=\"1\"/><property name=\"p\" value=\"2\"/>"
                "</properties></tile></tileset>" +
                kLayer32 + "<properties><property name=\"l\" value=\"1\"/><property name=\"l\" value=\"2\"/>" +
                "</properties></layer>" +
                "<objectgroup name=\"g\"><object name=\"o\" x=\"0\" y=\"0\"><properties>"
                "<property name=\"q\" value=\"1\"/><property name=\"q\" value=\"2\"/></properties></object>"
                "</objectgroup>"),
         [](TMXMapInfo& m) {
             // Which duplicate wins depends on the owner. Maps and layers keep the first value of
             // a repeated name; tiles and objects take the last.
             EXPECT_EQ(m.getProperties().at("k").asString(), "first");
             // This property stands directly inside the tileset element, outside a tile, and is
             // filed under the map.
             EXPECT_EQ(m.getProperties().at("onMap").asString(), "yes");
             // Tile properties are keyed by global number: first GID 11 plus local id 4 gives 15.
             ASSERT_EQ(m.getTileProperties().count(15), 1u);
             EXPECT_EQ(m.getTileProperties().at(15).asValueMap().at("p").asString(), "2");
             EXPECT_EQ(m.getLayers().at(0)->getProperties().at("l").asString(), "1");
             EXPECT_EQ(m.getObjectGroups().at(0)->getObject("o").at("q").asString(), "2");
         }},
        {"objects in points with y upward; polygon and polyline points",
         tmxMap("<objectgroup name=\"g\" x=\"0.25\" y=\"0.125\"><object name=\"p\" x=\"0\" y=\"0\">"
                "<polygon points=\"0,0 32,0 16,-8\"/></object><object name=\"l\" x=\"0\" y=\"0\">"
                "<polyline points=\"1,2,3 5\"/></object></objectgroup>"
                "<objectgroup name=\"h\"><object name=\"box\" type=\"t\" x=\"12.7\" y=\"20\" width=\"8\" "
                "height=\"16\"/><object x=\"1\" y=\"1\"/></objectgroup>",
                10, 10, 16, 16),
         [](TMXMapInfo& m) {
             ASSERT_EQ(m.getObjectGroups().size(), 2u);
             TMXObjectGroup* g = m.getObjectGroups().at(0);
             // A group's offset is given in tiles and stored in points: 0.25 x 16 is 4 and 0.125 x
             // 16 is 2.
             EXPECT_EQ(g->getPositionOffset(), Vec2(4, 2));
             const ValueVector points = g->getObject("p").at("points").asValueVector();
             ASSERT_EQ(points.size(), 3u);
             // Each point is the number in the file plus the group's offset of (4, 2): 32,0
             // becomes 36,2 and 16,-8 becomes 20,-6. The y of a point is not turned upward, unlike
             // the y of the object itself.
             const int expected[3][2] = {{4, 2}, {36, 2}, {20, -6}};
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(points[i].asValueMap().at("x"), Value(expected[i][0]));
                 EXPECT_EQ(points[i].asValueMap().at("y"), Value(expected[i][1]));
             }
             const ValueVector line = g->getObject("l").at("polylinePoints").asValueVector();
             ASSERT_EQ(line.size(), 2u);
             // The first point is written "1,2,3". Its third number is ignored, and y is 2 plus
             // the offset of 2.
             EXPECT_EQ(line[0].asValueMap().at("y"), Value(4));
             // The second point is just "5". It still counts as a point, but its map has no "y"
             // key, so a reader of these points must look before calling at("y").
             EXPECT_EQ(line[1].asValueMap().count("y"), 0u);
             const ValueMap box = m.getObjectGroups().at(1)->getObject("box");
             // The fraction of 12.7 is dropped, yet the stored value is a float, which matters
             // because Value comparison is made here against a float Value.
             EXPECT_EQ(box.at("x"), Value(12.0f));
             // The map is 10 tiles of 16 points high, 160 in all. The file measures y downward to
             // the object's top, so the upward y of its bottom edge is 160 - 20 - 16 = 124.
             EXPECT_EQ(box.at("y"), Value(124.0f));
             EXPECT_EQ(box.at("width"), Value(8.0f));
             EXPECT_EQ(box.at("type").asString(), "t");
             // The key is present with a null value when the object has no gid, so at("gid")
             // doesn't throw.
             EXPECT_TRUE(box.at("gid").isNull());
             EXPECT_TRUE(m.getObjectGroups().at(1)->getObject("").empty());
             // A name that no object carries gives an empty map, not an error.
             EXPECT_TRUE(m.getObjectGroups().at(1)->getObject("nobody").empty());
         }},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMXMapInfo* info = parse(c.xml);
        // A document that fails to parse has already been reported by parse(); skipping its checks
        // lets the remaining cases run.
        if (info != nullptr) c.check(*info);
    }
}

// With margin 2, spacing 2 and tiles of 32, three columns need 2 + 3 x 32 + 2 x 2 + 2 = 104
// points. GID 14 is tile 4 of the set, so at width 104 it sits in column 1, row 1, at 2 + 34 = 36
// both ways. At width 100 two columns fit, which puts it in column 0, row 2, at y = 2 + 2 x 34 =
// 70. The flip flags must be masked off before the first GID is subtracted, so the flagged number
// gives the same rectangle.
TEST(TMXMapInfoTest, RectForGID) {
    TMXTilesetInfo tileset;
    tileset._firstGid = 10;
    tileset._tileSize = Size(32, 32);
    tileset._margin = 2;
    tileset._spacing = 2;
    struct Case {
        float imageWidth;
        uint32_t gid;
        Rect expected;
    } cases[] = {
        {104, 14, Rect(36, 36, 32, 32)},
        {104, 14 | kTMXFlippedAll, Rect(36, 36, 32, 32)},
        {104, 10, Rect(2, 2, 32, 32)},
        {100, 14, Rect(2, 70, 32, 32)},  // two columns only
        // No whole column: every tile is the first, no division by zero.
        {20, 14, Rect(2, 2, 32, 32)},
        {0, 11, Rect(2, 2, 32, 32)},
    };
    for (const Case& c : cases) {
        // Just the width varies, since the number of columns follows from it alone; the height
        // plays no part in the expected rectangles.
        tileset._imageSize = Size(c.imageWidth, 104);
        const Rect rect = tileset.getRectForGID(c.gid);
        EXPECT_EQ(rect.origin, c.expected.origin) << c.imageWidth << " " << c.gid;
        EXPECT_EQ(rect.size, c.expected.size);
    }
}

TEST(TMXMapInfoTest, ExternalTilesetResolvedAgainstTheMapFolder) {
    test::ScratchFolder folder;
    // The external file has no firstgid of its own: the number belongs to the reference in the
    // map, so different maps can place the same file at different GIDs.
    folder.write("maps/tiles.tsx",
                 "<?xml version=\"1.0\"?><tileset name=\"ext\" tilewidth=\"16\" tileheight=\"16\">"
                 "<image source=\"tiles.png\"/><tile id=\"1\"><properties><property name=\"solid\" value=\"1\"/>"
                 "</properties></tile></tileset>");
    const std::string mapPath = folder.write(
        "maps/level.tmx", tmxMap("<tileset firstgid=\"5\" source=\"tiles.tsx\"/>"
                                 "<tileset firstgid=\"40\" name=\"own\" tilewidth=\"16\" tileheight=\"16\"/>"));
    TMXMapInfo* info = TMXMapInfo::create(mapPath);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getTilesets().size(), 2u);
    EXPECT_EQ(info->getTilesets().at(0)->_name, "ext");
    // The 5 comes from the referring element and has to be carried over to the tile set that is
    // read from the other file.
    EXPECT_EQ(info->getTilesets().at(0)->_firstGid, 5);
    // The image is resolved beside the files in maps, not against the working folder. The test
    // writes no such image, so reading a map doesn't depend on the picture being there.
    EXPECT_EQ(info->getTilesets().at(0)->_sourceImage, folder.file("maps/tiles.png"));
    EXPECT_EQ(info->getTilesets().at(1)->_firstGid, 40);
    // Kept as spelt in the map, without a folder, and not cleared by the inline tile set that
    // follows.
    EXPECT_EQ(info->getExternalTilesetFileName(), "tiles.tsx");
    // The carried first GID also applies to tile properties in the external file: 5 + 1 = 6.
    EXPECT_EQ(info->getTileProperties().at(6).asValueMap().at("solid").asString(), "1");

    // A file that can't be found gives null, not an empty map.
    EXPECT_EQ(TMXMapInfo::create(folder.file("maps/missing.tmx")), nullptr);
    EXPECT_EQ(TMXMapInfo::createWithXML("", "res"), nullptr);
}

TEST(TMXMapInfoTest, TilesetNamingItselfIsReadOnce) {
    test::ScratchFolder folder;
    // The file refers to itself while it is still being read. Following that reference would
    // recurse without end, so it is refused and adds no tile set.
    folder.write("self.tsx",
                 "<?xml version=\"1.0\"?><tileset name=\"self\" tilewidth=\"8\" tileheight=\"8\">"
                 "<tileset firstgid=\"3\" source=\"self.tsx\"/></tileset>");
    const std::string mapPath =
        folder.write("level.tmx", tmxMap("<tileset firstgid=\"1\" source=\"self.tsx\"/>" + kLayer32 + "</layer>"));
    TMXMapInfo* info = TMXMapInfo::create(mapPath);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getTilesets().size(), 1u);
    EXPECT_EQ(info->getTilesets().at(0)->_name, "self");
    // The layer comes after the reference in the map, so finding it shows that reading went on in
    // the outer document once the refused file was done.
    EXPECT_EQ(info->getLayers().size(), 1u);
}

TEST(TMXMapInfoTest, LayersAlwaysHoldWidthTimesHeightCells) {
    TMXMapInfo* info = parse(tmxMap(
        // Short base64 (cut short: left out), no data at all, an unknown
        // encoding, an undecodable text, long CSV.
        kLayer32 + base64Data({4}) + "</layer>" + kLayer32 + "</layer>" + kLayer32 +
        "<data encoding=\"hex\">0a0b</data></layer>" + kLayer32 + "<data encoding=\"base64\" compression=\"zlib\">" +
        "AAAA</data></layer>" + kLayer32 + "<data encoding=\"csv\">1,2,3,4,5,6,7,8,9</data></layer>"));
    ASSERT_NE(info, nullptr);
    // Five layers go in and four come out. Data that decodes to too few cells drops its layer,
    // whereas missing data, an unknown encoding or data that can't be decoded leaves a layer of
    // zeros.
    ASSERT_EQ(info->getLayers().size(), 4u);
    // Indices 0 to 2 are the layer without data, the "hex" one and the undecodable one; the short
    // layer in front of them is gone and takes no index.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cellsOf(info->getLayers().at(i)), std::vector<uint32_t>(6, 0)) << i;
    }
    // Nine values for six cells: the first six are stored and 7, 8 and 9 are dropped.
    EXPECT_EQ(cellsOf(info->getLayers().at(3)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

// Sizes come from the file: a few hundred bytes could declare a layer of
// millions of cells (gigabytes, minutes of set-up, or bad_alloc), or data
// shorter than the layer. Such layers are left out; the others stay.
TEST(TMXMapInfoTest, LayersBeyondTheCellCapsOrWithShortDataAreLeftOut) {
    const std::string kept = "<layer name=\"kept\" width=\"3\" height=\"2\">" +
                             std::string("<data encoding=\"csv\">1,2,3,4,5,6</data></layer>");
    // Properties stand both before and after the data, because a layer may be refused at its
    // opening tag or once its data is read. In either case they must vanish with the layer and not
    // be attached to a neighbour.
    const auto layer = [](int width, int height, const std::string& data) {
        const std::string properties = "<properties><property name=\"p\" value=\"1\"/></properties>";
        return "<layer name=\"hostile\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
               "\">" + properties + data + properties + "</layer>";
    };
    struct Case {
        const char* name;
        std::string hostile;
    };
    // The layer cap is 2048 x 1024 = 2,097,152 cells, so 2048 x 1025 is over it by a single row.
    // The 3 x 2 cases are far below the cap and fail on their data instead, one per encoding path
    // that can run short.
    const Case cases[] = {
        {"4,000 x 4,000 with one tile", layer(4000, 4000, base64Data({1}, TMXPacking::Zlib))},
        {"20,000 x 20,000 of XML tiles", layer(20000, 20000, "<data><tile gid=\"1\"/></data>")},
        {"one row past the layer cap", layer(2048, 1025, "<data><tile gid=\"1\"/></data>")},
        {"base64 one cell short", layer(3, 2, base64Data({1, 2, 3, 4, 5}))},
        {"zlib one cell short", layer(3, 2, base64Data({1, 2, 3, 4, 5}, TMXPacking::Gzip))},
        {"CSV one cell short", layer(3, 2, "<data encoding=\"csv\">1,2,3,\n4,5</data>")},
        {"a negative width", layer(-3, 2, "<data><tile gid=\"1\"/></data>")},
    };
    test::ScratchFolder folder;
    for (const Case& c : cases) {
        // Written to a file and read back, as a game reads its maps.
        folder.write("hostile.tmx", tmxMap(kept + c.hostile + kept));
        TMXMapInfo* info = TMXMapInfo::create(folder.file("hostile.tmx"));
        ASSERT_NE(info, nullptr) << c.name;
        // A good layer stands on each side of the hostile one. The first shows that earlier work
        // isn't thrown away, the second that the parser's state is usable again after a refusal.
        ASSERT_EQ(info->getLayers().size(), 2u) << c.name;
        for (TMXLayerInfo* layerInfo : info->getLayers()) {
            EXPECT_EQ(layerInfo->_name, "kept") << c.name;
            EXPECT_EQ(cellsOf(layerInfo), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6})) << c.name;
            // The good layers declare no properties, so anything found here has leaked from the
            // refused one.
            EXPECT_TRUE(layerInfo->getProperties().empty()) << c.name;
        }
    }

    // The largest layer is read, alone: the map's cells are spent.
    const std::string full = base64Data(std::vector<uint32_t>(2048u * 1024u, 3), TMXPacking::Zlib);
    TMXMapInfo* info = parse(tmxMap(layer(2048, 1024, full) + kept));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getLayers().size(), 1u);
    const TMXLayerInfo* first = info->getLayers().at(0);
    // First and last cell stand in for the whole array of about two million; the last one shows
    // that inflation reached the very end.
    EXPECT_EQ(first->_tiles[0], 3u);
    EXPECT_EQ(first->_tiles[2048u * 1024u - 1], 3u);

    // Four quarter layers fill the map, and a fifth is left out.
    const std::string quarter = base64Data(std::vector<uint32_t>(1024u * 512u, 3), TMXPacking::Zlib);
    std::string body;
    // Each quarter is 1024 x 512 = 524,288 cells, and four of them make 2,097,152, the same number
    // as one layer of the largest size. The fifth is within the layer cap on its own and is
    // refused because the map's total is used up.
    for (int i = 0; i < 5; ++i) body += layer(1024, 512, quarter);
    info = parse(tmxMap(body));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getLayers().size(), 4u);
}

// Shared by the tests that count log lines. It keeps its contents between tests, so each user
// clears it before installing the relay.
std::vector<std::string> g_logLines;
void recordLog(const char* line) { g_logLines.emplace_back(line); }

// A layer's data is inflated only as far as its cells go: a 2 x 2 layer whose
// stream inflated to 255 MiB took 342 MB and most of a second, 40 of them
// 34 s. The layer keeps its cells, and what follows them is not read, with one
// log line; a stream of the cells alone logs nothing.
TEST(TMXMapInfoTest, LayerDataIsInflatedOnlyAsFarAsItsCells) {
    // The 4 is the 2 x 2 size of the layer. Log lines arrive with a line feed at the end, which
    // the comparison below adds.
    const std::string refusal = "TMX: the data of layer 'big' holds more than its 4 cells; the rest is not read";
    for (const TMXPacking packing : {TMXPacking::Zlib, TMXPacking::Gzip}) {
        // The count is of zero bytes placed after the four cells. Zero is the control run: a
        // stream that ends exactly with the cells must not be taken for one that holds more.
        for (const uint64_t zeros : {uint64_t(0), uint64_t(255) << 20}) {
            SCOPED_TRACE(testing::Message() << (packing == TMXPacking::Gzip ? "gzip" : "zlib") << ", " << zeros);
            const std::string xml = tmxMap("<layer name=\"big\" width=\"2\" height=\"2\">" +
                                               test::base64DataWithZeros({1, 2, 3, 4}, zeros, packing) + "</layer>",
                                           2, 2);
            g_logLines.clear();
            setLogRelay(recordLog);
            uint64_t allocated = 0;
            TMXMapInfo* info = nullptr;
            {
                // The meter isn't available in every build, so it is created on demand. Without it
                // the count stays 0 and the memory bound below holds by itself, while the cells
                // and the log are still checked. The block ends the metering before the assertions
                // allocate anything.
                std::optional<test::AllocationMeter> meter;
                if (test::AllocationMeter::available()) meter.emplace();
                // The XML was built before the meter started, so its own memory, including the
                // packed stream, isn't counted.
                info = parse(xml);
                if (meter) allocated = meter->bytes();
            }
            // Removed before the first ASSERT, which would otherwise leave the test with recordLog
            // still installed.
            setLogRelay(nullptr);
            ASSERT_NE(info, nullptr);
            ASSERT_EQ(info->getLayers().size(), 1u);
            EXPECT_EQ(cellsOf(info->getLayers().at(0)), (std::vector<uint32_t>{1, 2, 3, 4}));
            EXPECT_EQ(g_logLines, zeros == 0 ? std::vector<std::string>{} : std::vector<std::string>{refusal + "\n"});
            // 16 MiB is far above what four cells need and far below the 255 MiB stream, so the
            // test tells the two apart without depending on exact allocator behaviour.
            EXPECT_LT(allocated, uint64_t(16) << 20);
        }
    }
}

TEST(TMXMapInfoTest, ObjectPointsBeyondTheMapsCapAreLeftOutWithOneLine) {
    // The element name chooses between "polygon" and "polyline", whose points are stored under
    // different keys but count toward the same cap.
    const auto shape = [](const char* element, const std::string& name, const std::string& points) {
        return "<object name=\"" + name + "\" x=\"0\" y=\"0\"><" + element + " points=\"" + points + "\"/></object>";
    };
    const auto pointList = [](int64_t count) {
        // The first point is written outside the loop so that the text doesn't end in a space: a
        // space separates points, and a trailing one would count as another. A count of 3 gives
        // "1,2 1,2 1,2".
        std::string text = "1,2";
        for (int64_t i = 1; i < count; ++i) text += " 1,2";
        return text;
    };
    // Which shapes kept their points, and how many lines were logged.
    const auto parseShapes = [](const std::string& objects) {
        g_logLines.clear();
        setLogRelay(recordLog);
        TMXMapInfo* info = parse(tmxMap("<objectgroup name=\"g\">" + objects + "</objectgroup>"));
        setLogRelay(nullptr);
        std::map<std::string, size_t> kept;
        // parse() has already reported the failure; the empty result then also fails the caller's
        // comparison.
        if (info == nullptr) return kept;
        for (const Value& object : info->getObjectGroups().at(0)->getObjects()) {
            const ValueMap& map = object.asValueMap();
            size_t points = 0;
            // A shape that was refused keeps its object but has no points to show, so its entry
            // stays 0. Results are stored by object name, which is why the shapes of one call need
            // different names.
            for (const char* key : {"points", "polylinePoints"}) {
                if (map.count(key)) points = map.at(key).asValueVector().size();
            }
            kept[map.at("name").asString()] = points;
        }
        return kept;
    };

    // A text of 1,000,000 spaces is that many points and one more: too many.
    auto kept = parseShapes(shape("polygon", "spaces", std::string(1000000, ' ')) +
                            shape("polygon", "after", "0,0 32,0 16,-8"));
    // The refused shape uses up none of the map's allowance, so the small polygon after it keeps
    // its three points.
    EXPECT_EQ(kept, (std::map<std::string, size_t>{{"spaces", 0}, {"after", 3}}));
    EXPECT_EQ(g_logLines.size(), 1u);

    // Two halves fill the map; every later shape is left out, said once.
    const std::string half = pointList(kMaxMapObjectPoints / 2);
    // The halves are of different kinds on purpose: a separate count for polygons and polylines
    // would let the later shapes through.
    kept = parseShapes(shape("polygon", "first", half) + shape("polyline", "second", half) +
                       shape("polyline", "third", "5,5") + shape("polygon", "fourth", "5,5 6,6"));
    const auto halfCount = static_cast<size_t>(kMaxMapObjectPoints / 2);
    EXPECT_EQ(kept, (std::map<std::string, size_t>{
                        {"first", halfCount}, {"second", halfCount}, {"third", 0}, {"fourth", 0}}));
    EXPECT_EQ(g_logLines.size(), 1u);
}

// A tile-set file named `name` whose body names each of `references`.
std::string tilesetFile(const std::string& name, const std::vector<std::string>& references) {
    // No firstgid is given, as that belongs to the reference. Names needn't be unique, because the
    // tests below count tile sets.
    std::string xml = "<?xml version=\"1.0\"?><tileset name=\"" + name + "\" tilewidth=\"8\" tileheight=\"8\">";
    for (const std::string& reference : references) xml += "<tileset firstgid=\"1\" source=\"" + reference + "\"/>";
    return xml + "</tileset>";
}

// The same reference elements as in a tile-set file, but bare, to be put in the body of a map.
// Repeated names give repeated elements, which is how the count limit is reached.
std::string tilesetElements(const std::vector<std::string>& references) {
    std::string xml;
    for (const std::string& reference : references) xml += "<tileset firstgid=\"1\" source=\"" + reference + "\"/>";
    return xml;
}

// A map reads a tile-set file once for each reference that is not to a file
// being read (however it is spelt), at most kMaxTilesetFileDepth deep and
// kMaxTilesetFilesPerMap in all; the first reference refused is logged and
// the rest are not, and references after a refused one are still read.
TEST(TMXMapInfoTest, TilesetFilesNamingTilesetFilesAreReadWithinBounds) {
    // Writes t0.tsx to t(length-1).tsx, each naming the next and the last naming none, so a chain
    // of exactly the allowed depth ends without a refusal. The length is captured by value since
    // the returned writer runs after this call has finished.
    const auto chain = [](int length) {
        return [length](const test::ScratchFolder& folder) {
            for (int i = 0; i < length; ++i) {
                const std::vector<std::string> next =
                    i + 1 < length ? std::vector<std::string>{stage2d::test::joined({"t", std::to_string(i + 1), ".tsx"})}
                                   : std::vector<std::string>{};
                folder.write(stage2d::test::joined({"t", std::to_string(i), ".tsx"}), tilesetFile(stage2d::test::joined({"t", std::to_string(i)}), next));
            }
            return tilesetElements({"t0.tsx"});
        };
    };
    // For a chain, depth and number of tile sets are the same, so this is the expected count even
    // when thousands of files wait beyond the bound.
    const auto depth = static_cast<size_t>(kMaxTilesetFileDepth);
    const auto most = static_cast<size_t>(kMaxTilesetFilesPerMap);
    const struct {
        const char* name;
        std::function<std::string(const test::ScratchFolder&)> write;  // returns the map's tile-set elements
        size_t tilesets;
        size_t logLines;
    } cases[] = {
        {"a chain as deep as the bound", chain(kMaxTilesetFileDepth), depth, 0},
        {"a chain one deeper", chain(kMaxTilesetFileDepth + 1), depth, 1},
        {"a chain of 6,000 files", chain(6000), depth, 1},
        {"a file naming itself every way it can be spelt, then another file",
         [](const test::ScratchFolder& folder) {
             // The folder has to exist for "sub/../loop.tsx" to resolve on platforms that walk the
             // path step by step.
             std::filesystem::create_directories(folder.path() / "sub");
             // The link leads back to the folder itself, so link/loop.tsx is the same file under a
             // path that differs even after the dots are removed. Comparing spelt names would miss
             // it.
             std::filesystem::create_directory_symlink(folder.path(), folder.path() / "link");
             folder.write("loop.tsx", tilesetFile("loop", {"loop.tsx", "./loop.tsx", "././loop.tsx", ".//loop.tsx",
                                                           "sub/../loop.tsx", "link/loop.tsx", "link/./loop.tsx",
                                                           folder.file("loop.tsx")}));
             folder.write("plain.tsx", tilesetFile("plain", {}));
             // The eight references inside loop.tsx are refused with one line. plain.tsx is still
             // read afterwards, giving two tile sets.
             return tilesetElements({"loop.tsx", "plain.tsx"});
         },
         2, 1},
        {"two files naming each other",
         [](const test::ScratchFolder& folder) {
             // b.tsx is named twice, and the first reading is over when the second reference
             // comes, so it is read again. With a.tsx that makes three tile sets. Each reading of
             // b.tsx meets references to files still open, and the first of those gives the single
             // log line.
             folder.write("a.tsx", tilesetFile("a", {"./b.tsx", "b.tsx"}));
             folder.write("b.tsx", tilesetFile("b", {"a.tsx", "./a.tsx", "b.tsx"}));
             return tilesetElements({"a.tsx"});
         },
         3, 1},
        {"a map naming one file past the count",
         [most](const test::ScratchFolder& folder) {
             folder.write("plain.tsx", tilesetFile("plain", {}));
             // Reading the same file repeatedly is allowed once the earlier reading has ended, so
             // these references are stopped by the total alone: the last ten are refused and one
             // line is logged.
             return tilesetElements(std::vector<std::string>(most + 10, "plain.tsx"));
         },
         most, 1},
        {"files naming the next one four times",
         [](const test::ScratchFolder& folder) {
             // The depth stays within its bound, but the readings multiply by four at each level:
             // 1, 4, 16, 64 and so on. The total per map is what stops this, which is why it must
             // count readings and not distinct files.
             for (int i = 0; i < kMaxTilesetFileDepth; ++i) {
                 const std::string next = stage2d::test::joined({"f", std::to_string(i + 1), ".tsx"});
                 folder.write(stage2d::test::joined({"f", std::to_string(i), ".tsx"}),
                              tilesetFile("f", i + 1 < kMaxTilesetFileDepth ? std::vector<std::string>(4, next)
                                                                            : std::vector<std::string>{}));
             }
             return tilesetElements({"f0.tsx"});
         },
         most, 1},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so files such as plain.tsx or t0.tsx from an earlier case
        // can't satisfy a reference in this one.
        test::ScratchFolder folder;
        // The layer follows the references, so its presence below shows that the map was read to
        // its end after a refusal.
        const std::string mapPath = folder.write("level.tmx", tmxMap(c.write(folder) + kLayer32 + "</layer>"));
        g_logLines.clear();
        setLogRelay(recordLog);
        TMXMapInfo* info = TMXMapInfo::create(mapPath);
        setLogRelay(nullptr);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->getTilesets().size(), c.tilesets) << c.name;
        EXPECT_EQ(info->getLayers().size(), 1u) << c.name;
        EXPECT_EQ(g_logLines.size(), c.logLines) << c.name;
    }
}

// Numbers of the file that overflowed int arithmetic.
TEST(TMXMapInfoTest, TileIdsAndPointsOfAnySizeAreRead) {
    TMXMapInfo* info =
        parse(tmxMap("<tileset firstgid=\"2\" name=\"t\" tilewidth=\"32\" tileheight=\"32\">"
                     "<tile id=\"2147483647\"><properties><property name=\"lost\" value=\"1\"/></properties></tile>"
                     "<tile id=\"3\"><properties><property name=\"kept\" value=\"1\"/></properties></tile></tileset>"
                     "<objectgroup name=\"far\" x=\"100000000\" y=\"0\"><object x=\"0\" y=\"0\">"
                     "<polygon points=\"0,0 99999999999,-99999999999\"/></object></objectgroup>"
                     "<objectgroup name=\"near\"><object x=\"0\" y=\"0\">"
                     "<polyline points=\"99999999999,-99999999999 5,6\"/></object></objectgroup>"));
    ASSERT_NE(info, nullptr);
    // First GID 2 plus id 2147483647 doesn't fit an int, so the properties of that tile are left
    // out instead of landing under a wrapped key. The next tile is filed as usual under 2 + 3 = 5.
    EXPECT_EQ(info->getTileProperties().size(), 1u);
    EXPECT_EQ(info->getTileProperties().count(5), 1u);

    ASSERT_EQ(info->getObjectGroups().size(), 2u);
    const ValueVector& far =
        info->getObjectGroups().at(0)->getObjects().at(0).asValueMap().at("points").asValueVector();
    // The group offset of 100,000,000 tiles times 32 is 3,200,000,000 points, beyond an int before
    // a point is even added. Just the number of points is checked: reading must finish and keep
    // both.
    EXPECT_EQ(far.size(), 2u);
    const ValueVector& near =
        info->getObjectGroups().at(1)->getObjects().at(0).asValueMap().at("polylinePoints").asValueVector();
    ASSERT_EQ(near.size(), 2u);
    // Beyond an int the coordinates end at its ends.
    EXPECT_EQ(near[0].asValueMap().at("x").asInt(), 2147483647);
    // Written as a subtraction because 2147483648 isn't an int literal, and negating it would give
    // a wider type.
    EXPECT_EQ(near[0].asValueMap().at("y").asInt(), -2147483647 - 1);
    // A clamped point leaves the reader in order for the one after it.
    EXPECT_EQ(near[1].asValueMap().at("x").asInt(), 5);
    EXPECT_EQ(near[1].asValueMap().at("y").asInt(), 6);
}

TEST(TMXMapInfoTest, EachDataIsDecodedByItsOwnEncoding) {
    // The order matters: the plain XML tiles come after a compressed layer and a CSV layer. An
    // encoding or compression flag left over from either would make the last data element be read
    // as text.
    TMXMapInfo* info = parse(tmxMap(kLayer32 + base64Data({1, 2, 3, 4, 5, 6}, TMXPacking::Zlib) + "</layer>" +
                                    kLayer32 + "<data encoding=\"csv\">7,8,9,\n10,11,12</data></layer>" + kLayer32 +
                                    "<data><tile gid=\"13\"/></data></layer>"));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getLayers().size(), 3u);
    EXPECT_EQ(cellsOf(info->getLayers().at(1)), (std::vector<uint32_t>{7, 8, 9, 10, 11, 12}));
    // With no encoding attribute the tile element is used directly, and the five cells without one
    // are 0.
    EXPECT_EQ(cellsOf(info->getLayers().at(2)), (std::vector<uint32_t>{13, 0, 0, 0, 0, 0}));
}

TEST(TMXMapInfoTest, LayerWhoseCellCountOverflowsIsLeftOut) {
    // 70,000 x 70,000 is 4,900,000,000, which wraps in 32 bits to 605,032,704, a plausible
    // positive size. The product therefore has to be formed in a wider type, or checked
    // beforehand, before it is compared with the cap.
    TMXMapInfo* info =
        parse(tmxMap("<layer name=\"huge\" width=\"70000\" height=\"70000\">"
                     "<properties><property name=\"p\" value=\"1\"/></properties>"
                     "<data><tile gid=\"1\"/></data></layer>" +
                     kLayer32 + "<data encoding=\"csv\">1,2,3,4,5,6</data></layer>"));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getLayers().size(), 1u);
    EXPECT_EQ(info->getLayers().at(0)->_name, "ground");
    EXPECT_EQ(cellsOf(info->getLayers().at(0)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    // The property of the left-out layer must not turn up on the next one.
    EXPECT_TRUE(info->getLayers().at(0)->getProperties().empty());
}

TEST(TMXMapInfoTest, ElementsNamingAMissingRecordAreIgnored) {
    // Each element here needs an open owner that isn't there: data without a layer, a tile, image
    // and tileoffset without a tile set, an object without a group, and a polygon or polyline
    // without an object. Reaching for the last record of an empty list would read out of bounds.
    TMXMapInfo* info =
        parse(tmxMap("<data encoding=\"csv\">1,2</data><tile id=\"3\"><properties><property name=\"x\" value=\"1\"/>"
                     "</properties></tile><image source=\"a.png\"/><tileoffset x=\"1\" y=\"1\"/>"
                     "<object name=\"o\" x=\"1\" y=\"1\"><properties><property name=\"y\" value=\"1\"/></properties>"
                     "<polygon points=\"1,1\"/></object><objectgroup name=\"g\"><polyline points=\"1,1\"/>"
                     "<properties><property name=\"z\" value=\"1\"/></properties></objectgroup>"
                     // A layer "tile" outside "data": the layer has no array yet.
                     "<layer name=\"l\" width=\"2\" height=\"1\"><tile gid=\"5\"/></layer>"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->getTilesets().empty());
    EXPECT_TRUE(info->getTileProperties().empty());
    // Properties of an ignored tile or object are dropped with it and don't fall through to the
    // map.
    EXPECT_EQ(info->getProperties().count("x"), 0u);
    EXPECT_EQ(info->getProperties().count("y"), 0u);
    ASSERT_EQ(info->getObjectGroups().size(), 1u);
    // The polyline inside the group creates no object to hang its points on.
    EXPECT_TRUE(info->getObjectGroups().at(0)->getObjects().empty());
    // The group is still the current owner after the stray polyline, so its own property is filed
    // correctly.
    EXPECT_EQ(info->getObjectGroups().at(0)->getProperty("z").asString(), "1");
    ASSERT_EQ(info->getLayers().size(), 1u);
    // The stray tile's gid 5 is not stored, and the layer still ends up with its 2 x 1 array of
    // zeros.
    EXPECT_EQ(cellsOf(info->getLayers().at(0)), (std::vector<uint32_t>{0, 0}));
}

}  // namespace
}  // namespace stage2d
