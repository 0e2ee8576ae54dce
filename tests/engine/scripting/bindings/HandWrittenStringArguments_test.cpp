// The hand-written functions that read a string argument, each given a value
// that has no text (a boolean, a table, an object, nil) where the string
// goes. Such a value converts to no text at all: a function that built a
// std::string from it ended the program (std::logic_error), even inside
// pcall. Every call must come back to the script, as a result or as a script
// error; those that need the text raise the argument error.
#include <string>

#include "SceneBindingFixture.h"

namespace {

struct StringCall {
    const char* name;  // the test's name
    const char* call;  // Lua with `X` where the string goes; `node`, `skeleton`, `profile` exist
    bool raises;       // must raise the argument error for every value
};

const StringCall kCalls[] = {
    {"SkeletonAnimationCreateSkeletonFile", "sp.SkeletonAnimation:create(X, 'skel.atlas')", true},
    {"SkeletonAnimationCreateAtlasFile", "sp.SkeletonAnimation:create('skel.json', X)", true},
    {"SkeletonAnimationCreateWithScale", "sp.SkeletonAnimation:create(X, 'skel.atlas', 1)", true},
    {"SkeletonSetAnimation", "skeleton:setAnimation(0, X, true)", false},
    {"SkeletonAddAnimation", "skeleton:addAnimation(0, X, true, 1)", false},
    {"LabelCreateWithTTFText", "cc.Label:createWithTTF(X, 'font.ttf', 12)", false},
    {"LabelCreateWithTTFFontFile", "cc.Label:createWithTTF('text', X, 12)", false},
    {"LabelCreateWithTTFConfigText", "cc.Label:createWithTTF({fontFilePath = 'font.ttf', fontSize = 12}, X)", false},
    {"NodeEnumerateChildren", "node:enumerateChildren(X, function() end)", false},
    {"UtilsFindChildren", "cc.utils:findChildren(node, X)", false},
    {"SpriteCreate", "cc.Sprite:create(X)", false},
    {"SpriteCreateWithRect", "cc.Sprite:create(X, {x = 0, y = 0, width = 1, height = 1})", false},
    {"EventListenerCustomCreate", "cc.EventListenerCustom:create(X, function() end)", false},
    {"MenuItemFontCreate", "cc.MenuItemFont:create(X)", false},
    {"MenuItemImageCreate", "cc.MenuItemImage:create(X, 'b.png')", false},
    {"AutoPolygonGeneratePolygon", "cc.AutoPolygon:generatePolygon(X)", false},
    {"ProfileSetName", "profile:setName(X)", false},
    {"StringCreate", "CCString:create(X)", false},
    {"StringCreateWithData", "CCString:createWithData(X, 3)", false},
    {"StringCreateWithContentsOfFile", "CCString:createWithContentsOfFile(X)", false},
    {"StringCompare", "CCString:create('a'):compare(X)", false},
    {"ArrayCreateWithContentsOfFile", "CCArray:createWithContentsOfFile(X)", false},
    {"ToluaCast", "tolua.cast(node, X)", false},
};

const char* const kValues[] = {"true", "{}", "cc.Node:create()", "nil"};

class HandWrittenStringArgumentTest : public SceneBindingTest, public ::testing::WithParamInterface<StringCall> {};

TEST_P(HandWrittenStringArgumentTest, AValueWithoutTextIsAScriptErrorOrNothing) {
    const StringCall& c = GetParam();
    ASSERT_EQ(run("node = cc.Node:create() scene:addChild(node)\n"
                  "skeleton = sp.SkeletonAnimation:create('none.json', 'none.atlas')\n"
                  "profile = ccexp.AudioEngine:getDefaultProfile()\n"
                  "assert(skeleton and profile and cc.utils and cc.AutoPolygon and CCString)\n"),
              "");
    for (const char* value : kValues) {
        std::string call = c.call;
        call.replace(call.find('X'), 1, value);
        const std::string check = std::string("local ok, message = pcall(function() return ") + call +
                                  " end)\n"
                                  "assert(ok or type(message) == 'string', 'an error without a text')\n" +
                                  (c.raises ? "assert(not ok and message:find(\"'string' expected\"), message)\n" : "");
        EXPECT_EQ(run(check), "") << call;
    }
    run("node:removeFromParent() node, skeleton, profile = nil, nil, nil");
}

INSTANTIATE_TEST_SUITE_P(Calls, HandWrittenStringArgumentTest, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<StringCall>& info) { return std::string(info.param.name); });

}  // namespace
