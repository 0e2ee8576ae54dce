// Lua finalizers run by a collector step inside a bound call: any allocation
// the call makes (a number converted to a string, the first proxy of an
// object) may take the step. A finalizer that drops the last owner of the
// receiver, or of the object the call is about to push, must not leave the
// call on freed memory or the script with a proxy of freed memory (the suite
// runs under ASan).

#include <gtest/gtest.h>

#include <string>

#include "SceneBindingFixture.h"
#include "engine/effects/SkeletonNodeTestSupport.h"
#include "support/ScratchFolder.h"

namespace {

class FinalizersInBoundCallsTest : public SceneBindingTest {
protected:
    void SetUp() override {
        SceneBindingTest::SetUp();
        // armFinalizer(f): makes the next allocation's collector step run f.
        // Two finalizable tables become garbage; the step that ends the mark
        // phase runs the newer one (a decoy) alone, so f is left pending, and
        // "restart" makes the very next allocation take a step, which runs it.
        ASSERT_EQ(run("function armFinalizer(f)\n"
                      "  collectgarbage()\n"
                      "  local decoyRan = false\n"
                      "  setmetatable({}, {__gc = f})\n"
                      "  setmetatable({}, {__gc = function() decoyRan = true end})\n"
                      "  repeat collectgarbage('step', 0) until decoyRan\n"
                      "  collectgarbage('restart')\n"
                      "end"),
                  "");
    }
};

TEST_F(FinalizersInBoundCallsTest, TheReceiverOutlivesAFinalizerThatDropsItsLastOwner) {
    // The child is held only by its parent; converting the number to the
    // name's text allocates, and the finalizer removes the child then.
    EXPECT_EQ(run("local parent = cc.Node:create()\n"
                  "parent:retain()\n"
                  "local child = cc.Node:create()\n"
                  "parent:addChild(child)\n"
                  "drain()\n"
                  "local setName = child.setName\n"
                  "local removed = false\n"
                  "armFinalizer(function() parent:removeChild(child) removed = true end)\n"
                  "assert(rawequal(setName(child, 987654321.25), child))\n"
                  "assert(removed and parent:getChildrenCount() == 0)\n"
                  "assert(tolua.isnull(child))\n"
                  "parent:release()"),
              "");
}

// Hand-written functions that read their receiver themselves and then
// convert an argument that allocates (a number to a string): the receiver is
// held only by its owner (a parent node, a node's user object), and the
// finalizer that conversion runs takes it from that owner. The call goes on
// with its receiver alive, as a generated one does; right after it the
// receiver is gone.
TEST_F(FinalizersInBoundCallsTest, HandWrittenFunctionsKeepTheirReceiver) {
    stage2d::test::ScratchFolder folder;
    stage2d::test::writeSkeletonFiles(folder, stage2d::test::kTestSkeletonJson);
    ASSERT_EQ(run("skeletonFile = '" + folder.file("skeleton.json") + "'; atlasFile = '" + folder.file("parts.json") +
                  "'\n"
                  // fn(target, ...) with `owner` dropping the target from a finalizer.
                  "function callWhileDropped(owner, target, drop, fn, ...)\n"
                  "  owner:retain()\n"
                  "  drain()\n"
                  "  local inCall, ranInside = false, false\n"
                  "  armFinalizer(function() ranInside = inCall; drop() end)\n"
                  "  inCall = true\n"
                  "  local ok, result = pcall(fn, target, ...)\n"
                  "  inCall = false\n"
                  "  owner:release()\n"
                  "  assert(ranInside, 'the finalizer ran outside the call')\n"
                  "  assert(ok, result)\n"
                  "  drain()\n"
                  "  assert(tolua.isnull(target), 'the receiver outlived the call')\n"
                  "  return result\n"
                  "end\n"
                  "function inParent(child, fn, ...)\n"
                  "  local parent = cc.Node:create()\n"
                  "  parent:addChild(child)\n"
                  "  return callWhileDropped(parent, child, function() parent:removeAllChildren() end, fn, ...)\n"
                  "end\n"
                  "function asUserObject(object, fn, ...)\n"
                  "  local owner = cc.Node:create()\n"
                  "  owner:setUserObject(object)\n"
                  "  return callWhileDropped(owner, object, function() owner:setUserObject(nil) end, fn, ...)\n"
                  "end"),
              "");
    struct Case {
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        {"SkeletonAnimation:setAnimation",
         "inParent(sp.SkeletonAnimation:create(skeletonFile, atlasFile),\n"
         "         sp.SkeletonAnimation.setAnimation, 0, 12345, false)"},
        {"SkeletonAnimation:addAnimation",
         "inParent(sp.SkeletonAnimation:create(skeletonFile, atlasFile),\n"
         "         sp.SkeletonAnimation.addAnimation, 0, 12345, true, 0.5)"},
        {"CCString:compare", "assert(asUserObject(CCString:create('abc'), CCString.compare, 987654.25) > 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.code), "");
    }
}

TEST_F(FinalizersInBoundCallsTest, AnObjectFreedRightAfterItsFirstProxyIsMadeReachesTheScriptAsGone) {
    struct Case {
        const char* name;
        const char* code;
    };
    // Each makes an engine-made object's first proxy; the collector step its
    // allocation made due runs right after the push (never inside it), and
    // the finalizer drops that object's last owner.
    const Case cases[] = {
        // The item's label, made by the item: the finalizer takes it out.
        {"a label the finalizer replaces",
         "local item = cc.MenuItemFont:create('x')\n"
         "item:retain()\n"
         "drain()\n"
         "local getLabel = item.getLabel\n"
         "armFinalizer(function() item:setLabel(nil) end)\n"
         "local label = getLabel(item)\n"
         "local allocate = {}\n"
         "assert(label ~= nil and tolua.isnull(label))\n"
         "assert(item:getLabel() == nil)\n"
         "item:release()"},
        // A button's inner renderer: the finalizer removes the button (held
        // only by its parent), which goes with its renderers after the call.
        {"a button's renderer, the button removed",
         "local parent = cc.Node:create()\n"
         "parent:retain()\n"
         "local button = ccui.Button:create()\n"
         "parent:addChild(button)\n"
         "drain()\n"
         "local getRenderer = button.getRendererNormal\n"
         "armFinalizer(function() parent:removeAllChildren() end)\n"
         "local renderer = getRenderer(button)\n"
         "local allocate = {}\n"
         "assert(renderer ~= nil and tolua.isnull(renderer) and tolua.isnull(button))\n"
         "parent:release()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.code), "");
    }
}

}  // namespace

namespace {

// A child's cleanup handler that runs while its parent's destructors remove
// it: the parent's proxy is still found (the script kept it), but the parent
// is no longer whole, so a call on it or with it is refused as on a gone
// object instead of running on a half-destroyed one.
TEST_F(FinalizersInBoundCallsTest, AnObjectWhoseDestructorsRunIsRefusedAsGone) {
    EXPECT_EQ(run("local list = ccui.ListView:create()\n"
                  "local child = ccui.Layout:create()\n"
                  "list:pushBackCustomItem(child)\n"
                  "local outcomes = {}\n"
                  "child:registerScriptHandler(function(event)\n"
                  "  if event ~= 'cleanup' then return end\n"
                  "  outcomes[#outcomes + 1] = select(2, pcall(list.setBackGroundColorVector, list, {x = 1, y = 0}))\n"
                  "  outcomes[#outcomes + 1] = select(2, pcall(child.addChild, child, list))\n"
                  "end)\n"
                  "drain()\n"
                  "collectgarbage()\n"
                  "assert(#outcomes == 2, #outcomes)\n"
                  "assert(outcomes[1]:find('no longer exists'), outcomes[1])\n"
                  "assert(type(outcomes[2]) == 'string', 'a dying list was added')\n"
                  "assert(tolua.isnull(list) and tolua.isnull(child))"),
              "");
}

}  // namespace

namespace {

// A finalizer that raises: Lua raises its error where the collector step ran,
// which may be engine code working on the script state outside a protected
// call (pushing a callback's values, making or clearing a proxy). The error
// must not unwind through that code: what it holds is given back and what it
// was changing is finished; the error is reported where the script can get it.
TEST_F(FinalizersInBoundCallsTest, AFinalizerThatRaisesNeverUnwindsThroughEngineCode) {
    struct Case {
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        // The exit event's name is pushed for the child's handler while the
        // parent takes the child out.
        {"a node event's name, pushed during a removal",
         "local parent = cc.Node:create()\n"
         "scene:addChild(parent)\n"
         "local child = cc.Node:create()\n"
         "child:retain()\n"
         "local events = 0\n"
         "child:registerScriptHandler(function() events = events + 1 end)\n"
         "parent:addChild(child)\n"
         "drain()\n"
         "collectgarbage()\n"
         "local remove = child.removeFromParent\n"
         "local function removeThenAllocate() remove(child) return {} end\n"
         "armFinalizer(function() error('finalizer fails') end)\n"
         "local ok, message = pcall(removeThenAllocate)\n"
         "assert(not ok and message:find('finalizer fails'), message)\n"
         "assert(child:getParent() == nil and parent:getChildrenCount() == 0, 'the removal was left half done')\n"
         "parent:addChild(child)\n"
         "assert(child:getParent() == parent)\n"
         "scene:removeChild(parent)\n"
         "child:release()"},
        // The push of an engine-made object's first proxy holds the object.
        {"a button's renderer, its first proxy made",
         "local button, control = ccui.Button:create(), ccui.Button:create()\n"
         "button:retain()\n"
         "control:retain()\n"
         "drain()\n"
         "local getRenderer = button.getRendererNormal\n"
         "local function getThenAllocate() local renderer = getRenderer(button) return {} end\n"
         "armFinalizer(function() error('finalizer fails') end)\n"
         "local ok, message = pcall(getThenAllocate)\n"
         "assert(not ok and message:find('finalizer fails'), message)\n"
         "local expected = control:getRendererNormal():getReferenceCount()\n"
         "local count = button:getRendererNormal():getReferenceCount()\n"
         "assert(count == expected, 'the push kept a reference: ' .. count .. ' for ' .. expected)\n"
         "button:release()\n"
         "control:release()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.code), "");
    }
}

}  // namespace

namespace {

// A list the engine keeps, pushed to a script while finalizers change it: the
// push allocates (a table, each entry's first proxy or string), and the
// collector's steps there may run a finalizer that grows the list (its storage
// moves) or empties it (its elements go). The script gets the list as it was
// when the push began, each object alive through the call.
struct ChangingList {
    const char* name;
    const char* make;   // sets `list`, the object that keeps the list
    const char* get;    // returns the pushed list
    const char* grow;   // adds to the list (or replaces it with a longer one)
    const char* empty;  // empties it
    const char* entry;  // what an entry is compared by (`e` an entry)
};

const ChangingList kChangingLists[] = {
    {"a node's children",
     "list = cc.Node:create() list:retain()\n"
     "for i = 1, 16 do list:addChild(cc.Node:create()) end",
     "list:getChildren()", "list:addChild(cc.Node:create())", "list:removeAllChildren()", "e"},
    {"a list view's items",
     "list = ccui.ListView:create() list:retain()\n"
     "for i = 1, 16 do list:pushBackCustomItem(ccui.Layout:create()) end",
     "list:getItems()", "list:pushBackCustomItem(ccui.Layout:create())", "list:removeAllItems()", "e"},
    {"an animation's frames",
     "texture = cc.RenderTexture:create(8, 8) texture:retain()\n"
     "spriteFrame = cc.SpriteFrame:createWithTexture(texture:getSprite():getTexture(),\n"
     "                                               {x = 0, y = 0, width = 4, height = 4})\n"
     "spriteFrame:retain()\n"
     "list = cc.Animation:create() list:retain()\n"
     "for i = 1, 16 do list:addSpriteFrame(spriteFrame) end",
     "list:getFrames()", "list:addSpriteFrame(spriteFrame)", "list:setFrames({})", "e"},
    {"a sprite batch's descendants",
     "texture = cc.RenderTexture:create(8, 8) texture:retain()\n"
     "list = cc.SpriteBatchNode:createWithTexture(texture:getSprite():getTexture()) list:retain()\n"
     "function sprite() return cc.Sprite:createWithTexture(list:getTexture()) end\n"
     "for i = 1, 16 do list:addChild(sprite()) end",
     "list:getDescendants()", "list:addChild(sprite())", "list:removeAllChildren()", "e"},
    {"a tile group's objects (values)",
     "function objects(n) local t = {} for i = 1, n do t[i] = {name = 'object ' .. i} end return t end\n"
     "list = cc.TMXObjectGroup:new() list:retain() list:setObjects(objects(16))",
     "list:getObjects()", "list:setObjects(objects(#list:getObjects() + 16))", "list:setObjects({})", "e.name"},
    {"a layer record's properties (a map of values)",
     "function properties(n) local t = {} for i = 1, n do t[string.format('k%04d', i)] = 'v' .. i end return t end\n"
     "function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end\n"
     "list = cc.TMXLayerInfo:new() list:retain() list:setProperties(properties(16))",
     "(function() local keys = {} for k in pairs(list:getProperties()) do keys[#keys + 1] = k end\n"
     "            table.sort(keys) return keys end)()",
     "local n = count(list:getProperties()) list:setProperties({}) list:setProperties(properties(n + 16))",
     "list:setProperties({})", "e"},
    {"the search paths (strings)",
     "files = cc.FileUtils:getInstance() searchPaths = files:getSearchPaths()\n"
     "added = 0\n"
     "function addPath() added = added + 1 files:addSearchPath(scratch .. '/p' .. added .. '/') end\n"
     "files:setSearchPaths({}) for i = 1, 16 do addPath() end\n"
     "list = {release = function() files:setSearchPaths(searchPaths) end}",
     "files:getSearchPaths()", "addPath()", "files:setSearchPaths({})", "e"},
};

// The collector takes a whole cycle, finalizers included, at every one of
// its steps while the call runs, and a finalizer runs `change(run)` at each
// cycle: it re-arms itself for the next one. (Where the engine pauses the
// collector, it runs only after the call.)
const char* const kWhileFinalizersChange =
    "function whileFinalizersChange(change, call)\n"
    "  local active, runs = true, 0\n"
    "  local function arm()\n"
    "    setmetatable({}, {__gc = function()\n"
    "      if not active then return end\n"
    "      runs = runs + 1\n"
    "      change(runs)\n"
    "      arm()\n"
    "    end})\n"
    "  end\n"
    "  collectgarbage('setpause', 0)\n"
    "  collectgarbage('setstepmul', 1000000)\n"
    "  collectgarbage()  -- ends with the next cycle due at once\n"
    "  arm()\n"
    "  local ok, result = pcall(call)\n"
    "  collectgarbage()  -- the finalizer armed last runs now if not before\n"
    "  active = false\n"
    "  collectgarbage('setpause', 200)\n"
    "  collectgarbage('setstepmul', 200)\n"
    "  collectgarbage()\n"
    "  assert(ok, result)\n"
    "  assert(runs > 0, 'no finalizer ran')\n"
    "  return result\n"
    "end\n"
    "function entries(list, key)\n"
    "  local t = {}\n"
    "  for i, e in ipairs(list) do t[i] = key(e) end\n"
    "  return t\n"
    "end\n"
    // Whether `long` starts with all of `short`.
    "function startsWith(long, short)\n"
    "  if #long < #short then return false end\n"
    "  for i, e in ipairs(short) do\n"
    "    if not (rawequal(long[i], e) or long[i] == e) then return false end\n"
    "  end\n"
    "  return true\n"
    "end\n"
    "function same(a, b) return #a == #b and startsWith(a, b) end";

// Grown at every collector step; emptied at one of the first steps (one of
// them falls inside the walk, after its first entries).
constexpr int kEmptyingSteps = 6;

TEST_F(FinalizersInBoundCallsTest, AListPushedWhileFinalizersChangeItIsTheListAsItWas) {
    stage2d::test::ScratchFolder folder;
    ASSERT_EQ(run("scratch = '" + folder.path().string() + "'"), "");
    ASSERT_EQ(run(kWhileFinalizersChange), "");
    for (const ChangingList& c : kChangingLists) {
        SCOPED_TRACE(c.name);
        for (int emptyAt = 0; emptyAt <= kEmptyingSteps; ++emptyAt) {
            SCOPED_TRACE(emptyAt == 0 ? "grown" : "emptied at step " + std::to_string(emptyAt));
            const std::string change =
                emptyAt == 0 ? std::string("function() ") + c.grow + " end"
                             : "function(run) if run == " + std::to_string(emptyAt) + " then " + c.empty + " end end";
            ASSERT_EQ(run(c.make), "");
            EXPECT_EQ(run(std::string("local function key(e) return ") + c.entry +
                          " end\n"
                          "local before = entries(" +
                          c.get +
                          ", key)\n"
                          "local got = entries(whileFinalizersChange(" +
                          change + ", function() return " + c.get +
                          " end), key)\n"
                          // Grown: what was there, then what was added. Emptied:
                          // what was there, or (emptied before the push) what is.
                          "local after = entries(" +
                          c.get + ", key)\n" +
                          (emptyAt == 0 ? "assert(startsWith(got, before), #got .. ' entries for ' .. #before)"
                                        : "assert(same(got, before) or same(got, after), #got .. ' entries for ' .. "
                                          "#before .. ' then ' .. #after)")),
                      "");
            EXPECT_EQ(run("list:release() list = nil\n"
                          "if texture then texture:release() texture = nil end\n"
                          "if spriteFrame then spriteFrame:release() spriteFrame = nil end\n"
                          "drain() collectgarbage()"),
                      "");
        }
    }
}

}  // namespace
