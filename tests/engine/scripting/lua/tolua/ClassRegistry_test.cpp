#include "ToluaFixture.h"
#include "foundation/base/Ref.h"
#include "scripting/lua/ScriptState.h"
#include "scripting/lua/tolua/ClassTablesChanged.h"

namespace {

TEST_F(ToluaTest, OpeningTwiceChangesNothing) {
    lua_pushstring(L, "tolua_super");
    lua_rawget(L, LUA_REGISTRYINDEX);
    const void* before = lua_topointer(L, -1);
    lua_pop(L, 1);
    tolua_open(L);
    lua_pushstring(L, "tolua_super");
    lua_rawget(L, LUA_REGISTRYINDEX);
    EXPECT_EQ(lua_topointer(L, -1), before);
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ToluaTest, MethodsResolveThroughTheMetatableChain) {
    int a = 0, b = 0;
    setGlobalProxy("node", &a, "cc.Node");
    setGlobalProxy("sprite", &b, "cc.Sprite");
    EXPECT_EQ(run("assert(node:name() == 'node')\n"
                  "assert(sprite:name() == 'sprite')  -- the nearer metatable wins\n"
                  "assert(cc.Sprite.staticOnBase() == 7)  -- a base's static through a class table\n"
                  "assert(sprite.missing == nil)\n"
                  "assert(tostring(node):find('^cc.Node: '))"),
              "");
}

TEST_F(ToluaTest, PeerFieldsShadowMethodsAndSetpeerNilDropsThem) {
    int a = 0;
    setGlobalProxy("node", &a, "cc.Node");
    EXPECT_EQ(run("assert(tolua.getpeer(node) == nil)\n"
                  "node.name = function() return 'peer' end\n"
                  "node.score = 5\n"
                  "assert(node:name() == 'peer' and node.score == 5)\n"
                  "assert(type(tolua.getpeer(node)) == 'table')\n"
                  "tolua.setpeer(node, nil)\n"
                  "assert(node.score == nil and node:name() == 'node')"),
              "");
    EXPECT_NE(run("tolua.setpeer({}, {})").find("Invalid argument #1 to setpeer: userdata expected."),
              std::string::npos);
}

// Look-ups are remembered per type; every way a class changes must show at once.
TEST_F(ToluaTest, RememberedLookUpsFollowChangesToTheClasses) {
    int b = 0;
    setGlobalProxy("sprite", &b, "cc.Sprite");
    EXPECT_EQ(run("assert(sprite.staticOnBase() == 7 and sprite.later == nil)\n"
                  "cc.Node.staticOnBase = function() return 8 end  -- replaced on the base\n"
                  "cc.Node.later = function() return 'later' end    -- added to the base\n"
                  "assert(sprite.staticOnBase() == 8 and sprite:later() == 'later')\n"
                  "sprite.staticOnBase = function() return 'peer' end\n"
                  "assert(sprite.staticOnBase() == 'peer')  -- the peer still comes first\n"
                  "sprite.staticOnBase = nil\n"
                  "assert(sprite.staticOnBase() == 8)"),
              "");

    // Registered natively after the look-ups: a property of the derived class
    // now comes before the base's method of that name.
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "cc");
    tolua_beginmodule(L, "Sprite");
    tolua_variable(
        L, "staticOnBase",
        [](lua_State* s) {
            lua_pushstring(s, "property");
            return 1;
        },
        nullptr);
    tolua_endmodule(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    EXPECT_EQ(run("assert(sprite.staticOnBase == 'property')\n"
                  "assert(sprite:name() == 'sprite' and sprite[1] == nil)"),
              "");
}

// A script that writes into a type metatable itself (reached through
// getmetatable or the registry) replaces a key that is already there, which no
// __newindex sees: the remembered look-ups must not answer with the old value.
TEST_F(ToluaTest, MethodsReplacedInATypeMetatableShowAtOnce) {
    int a = 0, b = 0;
    setGlobalProxy("node", &a, "cc.Node");
    setGlobalProxy("sprite", &b, "cc.Sprite");
    EXPECT_EQ(run("assert(sprite:name() == 'sprite' and sprite.staticOnBase() == 7 and node:name() == 'node')\n"
                  "getmetatable(sprite).name = function() return 'direct' end\n"
                  "assert(sprite:name() == 'direct' and node:name() == 'node')\n"
                  "debug.getregistry()['cc.Node'].staticOnBase = function() return 11 end\n"
                  "assert(sprite.staticOnBase() == 11 and node.staticOnBase() == 11)\n"
                  "getmetatable(sprite).name = nil  -- gone from the derived class: the base's again\n"
                  "assert(sprite:name() == 'node')\n"
                  "getmetatable(node).name = function() return 'base' end\n"
                  "assert(sprite:name() == 'base' and node:name() == 'base')"),
              "");
}

TEST_F(ToluaTest, NumericKeysOnlyConsultIndexFunctions) {
    int a = 0;
    setGlobalProxy("node", &a, "cc.Node");
    EXPECT_EQ(run("getmetatable(node)['10'] = 1\n"  // a method-table entry that must not be found
                  "assert(node['10'] == nil and node[10] == nil)\n"
                  "node[10] = 'x'\n"
                  "assert(node[10] == 'x')"),
              "");
}

TEST_F(ToluaTest, AssigningToAClassBacksUpTheNativeFunction) {
    int b = 0;
    setGlobalProxy("sprite", &b, "cc.Sprite");
    EXPECT_EQ(run("local native = cc.Node.name\n"
                  "cc.Sprite.name = function() return 'script' end\n"
                  "cc.Sprite.name = function() return 'script2' end\n"
                  "assert(sprite:name() == 'script2')\n"
                  "local backup = tolua.getcfunction(cc.Sprite, 'name')\n"
                  "assert(backup(sprite) == 'sprite')  -- the first backup stays\n"
                  "assert(tolua.getcfunction(sprite, 'nothing') == nil)"),
              "");
    EXPECT_NE(run("tolua.getcfunction(cc.Sprite, {})").find("Invalid argument #2 to getcfunction"), std::string::npos);
    EXPECT_NE(run("tolua.getcfunction(1, 'x')").find("Invalid argument #1 to getcfunction"), std::string::npos);
}

TEST_F(ToluaTest, OperatorsAndCallsWithoutFunctionsFail) {
    int a = 0, b = 0;
    setGlobalProxy("x", &a, "cc.Node");
    setGlobalProxy("y", &b, "cc.Node");
    EXPECT_EQ(run("assert((x == y) == false)"), "");
    EXPECT_NE(run("local z = x + y").find("Attempt to perform operation on an invalid operand"), std::string::npos);
    EXPECT_NE(run("cc.Node()").find("Attempt to call a non-callable object."), std::string::npos);
}

TEST_F(ToluaTest, IsKindOfAndCast) {
    int b = 0;
    setGlobalProxy("sprite", &b, "cc.Sprite");
    EXPECT_EQ(run("assert(tolua.iskindof(sprite, 'cc.Node'))\n"
                  "assert(tolua.iskindof(sprite, 'cc.Sprite'))\n"
                  "assert(not tolua.iskindof(sprite, 'cc.Other'))\n"
                  "assert(not tolua.iskindof(cc.Sprite, 'cc.Node'))  -- a class table is not an object\n"
                  "assert(tolua.cast(sprite) == nil)\n"
                  "assert(tolua.type(cc.Node) == 'table' and tolua.type(getmetatable(sprite)) == 'class cc.Sprite')\n"
                  "assert(tolua.type() == '[no object]' and tolua.type(1) == 'number')"),
              "");
}

TEST_F(ToluaTest, OwnershipRunsTheCollectorOnlyForTheRecordedType) {
    static int collected = 0;
    collected = 0;
    lua_CFunction collector = [](lua_State* s) {
        ++collected;
        return 0;
    };
    tolua_usertype(L, "cc.Owned");
    tolua_usertype(L, "cc.Unrelated");
    lua_pushglobaltable(L);
    tolua_beginmodule(L, "cc");
    tolua_cclass(L, "Owned", "cc.Owned", "", collector);
    tolua_cclass(L, "Unrelated", "cc.Unrelated", "", collector);
    tolua_endmodule(L);
    lua_pop(L, 1);

    // An object as a script constructor makes it: its proxy's collector owns it.
    auto madeByAScript = [this](const char* name, void* ptr) {
        setGlobalProxy(name, ptr, "cc.Owned");
        lua_getglobal(L, name);
        ASSERT_EQ(tolua_register_gc(L, -1), 1);
        lua_pop(L, 1);
    };
    static int first = 0, second = 0, engines = 0;
    madeByAScript("owned", &first);
    EXPECT_EQ(run("assert(tolua.takeownership(owned) == false)  -- the collector's already\n"
                  "assert(tolua.releaseownership(owned) == true)\n"
                  "assert(tolua.takeownership(owned) == true)\n"
                  "assert(tolua.takeownership(owned) == false)\n"
                  "owned = nil collectgarbage() collectgarbage()"),
              "");
    EXPECT_EQ(collected, 1);

    // An object the engine pushed and keeps: never the collector's.
    setGlobalProxy("kept", &engines, "cc.Owned");
    EXPECT_EQ(run("assert(tolua.takeownership(kept) == false)\n"
                  "assert(tolua.releaseownership(kept) == false)\n"
                  "kept = nil collectgarbage() collectgarbage()"),
              "");
    EXPECT_EQ(collected, 1);

    // Recast to an unrelated type after ownership: the collector must not run.
    madeByAScript("owned", &second);
    tolua_pushusertype(L, &second, "cc.Unrelated");  // other hierarchy: another proxy
    lua_pop(L, 1);
    EXPECT_EQ(run("getmetatable(owned).__metatable = nil\n"
                  "debug.setmetatable(owned, debug.getregistry()['cc.Unrelated'])\n"
                  "assert(tolua.releaseownership(owned) == false)\n"
                  "owned = nil collectgarbage() collectgarbage()"),
              "");
    EXPECT_EQ(collected, 1);
}

TEST_F(ToluaTest, ModuleVariablesUseGettersAndSetters) {
    static double stored = 0;
    lua_pushglobaltable(L);
    tolua_module(L, "vars", 1);
    tolua_beginmodule(L, "vars");
    tolua_variable(
        L, "value",
        [](lua_State* s) {
            lua_pushnumber(s, stored);
            return 1;
        },
        [](lua_State* s) {
            stored = lua_tonumber(s, 2);
            return 0;
        });
    tolua_constant(L, "K", 3);
    tolua_endmodule(L);
    lua_pop(L, 1);
    EXPECT_EQ(run("vars.value = 4.5\n"
                  "assert(vars.value == 4.5 and vars.K == 3 and math.type(vars.K) == 'float')\n"
                  "vars.other = 1\n"
                  "assert(rawget(vars, 'other') == 1)"),
              "");
    EXPECT_EQ(stored, 4.5);
}

}  // namespace

