// What a script may do to nodes whose render commands are queued and not drawn
// yet: a node it visited, drew or captured into a render texture by hand
// (outside the director's frame), then cleared, let go of or re-initialised
// before the frame renders. The frame must draw without reading freed memory
// (the sanitizer build ends the suite with a report if it does).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneBindingFixture.h"
#include "effects/skeleton/SkeletonBatch.h"
#include "engine/effects/SkeletonNodeTestSupport.h"
#include "renderer/image/Image.h"
#include "support/ScratchFolder.h"

namespace {

// A node a script makes: `make` is an expression whose value is the node;
// `reinit` re-initialises `n` (with other data than it had) or is empty when
// the kind has nothing to re-initialise from a script.
struct NodeKind {
    const char* name;
    const char* make;
    const char* reinit;
};

const NodeKind kKinds[] = {
    {"sprite", "cc.Sprite:create(png)", "n:initWithFile(wide)"},
    {"sprite from a rect", "cc.Sprite:create(png, {x = 0, y = 0, width = 4, height = 4})", "n:initWithFile(wide)"},
    {"system font label", "cc.Label:createWithSystemFont('abc', 'sans', 12)",
     "n:initWithTTF('a much longer text than before', ttf, 20)"},
    {"ttf label", "cc.Label:createWithTTF('abc', ttf, 12)", "n:initWithTTF('other letters here', ttf, 30)"},
    {"char map label", "cc.Label:createWithCharMap(png, 4, 4, 48)", ""},
    {"atlas label", "cc.LabelAtlas:_create('0123', png, 4, 4, 48)", "n:initWithString('45', png, 4, 4, 48)"},
    {"layer color", "cc.LayerColor:create({r = 255, g = 0, b = 0, a = 255}, 10, 10)",
     "n:initWithColor({r = 0, g = 255, b = 0, a = 255}, 20, 20)"},
    {"draw node",
     "(function() local d = cc.DrawNode:create() d:drawDot({x = 1, y = 1}, 2, "
     "{r = 1, g = 1, b = 1, a = 1}) return d end)()",
     "n:clear()"},
    {"sprite batch",
     "(function() local b = cc.SpriteBatchNode:create(png) "
     "b:addChild(cc.Sprite:createWithTexture(b:getTexture())) return b end)()",
     "n:removeAllChildren()"},
    {"particles",
     "(function() local p = cc.ParticleSystemQuad:createWithTotalParticles(20) "
     "p:setTexture(cc.Director:getInstance():getTextureCache():addImage(png)) "
     "p:setEmissionRate(100) p:setLife(5) p:setDuration(-1) p:update(0.5) return p end)()",
     "n:initWithTotalParticles(200)"},
    {"progress timer",
     "(function() local t = cc.ProgressTimer:create(cc.Sprite:create(png)) t:setPercentage(50) "
     "return t end)()",
     "n:initWithSprite(cc.Sprite:create(wide))"},
    {"motion streak",
     "(function() local s = cc.MotionStreak:create(1, 1, 4, {r = 255, g = 255, b = 255}, png) "
     "s:setPosition(1, 1) s:update(0.1) s:setPosition(30, 30) s:update(0.1) return s end)()",
     "n:initWithFade(2, 1, 8, {r = 255, g = 0, b = 0}, wide)"},
    {"tile map", "cc.TMXTiledMap:createWithXML(mapXml, scratch)", "n:initWithXML(mapXml, scratch)"},
    {"fast tile map", "ccexp.TMXTiledMap:createWithXML(mapXml, scratch)", ""},
    {"skeleton", "sp.SkeletonAnimation:create(skeletonFile, atlasFile)", "n:initWithJsonFile(skeletonFile, atlasFile)"},
    {"scale9 sprite", "ccui.Scale9Sprite:create(png)",
     "n:initWithFile(wide, {x = 0, y = 0, width = 32, height = 8}, {x = 2, y = 2, width = 4, height = 4})"},
    {"button", "ccui.Button:create(png, wide)", "n:init(wide, png)"},
    {"list view",
     "(function() local l = ccui.ListView:create() l:setContentSize({width = 50, height = 50}) "
     "l:setClippingEnabled(true) l:pushBackCustomItem(ccui.Text:create('item', 'sans', 12)) "
     "return l end)()",
     "n:removeAllItems()"},
    {"rich text",
     "(function() local r = ccui.RichText:create() r:pushBackElement(ccui.RichElementText:create("
     "1, {r = 255, g = 255, b = 255}, 255, 'rich', 'sans', 12)) r:formatText() return r end)()",
     "n:initWithXML('<font size=\"20\">other</font>', {})"},
    {"clipping node",
     "(function() local c = cc.ClippingNode:create(cc.Sprite:create(png)) "
     "c:addChild(cc.Sprite:create(wide)) return c end)()",
     "n:init(cc.Sprite:create(wide))"},
    {"node grid", "(function() local g = cc.NodeGrid:create() g:addChild(cc.Sprite:create(png)) return g end)()",
     "n:init()"},
};

// How the script has the node's commands queued outside the director's frame.
const char* const kQueueings[] = {
    "n:visit()",
    "n:draw()",
    "local rt = cc.RenderTexture:create(64, 64) rt:begin() n:visit() rt:endToLua()",
};

class QueuedCommandsLifetimeTest : public SceneBindingTest {
protected:
    void SetUp() override {
        SceneBindingTest::SetUp();
        writePicture("tiles.png", 16, 4);
        writePicture("wide.png", 32, 8);
        stage2d::test::writeSkeletonFiles(folder, stage2d::test::kTestSkeletonJson);
        const std::string xml =
            "<map version=\"1.0\" orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"4\" "
            "tileheight=\"4\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\">"
            "<image source=\"tiles.png\"/></tileset>"
            "<layer name=\"ground\" width=\"2\" height=\"2\"><data encoding=\"csv\">1,2147483650,3,0</data></layer>"
            "</map>";
        ASSERT_EQ(run("scratch = '" + folder.path().string() +
                      "' png = scratch .. '/tiles.png' wide = scratch .. '/wide.png'\n"
                      "skeletonFile = scratch .. '/skeleton.json' atlasFile = scratch .. '/parts.json'\n"
                      "ttf = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'\n"
                      "mapXml = [[" +
                      xml + "]]"),
                  "");
    }

