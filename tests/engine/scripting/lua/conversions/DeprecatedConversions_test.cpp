/*
 * Exercises the conversions between Lua values and the deprecated boxed containers, __Array and
 * __Dictionary. Tables and variadic arguments are turned into boxed objects, and containers are
 * pushed back as plain Lua values. The variadic conversion works on the arguments of a running C
 * function, so those tests register a small lambda and call it from Lua. Boxed objects made on the
 * way are left to the autorelease pool, which the fixture empties after each test.
 */
#include "ConversionFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/Bool.h"
#include "foundation/deprecated/Dictionary.h"
#include "foundation/deprecated/Double.h"
#include "foundation/deprecated/Integer.h"
#include "foundation/deprecated/String.h"
#include "scripting/lua/conversions/LuaDeprecatedConversions.h"

namespace {

using namespace stage2d;

class DeprecatedConversionTest : public ConversionTest {
protected:
    void TearDown() override {
        ConversionTest::TearDown();
        // Objects from create() belong to the current pool, and no main loop runs here to drain
        // it.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(DeprecatedConversionTest, TablesBecomeBoxedContainers) {
    __Array* array = nullptr;
    // Success does not promise an array: for an empty table the call returns true and leaves the
    // pointer alone, so a caller must start it at null and check it.
    eval("{}");
    ASSERT_TRUE(luaval_to_array(L, 1, &array));
    EXPECT_EQ(array, nullptr);  // untouched

    eval("{'a', true, 2.5, {1, 2}, {k = 'v'}}");
    ASSERT_TRUE(luaval_to_array(L, 1, &array));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->count(), 5);
    EXPECT_STREQ(dynamic_cast<__String*>(array->getObjectAtIndex(0))->getCString(), "a");
    EXPECT_TRUE(dynamic_cast<__Bool*>(array->getObjectAtIndex(1))->getValue());
    EXPECT_EQ(dynamic_cast<__Double*>(array->getObjectAtIndex(2))->getValue(), 2.5);
    EXPECT_EQ(dynamic_cast<__Array*>(array->getObjectAtIndex(3))->count(), 2);
    auto* nested = dynamic_cast<__Dictionary*>(array->getObjectAtIndex(4));
    ASSERT_NE(nested, nullptr);
    EXPECT_STREQ(dynamic_cast<__String*>(nested->objectForKey(std::string("k")))->getCString(), "v");

