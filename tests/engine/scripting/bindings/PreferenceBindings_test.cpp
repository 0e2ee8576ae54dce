/*
 * Runs Lua snippets against the bindings of the user preferences and of property trees read from a
 * material file. A snippet's asserts check the values, and an empty string from run() means that
 * nothing was raised; expected errors are compared whole, trailing blanks and line breaks
 * included. The property tests share a small file written in SetUp and a tree that C++ owns, while
 * later ones have the script create trees of its own, which the garbage collector deletes together
 * with the namespaces inside them.
 */
#include <fstream>
#include <memory>

#include "BindingFixture.h"
#include "foundation/formats/Properties.h"
#include "platform/UserDefault.h"

namespace {

using stage2d::Properties;
using stage2d::UserDefault;

TEST_F(BindingTest, UserDefaultOverloadsAndCounts) {
    object_to_luaval(L, "cc.UserDefault", UserDefault::getInstance());
    lua_setglobal(L, "ud");
    // Setters return the object itself, so calls can be chained. Integers come back as Lua floats:
    // 7 is stored and 7.0 returned, which still equals 7. A missing key gives the default when one
    // is passed (3 here), otherwise an empty string or false.
    EXPECT_EQ(run("assert(rawequal(ud:setIntegerForKey('n', 7), ud))\n"
                  "assert(ud:getIntegerForKey('n') == 7 and math.type(ud:getIntegerForKey('n')) == 'float')\n"
                  "assert(ud:getIntegerForKey('missing', 3) == 3)\n"
                  "ud:setStringForKey('s', 'text')\n"
                  "assert(ud:getStringForKey('s') == 'text')\n"
                  "assert(ud:getStringForKey('none') == '')\n"
                  "assert(ud:getBoolForKey('none') == false)\n"
                  "assert(type(cc.UserDefault:getXMLFilePath()) == 'string')\n"
                  "assert(type(cc.UserDefault:isXMLFileExist()) == 'boolean')"),
              "");
    // The default must have the right type for the two-argument form to match. A number for a
    // boolean, or a string for an integer below, ends in the count message of the one-argument
    // form, even though two arguments are allowed.
    EXPECT_EQ(run("ud:getBoolForKey('k', 1)"),
              "cc.UserDefault:getBoolForKey has wrong number of arguments: 2, was expecting 1 \n");
    EXPECT_EQ(run("ud:getIntegerForKey('k', 'x')"),
              "cc.UserDefault:getIntegerForKey has wrong number of arguments: 2, was expecting 1 \n");
    // No truthiness is applied: the number 1 is refused where a boolean is expected. With a single
    // form to match, the message is about the argument and not the count.
    EXPECT_EQ(run("ud:setBoolForKey('k', 1)"), "invalid arguments in function 'lua_stage2d_UserDefault_setBoolForKey'");
    // Kept last because it destroys the singleton that `ud` refers to. Called on the class, it
    // returns the class table, as a setter returns its object.
    EXPECT_EQ(run("assert(rawequal(cc.UserDefault:destroyInstance(), cc.UserDefault))"), "");
}

class PropertiesBindingTest : public BindingTest {
protected:
    void SetUp() override {
        // The base comes first: the folder and the Lua state used below are its own.
        BindingTest::SetUp();
        std::filesystem::path file = root / "scratch" / "test.material";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is parsed below.
        std::ofstream(file) << "material m\n{\n  name = stone\n  count = 3\n  offset = 1, 2\n"
                               "  technique t\n  {\n    pass = 1\n  }\n}\n";
        properties.reset(Properties::createNonRefCounted(file.string()));
        ASSERT_NE(properties, nullptr);
        object_to_luaval(L, "cc.Properties", properties.get());
        lua_setglobal(L, "props");
    }
    // Owns the tree behind the global `props`; the script's proxy only refers to it, so the tree
    // must outlive the snippets that use it.
    std::unique_ptr<Properties> properties;
};

TEST_F(PropertiesBindingTest, MethodsFollowTheGeneratedShape) {
    // The root is unnamed; the file's namespaces are its children.
    EXPECT_EQ(run("assert(props:getNamespace() == '')\n"
                  "local m = props:getNextNamespace()\n"
                  "assert(tolua.type(m) == 'cc.Properties')\n"
                  "assert(m:getNamespace() == 'material' and m:getId() == 'm')\n"
                  "assert(m:getString('name') == 'stone')\n"
                  "assert(m:getInt('count') == 3 and math.type(m:getInt('count')) == 'float')\n"
                  "assert(m:getVec2('offset', nil) == true)\n"
                  "assert(m:getVec2('missing', nil) == false)\n"
                  "assert(rawequal(m:setVariable('a', 'b'), m))\n"
                  "assert(rawequal(m:rewind(), m))\n"
                  "local t = m:getNamespace('t')\n"
                  "assert(tolua.type(t) == 'cc.Properties' and t:getId() == 't')\n"
                  "assert(m:getNamespace('nothing') == nil)"),
              "");
    EXPECT_EQ(run("props:getString('a', 'b', 'c')"),
              "cc.Properties:getString has wrong number of arguments: 3, was expecting 0 \n");
    // The second argument stands for an output, so even a string is refused there.
    EXPECT_EQ(run("props:getPath('name', 'x')"), "invalid arguments in function 'lua_stage2d_Properties_getPath'");
    EXPECT_EQ(run("props:getColor('name', {})"),
              "cc.Properties:getColor has wrong number of arguments: 2, was expecting 2 \n");
}

TEST_F(PropertiesBindingTest, StaticParsersSeeOnlyNilOutputs) {
    // A colour needs all four channels: '#FF0000FF' parses, '#FF0000' has no alpha and gives
    // false. The getMat4 line only asks that some result comes back, so false would pass as well
    // as true.
    EXPECT_EQ(run("assert(cc.Properties:parseColor('#FF0000FF', nil) == true)\n"
                  "assert(cc.Properties:parseColor('#FF0000', nil) == false)\n"
                  "assert(cc.Properties:parseVec2('1,2', nil) == true)\n"
                  "assert(props:getMat4('count', nil) ~= nil)"),
              "");
    EXPECT_EQ(run("cc.Properties:parseColor('#FF0000')"),
              "cc.Properties:parseColor has wrong number of arguments: 1, was expecting 2");
    // The count is right here, so the table given for the output brings the argument message
    // instead of the count message above.
    EXPECT_EQ(run("cc.Properties:parseVec2('1,2', {x = 1})"),
              "invalid arguments in function 'lua_stage2d_Properties_parseVec2'");
}

// A metamethod that raises while a form holds C++ locals (here the converted
// name, long enough to live on the heap) must not long-jump over them: the
// script gets its own error back and nothing leaks.
TEST_F(PropertiesBindingTest, ScriptErrorsInsideConversionsReachTheCaller) {
    // Reading any field of `strict` raises, and level 0 keeps the position out of the message, so
    // `err` can be compared exactly. The functions are passed to pcall directly, with the object
    // or class as explicit first argument. The last assert shows that a normal call still works
    // after both errors.
    EXPECT_EQ(run("local strict = setmetatable({}, {__index = function() error('strict table', 0) end})\n"
                  "local name = string.rep('n', 64)\n"
                  "local ok, err = pcall(props.getVec2, props, name, strict)\n"
                  "assert(not ok and err == 'strict table', err)\n"
                  "ok, err = pcall(cc.Properties.parseColor, cc.Properties, name, strict)\n"
                  "assert(not ok and err == 'strict table', err)\n"
                  "assert(props:getVec2(name, nil) == false)  -- the state is still usable"),
              "");
}

}  // namespace

