// Nested and self-containing tables and containers: every conversion either
// converts within its fixed depth or refuses, quickly and without touching
// more of the stack than it may.

#include <functional>

#include "ConversionFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/Dictionary.h"
#include "foundation/deprecated/String.h"
#include "scripting/lua/conversions/LuaContainerConversions.h"
#include "scripting/lua/conversions/LuaDeprecatedConversions.h"

namespace {

using namespace stage2d;

// Builds nested tables in Lua: nest(n, vector) is n tables deep (nest(1) is {}).
constexpr const char* kBuilders =
    "function nest(n, vector)\n"
    "  local t = {}\n"
    "  for _ = 2, n do t = vector and {t} or {k = t} end\n"
    "  return t\n"
    "end\n"
    "function cycle() local t = {1}; t[2] = t; return t end\n"
    "function mutual(vector)\n"
    "  local a, b = vector and {1} or {k = 1}, vector and {2} or {k = 2}\n"
    "  if vector then a[2], b[2] = b, a else a.b, b.a = b, a end\n"
    "  return a\n"
    "end\n"
    "function doubled() local t = {1}; local u = {t, t}; return {u, u, k = u} end\n";

int valueDepth(const Value& value) {
    int deepest = 0;
    if (value.getType() == Value::Type::VECTOR)
        for (const Value& element : value.asValueVector()) deepest = std::max(deepest, valueDepth(element));
    else if (value.getType() == Value::Type::MAP)
        for (const auto& entry : value.asValueMap()) deepest = std::max(deepest, valueDepth(entry.second));
    else
        return 0;
    return deepest + 1;
}

class NestingTest : public ConversionTest {
protected:
    void SetUp() override {
        ConversionTest::SetUp();
        ASSERT_EQ(luaL_dostring(L, kBuilders), LUA_OK);
    }
    void TearDown() override {
        ConversionTest::TearDown();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

// Each conversion from a table, as (state, index) -> accepted; the result's
// depth is checked where the output is a Value.
struct Conversion {
    const char* name;
    bool vectorTables;  // the tables it is given are vectors (else maps)
    std::function<bool(lua_State*, int, int*)> convert;
};

const Conversion kConversions[] = {
    {"ccvalue", true,
     [](lua_State* L, int lo, int* depth) {
         Value value;
         bool ok = luaval_to_ccvalue(L, lo, &value);
         *depth = valueDepth(value);
         return ok;
     }},
    {"ccvaluevector", true,
     [](lua_State* L, int lo, int* depth) {
         ValueVector vector;
         bool ok = luaval_to_ccvaluevector(L, lo, &vector);
         *depth = valueDepth(Value(vector));
         return ok;
     }},
    {"ccvaluemap", false,
     [](lua_State* L, int lo, int* depth) {
         ValueMap map;
         bool ok = luaval_to_ccvaluemap(L, lo, &map);
         *depth = valueDepth(Value(map));
         return ok;
     }},
    {"ccvaluemapintkey", false,
     [](lua_State* L, int lo, int* depth) {
         ValueMapIntKey map;
         *depth = -1;
         return luaval_to_ccvaluemapintkey(L, lo, &map);
     }},
    {"deprecated array", true,
     [](lua_State* L, int lo, int* depth) {
         __Array* array = nullptr;
         *depth = -1;
         return luaval_to_array(L, lo, &array);
     }},
    {"deprecated dictionary", false,
     [](lua_State* L, int lo, int* depth) {
         __Dictionary* dict = nullptr;
         *depth = -1;
         return luaval_to_dictionary(L, lo, &dict);
     }},
};

TEST_F(NestingTest, TablesConvertToTheFixedDepthAndNoDeeper) {
    const std::string limit = std::to_string(kMaxScriptTableDepth);
    const std::string beyond = std::to_string(kMaxScriptTableDepth + 1);
    for (const Conversion& conversion : kConversions) {
        SCOPED_TRACE(conversion.name);
        const std::string kind = conversion.vectorTables ? "true" : "false";
        struct {
            std::string table;
            bool accepted;
        } cases[] = {
            {"nest(" + limit + ", " + kind + ")", true},
            {"nest(" + beyond + ", " + kind + ")", false},
            {"nest(10000, " + kind + ")", false},
            {"cycle()", false},
            {"mutual(" + kind + ")", false},
            {"doubled()", true},  // shared, not cyclic
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.table);
            eval(c.table + ", 'below'");
            int depth = 0;
            EXPECT_EQ(conversion.convert(L, 1, &depth), c.accepted);
            EXPECT_EQ(lua_gettop(L), 2);  // the stack is as it was
            if (c.accepted && depth >= 0 && c.table.rfind("nest", 0) == 0) {
                EXPECT_EQ(depth, kMaxScriptTableDepth);
            }
        }
    }
}

// A value nested deeper than scripts take is pushed up to the limit; the
// deeper containers are left out of their parent.
TEST_F(NestingTest, DeepValuesArePushedToTheLimit) {
    for (int levels : {kMaxPushedValueDepth, 300}) {
        SCOPED_TRACE(levels);
        Value value = Value(ValueVector{Value(1)});
        for (int i = 1; i < levels; ++i) value = (i % 2) ? Value(ValueMap{{"k", value}}) : Value(ValueVector{value});
        lua_settop(L, 0);
        ccvalue_to_luaval(L, value);
        ASSERT_EQ(lua_gettop(L), 1);
        lua_setglobal(L, "pushed");
        ASSERT_EQ(luaL_dostring(L,
                                "local depth, t = 0, pushed\n"
                                "while type(t) == 'table' do depth = depth + 1; t = t.k or t[1] end\n"
                                "return depth"),
                  LUA_OK);
        EXPECT_EQ(lua_tointeger(L, -1), std::min(levels, kMaxPushedValueDepth));
    }
}

// A deprecated container that contains itself is pushed without the loop.
TEST_F(NestingTest, SelfContainingDeprecatedContainersArePushedOnce) {
    __Array* array = __Array::create();
    __Dictionary* dict = __Dictionary::create();
    array->addObject(__String::create("a"));
    array->addObject(dict);
    dict->setObject(array, "back");
    dict->setObject(__String::create("v"), "k");
    array_to_luaval(L, array);
    lua_setglobal(L, "pushed");
    EXPECT_EQ(luaL_dostring(L,
                            "assert(#pushed == 2 and pushed[1] == 'a')\n"
                            "assert(pushed[2].k == 'v' and pushed[2].back == nil)"),
              LUA_OK)
        << lua_tostring(L, -1);
    dict->removeObjectForKey("back");  // breaks the retain cycle
}

}  // namespace
