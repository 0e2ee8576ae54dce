/*
 * Exercises the conversions between Lua tables and C++ containers in both directions: engine
 * values, standard containers and vectors of reference-counted objects. Each case builds its table
 * with eval, which leaves it at stack index 1, or pushes a container and inspects it from Lua
 * through checkTop. Unsuitable entries are mostly skipped while the conversion still succeeds; the
 * checked object conversions fail instead. The object test also has to undo what it enters in the
 * type name map.
 */
#include "ConversionFixture.h"
#include "foundation/base/Ref.h"
#include "scripting/lua/conversions/LuaContainerConversions.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"

namespace {

using namespace stage2d;

TEST_F(ConversionTest, TablesBecomeValuesByTheNestedTableRule) {
    ValueVector vector;
    // Seven entries give five values: the nil and the function are dropped and the rest close up,
    // so 'a' from index 3 lands at vector[1].
    eval("{1, nil, 'a', function() end, {x = 1}, {1, 2}, {}}");
    ASSERT_TRUE(luaval_to_ccvaluevector(L, 1, &vector));
    ASSERT_EQ(vector.size(), 5u);
    EXPECT_EQ(vector[0].getType(), Value::Type::DOUBLE);
    EXPECT_EQ(vector[1].asString(), "a");
    EXPECT_EQ(vector[2].getType(), Value::Type::MAP);
    EXPECT_EQ(vector[3].getType(), Value::Type::VECTOR);
    EXPECT_EQ(vector[4].getType(), Value::Type::MAP);  // an empty table is a map

    ValueMap map;
    // The number key 2 turns into the string "2"; the entry with a boolean key and the one holding
    // a function are left out.
    eval("{a = 1, [2] = 'b', [true] = 'skipped', c = print}");
    ASSERT_TRUE(luaval_to_ccvaluemap(L, 1, &map));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map["a"].asDouble(), 1.0);
    EXPECT_EQ(map["2"].asString(), "b");

    ValueMapIntKey intMap;
    // String keys are read as leading digits: '12abc' becomes 12 and 'x', having none, becomes 0.
    eval("{['12abc'] = true, x = 'zero'}");
    ASSERT_TRUE(luaval_to_ccvaluemapintkey(L, 1, &intMap));
    EXPECT_TRUE(intMap[12].asBool());
    EXPECT_EQ(intMap[0].asString(), "zero");

    eval("5");
    EXPECT_FALSE(luaval_to_ccvaluemap(L, 1, &map));
}

TEST_F(ConversionTest, ValuePushesKeepIntegersOnlyInMaps) {
    // The null value leaves no hole, so true moves up to index 2, and the integer 3 arrives as a
    // float. In the map below an int stays an integer, while the unsigned value is not pushed at
    // all.
    ccvaluevector_to_luaval(L, ValueVector{Value(3), Value(), Value(true)});
    checkTop("v", "assert(#v == 2 and v[1] == 3 and math.type(v[1]) == 'float' and v[2] == true)");
    ValueMap map{{"n", Value(3)}, {"u", Value(5u)}, {"s", Value("x")}};
    ccvaluemap_to_luaval(L, map);
    checkTop("m", "assert(math.type(m.n) == 'integer' and m.u == nil and m.s == 'x')");
    ccvaluemapintkey_to_luaval(L, ValueMapIntKey{{7, Value("x")}});
    checkTop("k", "assert(k['7'] == 'x' and k[7] == nil)");
    ccvalue_to_luaval(L, Value());
    EXPECT_TRUE(lua_isnil(L, -1));
}

TEST_F(ConversionTest, StandardContainers) {
    std::vector<int> ints;
    // The string '2' is parsed, 'x' is skipped and 3.7 is truncated to 3.
    eval("{1, '2', 'x', 3.7}");
    ASSERT_TRUE(luaval_to_std_vector_int(L, 1, &ints));
    EXPECT_EQ(ints, (std::vector<int>{1, 2, 3}));
    std::vector<std::string> strings;
    eval("{'a', 2, {}, 'c'}");
    ASSERT_TRUE(luaval_to_std_vector_string(L, 1, &strings));
    EXPECT_EQ(strings, (std::vector<std::string>{"a", "2", "c"}));
    EXPECT_FALSE(luaval_to_std_vector_string(L, 5, &strings));  // beyond the stack

    std::map<std::string, std::string> pairs;
    // Numbers are turned into strings as key and as value, giving "1" and "2"; the table under c
    // is dropped.
    eval("{a = 'b', [1] = 2, c = {}}");
    ASSERT_TRUE(luaval_to_std_map_string_string(L, 1, &pairs));
    EXPECT_EQ(pairs, (std::map<std::string, std::string>{{"a", "b"}, {"1", "2"}}));
}

class Widget : public Ref {};
class Button : public Widget {};
class Unregistered : public Widget {};