namespace {

// The hand-written functions that join the generated classes.
TEST_F(PropertiesBindingTest, HandWrittenSingletonAndScriptOwnedTree) {
    // The tree made here belongs to its proxy, unlike `props`, which the fixture deletes. An empty
    // path gives nil instead of an error.
    EXPECT_EQ(run("local ud = cc.UserDefault:getInstance()\n"
                  "assert(tolua.type(ud) == 'cc.UserDefault' and rawequal(ud, cc.UserDefault:getInstance()))\n"
                  "local tree = cc.Properties:createNonRefCounted(scratch .. '/test.material')\n"
                  "assert(tolua.type(tree) == 'cc.Properties')\n"
                  "assert(tree:getNextNamespace():getString('name') == 'stone')\n"
                  "assert(cc.Properties:createNonRefCounted('') == nil)\n"
                  "tree = nil\n"
                  "collectgarbage()  -- the collector deletes the tree (ASan: no leak)"),
              "");
    EXPECT_EQ(run("cc.UserDefault:getInstance(1)"),
              "cc.UserDefault:getInstance has wrong number of arguments: 1, was expecting 0\n");
    EXPECT_EQ(run("cc.Properties:createNonRefCounted()"),
              "cc.Properties:createNonRefCounted has wrong number of arguments: 0, was expecting 1\n ");
    EXPECT_EQ(run("cc.Properties:createNonRefCounted({})"),
              "invalid arguments in function 'lua_stage2d_Properties_createNonRefCounted'");
}

// Namespaces belong to their tree: once the tree is collected their proxies
// raise instead of reading freed memory; another tree's namespaces live on.
TEST_F(PropertiesBindingTest, NamespacesOfACollectedTreeNoLongerExist) {
    // `tree` is a local and the rest are globals, so the proxies stay for the next snippets while
    // the tree can be collected: holding a namespace does not keep its tree alive. `kept` is a
    // second tree from the same file, for comparison.
    EXPECT_EQ(run("local tree = cc.Properties:createNonRefCounted(scratch .. '/test.material')\n"
                  "kept = cc.Properties:createNonRefCounted(scratch .. '/test.material')\n"
                  "material = tree:getNextNamespace()\n"
                  "technique = material:getNextNamespace()  -- a namespace of a namespace\n"
                  "other = kept:getNextNamespace()\n"
                  "assert(technique:getNamespace() == 'technique' and other:getString('name') == 'stone')\n"
                  "tree = nil\n"
                  "collectgarbage() collectgarbage()"),
              "");
    EXPECT_EQ(run("material:getString('name')"),
              "invalid 'self' in function 'lua_stage2d_Properties_getString': the object no longer exists");
    // Two levels down, the proxy must have been invalidated as well, not just the tree's direct
    // children.
    EXPECT_EQ(run("technique:getId()"),
              "invalid 'self' in function 'lua_stage2d_Properties_getId': the object no longer exists");
    // The other tree is read first and dropped only afterwards, so its namespaces are checked
    // while it still lives.
    EXPECT_EQ(run("assert(other:getString('name') == 'stone')\n"
                  "assert(other:getNextNamespace():getNamespace() == 'technique')\n"
                  "kept, other = nil, nil\n"
                  "collectgarbage()"),
              "");
}

}  // namespace
