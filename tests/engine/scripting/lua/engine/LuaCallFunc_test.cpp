// The script call-function action through the installed engine: its callback
// reaches the script function the registry holds for it, and a clone holds
// its own id for the same function.

#include "scripting/lua/LuaCallFunc.h"
#include "EngineFixture.h"
#include "scene/node/Node.h"
#include "scripting/lua/tolua/tolua.h"

namespace stage2d::test {
namespace {

using HandlerType = ScriptHandlerMgr::HandlerType;

class LuaCallFuncTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tolua_open(L);
        tolua_usertype(L, "cc.Ref");
        tolua_usertype(L, "cc.Node");
        lua_settop(L, 0);
    }

    // What the script binding hands in: run the action's own CALLFUNC handler
    // with the target node.
    LuaCallFunc::Callback scriptCallback() {
        return [this](LuaCallFunc* self, Node* target) {
            const int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(self, HandlerType::CALLFUNC);
            if (handler == 0) return;
            stack->pushObject(target, "cc.Node");
            stack->executeFunctionByHandler(handler, 1);
            stack->clean();
        };
    }

    static void run(LuaCallFunc* action, Node* node) {
        action->startWithTarget(node);
        action->update(1.0f);
    }
};

TEST_F(LuaCallFuncTest, TheScriptFunctionRunsForTheActionAndForItsIndependentClone) {
    Node* node = Node::create();
    node->setName("target");
    node->retain();
    LuaCallFunc* action = LuaCallFunc::create(scriptCallback());
    action->retain();
    const int id = functionId("return function(node) runs = (runs or 0) + 1; seen = node ~= nil end");
    ScriptHandlerMgr::getInstance()->addObjectHandler(action, id, HandlerType::CALLFUNC);

    run(action, node);
    EXPECT_EQ(global("runs"), "1");
    EXPECT_EQ(global("seen"), "true");

    LuaCallFunc* copy = action->clone();
    ASSERT_NE(copy, nullptr);
    copy->retain();
    const int copyId = ScriptHandlerMgr::getInstance()->getObjectHandler(copy, HandlerType::CALLFUNC);
    EXPECT_NE(copyId, 0);
    EXPECT_NE(copyId, id);

    // The original dies with a proxy, so its handler goes; the copy's stays.
    stack->pushObject(action, "cc.Ref");
    lua_settop(L, 0);
    action->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_FALSE(stack->pushFunctionByHandler(id));
    run(copy, node);
    EXPECT_EQ(global("runs"), "2");
    EXPECT_EQ(lua_gettop(L), 0);

    ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(copy);
    copy->release();
    node->release();
}

TEST_F(LuaCallFuncTest, ActionsThatNeverReachedAScriptLetTheirFunctionsGoWhenFreed) {
    // No proxy means no script-side clean-up: the action itself must drop its
    // handler, or a later object at the same address would inherit it.
    LuaCallFunc* action = LuaCallFunc::create(scriptCallback());
    const int id = functionId("return function() end");
    ScriptHandlerMgr::getInstance()->addObjectHandler(action, id, HandlerType::CALLFUNC);
    LuaCallFunc* copy = action->clone();
    ASSERT_NE(copy, nullptr);
    const int copyId = ScriptHandlerMgr::getInstance()->getObjectHandler(copy, HandlerType::CALLFUNC);
    ASSERT_TRUE(stack->pushFunctionByHandler(copyId));
    lua_settop(L, 0);

    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_FALSE(stack->pushFunctionByHandler(id));
    EXPECT_FALSE(stack->pushFunctionByHandler(copyId));
}

TEST_F(LuaCallFuncTest, WithoutAHandlerThereIsNoCloneAndTheCallbackSeesNothingToRun) {
    int calls = 0;
    LuaCallFunc* action = LuaCallFunc::create([&calls](LuaCallFunc*, Node*) { ++calls; });
    EXPECT_EQ(action->clone(), nullptr);
    run(action, nullptr);
    EXPECT_EQ(calls, 1);

    // A handler whose function id names no function anymore cannot be copied.
    ScriptHandlerMgr::getInstance()->addObjectHandler(action, 987654, HandlerType::CALLFUNC);
    EXPECT_EQ(action->clone(), nullptr);
    ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(action);
}

}  // namespace
}  // namespace stage2d::test
