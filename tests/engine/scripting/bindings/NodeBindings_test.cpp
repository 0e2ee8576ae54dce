#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/node/Node.h"

namespace {

class NodeBindingTest : public BindingTest {
protected:
    void TearDown() override {
        lua_settop(L, 0);
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(NodeBindingTest, ChildrenByTagNameAndOrder) {
    EXPECT_EQ(run("local parent = cc.Node:create()\n"
                  "assert(#parent:getChildren() == 0)\n"
                  "local a, b, c, d = cc.Node:create(), cc.Node:create(), cc.Node:new(), cc.Node:create()\n"
                  "assert(rawequal(parent:addChild(a), parent))\n"
                  "parent:addChild(b, 1, '5')\n"      // a numeric string is a tag
                  "parent:addChild(c, 1, 'named')\n"  // any other string a name
                  "parent:addChild(d, -1)\n"
                  "assert(parent:getChildByTag(5) == b and b:getTag() == 5 and math.type(b:getTag()) == 'float')\n"
                  "assert(parent:getChildByName('named') == c and c:getParent() == parent)\n"
                  "local children = parent:getChildren()\n"
                  "assert(#children == 4 and children[1] == a and children[4] == d)\n"
                  "assert(parent:getChildrenCount() == 4)\n"
                  "parent:removeChild(b)\n"
                  "parent:removeChildByName('named', false)\n"
                  "assert(parent:getChildrenCount() == 2 and b:getParent() == nil)\n"
                  "parent:removeAllChildren()\n"
                  "assert(parent:getChildrenCount() == 0)\n"
                  "assert(cc.Node:getAttachedNodeCount() == 0)"),
              "");
}

TEST_F(NodeBindingTest, NilOrForeignChildrenAreRefused) {
    run("parent = cc.Node:create()");
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"parent:addChild(nil)", "cc.Node:addChild has wrong number of arguments: 1, was expecting 3 \n"},
        {"parent:addChild(nil, 1, 2)", "cc.Node:addChild has wrong number of arguments: 3, was expecting 3 \n"},
        {"parent:addChild(cc.Node:create(), 1, 2, 3)",
         "cc.Node:addChild has wrong number of arguments: 4, was expecting 3 \n"},
        {"parent:addChild(cc.GLProgram:new())",
         "cc.Node:addChild has wrong number of arguments: 1, was expecting 3 \n"},
        {"parent:removeChild(nil)", "invalid arguments in function 'lua_stage2d_Node_removeChild'"},
        {"parent:removeChild(cc.Node:create(), 'x')", "invalid arguments in function 'lua_stage2d_Node_removeChild'"},
        {"parent:reorderChild(nil, 1)", "invalid arguments in function 'lua_stage2d_Node_reorderChild'"},
        {"parent:setRotation('x')", "invalid arguments in function 'lua_stage2d_Node_setRotation'"},
        {"parent:setCameraMask({})", "invalid arguments in function 'lua_stage2d_Node_setCameraMask'"},
        {"parent:setOnExitCallback()",
         "cc.Node:setOnExitCallback has wrong number of arguments: 0, was expecting 1 \n"},
        {"parent:setPosition()", "cc.Node:setPosition has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.Node:create(1)", "cc.Node:create has wrong number of arguments: 1, was expecting 0\n "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.error);
    }
    EXPECT_EQ(run("assert(parent:getChildrenCount() == 0)"), "");
}

TEST_F(NodeBindingTest, CallbackSettersClearAndNeverCall) {
    auto* node = stage2d::Node::create();
    int nativeCalls = 0;
    node->setOnExitCallback([&] { ++nativeCalls; });
    object_to_luaval(L, "cc.Node", node);
    lua_setglobal(L, "node");
    EXPECT_EQ(run("called = false\n"
                  "assert(rawequal(node:setOnExitCallback(function() called = true end), node))\n"
                  "node:setOnEnterCallback(function() called = true end)"),
              "");
    node->onEnter();
    node->onExit();
    EXPECT_EQ(run("assert(called == false)"), "");
    EXPECT_EQ(nativeCalls, 0);  // the native callback was replaced by an empty one
}

TEST_F(NodeBindingTest, NumbersNarrowAndTransformsReadBack) {
    EXPECT_EQ(run("local n = cc.Node:create()\n"
                  "n:setOpacity(300)\n"  // low 8 bits
                  "assert(n:getOpacity() == 44)\n"
                  "n:setCameraMask(65536 + 3)\n"
                  "assert(n:getCameraMask() == 3)\n"
                  "n:setPosition(10, 20)\n"
                  "n:setScale(2)\n"
                  "local p = n:convertToWorldSpace({x = 1, y = 1})\n"
                  "assert(p.x == 12 and p.y == 22)\n"
                  "n:setPosition({x = 3, y = 4})\n"
                  "assert(n:getPositionX() == 3 and n:getPositionY() == 4)\n"
                  "assert(n:getDescription() == '<Node | Tag = -1')"),
              "");
}

}  // namespace
