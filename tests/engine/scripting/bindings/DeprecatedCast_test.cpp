#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/node/Node.h"

namespace {

// The deprecated cast takes bare and old-style class names, and keeps the
// runtime's restriction: only live proxies, only within their own hierarchy
// (and down only to what an engine object really is).
TEST_F(BindingTest, DeprecatedCastMapsClassNamesWithinTheHierarchy) {
    lua_pushglobaltable(L);
    tolua_beginmodule(L, "cc");
    tolua_cclass(L, "Node", "cc.Node", "", nullptr);
    tolua_cclass(L, "Sprite", "cc.Sprite", "cc.Node", nullptr);
    tolua_endmodule(L);
    lua_pop(L, 1);
    luaTypeByClassName["Node"] = "cc.Node";
    luaTypeByClassName["Sprite"] = "cc.Sprite";
    static int object = 0;
    tolua_pushusertype(L, &object, "cc.Sprite");
    lua_setglobal(L, "sprite");
    // A node that is no sprite: a real one, since cc.Node derives from cc.Ref
    // and a down cast reads what the object really is.
    object_to_luaval(L, "cc.Node", stage2d::Node::create());
    lua_setglobal(L, "node");
    lua_pushlightuserdata(L, &object);
    lua_setglobal(L, "light");

    EXPECT_EQ(run("assert(rawequal(tolua.cast(sprite, 'Node'), sprite))\n"
                  "assert(rawequal(tolua.cast(sprite, 'Sprite'), sprite))\n"
                  "assert(rawequal(tolua.cast(sprite, 'cc.Node'), sprite))\n"
                  "local refused = {\n"
                  "  {node, 'Sprite'},                   -- not what it is\n"
                  "  {sprite, 'UserDefault'},            -- another hierarchy\n"
                  "  {sprite, 'CCSprite'},               -- the bare rest names no script type\n"
                  "  {sprite, 'CC'}, {sprite, 'CCArray'}, {sprite, 5}, {sprite, nil}, {sprite, {}},\n"
                  "  {light, 'Sprite'},                  -- not a proxy\n"
                  "  {io.stdout, 'Sprite'},\n"
                  "  {cc.FileUtils:getInstance(), 'Sprite'},\n"
                  "}\n"
                  "for i, case in ipairs(refused) do assert(tolua.cast(case[1], case[2]) == nil, i) end\n"
                  "local fu = cc.FileUtils:getInstance()\n"
                  "assert(rawequal(tolua.cast(fu, 'FileUtils'), fu))"),
              "");
    luaTypeByClassName.erase("Node");
    luaTypeByClassName.erase("Sprite");
    lua_pushnil(L);
    lua_setglobal(L, "node");
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

}  // namespace
