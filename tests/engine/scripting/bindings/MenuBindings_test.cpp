#include "ActionBindingFixture.h"
#include "foundation/base/Log.h"
#include "menu/MenuItemLabel.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/TextureCache.h"
#include "support/GLContext.h"
#include "support/ScratchFolder.h"
#include "text/label/LabelAtlas.h"

namespace {

// Menus and menu items from scripts, under the running `node`.
class MenuBindingTest : public GLActionBindingTest {
protected:
    void SetUp() override {
        GLActionBindingTest::SetUp();
        // drain(): the frame's autorelease pool ends, so a script's new objects
        // live only as long as their owners keep them.
        lua_pushcfunction(L, [](lua_State*) -> int {
            stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
            return 0;
        });
        lua_setglobal(L, "drain");
    }
};

struct Case {
    const char* code;
    const char* error;
};

TEST_F(MenuBindingTest, EveryMenuClassIsRegisteredWithItsBase) {
    EXPECT_EQ(run("local classes = {\n"
                  "  {'cc.MenuItem', 'cc.Node'}, {'cc.MenuItemLabel', 'cc.MenuItem'},\n"
                  "  {'cc.MenuItemAtlasFont', 'cc.MenuItemLabel'}, {'cc.MenuItemFont', 'cc.MenuItemLabel'},\n"
                  "  {'cc.MenuItemSprite', 'cc.MenuItem'}, {'cc.MenuItemImage', 'cc.MenuItemSprite'},\n"
                  "  {'cc.MenuItemToggle', 'cc.MenuItem'}, {'cc.Menu', 'cc.Layer'}}\n"
                  "for _, c in ipairs(classes) do\n"
                  "  local name = c[1]:sub(4)\n"
                  "  local object = cc[name]:new()\n"
                  "  assert(tolua.type(object) == c[1], c[1])\n"
                  "  assert(tolua.iskindof(object, c[2]), c[1])\n"
                  "end\n"
                  "local item = cc.MenuItem:new()\n"
                  "assert(item:isEnabled() == false and item:isSelected() == false)\n"
                  "item:setPosition(100, 50) item:setContentSize({width = 40, height = 20})\n"
                  "item:setAnchorPoint({x = 0.5, y = 0.5})\n"
                  "local r = item:rect()\n"
                  "assert(r.x == 80 and r.y == 40 and r.width == 40 and r.height == 20)"),
              "");
}

TEST_F(MenuBindingTest, ATapHandlerGetsTheItemsTagAndTheItem) {
    EXPECT_EQ(run("local item = cc.MenuItemFont:create('Go')\n"
                  "item:setTag(7)\n"
                  "local seen = {}\n"
                  "item:registerScriptTapHandler(function(tag, sender) seen[#seen + 1] = {tag, sender} end)\n"
                  "item:activate()\n"
                  "assert(#seen == 1 and seen[1][1] == 7 and seen[1][2] == item)\n"
                  "item:setEnabled(false) item:activate()\n"
                  "assert(#seen == 1)\n"
                  "item:setEnabled(true) item:unregisterScriptTapHandler() item:activate()\n"
                  "assert(#seen == 1)\n"
                  // The callback argument of the initialisers is never called.
                  "local called = false\n"
                  "local label = cc.MenuItemLabel:new()\n"
                  "assert(label:initWithLabel(cc.Node:create(), function() called = true end) == true)\n"
                  "label:activate() assert(called == false)"),
              "");
}

TEST_F(MenuBindingTest, MenusAndTogglesTakeOnlyMenuItemsFromTheirArguments) {
    EXPECT_EQ(run("local a = cc.MenuItemFont:create('A')\n"
                  "local b = cc.MenuItemFont:create('B')\n"
                  "assert(cc.Menu:create():getChildrenCount() == 0)\n"
                  "local menu = cc.Menu:create(a, nil, 5, cc.Node:create(), b)\n"
                  "local children = menu:getChildren()\n"
                  "assert(#children == 2 and children[1] == a and children[2] == b)\n"
                  "local toggle = cc.MenuItemToggle:create(cc.MenuItemFont:create('1'), nil, "
                  "cc.MenuItemFont:create('2'), cc.MenuItemFont:create('3'))\n"
                  "assert(toggle:getSelectedIndex() == 0)\n"
                  "toggle:activate() assert(toggle:getSelectedIndex() == 1)\n"
                  "toggle:addSubItem(nil)\n"
                  "toggle:setSelectedIndex(9) assert(toggle:getSelectedIndex() == 1)\n"
                  "local empty = cc.MenuItemToggle:new()\n"
                  "assert(empty:getSelectedItem() == nil)\n"
                  // The array forms skip what is not a menu item, a texture included.
                  "local texture = cc.Sprite:create():getTexture()\n"
                  "local bare = cc.Menu:new()\n"
                  "local c, d = cc.MenuItemFont:create('C'), cc.MenuItemFont:create('D')\n"
                  "assert(bare:initWithArray({c, 'x', texture, cc.Node:create(), d}) == true)\n"
                  "assert(bare:getChildrenCount() == 2)\n"
                  "toggle:setSubItems({a, texture})\n"
                  "assert(toggle:getSelectedIndex() == 1)\n"
                  // Items without a text label answer the text calls with nothing.
                  "local plain = cc.MenuItemLabel:new()\n"
                  "plain:setString('x') assert(plain:getString() == '')"),
              "");
}

TEST_F(MenuBindingTest, GridAlignmentsTakeTheirCountsAsArguments) {
    EXPECT_EQ(run("local items = {}\n"
                  "for i = 1, 5 do\n"
                  "  items[i] = cc.MenuItem:new()\n"
                  "  items[i]:setContentSize({width = 10, height = 30})\n"
                  "end\n"
                  "local menu = cc.Menu:create(items[1], items[2], items[3], items[4], items[5])\n"
                  "menu:setContentSize({width = 480, height = 320})\n"
                  "menu:alignItemsInColumns(2, 3)\n"
                  // Two rows 35 apart from y 32: x at thirds and quarters of 480, centred.
                  "assert(items[1]:getPositionX() == -80 and items[2]:getPositionX() == 80)\n"
                  "assert(items[1]:getPositionY() == 17 and items[3]:getPositionY() == -18)\n"
                  "assert(items[3]:getPositionX() == -120 and items[5]:getPositionX() == 120)\n"
                  "menu:alignItemsInRows(4)\n"
                  "assert(items[1]:getPositionX() == -80)"),  // refused: 4 of 5 items
              "");
    const Case cases[] = {
        {"cc.Menu:create():alignItemsInColumns()",
         "'alignItemsInColumns' has wrong number of arguments in tolua_stage2d_Menu_alignItemsInColumns: 0, was "
         "expecting 1\n"},
        {"cc.Menu:create():alignItemsInRows()",
         "'alignItemsInRows' has wrong number of arguments in tolua_stage2d_Menu_alignItemsInRows: 0, was "
         "expecting 1\n"},
        {"cc.Menu.create()", "create wrong number of arguments: 0, was expecting 0\n"},
        {"cc.MenuItemLabel:create()", "cc.MenuItemLabel:create has wrong number of arguments: 0, was expecting 1\n"},
        {"cc.MenuItemSprite:create(nil)",
         "cc.MenuItemSprite:create has wrong number of arguments: 1, was expecting 3\n"},
        {"cc.MenuItemImage:create('a')", "cc.MenuItemImage:create has wrong number of arguments: 1, was expecting 0\n"},
        {"cc.MenuItemToggle:create()", "cc.MenuItemToggle:create has wrong number of arguments: 0, was expecting 1\n"},
        {"cc.MenuItem:new():registerScriptTapHandler()",
         "cc.MenuItem:registerScriptTapHandler has wrong number of arguments: 0, was expecting 1\n"},
        {"cc.MenuItemFont.setFontName('x')",
         "cc.MenuItemFont:setFontName has wrong number of arguments: 0, was expecting 1\n "},
        {"cc.MenuItemLabel:new():initWithLabel(cc.Node:create())",
         "cc.MenuItemLabel:initWithLabel has wrong number of arguments: 1, was expecting 2 \n"},
        {"cc.MenuItemToggle:new():addSubItem(5)",
         "invalid arguments in function 'lua_stage2d_MenuItemToggle_addSubItem'"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

// Items keep the nodes they show however a script takes them out of the item
// (or drops them from a toggle's list): each call after that works on a live
// node.
TEST_F(MenuBindingTest, ItemsKeepTheNodesAScriptTakesOutOfThem) {
    EXPECT_EQ(
        run("local one, two = cc.MenuItemFont:create('1'), cc.MenuItemFont:create('2')\n"
            "local toggle = cc.MenuItemToggle:create(one, two)\n"
            "node:addChild(toggle)\n"
            "toggle:setSubItems({cc.MenuItemFont:create('3'), cc.MenuItemFont:create('4')})\n"
            "drain()\n"
            "toggle:removeAllChildren()\n"
            "toggle:setSelectedIndex(1)\n"
            "assert(toggle:getChildrenCount() == 1 and toggle:getChildren()[1] == toggle:getSelectedItem())\n"
            "toggle:activate()\n"
            "assert(toggle:getSelectedIndex() == 0 and toggle:getChildren()[1]:getString() == '3')\n"
            "local font = cc.MenuItemFont:create('Go')\n"
            "local atlas = cc.MenuItemLabel:create(cc.Label:createWithSystemFont('Up', 'Arial', 12))\n"
            "node:addChild(font) node:addChild(atlas)\n"
            "drain()\n"
            "font:getLabel():removeFromParent()\n"
            "atlas:removeAllChildren()\n"
            "for _, item in ipairs({font, atlas}) do\n"
            "  item:selected() item:unselected() item:setEnabled(false) item:setEnabled(true) item:activate()\n"
            "end\n"
            "assert(font:getString() == 'Go' and atlas:getString() == 'Up')\n"
            "font:setString('Went') assert(font:getString() == 'Went')\n"
            "local images = cc.MenuItemSprite:create(cc.Sprite:create(), cc.Sprite:create(), cc.Sprite:create())\n"
            "node:addChild(images)\n"
            "drain()\n"
            "images:removeAllChildren()\n"
            "images:selected() images:setEnabled(false) images:unselected() images:setEnabled(true)\n"
            "assert(tolua.type(images:getNormalImage()) == 'cc.Sprite')\n"
            "assert(not images:getDisabledImage():isVisible())\n"
            "images:setNormalImage(cc.Sprite:create())\n"
            "assert(images:getChildrenCount() == 1)"),
        "");
}

// Item sizes a script sets (not-a-number, beyond the integers) give finite
// grid positions; an item of not-a-number height takes no room.
TEST_F(MenuBindingTest, GridAlignmentsOfItemsOfAnySizeStayFinite) {
    EXPECT_EQ(run("local function menuOf(sizes)\n"
                  "  local items = {}\n"
                  "  for i, size in ipairs(sizes) do\n"
                  "    items[i] = cc.MenuItem:new()\n"
                  "    items[i]:setContentSize({width = size[1], height = size[2]})\n"
                  "  end\n"
                  "  local menu = cc.Menu:create(table.unpack(items))\n"
                  "  menu:setContentSize({width = 480, height = 320})\n"
                  "  return menu, items\n"
                  "end\n"
                  "local function at(items)\n"
                  "  local out = {}\n"
                  "  for i, item in ipairs(items) do\n"
                  "    out[i] = item:getPositionX() .. ',' .. item:getPositionY()\n"
                  "  end\n"
                  "  return table.concat(out, ' ')\n"
                  "end\n"
                  "local nan = 0 / 0\n"
                  "local menu, items = menuOf({{10, 30}, {10, nan}, {10, 30}})\n"
                  "menu:alignItemsInColumns(1, 1, 1)\n"
                  "assert(at(items) == '0.0,20.0 0.0,0.0 0.0,-20.0', at(items))\n"
                  "menu, items = menuOf({{20, 20}, {nan, nan}, {20, 20}})\n"
                  "menu:alignItemsInRows(3)\n"
                  "assert(at(items) == '0.0,-110.0 0.0,-140.0 0.0,-150.0', at(items))\n"
                  "for _, huge in ipairs({3e9, -3e9, math.huge, -math.huge}) do\n"
                  "  menu, items = menuOf({{huge, huge}, {10, 30}, {huge, 30}, {10, huge}})\n"
                  "  for _, align in ipairs({function() menu:alignItemsInColumns(2, 2) end,\n"
                  "                          function() menu:alignItemsInRows(1, 3) end}) do\n"
                  "    align()\n"
                  "    for _, item in ipairs(items) do\n"
                  "      local x, y = item:getPositionX(), item:getPositionY()\n"
                  "      assert(math.abs(x) < math.huge and math.abs(y) < math.huge, huge .. ': ' .. at(items))\n"
                  "    end\n"
                  "  end\n"
                  "end"),
              "");
}

}  // namespace

namespace {

// The first character of an atlas-font item is one signed byte of the script's
// number: 48 and 304 start the map at '0', 200 at -56. Each item's first quad
// is compared with a label made natively from the same start.
TEST_F(MenuBindingTest, AtlasFontItemsTakeTheLowByteOfTheFirstCharacter) {
    stage2d::test::ScratchFolder scratch;
    const std::string map = scratch.file("digits.png");
    std::vector<unsigned char> pixels(160 * 24 * 4, 255);
    auto* image = new stage2d::Image;
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 160, 24, 8));
    ASSERT_TRUE(image->saveToFile(map, false));
    image->release();
    lua_pushstring(L, map.c_str());
    lua_setglobal(L, "map");
    ASSERT_EQ(run("for _, start in ipairs({48, 304, 200}) do\n"
                  "  local item = cc.MenuItemAtlasFont:new()\n"
                  "  assert(item:initWithString('0', map, 16, 24, start, nil) == true)\n"
                  "  node:addChild(item)\n"
                  "end"),
              "");
    auto firstU = [](stage2d::LabelAtlas* label) { return label->getTextureAtlas()->getQuads()[0].tl.texCoords; };
    const struct {
        int child;
        int start;
    } cases[] = {{0, 48}, {1, 48}, {2, -56}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        auto* item = dynamic_cast<stage2d::MenuItemAtlasFont*>(nodes[0]->getChildren().at(c.child));
        ASSERT_NE(item, nullptr);
        auto* label = dynamic_cast<stage2d::LabelAtlas*>(item->getLabel());
        ASSERT_NE(label, nullptr);
        stage2d::LabelAtlas* expected = stage2d::LabelAtlas::create("0", map, 16, 24, c.start);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(firstU(label).u, firstU(expected).u);
        EXPECT_EQ(firstU(label).v, firstU(expected).v);
    }
    // The two starts select different cells, so the comparison above tells them apart.
    auto labelOf = [this](int child) {
        auto* item = static_cast<stage2d::MenuItemAtlasFont*>(nodes[0]->getChildren().at(child));
        return static_cast<stage2d::LabelAtlas*>(item->getLabel());
    };
    const auto at48 = firstU(labelOf(0));
    const auto atMinus56 = firstU(labelOf(2));
    EXPECT_TRUE(at48.u != atMinus56.u || at48.v != atMinus56.v);
}

// A toggle holds its sub-items: one that holds the toggle back (the toggle
// itself, another toggle holding it, shown or not, or an item it sits in)
// made a cycle, and cleanup went round it until the stack ran out when the
// menu went. The sub-item is refused with a log line and the list stays.
struct ToggleCycleCase {
    const char* name;
    const char* attempt;  // Lua, with `t` in a menu under `node`, `b` a plain item and `u` a second toggle
    const char* refusal;  // the log line's operation
    const char* list;     // t's sub-item count afterwards
};

const ToggleCycleCase kToggleCycleCases[] = {
    {"ItselfAdded", "t:addSubItem(t)", "MenuItemToggle::addSubItem", "1"},
    {"ItselfInAList", "t:setSubItems({b, t})", "MenuItemToggle::setSubItems", "1"},
    {"EachOtherShown", "t:addSubItem(u) t:setSelectedIndex(1) u:addSubItem(t)", "MenuItemToggle::addSubItem", "2"},
    {"EachOtherHeldOnly", "t:addSubItem(u) u:setSubItems({b, t})", "MenuItemToggle::setSubItems", "2"},
    {"ThroughAChain",
     "local v = cc.MenuItemToggle:create(cc.MenuItemFont:create('v')) t:addSubItem(u) "
     "u:addSubItem(v) v:addSubItem(t)",
     "MenuItemToggle::addSubItem", "2"},
    {"TheItemItSitsIn", "t:retain() t:removeFromParent() b:addChild(t) t:release() t:addSubItem(b)",
     "MenuItemToggle::addSubItem", "1"},
    // Re-initialised from a script (a clean-up handler, say) with the item.
    {"ItselfByReinitialising", "t:initWithItem(t)", "MenuItemToggle::initWithItem", "1"},
    {"AHolderByReinitialising", "t:addSubItem(u) u:initWithItem(t)", "MenuItemToggle::initWithItem", "2"},
};

class ToggleCycleTest : public MenuBindingTest, public ::testing::WithParamInterface<ToggleCycleCase> {
protected:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> logged;
        return logged;
    }
    void SetUp() override {
        MenuBindingTest::SetUp();
        lines().clear();
        stage2d::setLogRelay([](const char* line) { lines().emplace_back(line); });
    }
    void TearDown() override {
        stage2d::setLogRelay(nullptr);
        MenuBindingTest::TearDown();
    }
    std::size_t refusals(const std::string& operation) const {
        std::size_t count = 0;
        for (const std::string& line : lines()) count += line.rfind(operation + ": a node cannot be added", 0) == 0;
        return count;
    }
};

TEST_P(ToggleCycleTest, IsRefusedAndTheMenuGoesCleanly) {
    const ToggleCycleCase& c = GetParam();
    ASSERT_EQ(run("t = cc.MenuItemToggle:create(cc.MenuItemFont:create('t'))\n"
                  "b = cc.MenuItemFont:create('b')\n"
                  "u = cc.MenuItemToggle:create(cc.MenuItemFont:create('u'))\n"
                  "menu = cc.Menu:create(t)\n"
                  "node:addChild(menu)\n"
                  "node:addChild(b)\n"
                  // Sub-items have no script getter: the first index the toggle ignores.
                  "function count(toggle)\n"
                  "  local i = 0\n"
                  "  while true do\n"
                  "    toggle:setSelectedIndex(i)\n"
                  "    if toggle:getSelectedIndex() ~= i then return i end\n"
                  "    i = i + 1\n"
                  "  end\n"
                  "end\n"),
              "");
    ASSERT_EQ(run(c.attempt), "");
    EXPECT_EQ(refusals(c.refusal), 1u);
    EXPECT_EQ(run(std::string("assert(count(t) == ") + c.list + ", count(t))"), "");
    // The toggle still works, and everything goes with its menu and items.
    EXPECT_EQ(run("t:activate() t:selected() t:unselected() t:setEnabled(false)\n"
                  "node:removeAllChildren() b:removeAllChildren() t:removeFromParent()\n"
                  "t, b, u, menu = nil, nil, nil, nil\n"
                  "drain() collectgarbage()"),
              "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, ToggleCycleTest, ::testing::ValuesIn(kToggleCycleCases),
                         [](const ::testing::TestParamInfo<ToggleCycleCase>& info) { return info.param.name; });

// What is no cycle stays allowed: a toggle among another's sub-items, and a
// list that holds a toggle which holds other items.
TEST_F(MenuBindingTest, ToggleSubItemsThatCloseNoCycleAreKept) {
    EXPECT_EQ(run("local t = cc.MenuItemToggle:create(cc.MenuItemFont:create('1'))\n"
                  "local u = cc.MenuItemToggle:create(cc.MenuItemFont:create('2'))\n"
                  "local v = cc.MenuItemToggle:create(cc.MenuItemFont:create('3'))\n"
                  "t:addSubItem(u) u:addSubItem(v) t:setSubItems({cc.MenuItemFont:create('4'), u, v})\n"
                  "local menu = cc.Menu:create(t)\n"
                  "node:addChild(menu) t:activate()\n"
                  "assert(t:getSelectedItem() == u)\n"
                  "t:activate() assert(t:getSelectedItem() == v)\n"
                  "node:removeAllChildren()"),
              "");
}

// A script may take a node's event dispatcher away (setEventDispatcher(nil));
// a menu re-initialised then, or a layer asked for its input then, added its
// touch listener to no dispatcher (a null member call; found by the sequence
// suite, seed 16, once its frames followed the game clock).
TEST_F(MenuBindingTest, NodesWithoutADispatcherListenToNothing) {
    const char* const shapes[] = {
        "local m = cc.Menu:create() m:setEventDispatcher(nil) assert(m:init())",
        "local l = cc.Layer:create() l:setEventDispatcher(nil) l:setTouchEnabled(true)",
        "local l = cc.Layer:create() l:setEventDispatcher(nil) l:setKeyboardEnabled(true)",
    };
    for (const char* shape : shapes) EXPECT_EQ(run(shape), "") << shape;
}

}  // namespace