// Containers read their entries raw: an __index metamethod would run script
// code (and could raise) while the conversion holds half-built C++ containers.
TEST_F(ConversionTest, ContainerEntriesAreReadWithoutMetamethods) {
    // Entry 2 is nil, so an ordinary lookup there would call __index and raise; a raw read just
    // finds nothing and goes on to 'c'.
    const char* holey = "setmetatable({'a', nil, 'c'}, {__index = function() error('ran') end})";
    ValueVector values;
    eval(holey);
    ASSERT_TRUE(luaval_to_ccvaluevector(L, 1, &values));
    EXPECT_EQ(values.size(), 2u);
    std::vector<std::string> strings;
    eval(holey);
    ASSERT_TRUE(luaval_to_std_vector_string(L, 1, &strings));
    EXPECT_EQ(strings, (std::vector<std::string>{"a", "c"}));
    std::vector<int> ints;
    eval("setmetatable({1, nil, 3}, {__index = function() error('ran') end})");
    ASSERT_TRUE(luaval_to_std_vector_int(L, 1, &ints));
    EXPECT_EQ(ints, (std::vector<int>{1, 3}));
    // The nested-table rule looks at entry 1 raw too: this table is a map.
    values.clear();
    eval("{setmetatable({}, {__index = function() error('ran') end})}");
    ASSERT_TRUE(luaval_to_ccvaluevector(L, 1, &values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].getType(), Value::Type::MAP);
}

TEST_F(ConversionTest, ObjectVectorsUseTheRegisteredTypes) {
    tolua_usertype(L, "cc.Widget");
    tolua_usertype(L, "cc.Button");
    tolua_usertype(L, "cc.Node");
    lua_pushglobaltable(L);
    tolua_cclass(L, "Widget", "cc.Widget", "", nullptr);
    tolua_cclass(L, "Button", "cc.Button", "cc.Widget", nullptr);
    tolua_cclass(L, "Node", "cc.Node", "", nullptr);
    lua_pop(L, 1);
    // The push looks up an object's script type by its C++ runtime type, which is how a Button
    // held as Widget* still arrives as cc.Button. Unregistered gets no entry on purpose.
    luaTypeByTypeInfoName[typeid(Widget).name()] = "cc.Widget";
    luaTypeByTypeInfoName[typeid(Button).name()] = "cc.Button";

    auto* button = new Button();
    auto* plain = new Widget();
    auto* unknown = new Unregistered();
    Vector<Widget*> widgets;
    widgets.pushBack(button);
    widgets.pushBack(unknown);  // no script type: skipped without leaving a hole
    widgets.pushBack(plain);
    ccvector_to_luaval(L, widgets);
    lua_setglobal(L, "list");
    ASSERT_EQ(luaL_dostring(L,
                            "assert(#list == 2)\n"
                            "assert(tolua.type(list[1]) == 'cc.Button')\n"
                            "assert(tolua.type(list[2]) == 'cc.Widget')"),
              LUA_OK)
        << lua_tostring(L, -1);

    // The int only lends an address; what counts is the cc.Node tag, which is unrelated to
    // cc.Widget.
    int node = 0;
    tolua_pushusertype(L, &node, "cc.Node");
    lua_setglobal(L, "node");
    // This conversion is lenient: the number, the nil and the node are skipped, leaving plain and
    // then button in table order.
    eval("{list[2], 5, nil, node, list[1]}");
    Vector<Widget*> back;
    ASSERT_TRUE(luaval_to_ccvector(L, 1, &back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at(0), plain);
    EXPECT_EQ(back.at(1), button);
    // The third reference is the one from new; pushing the object to Lua added none.
    EXPECT_EQ(button->getReferenceCount(), 3u);  // the two vectors retain it

    // The generated bindings' checked form refuses any element that is not a
    // live proxy of the type, instead of handing on a shortened list.
    Vector<Widget*> checked;
    // The mixed table from the eval above is still at index 1; what luaval_to_ccvector accepted
    // with gaps is refused here.
    EXPECT_FALSE(luaval_to_object_vector<Widget>(L, 1, "cc.Widget", &checked));
    for (const char* table : {"{list[2], node}", "{list[2], 5}", "{list[2], io.stdout}", "{list[2], {}}"}) {
        eval(table);
        checked.clear();
        EXPECT_FALSE(luaval_to_object_vector<Widget>(L, 1, "cc.Widget", &checked)) << table;
    }
    // Two values are left on the stack, so index 2 is the string used for the refusal below. A
    // cc.Button passes as cc.Widget because it was registered with that base.
    eval("{list[2], list[1]}, 'x'");
    checked.clear();
    ASSERT_TRUE(luaval_to_object_vector<Widget>(L, 1, "cc.Widget", &checked));
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked.at(1), button);
    EXPECT_FALSE(luaval_to_object_vector<Widget>(L, 2, "cc.Widget", &checked));  // not a table
    checked.clear();

    Widget* out = nullptr;
    eval("list[1], node");
    EXPECT_TRUE(luaval_to_object<Widget>(L, 1, "cc.Widget", &out));
    EXPECT_EQ(out, button);
    EXPECT_FALSE(luaval_to_object<Widget>(L, 2, "cc.Widget", &out));
    EXPECT_FALSE(luaval_to_object<Widget>(L, 3, "cc.Widget", &out));  // beyond the stack

    // The vectors give up their references first, then the script side forgets both objects by id,
    // and only then do the releases destroy them. In the other order the proxies in Lua would
    // point at freed objects. The unknown object never reached Lua, so it needs only its release.
    lua_settop(L, 0);
    back.clear();
    widgets.clear();
    for (Ref* object : {static_cast<Ref*>(button), static_cast<Ref*>(plain)})
        toluafix_remove_ccobject_by_refid(L, object->_luaID);
    button->release();
    plain->release();
    unknown->release();
    // The map is shared beyond this test's Lua state, so the entries must be taken out again.
    luaTypeByTypeInfoName.erase(typeid(Widget).name());
    luaTypeByTypeInfoName.erase(typeid(Button).name());
}

}  // namespace
