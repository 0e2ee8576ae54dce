/*
 * Drives `cc.Node` from Lua and checks what its bindings return, change and refuse. Each test
 * passes a chunk to `run()` and compares the text that comes back: an empty string means the chunk
 * and its asserts went through, anything else is the error message. Locals end with their chunk,
 * so a value that a later chunk needs (`parent`, `node`, `called`) is a Lua global. One test also
 * calls the node's native methods between two chunks, to see what the script's setters left
 * behind.
 */
#include <string>

#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/node/Node.h"

namespace {

class NodeBindingTest : public BindingTest {
protected:
    void TearDown() override {
        // Drops whatever a test left on the Lua stack, then empties the current autorelease pool,
        // so nodes made with `create()` don't outlive the test that made them.
        lua_settop(L, 0);
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

// The child list keeps insertion order here: `d` goes in last with z order -1 and is still
// `children[4]`. Removing `b` and the child named 'named' takes the count from 4 to 2, leaving `a`
// and `d`. Tags come back as Lua floats, so 5 compares equal but `math.type` says 'float'.
// `parent` is never put under a running node, hence the attached count of 0.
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
    // Global, so that every case below and the final count work on the same node.
    run("parent = cc.Node:create()");
    struct Case {
        const char* code;
        const char* error;
    };
    // Refusals come in two forms. A method with several overloads falls through to its
    // argument-count message even when the count was right and only a type was wrong, so
    // `addChild(nil, 1, 2)` reports 3 while expecting 3. The others name the binding function. The
    // comparison is exact, including trailing spaces and newlines.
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
    // A refused `addChild` must leave nothing behind, the four-argument call with a valid node
    // included.
    EXPECT_EQ(run("assert(parent:getChildrenCount() == 0)"), "");
}

TEST_F(NodeBindingTest, CallbackSettersClearAndNeverCall) {
    auto* node = stage2d::Node::create();
    int nativeCalls = 0;
    // Set before the script runs, so the count can show that the script's setter displaced this
    // callback and did not just ignore the call.
    node->setOnExitCallback([&] { ++nativeCalls; });
    // Leaves the node on top of the Lua stack, where `lua_setglobal` pops it and names it for the
    // chunks.
    object_to_luaval(L, "cc.Node", node);
    lua_setglobal(L, "node");
    EXPECT_EQ(run("called = false\n"
                  "assert(rawequal(node:setOnExitCallback(function() called = true end), node))\n"
                  "node:setOnEnterCallback(function() called = true end)"),
              "");
    // Called by hand because the node has no parent or scene to enter and leave with; these are
    // the points where the callbacks would fire.
    node->onEnter();
    node->onExit();
    EXPECT_EQ(run("assert(called == false)"), "");
    EXPECT_EQ(nativeCalls, 0);  // the native callback was replaced by an empty one
}

// Values too wide for the native type wrap instead of failing: 300 - 256 = 44 for the opacity, and
// 65536 + 3 keeps its low 16 bits, 3. The world point is position plus scaled offset: 10 + 1 * 2 =
// 12 and 20 + 1 * 2 = 22.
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

namespace {

// Several setters take either plain numbers or a table. A bad number makes `setContentSize` return
// nil and keep the old width of 30. The enumeration stops at 'item2' because the handler then
// returns true, and the malformed pattern 'item[' neither raises an error nor calls the handler.
// In the 16-number matrix the translation is in the last four values, so the 7 moves y. The Lua
// comments inside the chunk need their `\n`, or they would swallow the code after them.
TEST_F(NodeBindingTest, HandWrittenExtras) {
    EXPECT_EQ(run("local n = cc.Node:create()\n"
                  "assert(rawequal(n:setContentSize(100, 50), n))\n"
                  "assert(n:getContentSize().width == 100)\n"
                  "n:setContentSize({width = 30, height = 40})\n"
                  "assert(n:getContentSize().height == 40)\n"
                  "assert(n:setContentSize('x', 1) == nil and n:getContentSize().width == 30)\n"
                  "n:setAnchorPoint(0.5, 0.25)\n"
                  "assert(n:getAnchorPoint().y == 0.25)\n"
                  "n:setPosition(3, 4)\n"
                  "local x, y = n:getPosition()\n"
                  "assert(x == 3 and y == 4)\n"
                  "-- enumerateChildren calls the handler until it returns true\n"
                  "for i = 1, 3 do local c = cc.Node:create(); c:setName('item' .. i); n:addChild(c) end\n"
                  "local seen = {}\n"
                  "assert(rawequal(n:enumerateChildren('item[0-9]', function(c)\n"
                  "  seen[#seen + 1] = c:getName(); return #seen == 2 end), n))\n"
                  "assert(#seen == 2 and seen[1] == 'item1' and seen[2] == 'item2')\n"
                  "n:enumerateChildren('item[', function() error('never') end)\n"
                  "-- the additional transform from an affine table or a matrix\n"
                  "local m = cc.Node:create()\n"
                  "m:setAdditionalTransform({a = 1, b = 0, c = 0, d = 1, tx = 5, ty = 0})\n"
                  "assert(m:convertToWorldSpace({x = 0, y = 0}).x == 5)\n"
                  "m:setAdditionalTransform({1,0,0,0, 0,1,0,0, 0,0,1,0, 0,7,0,1})\n"
                  "assert(m:convertToWorldSpace({x = 0, y = 0}).y == 7)\n"
                  "m:setRotationQuat({x = 0, y = 0, z = 0, w = 1})\n"
                  "assert(m:getRotation() == 0)"),
              "");
    struct Case {
        const char* code;
        const char* error;
    };
    // A single argument of the wrong shape, such as a table that is neither affine nor a full
    // matrix, also ends in the count message, which then reads 1 while expecting 1.
    const Case cases[] = {
        {"cc.Node:create():setAdditionalTransform({1, 2})",
         "cc.Node:setAdditionalTransform has wrong number of arguments: 1, was expecting 1 \n"},
        {"cc.Node:create():setRotationQuat(5)",
         "cc.Node:setRotationQuat has wrong number of arguments: 1, was expecting 1 \n"},
        {"cc.Node:create():enumerateChildren('x')",
         "enumerateChildren has wrong number of arguments: 1, was expecting 2 \n"},
        {"cc.Node:create():getPosition(1, 2, 3)",
         "cc.Node:getPosition function in Node has wrong number of arguments: 3, was expecting 0\n"},
        {"cc.Node:create():registerScriptHandler()",
         "cc.Node:registerScriptHandler has wrong number of arguments: 0, was expecting 1\n"},
        {"cc.Node:create():setContentSize()",
         "cc.Node:setContentSize has wrong number of arguments: 0, was expecting 1 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.error);
    }
}

// A recursive search ("//name") whose handler changes the lists the search
// walks (the root's, an ancestor's of the match): the search calls the
// nodes that stood where it looked when it got there, and never walks a list
// the handler changed.
TEST_F(NodeBindingTest, ARecursiveSearchSurvivesAHandlerThatChangesItsLists) {
    // Each change is spliced into the handler's own chunk, so it can use the locals `root`, `a`,
    // `b` and `c`. A fresh tree is built for every change.
    for (const char* change : {"root:removeAllChildren()", "a:removeFromParent()",
                               "root:addChild(cc.Node:create()) root:addChild(cc.Node:create())",
                               "b:removeFromParent() root:removeChild(c)"}) {
        SCOPED_TRACE(change);
        // Every match is a grandchild of `root`, so two child lists are in use when the handler
        // runs. The change is made once, on the first match, and returning false lets the search
        // go on. At least one call must happen, as the change itself depends on it, and at most
        // three, since only three nodes are named 'x' and the added ones have no name. The exact
        // number is left open.
        EXPECT_EQ(run(std::string("local root = cc.Node:create()\n"
                                  "local a, b, c = cc.Node:create(), cc.Node:create(), cc.Node:create()\n"
                                  "root:addChild(a) root:addChild(b) root:addChild(c)\n"
                                  "for _, parent in ipairs({a, b, c}) do\n"
                                  "  local x = cc.Node:create() x:setName('x') parent:addChild(x)\n"
                                  "end\n"
                                  "local seen = 0\n"
                                  "root:enumerateChildren('//x', function()\n"
                                  "  seen = seen + 1\n"
                                  "  if seen == 1 then ") +
                      change +
                      " end\n"
                      "  return false\n"
                      "end)\n"
                      "assert(seen >= 1 and seen <= 3, seen)"),
                  "");
    }
}

}  // namespace