namespace {

// tolua.cast re-types only proxies the runtime made, and only within their
// own class hierarchy: up always, down only to what the engine object really
// is. Anything else would let the next call read memory as the wrong object.
struct CastNode : stage2d::Ref {};
struct CastSprite : CastNode {};

TEST_F(ToluaTest, CastStaysWithinTheObjectsHierarchy) {
    lua_pushglobaltable(L);
    tolua_beginmodule(L, "cc");
    tolua_cclass(L, "Ref", "cc.Ref", "", nullptr);
    tolua_cclass(L, "CastNode", "cc.CastNode", "cc.Ref", nullptr);
    tolua_cclass(L, "CastSprite", "cc.CastSprite", "cc.CastNode", nullptr);
    tolua_cclass(L, "CastLabel", "cc.CastLabel", "cc.CastNode", nullptr);
    tolua_endmodule(L);
    lua_pop(L, 1);
    luaTypeByTypeInfoName[typeid(CastNode).name()] = "cc.CastNode";
    luaTypeByTypeInfoName[typeid(CastSprite).name()] = "cc.CastSprite";
    CastSprite sprite;
    CastNode node;
    // Both pushed under the base type, as a function declared to return it would.
    setGlobalProxy("spriteAsNode", static_cast<stage2d::Ref*>(&sprite), "cc.CastNode");
    setGlobalProxy("node", static_cast<stage2d::Ref*>(&node), "cc.CastNode");
    static int plain = 0, plainNode = 0, stale = 0;
    setGlobalProxy("plain", &plain, "cc.Sprite");  // not engine objects
    setGlobalProxy("plainNode", &plainNode, "cc.Node");
    setGlobalProxy("stale", &stale, "cc.Node");
    lua_getglobal(L, "stale");
    *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;  // its object was destroyed
    lua_pop(L, 1);
    EXPECT_EQ(run("local sprite = tolua.cast(spriteAsNode, 'cc.CastSprite')  -- down to what it is\n"
                  "assert(rawequal(sprite, spriteAsNode) and tolua.type(sprite) == 'cc.CastSprite')\n"
                  "assert(rawequal(tolua.cast(sprite, 'cc.CastNode'), sprite))  -- up keeps the derived type\n"
                  "assert(rawequal(tolua.cast(plain, 'cc.Node'), plain))\n"
                  "local refused = {\n"
                  "  {node, 'cc.CastSprite'},      -- down to what it is not\n"
                  "  {sprite, 'cc.CastLabel'},     -- a sibling\n"
                  "  {tolua.cast(node, 'cc.Ref'), 'cc.CastLabel'},\n"
                  "  {plainNode, 'cc.Sprite'},     -- down, with no way to know what it is\n"
                  "  {plain, 'cc.Other'},          -- another hierarchy\n"
                  "  {sprite, 'cc.Undeclared'},\n"
                  "  {io.stdout, 'cc.Node'},       -- foreign userdata\n"
                  "  {stale, 'cc.Sprite'}, {stale, 'cc.Node'},\n"
                  "  {cc.Node, 'cc.Node'},         -- a class table\n"
                  "  {{}, 'cc.Node'}, {1, 'cc.Node'}, {node, nil},\n"
                  "}\n"
                  "for i, case in ipairs(refused) do assert(tolua.cast(case[1], case[2]) == nil, i) end\n"
                  "-- A foreign userdata dressed in a class metatable is still not a proxy.\n"
                  "local file = io.tmpfile()\n"
                  "debug.setmetatable(file, debug.getregistry()['cc.Node'])\n"
                  "assert(tolua.cast(file, 'cc.Sprite') == nil)\n"
                  "assert(tolua.takeownership(file) == false)"),
              "");
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    luaTypeByTypeInfoName.erase(typeid(CastNode).name());
    luaTypeByTypeInfoName.erase(typeid(CastSprite).name());
}

// A class without a collector of its own (a singleton, an object owned by the
// engine) cannot be handed to the script's collector: the default collector
// would free() memory that new made, and the next getInstance would use it.
TEST_F(ToluaTest, OwnershipNeedsTheClassesOwnCollector) {
    static int singleton = 0;
    setGlobalProxy("instance", &singleton, "cc.Node");
    EXPECT_EQ(run("assert(tolua.takeownership(instance) == false)\n"
                  "assert(tolua.takeownership(io.stdout) == false)\n"
                  "instance = nil collectgarbage() collectgarbage()"),
              "");
    EXPECT_EQ(singleton, 0);  // still there (ASan reports a free of static memory)
}

// A class metatable made its own metatable by a script ends look-ups as
// "not found" instead of looping forever.
TEST_F(ToluaTest, CircularMetatableChainsEndTheWalk) {
    static int object = 0;
    setGlobalProxy("node", &object, "cc.Node");
    EXPECT_EQ(run("local mt = debug.getregistry()['cc.Node']\n"
                  "debug.setmetatable(mt, mt)\n"
                  "assert(node.missing == nil)\n"
                  "assert(cc.Node.missing == nil)\n"
                  "assert(tolua.getcfunction(node, 'missing') == nil)\n"
                  "node.field = 1 assert(node.field == 1)  -- peer fields still work\n"
                  "cc.Node.added = 2\n"
                  "assert(not pcall(function() return node + node end))"),
              "");
}

}  // namespace

