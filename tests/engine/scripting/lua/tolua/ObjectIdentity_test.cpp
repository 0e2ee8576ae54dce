#include "ToluaFixture.h"
#include "foundation/base/Ref.h"

namespace {

class TestNode : public stage2d::Ref {};
class TestSprite : public TestNode {};

TEST_F(ToluaTest, EngineObjectsKeepOneRootedProxyUntilRemoved) {
    luaTypeByTypeInfoName[typeid(TestSprite).name()] = "cc.Sprite";
    auto* sprite = new TestSprite();
    // Declared as a node: the dynamic class decides the script type.
    ASSERT_EQ(toluafix_pushusertype_ccobject(L, sprite->_ID, &sprite->_luaID, sprite, "cc.Node"), 0);
    EXPECT_EQ(sprite->_luaID, static_cast<int>(sprite->_ID));
    lua_setglobal(L, "a");
    toluafix_pushusertype_ccobject(L, sprite->_ID, &sprite->_luaID, sprite, "cc.Node");
    lua_setglobal(L, "b");
    EXPECT_EQ(run("assert(rawequal(a, b) and tolua.type(a) == 'cc.Sprite')\n"
                  "a.field = 1 assert(b.field == 1)\n"
                  "a, b = nil, nil collectgarbage()"),
              "");
    // Rooted: the proxy and its fields survive without script references.
    toluafix_pushusertype_ccobject(L, sprite->_ID, &sprite->_luaID, sprite, "cc.Node");
    lua_setglobal(L, "held");
    EXPECT_EQ(run("assert(held.field == 1 and not tolua.isnull(held))"), "");

    EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, sprite->_luaID), 0);
    EXPECT_EQ(run("assert(tolua.isnull(held) and held.field == nil)"), "");
    EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, sprite->_luaID), -2);
    EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, 0), -1);
    luaTypeByTypeInfoName.erase(typeid(TestSprite).name());
    sprite->release();

    int* slot = nullptr;
    EXPECT_EQ(toluafix_pushusertype_ccobject(L, 1, slot, nullptr, "cc.Node"), -1);
    EXPECT_TRUE(lua_isnil(L, -1));
}

TEST_F(ToluaTest, FunctionReferencesGetFreshIds) {
    ASSERT_EQ(luaL_dostring(L, "return function() return 42 end"), LUA_OK);
    int first = toluafix_ref_function(L, -1, 0);
    int second = toluafix_ref_function(L, -1, 0);
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    lua_pushnumber(L, 1);
    EXPECT_EQ(toluafix_ref_function(L, -1, 0), 0);
    lua_settop(L, 0);
    toluafix_get_function_by_refid(L, first);
    ASSERT_TRUE(lua_isfunction(L, -1));
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_settop(L, 0);
    toluafix_remove_function_by_refid(L, first);
    toluafix_remove_function_by_refid(L, 999999);
    toluafix_get_function_by_refid(L, first);
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(lua_gettop(L), 1);
}

}  // namespace

namespace {

// An object first pushed under a type that has no metatable reaches the
// script as nil and gets no identity; removing an identity whose type lost
// its metatable finds no proxy instead of reading a nil metatable.
TEST_F(ToluaTest, TypesWithoutMetatableRecordNoIdentity) {
    auto* node = new TestNode();
    ASSERT_EQ(toluafix_pushusertype_ccobject(L, node->_ID, &node->_luaID, node, "cc.Undeclared"), 0);
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(node->_luaID, 0);
    EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, node->_luaID), -1);
    lua_settop(L, 0);

    // The identity tables name a type that no longer has a metatable.
    ASSERT_EQ(toluafix_pushusertype_ccobject(L, node->_ID, &node->_luaID, node, "cc.Node"), 0);
    lua_settop(L, 0);
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "cc.Node");
    EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, node->_luaID), -3);
    EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, node->_luaID), -2);
    EXPECT_EQ(lua_gettop(L), 0);
    node->release();
}

}  // namespace