    // The bogus start value is never dereferenced; it shows that the dictionary conversion writes
    // null itself, unlike the array one above.
    __Dictionary* dict = reinterpret_cast<__Dictionary*>(1);
    eval("{[true] = 1}");
    ASSERT_TRUE(luaval_to_dictionary(L, 1, &dict));
    EXPECT_EQ(dict, nullptr);  // no string or number key
    eval("5");
    EXPECT_FALSE(luaval_to_dictionary(L, 1, &dict));
}

TEST_F(DeprecatedConversionTest, PushesUnboxScalarsAndNestContainers) {
    __Array* array = __Array::create();
    array->addObject(__String::create("s"));
    array->addObject(__Integer::create(3));
    array->addObject(__Double::create(1.5));
    // A false must survive as an element of its own and not be taken for a missing one.
    array->addObject(__Bool::create(false));
    __Dictionary* dict = __Dictionary::create();
    dict->setObject(__String::create("x"), "key");
    array->addObject(dict);
    array_to_luaval(L, array);
    checkTop("t",
             "assert(#t == 5 and t[1] == 's' and math.type(t[2]) == 'integer' and t[2] == 3)\n"
             "assert(t[3] == 1.5 and t[4] == false and t[5].key == 'x')");
    array_to_luaval(L, nullptr);
    EXPECT_TRUE(lua_isnil(L, -1));
}

class Held : public Ref {};

// Pushing a container hands its objects to the script without a reference of
// the script's own: pushing any number of times leaves every count as it was.
TEST_F(DeprecatedConversionTest, PushedObjectsKeepTheirReferenceCounts) {
    tolua_usertype(L, "cc.Held");
    luaTypeByTypeInfoName[typeid(Held).name()] = "cc.Held";
    auto* held = new Held();
    __Array* array = __Array::create();
    array->addObject(held);
    __Dictionary* dict = __Dictionary::create();
    dict->setObject(held, "held");
    array->addObject(dict);
    // The count is taken once both containers hold the object, so any change after the loop comes
    // from the pushes alone.
    const unsigned int before = held->getReferenceCount();
    for (int i = 0; i < 3; ++i) {
        array_to_luaval(L, array);
        dictionary_to_luaval(L, dict);
    }
    // The dictionary was pushed last in the loop, so it is the value on top.
    checkTop("d", "assert(tolua.type(d.held) == 'cc.Held')");
    EXPECT_EQ(held->getReferenceCount(), before);
    lua_settop(L, 0);
    luaTypeByTypeInfoName.erase(typeid(Held).name());
    // The Lua state closes while the object is still alive, so no proxy outlives it. The release
    // then gives up the reference from new; the containers keep theirs until the pool is cleared.
    script.close();
    held->release();
}

// Numbers become boxed ints truncated toward zero; one outside the int range
// takes the engine's rule (the integer minimum) instead of an undefined cast.
TEST_F(DeprecatedConversionTest, VariadicNumbersTruncateWithTheEnginesRule) {
    lua_register(L, "boxed", [](lua_State* s) {
        __Array* array = nullptr;
        // The count leaves out the first argument, the place of the receiver in a method call;
        // hence the leading nil in the Lua calls. Seven arguments here give six boxed numbers.
        EXPECT_TRUE(luavals_variadic_to_array(s, lua_gettop(s) - 1, &array));
        for (ssize_t i = 0; i < array->count(); ++i)
            lua_pushinteger(s, static_cast<__Integer*>(array->getObjectAtIndex(i))->getValue());
        return static_cast<int>(array->count());
    });
    ASSERT_EQ(luaL_dostring(L, "return boxed(nil, 1.9, -1.9, 2147483647, 2^31, -2^40, 0/0)"), LUA_OK);
    ASSERT_EQ(lua_gettop(L), 6);
    // 2147483647 is the largest int and passes unchanged; 2^31 is one too many and, like -2^40 and
    // NaN, gives the minimum.
    const lua_Integer expected[] = {1, -1, 2147483647, INT32_MIN, INT32_MIN, INT32_MIN};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lua_tointeger(L, i + 1), expected[i]) << i;
}

TEST_F(DeprecatedConversionTest, VariadicArgumentsStopAtAForeignObject) {
    lua_register(L, "collect", [](lua_State* s) {
        __Array* array = nullptr;
        bool ok = luavals_variadic_to_array(s, lua_gettop(s) - 1, &array);
        lua_pushboolean(s, ok);
        lua_pushinteger(s, array ? array->count() : -1);
        return 2;
    });
    // The empty table is skipped without failing the call, so two elements remain.
    ASSERT_EQ(luaL_dostring(L, "return collect(nil, 1.9, 'a', {})"), LUA_OK);
    // luaL_dostring adds its results to whatever is on the stack, so they are read from the top:
    // the flag at -2, the count at -1.
    EXPECT_TRUE(lua_toboolean(L, -2));
    EXPECT_EQ(lua_tointeger(L, -1), 2);
    // The conversion stops at the file handle: it returns false, yet the array already holds the 1
    // before it, and 'a' is not reached.
    ASSERT_EQ(luaL_dostring(L, "return collect(nil, 1, io.stdout, 'a')"), LUA_OK);
    EXPECT_FALSE(lua_toboolean(L, -2));  // a userdata that is no "cc.Ref"
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    // With nothing after the first argument the count is 0, which is refused too.
    ASSERT_EQ(luaL_dostring(L, "return collect(nil)"), LUA_OK);
    EXPECT_FALSE(lua_toboolean(L, -2));
}

}  // namespace
