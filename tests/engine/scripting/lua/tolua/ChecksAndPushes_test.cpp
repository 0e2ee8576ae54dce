/*
 * Drives tolua's C checks, pushes and reads directly on the fixture's Lua state L and compares
 * return values, error records and stack contents. A check takes a stack index, and on failure it
 * fills a tolua_Error that tolua_error turns into the raised message, so both the record and the
 * finished text are tested. Cases that use absolute indices depend on what earlier steps left on
 * the stack, hence the calls that clear it. cc.Sprite derives from cc.Node, while cc.Other belongs
 * to another hierarchy.
 */
#include <cstring>

#include "ToluaFixture.h"

namespace {

TEST_F(ToluaTest, ScalarTestsFollowLuaConversions) {
    // A nil that is present passes the string, boolean and userdata tests even with def 0, but not
    // the table test. Strings count as numbers only if Lua can convert them: '12' passes, '12a'
    // does not.
    struct {
        const char* args;
        int (*test)(lua_State*, int, int, tolua_Error*);
        int accepted;
    } cases[] = {
        {"nil", tolua_isstring, 1},   {"12", tolua_isstring, 1},    {"{}", tolua_isstring, 0},
        {"'12'", tolua_isnumber, 1},  {"'12a'", tolua_isnumber, 0}, {"nil", tolua_isboolean, 1},
        {"0", tolua_isboolean, 0},    {"{}", tolua_istable, 1},     {"nil", tolua_istable, 0},
        {"nil", tolua_isuserdata, 1}, {"'x'", tolua_isuserdata, 0},
    };
    for (const auto& c : cases) {
        // With the stack emptied, the chunk's single result lands at index 1, the index given to
        // the test and expected in err.index.
        lua_settop(L, 0);
        std::string chunk = std::string("return ") + c.args;
        ASSERT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK);
        tolua_Error err{};
        EXPECT_EQ(c.test(L, 1, 0, &err), c.accepted) << c.args;
        if (!c.accepted) {
            EXPECT_EQ(err.index, 1);
        }
    }
    // Absent arguments pass only with def.
    lua_settop(L, 0);
    tolua_Error err{};
    EXPECT_EQ(tolua_isnumber(L, 2, 1, &err), 1);
    EXPECT_EQ(tolua_isnumber(L, 2, 0, &err), 0);
    EXPECT_STREQ(err.type, "number");
}

TEST_F(ToluaTest, UsertypeTestFollowsInheritance) {
    int a = 0, b = 0;
    tolua_Error err{};
    tolua_pushusertype(L, &b, "cc.Sprite");
    EXPECT_EQ(tolua_isusertype(L, -1, "cc.Node", 0, &err), 1);
    tolua_pushusertype(L, &a, "cc.Node");
    EXPECT_EQ(tolua_isusertype(L, -1, "cc.Sprite", 0, &err), 0);
    EXPECT_STREQ(err.type, "cc.Sprite");
    lua_pushnil(L);
    EXPECT_EQ(tolua_isusertype(L, -1, "cc.Sprite", 0, &err), 1);
    // Only three values are on the stack, so index 10 is absent and the last argument alone
    // decides the answer.
    EXPECT_TRUE(luaval_is_usertype(L, 10, "cc.Node", 1));
    EXPECT_FALSE(luaval_is_usertype(L, 10, "cc.Node", 0));
    lua_getglobal(L, "cc");
    lua_getfield(L, -1, "Sprite");
    // For a class table the name must match exactly: unlike an object, it does not pass for its
    // base.
    EXPECT_EQ(tolua_isusertable(L, -1, "cc.Sprite", 0, &err), 1);
    EXPECT_EQ(tolua_isusertable(L, -1, "cc.Node", 0, &err), 0);
}