namespace {

// A class registered before its base (or with a base no one declared) gets an
// empty base type instead of a nil metatable; registering the base later
// fills it, and the class then finds the base's functions.
TEST_F(ToluaTest, ClassesMayNameBasesNotDeclaredYet) {
    lua_pushglobaltable(L);
    tolua_beginmodule(L, "cc");
    tolua_cclass(L, "Late", "cc.Late", "cc.LateBase", nullptr);
    tolua_cclass(L, "LateBase", "cc.LateBase", "", nullptr);
    tolua_beginmodule(L, "LateBase");
    tolua_function(L, "answer", [](lua_State* s) {
        lua_pushinteger(s, 42);
        return 1;
    });
    tolua_endmodule(L);
    tolua_endmodule(L);
    lua_pop(L, 1);
    static int object = 0;
    setGlobalProxy("late", &object, "cc.Late");
    EXPECT_EQ(run("assert(late:answer() == 42 and tolua.iskindof(late, 'cc.LateBase'))"), "");
}

}  // namespace

namespace {

// Every state keeps its own record of the last change it saw: a change made
// natively in one state (written straight into a type metatable, then
// announced) must reach that state's remembered look-ups, from any of its
// coroutines, even when another state has looked methods up since.
TEST_F(ToluaTest, EachStateDropsItsOwnRememberedLookUps) {
    stage2d::test::ScriptHarness other;
    openWithTestClasses(other.L);
    int a = 0, b = 0;
    setGlobalProxy("sprite", &a, "cc.Sprite");
    tolua_pushusertype(other.L, &b, "cc.Sprite");
    lua_setglobal(other.L, "sprite");
    const char* inherited =
        "local fromCoroutine = coroutine.wrap(function() return sprite.staticOnBase() end)\n"
        "assert(fromCoroutine() == 7 and sprite.staticOnBase() == 7)";
    EXPECT_EQ(run(inherited), "");
    EXPECT_EQ(other.fullErrorOf(inherited), "");

    luaL_getmetatable(L, "cc.Sprite");
    lua_pushstring(L, "staticOnBase");
    lua_pushcfunction(L, [](lua_State* s) {
        lua_pushinteger(s, 9);
        return 1;
    });
    lua_rawset(L, -3);
    lua_pop(L, 1);
    tolua_classes_changed();

    EXPECT_EQ(other.fullErrorOf(inherited), "");  // unchanged there
    EXPECT_EQ(run("local fromCoroutine = coroutine.wrap(function() return sprite.staticOnBase() end)\n"
                  "assert(fromCoroutine() == 9 and sprite.staticOnBase() == 9)"),
              "");
}

// The type test behind every receiver and object argument: its answer for
// exact types, bases, foreign and plain userdata, at positive and negative
// indices, with the stack left as it was.
TEST_F(ToluaTest, UsertypeTestsLeaveTheStackAsTheyFoundIt) {
    int a = 0, b = 0;
    tolua_pushusertype(L, &a, "cc.Node");    // 1
    tolua_pushusertype(L, &b, "cc.Sprite");  // 2
    lua_newuserdata(L, sizeof(void*));       // 3: no metatable
    lua_pushlightuserdata(L, &a);            // 4
    tolua_pushusertype(L, &a, "cc.Other");   // 5: another hierarchy
    const struct {
        int index;
        const char* type;
        bool accepted;
    } cases[] = {
        {1, "cc.Node", true},   {2, "cc.Node", true},     {2, "cc.Sprite", true}, {1, "cc.Sprite", false},
        {3, "cc.Node", false},  {4, "cc.Node", false},    {5, "cc.Node", false},  {-4, "cc.Node", true},
        {-3, "cc.Node", false}, {-5, "cc.Sprite", false}, {-1, "cc.Other", true},
    };
    for (const auto& c : cases) {
        tolua_Error err{};
        EXPECT_EQ(tolua_isusertype(L, c.index, c.type, 0, &err) == 1, c.accepted) << c.index << ' ' << c.type;
        EXPECT_EQ(lua_gettop(L), 5) << c.index << ' ' << c.type;
    }
    // A table standing for an object is replaced in place by its proxy.
    lua_newtable(L);
    lua_pushvalue(L, 2);
    lua_setfield(L, -2, ".c_instance");
    tolua_Error err{};
    EXPECT_EQ(tolua_isusertype(L, -1, "cc.Node", 0, &err), 1);
    EXPECT_EQ(lua_gettop(L), 6);
    EXPECT_TRUE(lua_rawequal(L, 2, 6));
}

// The test that bound calls make of their receivers and object arguments with
// a type named in the program's text remembers its answers: asked again, and
// after the classes changed (a base added, a proxy re-typed), it still answers
// as the full test does.
TEST_F(ToluaTest, RememberedTypeTestsAnswerAsTheFullTest) {
    int a = 0, b = 0, c = 0;
    tolua_pushusertype(L, &a, "cc.Node");    // 1
    tolua_pushusertype(L, &b, "cc.Sprite");  // 2
    tolua_pushusertype(L, &c, "cc.Other");   // 3
    lua_newuserdata(L, sizeof(void*));       // 4: no metatable
    lua_pushlightuserdata(L, &a);            // 5
    lua_pushinteger(L, 1);                   // 6
    static constexpr const char* kTypes[] = {"cc.Node", "cc.Sprite", "cc.Other"};
    const auto expectSameAnswers = [&](const char* when) {
        for (int round = 0; round < 2; ++round) {
            for (int index = 1; index <= 6; ++index) {
                for (const char* type : kTypes) {
                    tolua_Error err{};
                    const bool full = tolua_isusertype(L, index, type, 0, &err) == 1;
                    EXPECT_EQ(tolua_detail::isUsertypeOfLiteral(L, index, lua_type(L, index), type), full)
                        << when << ", round " << round << ", value " << index << ", " << type;
                    EXPECT_EQ(lua_gettop(L), 6);
                }
            }
        }
    };
    expectSameAnswers("as registered");
    tolua_addbase(L, "cc.Other", "cc.Node");
    expectSameAnswers("with a base added");
    luaL_getmetatable(L, "cc.Sprite");
    lua_setmetatable(L, 1);
    expectSameAnswers("with a proxy re-typed");
}

// A coroutine the engine's state made before the runtime was opened reaches
// methods like any other (walking the classes: it has no remembered look-ups).
TEST_F(ToluaTest, ACoroutineMadeBeforeTheRuntimeOpensLooksMethodsUp) {
    lua_State* state = stage2d::createScriptState();
    ASSERT_NE(state, nullptr);
    lua_State* early = lua_newthread(state);
    lua_setglobal(state, "early");  // kept alive
    openWithTestClasses(state);
    int object = 0;
    tolua_pushusertype(state, &object, "cc.Sprite");
    lua_setglobal(state, "sprite");
    for (lua_State* thread : {early, state}) {
        ASSERT_EQ(luaL_loadstring(thread, "return sprite.staticOnBase() + #sprite:name()"), LUA_OK);
        ASSERT_EQ(lua_pcall(thread, 0, 1, 0), LUA_OK) << lua_tostring(thread, -1);
        EXPECT_EQ(lua_tointeger(thread, -1), 13);
        lua_pop(thread, 1);
    }
    lua_close(state);
}

// Finalizers that assign methods to a class run at collection steps in the
// middle of look-ups: once collection stops, every look-up answers what the
// classes hold now, never a place remembered before a finalizer's change.
TEST_F(ToluaTest, LookUpsStayRightWhenFinalizersChangeClassesMeanwhile) {
    int object = 0;
    setGlobalProxy("sprite", &object, "cc.Sprite");
    for (int pause = 0; pause < 20; pause += 4) {
        const std::string code =
            "local keys = {} for i = 0, 6 do keys[i] = 'k' .. i end\n"
            "for i = 0, 6 do cc.Node[keys[i]] = function() return 'base' end end\n"
            "for i = 1, 300 do\n"
            "  setmetatable({}, {__gc = function() cc.Sprite[keys[i % 7]] = function() return i end end})\n"
            "end\n"
            "collectgarbage('setpause', " +
            std::to_string(pause) +
            ")\n"
            "for round = 1, 300 do for i = 0, 6 do local _ = sprite[keys[i]] end end\n"
            "collectgarbage() collectgarbage() collectgarbage('stop')\n"
            "local sprites, nodes = getmetatable(cc.Sprite), getmetatable(cc.Node)\n"
            "for i = 0, 6 do\n"
            "  local now = rawget(sprites, keys[i]) or rawget(nodes, keys[i])\n"
            "  assert(sprite[keys[i]] == now, 'stale ' .. keys[i])\n"
            "end\n"
            "collectgarbage('restart') collectgarbage('setpause', 200)\n"
            "for i = 0, 6 do cc.Sprite[keys[i]] = nil end\n";
        EXPECT_EQ(run(code.c_str()), "") << "pause " << pause;
    }
}

}  // namespace
