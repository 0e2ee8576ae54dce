// Widgets and the older label classes keep the inner nodes they draw through
// (renderers, title labels, scroll containers and bars, page dots, tab parts)
// however a script takes those nodes out of them: every later call works on
// live nodes, and a node taken out is no longer drawn by its widget.
#include <gtest/gtest.h>

#include <string>

#include "SceneBindingFixture.h"

namespace {

class WidgetInnerNodesBindingTest : public SceneBindingTest {
protected:
    void SetUp() override {
        SceneBindingTest::SetUp();
        // check(make, removal, calls): makes the object, lets the frame's pool
        // go, takes its inner nodes out with `removal`, lets the pool go again
        // (a node only the removed list held is gone now) and makes `calls`;
        // a renderer taken out stays out. The object is drawn once after the
        // calls and dropped at the end, whatever the calls raised.
        ASSERT_EQ(run("function check(make, removal, calls)\n"
                      "  local object = make()\n"
                      "  object:retain()\n"
                      "  scene:addChild(object)\n"
                      "  drain()\n"
                      "  local shown = object.getVirtualRenderer and object:getVirtualRenderer()\n"
                      "  removal(object)\n"
                      "  local detached = shown and shown ~= object and shown:getParent() == nil\n"
                      "  drain()\n"
                      "  local ok, err = pcall(calls, object)\n"
                      "  if ok and detached then\n"
                      "    assert(shown:getParent() == nil, 'a removed renderer came back')\n"
                      "  end\n"
                      "  if ok then cc.Director:getInstance():drawScene() end\n"
                      "  object:removeFromParent()\n"
                      "  object:release()\n"
                      "  drain()\n"
                      "  assert(ok, err)\n"
                      "end\n"
                      "program = cc.GLProgramCache:getInstance():getGLProgram('ShaderPositionTextureColor_noMVP')\n"
                      "assert(program)"),
                  "");
    }
};

struct Case {
    const char* make;
    const char* calls;
};

// The calls each kind of object makes through the nodes it keeps.
const Case kCases[] = {
    {"ccui.Button:create() b:setTitleText('Go')",
     "b:setBright(false) b:setBright(true) b:setHighlighted(true) b:setColor({r = 1, g = 2, b = 3}) "
     "b:setOpacity(9) b:setScale9Enabled(true) b:setCapInsets({x = 1, y = 1, width = 1, height = 1}) "
     "b:ignoreContentAdaptWithSize(false) b:setContentSize({width = 30, height = 20}) b:setFlippedX(true) "
     "b:loadTextures('none.png', 'none.png', 'none.png') b:setGLProgram(program) b:setTitleText('Went') "
     "b:setTitleFontSize(20) b:setTitleColor({r = 1, g = 2, b = 3}) "
     "assert(b:getTitleText() == 'Went') "
     "b:getVirtualRendererSize()"},
    {"ccui.CheckBox:create()",
     "b:setBright(false) b:setSelected(true) b:setEnabled(false) b:setColor({r = 1, g = 2, b = 3}) "
     "b:ignoreContentAdaptWithSize(false) b:setContentSize({width = 30, height = 20}) "
     "b:loadTextures('none.png', 'none.png', 'none.png', 'none.png', 'none.png') b:setGLProgram(program) "
     "b:getVirtualRendererSize()"},
    {"ccui.RadioButton:create()",
     "b:setBright(false) b:setSelected(true) b:setOpacity(9) b:setContentSize({width = 30, height = 20}) "
     "b:getVirtualRendererSize()"},
    {"ccui.TabHeader:create()",
     "b:setBright(false) b:setSelected(true) b:setTitleText('Tab') b:setTitleFontSize(20) "
     "assert(b:getTitleText() == 'Tab')"},
    {"ccui.ImageView:create()",
     "b:setGLProgram(program) b:setBright(false) b:setColor({r = 1, g = 2, b = 3}) b:setScale9Enabled(true) "
     "b:setCapInsets({x = 1, y = 1, width = 1, height = 1}) b:ignoreContentAdaptWithSize(false) "
     "b:setContentSize({width = 30, height = 20}) b:loadTexture('none.png') b:setFlippedX(true) "
     "b:getVirtualRendererSize()"},
    {"ccui.LoadingBar:create()",
     "b:ignoreContentAdaptWithSize(false) b:loadTexture('none.png') b:setPercent(40) b:setScale9Enabled(true) "
     "b:setCapInsets({x = 1, y = 1, width = 1, height = 1}) b:setContentSize({width = 30, height = 20}) "
     "b:setBright(false) b:setDirection(1) assert(b:getPercent() == 40) b:getVirtualRendererSize()"},
    {"ccui.Slider:create()",
     "b:setBright(false) b:setBright(true) b:setPercent(30) b:setScale9Enabled(true) "
     "b:setCapInsets({x = 1, y = 1, width = 1, height = 1}) b:ignoreContentAdaptWithSize(false) "
     "b:setContentSize({width = 30, height = 20}) b:loadBarTexture('none.png') b:loadSlidBallTextures('none.png') "
     "b:setColor({r = 1, g = 2, b = 3}) assert(b:getPercent() == 30) b:getVirtualRendererSize()"},
    {"ccui.Text:create('a', 'Arial', 12)",
     "b:setString('abc') b:setFontSize(20) b:setColor({r = 1, g = 2, b = 3}) b:setOpacity(9) "
     "b:ignoreContentAdaptWithSize(false) b:setContentSize({width = 30, height = 20}) b:setGLProgram(program) "
     "b:setFlippedX(true) assert(b:getString() == 'abc') b:getVirtualRendererSize()"},
    {"ccui.TextBMFont:create()",
     "b:setString('abc') b:setColor({r = 1, g = 2, b = 3}) b:ignoreContentAdaptWithSize(false) "
     "b:setContentSize({width = 30, height = 20}) b:getVirtualRendererSize()"},
    {"ccui.TextAtlas:create()",
     "b:setString('123') b:setColor({r = 1, g = 2, b = 3}) b:ignoreContentAdaptWithSize(false) "
     "b:setContentSize({width = 30, height = 20}) b:getVirtualRendererSize()"},
    {"ccui.TextField:create()",
     "b:setString('abc') b:setPlaceHolder('p') b:setFontSize(20) b:setColor({r = 1, g = 2, b = 3}) "
     "b:ignoreContentAdaptWithSize(false) b:setContentSize({width = 30, height = 20}) "
     "assert(b:getString() == 'abc') b:getVirtualRendererSize()"},
    {"ccui.Layout:create() b:setBackGroundColorType(1) b:setBackGroundImage('none.png')",
     "b:setBackGroundColor({r = 1, g = 2, b = 3}) b:setBackGroundColorOpacity(9) "
     "b:setBackGroundImageScale9Enabled(true) b:setBackGroundImageColor({r = 1, g = 2, b = 3}) "
     "b:setBackGroundImageCapInsets({x = 1, y = 1, width = 1, height = 1}) "
     "b:setContentSize({width = 30, height = 20}) b:removeBackGroundImage() b:setBackGroundColorType(2)"},
    {"ccui.Layout:create() b:setBackGroundColorType(2)",
     "b:setBackGroundColor({r = 1, g = 2, b = 3}, {r = 3, g = 2, b = 1}) b:setBackGroundColorVector({x = 1, y = 0}) "
     "b:setContentSize({width = 30, height = 20}) b:setBackGroundColorType(0)"},
    {"ccui.ScrollView:create() b:setDirection(3)",
     "b:setInnerContainerSize({width = 500, height = 500}) b:jumpToBottom() b:scrollToPercentVertical(10, 1, false) "
     "b:setContentSize({width = 30, height = 20}) b:addChild(ccui.Widget:create()) b:removeChildByName('x') "
     "b:setScrollBarEnabled(false)"},
    {"ccui.ListView:create() b:pushBackDefaultItem()",
     "b:removeChildByName('x') b:pushBackCustomItem(ccui.Widget:create()) b:jumpToBottom() b:doLayout() "
     "b:removeAllItems()"},
    {"ccui.PageView:create() b:setIndicatorEnabled(true) b:addPage(ccui.Layout:create())",
     "b:removeChildByName('x') b:addPage(ccui.Layout:create()) b:setCurrentPageIndex(1) "
     "b:setIndicatorIndexNodesColor({r = 1, g = 2, b = 3}) b:setContentSize({width = 30, height = 20}) "
     "b:setIndicatorEnabled(false)"},
    {"ccui.TabControl:create() b:insertTab(0, ccui.TabHeader:create('A', 'none.png', 'none.png'), "
     "ccui.Layout:create())",
     "b:setHeaderHeight(30) b:setHeaderWidth(40) b:setHeaderDockPlace(1) "
     "b:setSelectTab(0) b:ignoreHeadersTextureSize(true) b:removeTab(0)"},
    {"ccui.EditBox:create({width = 50, height = 20}, ccui.Scale9Sprite:create())",
     "b:setText('abc') b:setPlaceHolder('p') b:setFontSize(20) b:setContentSize({width = 30, height = 20}) "
     "assert(b:getText() == 'abc')"},
    {"cc.LabelBMFont:create()",
     "b:setColor({r = 1, g = 2, b = 3}) b:setOpacity(9) b:setString('abc') b:setOpacityModifyRGB(true) "
     "assert(b:getString() == 'abc')"},
    {"cc.LabelTTF:create('a', 'Arial', 12)",
     "b:setString('abc') b:setFontSize(20) b:setFontName('Arial') b:setDimensions({width = 30, height = 20}) "
     "b:enableShadow({width = 1, height = 1}, 0.5, 1) b:enableStroke({r = 1, g = 2, b = 3}, 2) "
     "b:setFontFillColor({r = 1, g = 2, b = 3}) b:initWithStringAndTextDefinition('def', b:getTextDefinition()) "
     "assert(b:getString() == 'def') b:getContentSize()"},
};

// Both ways a script takes the nodes out: the protected list, where widgets
// keep their renderers, and the plain one, where the bitmap-font and
// system-font labels and the edit box keep their labels.
const char* const kRemovals[] = {
    "function(b) if b.removeAllProtectedChildren then b:removeAllProtectedChildren() end end",
    "function(b) b:removeAllChildren() end",
};

TEST_F(WidgetInnerNodesBindingTest, CallsAfterAScriptTakesTheInnerNodesOutWorkOnLiveNodes) {
    for (const char* removal : kRemovals) {
        for (const Case& c : kCases) {
            const std::string code = std::string("check(function() local b = ") + c.make + " return b end, " + removal +
                                     ", function(b) " + c.calls + " end)";
            EXPECT_EQ(run(code), "") << code;
        }
    }
}

// The slider's ball looks are children of its ball node, not of the slider:
// a script can take them out of that node.
TEST_F(WidgetInnerNodesBindingTest, CallsAfterAScriptEmptiesTheSlidersBallWorkOnLiveNodes) {
    EXPECT_EQ(run("local ball\n"
                  "check(function() return ccui.Slider:create() end,\n"
                  "      function(b) ball = b:getSlidBallRenderer() ball:removeAllChildren() end,\n"
                  "      function(b) b:setBright(false) b:setPercent(20) b:loadSlidBallTextures('none.png')\n"
                  "        b:setContentSize({width = 30, height = 20}) b:setBright(true)\n"
                  "        assert(ball:getChildrenCount() == 0) end)"),
              "");
}

}  // namespace