    void TearDown() override {
        SceneBindingTest::TearDown();
        stage2d::SkeletonBatch::destroyInstance();
    }

    void writePicture(const std::string& name, int width, int height) {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 4), 200);
        stage2d::Image image;
        ASSERT_TRUE(image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8));
        ASSERT_TRUE(image.saveToFile(folder.file(name), false));
    }

    stage2d::test::ScratchFolder folder;
};

// The node and the nodes under it (two children of its own besides any it
// makes) queued, then changed before the frame: its children taken away, the
// node itself let go of, or the node re-initialised; the autorelease pool
// empties before the frame, so only what holds them keeps them.
TEST_F(QueuedCommandsLifetimeTest, NodesChangedAfterAHandVisitDrawSoundly) {
    const std::vector<std::string> changes = {"n:removeAllChildren()", "n:release() n = nil", "reinit"};
    for (const NodeKind& kind : kKinds) {
        for (const char* queueing : kQueueings) {
            for (const std::string& change : changes) {
                if (change == "reinit" && std::string(kind.reinit).empty()) continue;
                const std::string body = change == "reinit" ? std::string(kind.reinit) : change;
                const std::string code = std::string("local n = ") + kind.make +
                                         "\n"
                                         "assert(n, 'made')\n"
                                         "n:addChild(cc.Label:createWithSystemFont('child', 'sans', 12))\n"
                                         "n:addChild(cc.Sprite:create(png))\n"
                                         "n:retain() drain()\n" +
                                         queueing + "\n" + body + "\n" + "drain() frame() if n then n:release() end";
                EXPECT_EQ(run(code), "") << kind.name << " / " << queueing << " / " << change;
            }
        }
    }
}

}  // namespace

namespace {

// A node that draws straight from its atlas's quads (an atlas label) whose
// atlas grows after its command was queued: a script visited it by hand and
// then gave it a longer text, or a draw handler that runs earlier in the same
// render did. The command must not read the quads the atlas gave up.
TEST_F(QueuedCommandsLifetimeTest, AnAtlasGrownAfterItsCommandWasQueuedDrawsSoundly) {
    const char* const kGrowths[] = {
        "local n = cc.LabelAtlas:_create('0', png, 4, 4, 48) n:retain()\n"
        "n:visit() n:setString(string.rep('1', 700))\n"
        "drain() frame() n:release()",
        "local n = cc.LabelAtlas:_create('0', png, 4, 4, 48) scene:addChild(n)\n"
        "local g = cc.GLNode:create() g:setGlobalZOrder(-1) scene:addChild(g)\n"
        "g:registerScriptDrawHandler(function() n:setString(string.rep('1', 700)) end)\n"
        "drain() frame() g:removeFromParent() n:removeFromParent() frame()",
    };
    for (const char* growth : kGrowths) {
        EXPECT_EQ(run(growth), "") << growth;
    }
}

}  // namespace