TEST_F(ToluaTest, ErrorTextsNameArgumentAndTypes) {
    lua_register(L, "check", [](lua_State* s) {
        tolua_Error err{};
        // A nil second argument passes, so check(nil, nil, 'extra') gets as far as the surplus
        // test, whereas check() fails here because the argument is absent.
        if (!tolua_isusertype(s, 2, "cc.Node", 0, &err))
            tolua_error(s, "#ferror in function 'registerScriptHandler'.", &err);
        if (!tolua_isnoobj(s, 3, &err)) tolua_error(s, "#ferror in function 'surplus'.", &err);
        return 0;
    });
    lua_register(L, "checkArray", [](lua_State* s) {
        tolua_Error err{};
        // Two elements are tested; in {1, 'x'} the second fails, yet the message gives the type of
        // the whole argument, 'table'.
        if (!tolua_isnumberarray(s, 1, 2, 0, &err)) tolua_error(s, "#vbad value", &err);
        return 0;
    });
    lua_register(L, "plain", [](lua_State* s) {
        // Without a leading # the text is raised as it stands, no error record is needed, and the
        // closing % must come through unchanged.
        tolua_error(s, "invalid arguments in function 'lua_stage2d_Node_setRotation' 100%", nullptr);
        return 0;
    });
    EXPECT_EQ(run("check(nil, 5)"),
              "test:1: error in function 'registerScriptHandler'.\n"
              "     argument #2 is 'number'; 'cc.Node' expected.\n");
    EXPECT_EQ(run("check(nil, nil, 'extra')"),
              "test:1: error in function 'surplus'.\n"
              "     argument #3 is 'string'; '[no object]' expected.\n");
    EXPECT_EQ(run("check()"),
              "test:1: error in function 'registerScriptHandler'.\n"
              "     argument #2 is '[no object]'; 'cc.Node' expected.\n");
    EXPECT_EQ(run("checkArray({1, 'x'})"),
              "test:1: bad value\n"
              "     value is array of 'table'; array of 'number' expected.\n");
    EXPECT_EQ(run("plain()"),
              "test:1: invalid arguments in function "
              "'lua_stage2d_Node_setRotation' 100%");
}

TEST_F(ToluaTest, OneProxyPerPointerWithTheMostDerivedType) {
    int object = 0;
    tolua_pushusertype(L, &object, "cc.Sprite");
    tolua_pushusertype(L, &object, "cc.Node");  // a base push keeps "cc.Sprite"
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    EXPECT_STREQ(tolua_typename(L, -1), "cc.Sprite");
    lua_settop(L, 0);

    int other = 0;
    tolua_pushusertype(L, &other, "cc.Node");
    tolua_pushusertype(L, &other, "cc.Sprite");  // a derived push specialises it
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    EXPECT_STREQ(tolua_typename(L, -1), "cc.Sprite");
    tolua_pushusertype(L, &other, "cc.Other");  // another hierarchy, another proxy
    EXPECT_FALSE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);

    tolua_pushusertype(L, nullptr, "cc.Node");
    tolua_pushusertype(L, &object, "cc.Undeclared");
    EXPECT_TRUE(lua_isnil(L, -1) && lua_isnil(L, -2));
    // Both refused pushes still leave one nil each, so callers can count on one new value per
    // push.
    EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(ToluaTest, ReadsNeverRaise) {
    int object = 0;
    ASSERT_EQ(luaL_dostring(L, "return 12, 'x', {}, nil"), LUA_OK);
    EXPECT_STREQ(tolua_tostring(L, 1, nullptr), "12");
    EXPECT_EQ(lua_type(L, 1), LUA_TSTRING);  // converted in place
    // The default is for absent arguments only: 'x' is present but not numeric and gives 0, while
    // empty index 9 gives 9.
    EXPECT_EQ(tolua_tonumber(L, 2, 9), 0);
    EXPECT_EQ(tolua_tonumber(L, 9, 9), 9);
    EXPECT_EQ(tolua_tousertype(L, 3, &object), nullptr);
    lua_pushlightuserdata(L, &object);
    EXPECT_EQ(tolua_tousertype(L, -1, nullptr), nullptr);  // a light userdata is no proxy
    EXPECT_EQ(tolua_touserdata(L, -1, nullptr), &object);
    lua_settop(L, 0);

    // A table standing in for an object through ".c_instance".
    tolua_pushusertype(L, &object, "cc.Node");
    lua_setglobal(L, "node");
    ASSERT_EQ(luaL_dostring(L, "local t = {} tolua.inherit(t, node) return t"), LUA_OK);
    tolua_Error err{};
    // A successful check replaces the table at index 1 with the proxy it stands for, so the read
    // below finds &object there.
    EXPECT_EQ(tolua_isusertype(L, 1, "cc.Node", 0, &err), 1);
    EXPECT_EQ(tolua_tousertype(L, 1, nullptr), &object);
}

}  // namespace
