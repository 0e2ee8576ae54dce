// Real nodes reaching their script handlers through the installed engine.

#include "EngineFixture.h"
#include "scene/node/Node.h"
#include "scripting/lua/ComponentLua.h"
#include "scripting/lua/tolua/tolua.h"
#include "support/ScratchFolder.h"

namespace stage2d::test {
namespace {

using NodeEventsTest = EngineTest;

TEST_F(NodeEventsTest, ANodesLifeCycleReachesItsHandlerAndItsScriptComponent) {
    // The type names are registered before a component or node is handed to Lua under them. The
    // stack is then emptied so that the height checks start from 0.
    tolua_open(L);
    tolua_usertype(L, "cc.ComponentLua");
    tolua_usertype(L, "cc.Ref");
    lua_settop(L, 0);
    ScratchFolder folder;
    folder.write("part.lua", "return {onEnter = function() log = (log or '') .. 'component;' end}");

    Node* node = Node::create();
    // Keeps the node alive until the explicit release at the end of the test.
    node->retain();
    const int id = functionId("return function(name) log = (log or '') .. name .. ';' end");
    ScriptHandlerMgr::getInstance()->addObjectHandler(node, id, ScriptHandlerMgr::HandlerType::NODE);
    ASSERT_TRUE(node->addComponent(ComponentLua::create(folder.file("part.lua"))));

    // The component's script runs before the node's own handler, so "component;" comes first in
    // the log. It defines only onEnter, and the later events add nothing for it.
    node->onEnter();
    node->onEnterTransitionDidFinish();
    node->onExitTransitionDidStart();
    node->onExit();
    node->cleanup();
    EXPECT_EQ(global("log"), "component;enter;enterTransitionFinish;exitTransitionStart;exit;cleanup;");
    EXPECT_EQ(lua_gettop(L), 0);

    // A node the scripts know takes its handlers with it when it dies.
    stack->pushObject(node, "cc.Ref");
    lua_pop(L, 1);
    node->removeAllComponents();
    node->release();
    // The handler is expected to be gone only after both the release and the clearing of the pool.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_FALSE(stack->pushFunctionByHandler(id));
}

}  // namespace
}  // namespace stage2d::test
