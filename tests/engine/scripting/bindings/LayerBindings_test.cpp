/*
 * Checks the script bindings of plain, coloured, gradient and multiplex layers by running Lua code
 * and comparing the error text, which is empty when the asserts in the script hold. The layers
 * take their default size from the director's window, so a script can bring a director up, and
 * TearDown has to take it down again for the next test.
 */
#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/director/Director.h"

namespace {

class LayerBindingTest : public BindingTest {
protected:
    // The order matters: the Lua stack is emptied first, then the pool gives up the objects
    // waiting in it, and the director goes last, so that layers released from the pool still have
    // a director while they are destroyed.
    void TearDown() override {
        lua_settop(L, 0);
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        // Asked for first, because a test need not have left a director behind.
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
    }
};

TEST_F(LayerBindingTest, ColourAndGradientLayersFromScripts) {
    // A colour layer made without a size takes the window's, and changeWidthAndHeight returns the
    // very layer it was called on. The alpha of a gradient's colour is read back as an opacity,
    // 128 for the end colour here. Opacities are held in a byte, so 300 wraps round to 300 - 256 =
    // 44.
    EXPECT_EQ(run("local win = cc.Director:getInstance():getWinSize()\n"
                  "local function same(a, b) return a.width == b.width and a.height == b.height end\n"
                  "local red = {r = 255, g = 0, b = 0, a = 255}\n"
                  "local c = cc.LayerColor:create(red)\n"
                  "assert(tolua.type(c) == 'cc.LayerColor' and same(c:getContentSize(), win))\n"
                  "local sized = cc.LayerColor:create(red, 30, 20)\n"
                  "assert(same(sized:getContentSize(), {width = 30, height = 20}))\n"
                  "assert(sized:getColor().r == 255 and sized:getOpacity() == 255)\n"
                  "local n = cc.LayerColor:new()\n"
                  "assert(n:initWithColor({r = 1, g = 2, b = 3, a = 4}) == true and same(n:getContentSize(), win))\n"
                  "assert(n:getOpacity() == 4 and rawequal(n:changeWidthAndHeight(5, 6), n))\n"
                  "assert(same(n:getContentSize(), {width = 5, height = 6}))\n"
                  "local bf = n:getBlendFunc() assert(bf.src == 770 and bf.dst == 771)\n"
                  "local g = cc.LayerGradient:create(red, {r = 0, g = 0, b = 255, a = 128})\n"
                  "local v = g:getVector() assert(v.x == 0 and v.y == -1)\n"
                  "assert(g:getStartColor().r == 255 and g:getEndColor().b == 255 and g:getEndOpacity() == 128)\n"
                  "assert(g:isCompressedInterpolation())\n"
                  "g = cc.LayerGradient:create(red, red, {x = 1, y = 2})\n"
                  "v = g:getVector() assert(v.x == 1 and v.y == 2)\n"
                  "g:setStartOpacity(300) assert(g:getStartOpacity() == 44)\n"
                  "assert(tolua.type(cc.LayerGradient:create()) == 'cc.LayerGradient')\n"
                  "assert(cc.Layer:create():getDescription() == '<Layer | Tag = -1>')"),
              "");
    // The number a message expects is not the full list of accepted counts. A call with the right
    // count but unusable values can get the count message too, which is how initWithColor(1, 2, 3)
    // comes to report 3 while expecting 3.
    struct Case {
        const char* code;
        const char* error;
    } const cases[] = {
        {"cc.LayerColor:new():initWithColor(1, 2, 3)",
         "cc.LayerColor:initWithColor has wrong number of arguments: 3, was expecting 3 \n"},
        {"cc.LayerColor:create(1, 2, 3, 4)", "cc.LayerColor:create has wrong number of arguments: 4, was expecting 1"},
        {"cc.LayerGradient:create(1)", "cc.LayerGradient:create has wrong number of arguments: 1, was expecting 3"},
        {"cc.LayerColor:new():changeWidth('wide')",
         "invalid arguments in function 'lua_stage2d_LayerColor_changeWidth'"},
        {"cc.Layer:new(1)", "cc.Layer:Layer has wrong number of arguments: 1, was expecting 0 \n"},
        {"cc.LayerMultiplex:create()", "cc.LayerMultiplex:create has wrong number of arguments: 0, was expecting 1\n"},
        {"cc.LayerMultiplex:create(cc.Layer:create(), io.stdout)", "error in tolua_stage2d_LayerMultiplex_create \n"},
        {"cc.LayerMultiplex:new():initWithArray(5)",
         "invalid arguments in function 'lua_stage2d_LayerMultiplex_initWithArray'"},
    };
    // The script is added to the failure text, since the loop goes on after a mismatch and the
    // cases share this one line.
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

TEST_F(LayerBindingTest, MultiplexesKeepTheirLayersAndShowOne) {
    // Entries that are not layers are skipped, so b has index 1, not 3. Only the layer on show has
    // the multiplex as its parent. switchToAndReleaseMe(0) brings a back and gives b up; the
    // switches after it, to the emptied place, to 9 and to -1, leave a on show. In the second
    // multiplex c and a count, hence 2 layers, but a still belongs to m, so switchTo(1) moves
    // neither of them.
    EXPECT_EQ(run("local a, b = cc.Layer:create(), cc.Layer:create()\n"
                  "local m = cc.LayerMultiplex:new()\n"
                  "assert(m:initWithArray({a, 5, cc.Node:create(), b}) == true)\n"
                  "assert(m:getChildrenCount() == 1 and rawequal(a:getParent(), m))\n"
                  "m:switchTo(1)\n"
                  "assert(rawequal(b:getParent(), m) and a:getParent() == nil)\n"
                  "m:switchToAndReleaseMe(0) m:switchTo(1) m:switchTo(9) m:switchToAndReleaseMe(-1) m:addLayer(nil)\n"
                  "assert(m:getChildrenCount() == 1 and rawequal(a:getParent(), m))\n"
                  "local c = cc.LayerColor:create({r = 0, g = 0, b = 0, a = 0})\n"
                  "local listed = cc.LayerMultiplex:create(c, 7, cc.Node:create(), nil, a)\n"
                  "assert(tolua.type(listed) == 'cc.LayerMultiplex' and rawequal(c:getParent(), listed))\n"
                  "assert(listed:getDescription() == '<LayerMultiplex | Tag = -1, Layers = 2')\n"
                  "listed:switchTo(1) assert(rawequal(a:getParent(), m) and rawequal(c:getParent(), listed))"),
              "");
}

}  // namespace
