// Rich text from scripts: the element classes and the widget, their call
// shapes and error texts, and what the records hold after create and init.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "SceneBindingFixture.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "text/label/Label.h"
#include "ui/richtext/RichText.h"

namespace {

using stage2d::ui::RichElementText;
using stage2d::ui::RichText;

// Rich text from scripts, over a director and a view (the widget's labels
// need the GL context).
class RichTextBindingTest : public SceneBindingTest {
protected:
    // The native object behind a script global.
    template <typename T>
    T* global(const char* name) {
        // Nothing is retained here, so the result is a borrowed pointer. The tests read it before
        // any pool clear: drain() or closeEngine() could release an object that only the
        // autorelease pool keeps.
        lua_getglobal(L, name);
        // The userdata gives back a bare void pointer, so it is read as Ref first and only then
        // narrowed to T, which lets the compiler adjust the address if T has several bases.
        // Neither cast checks the type at run time: T must match what the script stored under that
        // name. A null pointer stays null through both casts.
        auto* object = static_cast<T*>(static_cast<stage2d::Ref*>(tolua_tousertype(L, -1, nullptr)));
        // Keeps the Lua stack balanced over repeated lookups; the native pointer does not depend
        // on the stack slot.
        lua_pop(L, 1);
        return object;
    }
};

// Covers two kinds of bad call: a wrong number of arguments, and the right number with a wrong
// type. Counts leave out the object before the colon, so init with seven values reports 7.
TEST_F(RichTextBindingTest, CallsRaiseTheirTexts) {
    // Texts are compared whole, down to their ends: calls on an object end in a space and a
    // newline, calls on the class (create, createWithXML) in a newline and a space. Tidying that
    // whitespace in a binding breaks scripts' comparisons as well as this table.
    const struct {
        const char* code;
        // The count text can name equal numbers: removeElement takes an element or an index, and a
        // string that is neither ends in "1, was expecting 1" instead of the invalid arguments
        // text.
        const char* error;
    } cases[] = {
        {"ccui.RichElementText:new():init(1, {r = 0, g = 0, b = 0}, 255, 'a', 'Arial', 20, 0)",
         "ccui.RichElementText:init has wrong number of arguments: 7, was expecting 8 \n"},
        {"ccui.RichElementText:create(1, {r = 0, g = 0, b = 0}, 255, 'a', 'Arial')",
         "ccui.RichElementText:create has wrong number of arguments: 5, was expecting 6\n "},
        {"ccui.RichElementText:create(1, {r = 0, g = 0, b = 0}, 255, {}, 'Arial', 20)",
         "invalid arguments in function 'lua_stage2d_ui_RichElementText_create'"},
        {"ccui.RichElementImage:create(1, {r = 0, g = 0, b = 0}, 255)",
         "ccui.RichElementImage:create has wrong number of arguments: 3, was expecting 4\n "},
        {"ccui.RichElementImage:new():init(1, {r = 0, g = 0, b = 0}, 255, 'a', 'b', 'c')",
         "ccui.RichElementImage:init has wrong number of arguments: 6, was expecting 4 \n"},
        {"ccui.RichElementCustomNode:create(1, {r = 0, g = 0, b = 0}, 255, 'node')",
         "invalid arguments in function 'lua_stage2d_ui_RichElementCustomNode_create'"},
        {"ccui.RichText:create():removeElement('not a number')",
         "ccui.RichText:removeElement has wrong number of arguments: 1, was expecting 1 \n"},
        {"ccui.RichText:create():setAnchorTextShadow()",
         "ccui.RichText:setAnchorTextShadow has wrong number of arguments: 0, was expecting 1 \n"},
        {"ccui.RichText:create():initWithXML('x')",
         "ccui.RichText:initWithXML has wrong number of arguments: 1, was expecting 2 \n"},
        {"ccui.RichText:createWithXML('x', {}, nil, 4)",
         "ccui.RichText:createWithXML has wrong number of arguments: 4, was expecting 2\n "},
        {"ccui.RichText:create():insertElement(ccui.RichElementNewLine:create(0, {r = 0, g = 0, b = 0}, 255))",
         "ccui.RichText:insertElement has wrong number of arguments: 1, was expecting 2 \n"},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the code is printed because the
    // texts alone may not tell which call failed. A call that raises nothing yields an empty
    // string and so fails here too.
    for (const auto& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

// Elements come from create and from new followed by init. Those read from C++ afterwards are
// script globals, since a Lua local would be out of reach of global().
TEST_F(RichTextBindingTest, ElementRecordsTakeTheirDefaults) {
    // An empty result means that no assert in the chunk raised. The kinds are 0 for text, 1 for
    // image, 2 for custom node and 3 for new line; new() alone already sets them, before any init,
    // while a plain RichElement answers to none of the four.
    ASSERT_EQ(run("red = {r = 255, g = 0, b = 0}\n"
                  "short = ccui.RichElementText:create(1, red, 255, 'a', 'Arial', 20)\n"
                  "full = ccui.RichElementText:new()\n"
                  "assert(full:init(2, red, 256, 'b', 'Arial', 10, 0x21, 'https://x.example', {r = 1, g = 2, b = 3}, 4,"
                  " {r = 5, g = 6, b = 7}, {width = 8, height = 9}, 10, {r = 11, g = 12, b = 13}) == true)\n"
                  "assert(short:equalType(0) and full:equalType(0) and not short:equalType(1))\n"
                  "assert(ccui.RichElementText:new():equalType(0))\n"
                  "assert(ccui.RichElementNewLine:create(0, red, 255):equalType(3))\n"
                  "assert(ccui.RichElementImage:new():equalType(1))\n"
                  "assert(ccui.RichElementCustomNode:new():equalType(2))\n"
                  "local bare = ccui.RichElement:new()\n"
                  "assert(bare:init(1, red, 2) == true and bare:setColor(red) == bare)\n"
                  "for kind = 0, 3 do assert(not bare:equalType(kind)) end\n"
                  "image = ccui.RichElementImage:create(3, red, 255, 'a.png')\n"
                  "assert(image:setWidth(40) == image)\n"
                  "noNode = ccui.RichElementCustomNode:create(0, red, 255, nil)\n"),
              "");
    // Made with the six required arguments only, so every value from the flags on is a default.
    const RichElementText* shortText = global<RichElementText>("short");
    ASSERT_NE(shortText, nullptr);
    EXPECT_EQ(shortText->getTag(), 1);
    EXPECT_EQ(shortText->getColor(), stage2d::Color3B(255, 0, 0));
    EXPECT_EQ(shortText->getFlags(), 0u);
    EXPECT_EQ(shortText->getUrl(), "");
    EXPECT_EQ(shortText->getOutlineSize(), -1);
    // The same default offset that setAnchorTextShadow gives the widget when a script passes no
    // offset.
    EXPECT_EQ(shortText->getShadowOffset(), stage2d::Size(2, -2));
    EXPECT_EQ(shortText->getShadowBlurRadius(), 0);
    EXPECT_EQ(shortText->getOutlineColor(), stage2d::Color3B::WHITE);
    EXPECT_EQ(shortText->getGlowColor(), stage2d::Color3B::WHITE);
    EXPECT_EQ(shortText->getShadowColor(), stage2d::Color3B::BLACK);

    // The fourteen-argument init gets different numbers for its colours, sizes and offset, so
    // arguments read from the wrong position show up as wrong values below.
    const RichElementText* full = global<RichElementText>("full");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->getOpacity(), 0);  // 256: only the low 8 bits count
    // 0x21 is two bits, 0x20 and 0x01; the flags are kept as one set and must come back unchanged.
    EXPECT_EQ(full->getFlags(), 0x21u);
    EXPECT_EQ(full->getOutlineColor(), stage2d::Color3B(1, 2, 3));
    EXPECT_EQ(full->getShadowOffset(), stage2d::Size(8, 9));
    EXPECT_EQ(full->getGlowColor(), stage2d::Color3B(11, 12, 13));

    const auto* image = global<stage2d::ui::RichElementImage>("image");
    EXPECT_EQ(image->getWidth(), 40);
    // setWidth(40) touches the width alone, so the height still holds its unset value of -1.
    EXPECT_EQ(image->getHeight(), -1);
    // A nil node is accepted and kept as null, unlike the string in the error table, which is
    // refused as an invalid argument.
    EXPECT_EQ(global<stage2d::ui::RichElementCustomNode>("noNode")->getCustomNode(), nullptr);
}

TEST_F(RichTextBindingTest, WidgetListsElementsAndKeepsSettings) {
    // setDefaults merges: the two keys given change, while the anchor colour and wrap mode keep
    // their values. Colour strings are read in pairs of hex digits, so '#12345678' gives 0x12 =
    // 18, 0x34 = 52 and 0x56 = 86, and the last pair is dropped. Going the other way the digits
    // are lower case, and an alpha of 16 is appended as 10.
    ASSERT_EQ(run("local white = {r = 255, g = 255, b = 255}\n"
                  "rich = ccui.RichText:create()\n"
                  "local a = ccui.RichElementText:create(0, white, 255, 'a', 'Arial', 12)\n"
                  "local b = ccui.RichElementText:create(0, white, 255, 'b', 'Arial', 12)\n"
                  "assert(rich:pushBackElement(a) == rich)\n"
                  "rich:insertElement(b, 5) rich:insertElement(b, -1) rich:removeElement(3)\n"
                  "rich:pushBackElement(nil)\n"
                  "rich:insertElement(b, 0)\n"
                  "rich:removeElement('0')\n"  // a numeric string removes by index
                  "rich:removeElement(b)\n"
                  "assert(rich:formatText() == rich)\n"
                  // getDefaults answers the current settings.
                  "assert(rich:setDefaults({KEY_FONT_SIZE = 20, KEY_FONT_FACE = 'Georgia'}) == rich)\n"
                  "local d = rich:getDefaults()\n"
                  "assert(d.KEY_FONT_SIZE == 20 and d.KEY_FONT_FACE == 'Georgia', tostring(d.KEY_FONT_SIZE))\n"
                  "assert(d.KEY_ANCHOR_FONT_COLOR_STRING == '#0000FF' and d.KEY_WRAP_MODE == 0)\n"
                  "rich:setWrapMode(1) assert(rich:getWrapMode() == 1 and rich:getDefaults().KEY_WRAP_MODE == 1)\n"
                  "rich:setAnchorTextShadow(true, {r = 1, g = 2, b = 3})\n"
                  "local o = rich:getAnchorTextShadowOffset()\n"
                  "assert(rich:isAnchorTextShadowEnabled() and o.width == 2 and o.height == -2)\n"
                  "assert(rich:getAnchorTextShadowColor3B().b == 3)\n"
                  "local c = rich:color3BWithString('#12345678')\n"
                  "assert(c.r == 18 and c.g == 52 and c.b == 86)\n"
                  "assert(rich:stringWithColor3B({r = 1, g = 2, b = 255}) == '#0102ff')\n"
                  "assert(rich:stringWithColor4B({r = 1, g = 2, b = 255, a = 16}) == '#0102ff10')\n"
                  "assert(rich:getFontColor3B().r == 255 and rich:getFontColor() == '#ffffff')\n"),
              "");
    const RichText* rich = global<RichText>("rich");
    ASSERT_NE(rich, nullptr);
    // One element is left if the indexes 5, -1 and 3 and the nil change nothing: [a] becomes [b,
    // a] with the insert at 0, then [a] again when '0' is removed, and removing b finds none. The
    // size is asserted first because at(0) needs an element.
    ASSERT_EQ(rich->getElements().size(), 1u);
    // The unchecked cast holds because the script adds only text elements; the text tells a from
    // b.
    EXPECT_EQ(static_cast<const RichElementText*>(rich->getElements().at(0))->getText(), "a");
}

// Both markup functions accept a third argument, and the result is the same with or without it.
// Markup with an unclosed tag fails differently in each: createWithXML answers nil, initWithXML
// false.
TEST_F(RichTextBindingTest, MarkupFunctionsIgnoreTheHandlerArgument) {
    ASSERT_EQ(run("local two = ccui.RichText:createWithXML('<b>x</b>y', {KEY_FONT_SIZE = 30})\n"
                  "local three = ccui.RichText:createWithXML('<b>x</b>y', {KEY_FONT_SIZE = 30}, function() end)\n"
                  "assert(tolua.type(two) == 'ccui.RichText' and tolua.type(three) == 'ccui.RichText')\n"
                  "assert(two:getFontSize() == 30 and three:getFontSize() == 30)\n"
                  "assert(ccui.RichText:createWithXML('<b>open', {}) == nil)\n"
                  "withHandler = ccui.RichText:new()\n"
                  "assert(withHandler:initWithXML('<i>z</i>', {}, function() error('called') end) == true)\n"
                  "assert(ccui.RichText:new():initWithXML('<i>z', {}) == false)\n"),
              "");
    const RichText* rich = global<RichText>("withHandler");
    ASSERT_NE(rich, nullptr);
    ASSERT_EQ(rich->getElements().size(), 1u);
    // Compares the whole flag set, so a further style bit beside italics would fail as well.
    EXPECT_EQ(static_cast<const RichElementText*>(rich->getElements().at(0))->getFlags(),
              RichElementText::ITALICS_FLAG);
}

// Markup a script got from elsewhere: nesting tens of thousands deep is
// refused instead of overflowing the stack, and font and outline sizes whose
// glyph bitmaps would take gigabytes are refused while the rest is laid out.
TEST_F(RichTextBindingTest, HostileMarkupIsRefusedOrLaidOutWithinBounds) {
    // The font is named by path so that the measured size does not hang on a default face. The
    // bounds of 200 by 50 leave room for the short texts at ordinary size only.
    ASSERT_EQ(
        run("local mono = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'\n"
            "local deep = string.rep('<b>', 30000) .. 'x' .. string.rep('</b>', 30000)\n"
            "assert(ccui.RichText:createWithXML(deep, {}) == nil)\n"
            "assert(ccui.RichText:new():initWithXML(string.rep('<unknown>', 30000), {}) == false)\n"
            "huge = ccui.RichText:createWithXML('<font size=\"100000\">big</font>'\n"
            "    .. '<outline color=\"#ff0000\" size=\"100000\">thick</outline>'\n"
            "    .. '<font size=\"900\"><big>bigger</big></font>ok', {KEY_FONT_FACE = mono})\n"
            "assert(huge:formatText() == huge)\n"
            "local size = huge:getContentSize()\n"
            "assert(size.width > 0 and size.width < 200 and size.height < 50, size.width .. ' x ' .. size.height)\n"),
        "");
    auto* huge = global<RichText>("huge");
    ASSERT_NE(huge, nullptr);
    std::vector<std::string> texts;
    // The laid-out labels are protected children of the widget, apart from its element list, and
    // exist here because the script called formatText.
    for (stage2d::Node* child : huge->getProtectedChildren()) {
        auto* label = dynamic_cast<stage2d::Label*>(child);
        ASSERT_NE(label, nullptr);
        texts.push_back(label->getString());
        // An outline that is too large is dropped to 0 but its text stays, whereas text in a font
        // that is too large gets no label at all.
        EXPECT_EQ(label->getTTFConfig().outlineSize, 0) << label->getString();
    }
    // The order counts too: "big" and "bigger" are missing, and the rest keeps its order in the
    // markup.
    EXPECT_EQ(texts, (std::vector<std::string>{"thick", "ok"}));
}

// A wrapping width that is no number lays the text out on one line instead of
// starting new lines forever.
TEST_F(RichTextBindingTest, AWrappingWidthThatIsNoNumberDoesNotWrap) {
    // In Lua 0/0 is NaN, and every ordered comparison with it is false, so a loop that waits for
    // text to fit would not end. Turning off ignoreContentAdaptWithSize matters: otherwise the
    // widget sizes itself to its text and the width set here plays no part.
    ASSERT_EQ(run("rich = ccui.RichText:createWithXML(string.rep('word ', 40), {})\n"
                  "rich:ignoreContentAdaptWithSize(false)\n"
                  "rich:setContentSize({width = 0/0, height = 100})\n"
                  "assert(rich:formatText() == rich)\n"),
              "");
    // One label for all forty words means one line, as wrapping would split the text over several
    // labels.
    EXPECT_EQ(global<RichText>("rich")->getProtectedChildren().size(), 1u);
}

}  // namespace
