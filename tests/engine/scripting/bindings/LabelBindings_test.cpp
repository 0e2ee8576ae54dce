/*
 * Runs short Lua scripts against the bindings of cc.Label, cc.LabelAtlas and cc.AtlasNode and
 * compares what comes back. A script that passes gives an empty string from run, and one that
 * fails gives its error text, so an assert that fails inside a script shows up as a mismatch with
 * the empty string. SetUp hands the scripts two font paths as globals and writes the digit picture
 * that the atlas cases cut up. Error texts are compared whole, and their endings differ from
 * binding to binding, so trailing spaces and newlines count.
 */
#include "GLBindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Configuration.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "support/GLContext.h"

namespace {

// cc.Label from scripts, on a real GL context (labels make glyph textures).
class LabelBindingTest : public GLBindingTest {
protected:
    void SetUp() override {
        GLBindingTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here. Going on would use a script state or GL context that may not have been set up.
        if (HasFatalFailure()) return;
        // Both paths are absolute and point at system fonts. createWithTTF gives nil for a file it
        // cannot open, so on a machine without these fonts the scripts fail at their first call on
        // a label.
        script.setGlobal("latin", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        script.setGlobal("cjk", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
        // A 160 x 24 character map of ten digits.
        writeWhitePicture("digits.png", 160, 24);
    }
};

// The text form and the configuration form of createWithTTF differ in their default alignment, 0
// against 1, and each is checked.
TEST_F(LabelBindingTest, TrueTypeLabelsFromBothForms) {
    // The length counts characters, not bytes: four Chinese characters and a space make 5,
    // although the UTF-8 text has 13 bytes. In the boxed label the two numbers after the size are
    // the horizontal and then the vertical alignment.
    EXPECT_EQ(run("local l = cc.Label:createWithTTF('楚河 漢界', cjk, 24)\n"
                  "assert(tolua.type(l) == 'cc.Label')\n"
                  "assert(l:getString() == '楚河 漢界' and l:getStringLength() == 5)\n"
                  "assert(l:getTextAlignment() == 0 and l:getVerticalAlignment() == 0)\n"
                  "local size = l:getContentSize()\n"
                  "assert(size.width > 0 and size.height > 0)\n"
                  "l:setString('帥將車馬炮')\n"
                  "assert(l:getString() == '帥將車馬炮')\n"
                  "l:setTextColor({r = 255, g = 0, b = 0, a = 255})\n"
                  "local c = l:getTextColor()\n"
                  "assert(c.r == 255 and c.g == 0 and c.b == 0 and c.a == 255)\n"
                  "local boxed = cc.Label:createWithTTF('a', latin, 12, {width = 40, height = 20}, 2, 1)\n"
                  "assert(boxed:getHorizontalAlignment() == 2 and boxed:getVerticalAlignment() == 1)\n"
                  "assert(boxed:getDimensions().width == 40)\n"
                  // The configuration form centres by default.
                  "local t = cc.Label:createWithTTF({fontFilePath = latin, fontSize = 18}, 'abc')\n"
                  "assert(t:getTextAlignment() == 1)\n"
                  "local config = t:getTTFConfig()\n"
                  "assert(config.fontFilePath == latin and config.fontSize == 18 and config.glyphs == 1)\n"
                  "assert(config.customGlyphs == '' and config.distanceFieldEnabled == false)\n"
                  "assert(cc.Label:createWithTTF('a', '/no/such.ttf', 12) == nil)\n"),
              "");
    // A configuration without text gives nothing; one argument is a count error.
    EXPECT_EQ(run("assert(select('#', cc.Label:createWithTTF({fontFilePath = latin}, nil)) == 0)"), "");
    // The expected text ends with a newline and then a space.
    EXPECT_EQ(run("cc.Label:createWithTTF({fontFilePath = latin})"),
              "cc.Label:createWithTTF has wrong number of arguments: 1, was expecting 2\n ");
}

// The table asks for bold and italics, and the label must still report no extra kerning and no
// skew, which is how the test sees that neither style was applied.
TEST_F(LabelBindingTest, ConfigurationTablesCannotSwitchStylesOnAndCopyTheirGlyphs) {
    // After setTTFConfig returns, nothing refers to the table any more. Collecting garbage before
    // the glyphs are read back checks that the label does not lean on the script's table.
    EXPECT_EQ(run("local l = cc.Label:create()\n"
                  "assert(l:setTTFConfig({fontFilePath = latin, fontSize = 14, bold = true, italics = true,\n"
                  "                       customGlyphs = 'abc', glyphs = 3}))\n"
                  "assert(l:getAdditionalKerning() == 0 and l:getRotationSkewX() == 0)\n"
                  "collectgarbage()\n"
                  "assert(l:getTTFConfig().customGlyphs == 'abc' and l:getTTFConfig().glyphs == 3)\n"),
              "");
}

TEST_F(LabelBindingTest, DefaultsAndOverloadsPickTheirForms) {
    // Each call is followed by a read of the state it should change and often of the state it
    // should leave alone. disableEffect(1) takes the outline away but keeps the shadow, while the
    // form without arguments takes the shadow too. setAlignment with one number changes the
    // horizontal alignment and leaves the vertical one at 0.
    EXPECT_EQ(run("local l = cc.Label:createWithTTF('ab', latin, 12)\n"
                  "l:enableShadow()\n"
                  "local o = l:getShadowOffset()\n"
                  "assert(l:isShadowEnabled() and o.width == 2 and o.height == -2)\n"
                  "local s = l:getShadowColor()\n"
                  "assert(s.r == 0 and s.a == 1)\n"
                  "l:enableOutline({r = 0, g = 0, b = 255, a = 255})\n"
                  "assert(l:getOutlineSize() == 0 and l:getLabelEffectType() == 0)  -- size -1: nothing\n"
                  "l:enableOutline({r = 0, g = 0, b = 255, a = 255}, 2)\n"
                  "assert(l:getOutlineSize() == 2 and l:getLabelEffectType() == 1)\n"
                  "l:disableEffect(1)\n"
                  "assert(l:getLabelEffectType() == 0 and l:isShadowEnabled())\n"
                  "l:disableEffect()\n"
                  "assert(not l:isShadowEnabled())\n"
                  "l:setAlignment(2)\n"
                  "assert(l:getHorizontalAlignment() == 2 and l:getVerticalAlignment() == 0)\n"
                  "l:setAlignment(1, 2)\n"
                  "assert(l:getHorizontalAlignment() == 1 and l:getVerticalAlignment() == 2)\n"
                  "l:setOverflow(3)\n"
                  "assert(l:getOverflow() == 3)\n"
                  "assert(l:getFontAtlas() == l)\n"
                  "assert(cc.Label:create():getFontAtlas() == nil)\n"
                  "assert(l:initWithTTF({fontFilePath = latin, fontSize = 16}, 'xyz'))\n"
                  "assert(l:getString() == 'xyz' and l:getTTFConfig().fontSize == 16)\n"
                  "assert(l:initWithTTF('q', latin, 20))\n"
                  "assert(l:getTTFConfig().fontSize == 20)\n"
                  "local sys = cc.Label:createWithSystemFont('x', 'Arial', 20)\n"
                  "assert(sys:getSystemFontName() == 'Arial' and sys:getSystemFontSize() == 20)\n"
                  "assert(cc.Label:createWithBMFont('/no/such.fnt', 'x') == nil)\n"
                  "assert(cc.Label:createWithCharMap('/no/such.plist') == nil)\n"),
              "");
    // This static form ends its message with a newline and a space, while the two method errors
    // below end with a space and a newline.
    EXPECT_EQ(run("cc.Label:create(1)"), "cc.Label:create has wrong number of arguments: 1, was expecting 0\n ");
    // One argument is a count that disableEffect does take, as the script above shows. A value
    // that fits no form still falls through to the count message.
    EXPECT_EQ(run("cc.Label:create():disableEffect('x')"),
              "cc.Label:disableEffect has wrong number of arguments: 1, was expecting 0 \n");
    EXPECT_EQ(run("cc.Label:create():setCharMap({}, 1, 2, 3)"),
              "cc.Label:setCharMap has wrong number of arguments: 4, was expecting 1 \n");
    // Here the bad argument is reported under the native function's name instead of as a wrong
    // count.
    EXPECT_EQ(run("cc.Label:create():enableShadow(1)"),
              "invalid arguments in function 'lua_stage2d_Label_enableShadow'");
}

// rawget passes over metatables, so it checks that the LabelAtlas table itself holds no create. A
// plain lookup could find one inherited from a base class.
TEST_F(LabelBindingTest, LabelAtlasesAndTheirAtlasNodeBase) {
    // The picture is 160 wide and a cell 16, which gives ten cells, and the map starts at
    // character code 48, the digit 0. The text '012' therefore takes the first three cells: 3
    // quads, 3 x 16 = 48 wide. Setting '9' brings the count down to 1 quad.
    EXPECT_EQ(run("local empty = cc.LabelAtlas:_create()\n"
                  "assert(tolua.type(empty) == 'cc.LabelAtlas' and empty:getString() == '')\n"
                  "assert(rawget(cc.LabelAtlas, 'create') == nil)\n"
                  "local digits = scratch .. '/digits.png'\n"
                  "local l = cc.LabelAtlas:_create('012', digits, 16, 24, 48)\n"
                  "assert(l:getString() == '012' and l:getContentSize().width == 48)\n"
                  "assert(l:getQuadsToDraw() == 3 and tolua.type(l:getTexture()) == 'cc.Texture2D')\n"
                  "l:setString('9')\n"
                  "assert(l:getQuadsToDraw() == 1)\n"
                  "assert(cc.LabelAtlas:new():initWithString('1', digits, 16, 24, 48))\n"
                  "assert(cc.LabelAtlas:_create('1', '/no/such.plist') == nil)\n"
                  "local n = cc.AtlasNode:create(digits, 16, 24, 4)\n"
                  "assert(n:getQuadsToDraw() == 4 and n:getBlendFunc().src == 1)\n"
                  "assert(cc.AtlasNode:create('/no/such.png', 16, 24, 4) == nil)\n"),
              "");
    // The message names create although the script called _create, and it has no newline at its
    // end.
    EXPECT_EQ(run("cc.LabelAtlas:_create('1', '2', 3)"),
              "cc.LabelAtlas:create has wrong number of arguments: 3, was expecting 2");
}

}  // namespace
