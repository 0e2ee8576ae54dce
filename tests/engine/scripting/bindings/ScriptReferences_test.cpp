// A script gives back only the references it holds: its retains, and the
// references handed to it with an object (an image a render texture makes
// for it, a request whose collector gave its reference up). A release beyond
// them is refused with a script error naming the class, and changes nothing;
// the object lives on as its other owners keep it (freed, the owner would
// read it freed when it lets go).
#include <gtest/gtest.h>

#include <string>

#include "engine/scripting/ProgramSceneFixture.h"

namespace {

// refused(object, class): the release is refused, with the class named, and
// the count is what it was.
const char* const kRefused =
    "function refused(object, class)\n"
    "  local before = object:getReferenceCount()\n"
    "  local ok, message = pcall(object.release, object)\n"
    "  assert(not ok, class .. ': the release went through')\n"
    "  assert(message:find(class .. ': release without a matching retain', 1, true), message)\n"
    "  assert(object:getReferenceCount() == before, class .. ': the refusal changed the count')\n"
    "end";

struct Shape {
    const char* name;
    const char* code;
};

// Each shape ends with the objects' owners letting go and a frame drawn: the
// objects then go, and nothing reads them freed.
const Shape kBeyondTheScriptsReferences[] = {
    {"made and released, never retained",
     "local n = cc.Node:create()\n"
     "refused(n, 'cc.Node')\n"
     "drain() frame()\n"
     "assert(tolua.isnull(n))"},
    {"retained once, released twice",
     "local s = cc.Sprite:create()\n"
     "s:retain() s:release()\n"
     "refused(s, 'cc.Sprite')\n"
     "drain() frame()\n"
     "assert(tolua.isnull(s))"},
    {"a child in the tree",
     "local parent = cc.Node:create() scene:addChild(parent)\n"
     "local child = cc.Sprite:create() parent:addChild(child)\n"
     "refused(child, 'cc.Sprite')\n"
     "drain() frame()\n"
     "assert(child:getParent() == parent)\n"
     "parent:removeFromParent() frame()\n"
     "assert(tolua.isnull(child) and tolua.isnull(parent))"},
    {"a running action",
     "local node = cc.Node:create() scene:addChild(node)\n"
     "local move = cc.MoveBy:create(1, {x = 10, y = 0}) node:runAction(move)\n"
     "refused(move, 'cc.MoveBy')\n"
     "drain() frame() frame()\n"
     "assert(move:getTarget() == node and node:getNumberOfRunningActions() == 1)\n"
     "node:removeFromParent() frame()\n"
     "assert(tolua.isnull(move) and tolua.isnull(node))"},
    {"a second and third release while its commands are queued (a hand visit)",
     "local s = cc.Sprite:create() s:retain() drain()\n"
     "s:retain() s:visit() s:release() s:release()\n"
     "refused(s, 'cc.Sprite') refused(s, 'cc.Sprite')\n"
     "frame()\n"
     "assert(tolua.isnull(s))"},
    {"a second and third release while its commands are queued (a capture)",
     "local s = cc.LayerColor:create({r = 255, g = 0, b = 0, a = 255}, 8, 8) s:retain()\n"
     "local rt = cc.RenderTexture:create(16, 16) rt:begin() s:visit() rt:endToLua()\n"
     "s:release()\n"
     "refused(s, 'cc.LayerColor') refused(s, 'cc.LayerColor')\n"
     "drain() frame()\n"
     "assert(tolua.isnull(s))"},
    {"from a coroutine, the references the main chunk took",
     "local n = cc.Node:create() n:retain()\n"
     "assert(coroutine.resume(coroutine.create(function() n:release() refused(n, 'cc.Node') end)))\n"
     "drain()\n"
     "assert(tolua.isnull(n))"},
};

using ScriptReferencesTest = ProgramSceneTest;

TEST_F(ScriptReferencesTest, AReleaseBeyondTheScriptsOwnReferencesIsRefused) {
    ASSERT_EQ(run(kRefused), "");
    for (const Shape& shape : kBeyondTheScriptsReferences) {
        EXPECT_EQ(run(shape.code), "") << shape.name;
    }
}

// The references handed to the script with an object are the script's to end.
TEST_F(ScriptReferencesTest, AReferenceHandedWithTheObjectIsTheScripts) {
    ASSERT_EQ(run(kRefused), "");
    EXPECT_EQ(run("local rt = cc.RenderTexture:create(4, 4)\n"
                  "local image = rt:newImage()\n"
                  "image:retain() image:release()\n"
                  "image:release()\n"
                  "assert(tolua.isnull(image))\n"
                  "local kept = rt:newImage(false)\n"
                  "drain() frame()\n"
                  "assert(kept:getReferenceCount() == 1)\n"
                  "kept:release()\n"
                  "assert(tolua.isnull(kept))"),
              "");
}

// A request made with "new" belongs to its proxy's collector; given up with
// tolua.releaseownership, the reference is the script's, and
// tolua.takeownership hands one of the script's references back.
TEST_F(ScriptReferencesTest, ARequestsReferenceIsTheCollectorsUntilTheScriptTakesIt) {
    ASSERT_EQ(run(kRefused), "");
    EXPECT_EQ(run("local owned = cc.XMLHttpRequest:new()\n"
                  "refused(owned, 'cc.XMLHttpRequest')\n"
                  "owned = nil collectgarbage()\n"
                  // Given up: the script ends it, and its proxy knows.
                  "local given = cc.XMLHttpRequest:new()\n"
                  "assert(tolua.releaseownership(given))\n"
                  "given:release()\n"
                  "assert(tolua.isnull(given))\n"
                  "assert(not pcall(given.open, given, 'GET', 'http://127.0.0.1:1/'))\n"
                  // Given up and taken back: the collector's again.
                  "local back = cc.XMLHttpRequest:new()\n"
                  "assert(tolua.releaseownership(back) and tolua.takeownership(back))\n"
                  "refused(back, 'cc.XMLHttpRequest')\n"
                  "back = nil collectgarbage()\n"
                  // Only one of the script's own references goes to the
                  // collector: this one is a node's.
                  "local node = cc.Node:create() node:retain()\n"
                  "local held = cc.XMLHttpRequest:new()\n"
                  "assert(tolua.releaseownership(held))\n"
                  "node:setUserObject(held)\n"
                  "held:release()\n"
                  "assert(not tolua.takeownership(held))\n"
                  "held = nil collectgarbage()\n"
                  "node:release() drain()"),
              "");
}

}  // namespace
