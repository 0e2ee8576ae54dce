// Actions whose own scripts (call-function steps) stop, re-initialise, retarget
// or step them again while they run. `drain()` empties the autorelease pool,
// so a node or action only the engine still holds goes when the engine lets go.

#include "ActionBindingFixture.h"
#include "foundation/base/Log.h"

namespace {

class ActionReentryTest : public ActionBindingTest {
protected:
    void SetUp() override {
        ActionBindingTest::SetUp();
        lines().clear();
        stage2d::setLogRelay([](const char* line) { lines().emplace_back(line); });
        lua_pushcfunction(L, [](lua_State*) -> int {
            stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
            return 0;
        });
        lua_setglobal(L, "drain");
    }
    void TearDown() override {
        stage2d::setLogRelay(nullptr);
        ActionBindingTest::TearDown();
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> logged;
        return logged;
    }
    bool logged(const std::string& start) const {
        for (const std::string& line : lines()) {
            if (line.rfind(start, 0) == 0) return true;
        }
        return false;
    }
};

// Each composite shape holds a stopping step, which records "stop" and then
// stops the composite one way or another, and a later step, which records
// "after". Once stopped the composite takes no further step: "after" never
// runs, neither in the same frame nor later.
TEST_F(ActionReentryTest, ACompositeStoppedByItsOwnStepTakesNoFurtherStep) {
    EXPECT_EQ(
        run("local stops = {\n"
            "  {'stop', function(n, a) a:stop() end},\n"
            "  {'stopAction', function(n, a) n:stopAction(a) end},\n"
            "  {'stopAllActions', function(n, a) n:stopAllActions() end},\n"
            "}\n"
            "local function move() return cc.MoveBy:create(0.2, {x = 10, y = 0}) end\n"
            "local shapes = {\n"
            "  {'Sequence', function(s, r) return cc.Sequence:create(s, r) end},\n"
            "  {'Sequence with a move between', function(s, r) return cc.Sequence:create(s, move(), r) end},\n"
            "  {'nested Sequences', function(s, r)\n"
            "    return cc.Sequence:create(cc.Sequence:create(cc.DelayTime:create(0.1), s),\n"
            "                              cc.Sequence:create(r, cc.DelayTime:create(0.1))) end},\n"
            "  {'Spawn', function(s, r) return cc.Spawn:create(s, r) end},\n"
            "  {'Repeat', function(s, r) return cc.Repeat:create(cc.Sequence:create(s, r), 3) end},\n"
            "  {'Repeat of the stopping step', function(s, r) return cc.Repeat:create(s, 3) end},\n"
            "  {'RepeatForever', function(s, r)\n"
            "    return cc.RepeatForever:create(cc.Sequence:create(cc.DelayTime:create(0.1), s, r)) end},\n"
            "  {'Speed', function(s, r) return cc.Speed:create(cc.Sequence:create(s, r), 2) end},\n"
            "  {'ease', function(s, r) return cc.EaseIn:create(cc.Sequence:create(s, r), 2) end},\n"
            "}\n"
            "for _, stop in ipairs(stops) do\n"
            "  for _, shape in ipairs(shapes) do\n"
            "    local steps = {}\n"
            "    local n = makeNode()\n"
            "    local composite\n"
            "    local stopping = cc.CallFunc:create(function() steps[#steps + 1] = 'stop' stop[2](n, composite) end)\n"
            "    local after = cc.CallFunc:create(function() steps[#steps + 1] = 'after' end)\n"
            "    composite = shape[2](stopping, after)\n"
            "    n:runAction(composite)\n"
            "    for i = 1, 10 do tick(0.1) end\n"
            "    local seen = table.concat(steps, ',')\n"
            "    assert(seen == 'stop', stop[1] .. ' from a step of ' .. shape[1] .. ': ' .. seen)\n"
            "    assert(n:getPositionX() == 0, stop[1] .. ' from a step of ' .. shape[1] .. ': moved')\n"
            "  end\n"
            "end"),
        "");
}

// A script that runs the manager's pass from inside that pass would step the
// running sequence again and let go of entries the outer pass still uses:
// the nested pass is refused, and the outer one goes on.
TEST_F(ActionReentryTest, APassRunFromInsideThePassIsRefused) {
    EXPECT_EQ(run("local manager = cc.Director:getInstance():getActionManager()\n"
                  "local other = makeNode()\n"
                  "other:runAction(cc.MoveBy:create(1, {x = 10, y = 0}))\n"
                  "local steps = {}\n"
                  "node:runAction(cc.Sequence:create(\n"
                  "  cc.CallFunc:create(function() steps[#steps + 1] = 'nest' manager:update(1) end),\n"
                  "  cc.DelayTime:create(0.5),\n"
                  "  cc.CallFunc:create(function() steps[#steps + 1] = 'end' end)))\n"
                  "drain()\n"
                  "tick(0)\n"
                  "assert(table.concat(steps, ',') == 'nest', table.concat(steps, ','))\n"
                  "assert(other:getPositionX() == 0, 'the nested pass stepped ' .. other:getPositionX())\n"
                  "tick(0.25) tick(0.3)\n"
                  "assert(table.concat(steps, ',') == 'nest,end', table.concat(steps, ','))\n"
                  "assert(other:getPositionX() > 5)\n"
                  // A target only the manager holds, taken out of the scene
                  // without cleanup inside its own step: a nested pass would
                  // drop it with its running sequence.
                  "local orphan = cc.Node:create() node:addChild(orphan)\n"
                  "orphan:runAction(cc.Sequence:create(cc.CallFunc:create(function()\n"
                  "  orphan:removeFromParent(false) manager:update(0.1) end), cc.DelayTime:create(0.5)))\n"
                  "drain() tick(0) tick(0.1)"),
              "");
    EXPECT_TRUE(logged("ActionManager::update: called again from a handler"));
}

// A node a script gives an action as its target (startWithTarget, setTarget,
// setOriginalTarget) is held by the action for as long as the action points
// at it: the manager holds only the node the action runs on.
TEST_F(ActionReentryTest, ANodeAScriptGivesAnActionIsHeldWhileTheActionPointsAtIt) {
    EXPECT_EQ(run("local function move() return cc.MoveBy:create(1, {x = 10, y = 0}) end\n"
                  "local makers = {\n"
                  "  MoveBy = move,\n"
                  "  RotateBy = function() return cc.RotateBy:create(1, 90) end,\n"
                  "  ScaleTo = function() return cc.ScaleTo:create(1, 2) end,\n"
                  "  FadeTo = function() return cc.FadeTo:create(1, 10) end,\n"
                  "  Sequence = function() return cc.Sequence:create(move(), move()) end,\n"
                  "  Spawn = function() return cc.Spawn:create(move(), cc.RotateBy:create(2, 90)) end,\n"
                  "  Repeat = function() return cc.Repeat:create(move(), 2) end,\n"
                  "  RepeatForever = function() return cc.RepeatForever:create(move()) end,\n"
                  "  Speed = function() return cc.Speed:create(move(), 1) end,\n"
                  "  EaseIn = function() return cc.EaseIn:create(move(), 2) end,\n"
                  "}\n"
                  "local retargets = {\n"
                  "  startWithTarget = function(a, b) a:startWithTarget(b) end,\n"
                  "  setTarget = function(a, b) a:setTarget(b) end,\n"
                  "  setOriginalTarget = function(a, b) a:setOriginalTarget(b) end,\n"
                  "}\n"
                  "for name, make in pairs(makers) do\n"
                  "  for how, retarget in pairs(retargets) do\n"
                  "    local a = makeNode()\n"
                  "    local action = make()\n"
                  "    a:runAction(action) tick(0) tick(0.25)\n"
                  "    local b = cc.Node:create()\n"
                  "    retarget(action, b)\n"
                  "    drain()\n"
                  "    assert(b:getReferenceCount() == 1, name .. ' ' .. how .. ' holds ' .. b:getReferenceCount())\n"
                  "    tick(0.25) tick(0.25)\n"
                  "    a:stopAllActions()\n"
                  "    drain()\n"
                  // Let go with the action: the node goes once nothing else holds it.
                  "    assert(not pcall(b.getPositionX, b), name .. ' ' .. how .. ' kept the node')\n"
                  "  end\n"
                  "end\n"
                  // An action a script steps by hand on a node only it was given.
                  "local action = cc.MoveBy:create(1, {x = 10, y = 0})\n"
                  "action:retain()\n"
                  "local b = cc.Node:create()\n"
                  "action:startWithTarget(b)\n"
                  "drain()\n"
                  "action:step(0) action:step(0.5)\n"
                  "assert(b:getPositionX() == 5, b:getPositionX())\n"
                  "action:release()\n"
                  "drain()\n"
                  "assert(not pcall(b.getPositionX, b))"),
              "");
}

// Actions never hold the node they were started on; one that goes while
// actions still point at it (a composite's child left running on a node the
// composite has since left) is forgotten by them, and a script reading or
// stepping them meets no node rather than a freed one.
TEST_F(ActionReentryTest, ANodeThatGoesIsForgottenByTheActionsStillPointingAtIt) {
    EXPECT_EQ(run("local function move() return cc.MoveBy:create(1, {x = 10, y = 0}) end\n"
                  "local shapes = {\n"
                  "  Sequence = function(x, y) return cc.Sequence:create(x, y) end,\n"
                  "  Spawn = function(x, y) return cc.Spawn:create(x, y) end,\n"
                  "  Repeat = function(x) return cc.Repeat:create(x, 3) end,\n"
                  "  RepeatForever = function(x) return cc.RepeatForever:create(x) end,\n"
                  "  Speed = function(x) return cc.Speed:create(x, 1) end,\n"
                  "  EaseIn = function(x) return cc.EaseIn:create(x, 2) end,\n"
                  "}\n"
                  "for name, make in pairs(shapes) do\n"
                  "  local one, two = move(), move()\n"
                  "  one:retain() two:retain()\n"
                  "  local composite = make(one, two)\n"
                  "  composite:retain()\n"
                  "  local a = cc.Node:create()\n"
                  "  composite:startWithTarget(a)\n"
                  "  composite:step(0) composite:step(1.5)\n"
                  "  local b = cc.Node:create()\n"
                  "  composite:startWithTarget(b)\n"
                  "  drain()\n"
                  "  assert(tolua.isnull(a), name .. ': the first node is still held')\n"
                  "  for _, child in ipairs({one, two}) do\n"
                  "    for _, target in ipairs({child:getTarget(), child:getOriginalTarget()}) do\n"
                  "      assert(target == b, name .. ': a child points at ' .. tostring(target))\n"
                  "    end\n"
                  "    child:step(0.25)\n"
                  "  end\n"
                  "  composite:step(0.25)\n"
                  "  composite:release() one:release() two:release()\n"
                  "end\n"
                  // A sequence left running on a node whose last holder its own
                  // call-function step lets go: its run ends there, and the step
                  // after it is never started on the node that went.
                  "local parent = cc.Node:create() parent:retain()\n"
                  "local a = cc.Node:create() parent:addChild(a)\n"
                  "local inner = cc.Sequence:create(cc.DelayTime:create(1),\n"
                  "  cc.CallFunc:create(function() parent:removeAllChildren() end), move())\n"
                  "inner:retain()\n"
                  "local outer = cc.Sequence:create(move(), inner) outer:retain()\n"
                  "outer:startWithTarget(a) outer:step(0) outer:step(1.5)\n"
                  "outer:startWithTarget(cc.Node:create())\n"
                  "drain()\n"
                  "inner:step(0) inner:step(2)\n"
                  "assert(tolua.isnull(a) and inner:getTarget() == nil)\n"
                  "outer:release() inner:release() parent:release()"),
              "");
}

// The children a running composite steps stay its children: its init
// functions and inner-action setters refuse new ones until it is stopped.
TEST_F(ActionReentryTest, ARunningCompositeKeepsItsChildren) {
    EXPECT_EQ(
        run("local function move() return cc.MoveBy:create(1, {x = 10, y = 0}) end\n"
            "local function delay() return cc.DelayTime:create(1) end\n"
            "local cases = {\n"
            "  {'Sequence:initWithTwoActions', function() return cc.Sequence:create(move(), move()) end,\n"
            "   function(a) return a:initWithTwoActions(delay(), delay()) end},\n"
            "  {'Sequence:init', function() return cc.Sequence:create(move(), move()) end,\n"
            "   function(a) return a:init({delay(), delay(), delay()}) end},\n"
            "  {'Spawn:initWithTwoActions', function() return cc.Spawn:create(move(), move()) end,\n"
            "   function(a) return a:initWithTwoActions(delay(), delay()) end},\n"
            "  {'Repeat:initWithAction', function() return cc.Repeat:create(move(), 2) end,\n"
            "   function(a) return a:initWithAction(delay(), 2) end},\n"
            "  {'Repeat:setInnerAction', function() return cc.Repeat:create(move(), 2) end,\n"
            "   function(a) a:setInnerAction(delay()) return tolua.type(a:getInnerAction()) == 'cc.DelayTime' end},\n"
            "  {'RepeatForever:initWithAction', function() return cc.RepeatForever:create(move()) end,\n"
            "   function(a) return a:initWithAction(delay()) end},\n"
            "  {'RepeatForever:setInnerAction', function() return cc.RepeatForever:create(move()) end,\n"
            "   function(a) a:setInnerAction(delay()) return tolua.type(a:getInnerAction()) == 'cc.DelayTime' end},\n"
            "  {'Speed:initWithAction', function() return cc.Speed:create(move(), 1) end,\n"
            "   function(a) return a:initWithAction(delay(), 1) end},\n"
            "  {'Speed:setInnerAction', function() return cc.Speed:create(move(), 1) end,\n"
            "   function(a) a:setInnerAction(delay()) return tolua.type(a:getInnerAction()) == 'cc.DelayTime' end},\n"
            "  {'EaseIn:initWithAction', function() return cc.EaseIn:create(move(), 2) end,\n"
            "   function(a) return a:initWithAction(delay(), 2) end},\n"
            "  {'TargetedAction:initWithTarget', function() return cc.TargetedAction:create(makeNode(), move()) end,\n"
            "   function(a) return a:initWithTarget(cc.Node:create(), delay()) end},\n"
            "  {'TargetedAction:setForcedTarget', function() return cc.TargetedAction:create(makeNode(), move()) end,\n"
            "   function(a) local n = cc.Node:create() a:setForcedTarget(n) return rawequal(a:getForcedTarget(), n) "
            "end},\n"
            "}\n"
            "for _, case in ipairs(cases) do\n"
            "  local n = makeNode()\n"
            "  local action = case[2]()\n"
            "  action:retain()\n"
            "  n:runAction(action) tick(0) tick(0.5)\n"
            "  assert(case[3](action) == false, case[1] .. ' changed a running action')\n"
            "  drain()\n"
            "  tick(0.25) tick(0.25)\n"
            "  action:stop()\n"
            "  assert(case[3](action) == true, case[1] .. ' refused a stopped action')\n"
            "  n:stopAllActions()\n"
            "  action:release()\n"
            "end"),
        "");
    EXPECT_TRUE(logged("Sequence::initWithTwoActions error: the action is running"));
}

// A step that re-initialises its own sequence (and restarts it and updates
// it again), or an inner sequence the outer one has not reached yet: the old
// children stay alive for as long as anything may still step them.
TEST_F(ActionReentryTest, ASequenceReinitialisedByItsOwnStepFreesNothingItSteps) {
    EXPECT_EQ(run("local outer\n"
                  "outer = cc.Sequence:create(cc.CallFunc:create(function()\n"
                  "  outer:stop() outer:initWithTwoActions(cc.DelayTime:create(1), cc.DelayTime:create(1)) end),\n"
                  "  cc.MoveBy:create(1, {x = 10, y = 0}))\n"
                  "node:runAction(outer)\n"
                  "drain() tick(0) tick(0.5) tick(1)\n"
                  "local inner = cc.Sequence:create(cc.MoveBy:create(0.5, {x = 10, y = 0}), cc.DelayTime:create(0.5))\n"
                  "local n = makeNode()\n"
                  "n:runAction(cc.Sequence:create(cc.DelayTime:create(0.5), inner))\n"
                  "tick(0) tick(0.25)\n"
                  "assert(inner:initWithTwoActions(cc.DelayTime:create(0.5), cc.DelayTime:create(0.5)))\n"
                  "drain()\n"
                  "tick(0.5) tick(0.5) tick(0.5)\n"
                  "assert(n:getNumberOfRunningActions() == 0)\n"
                  // Restarted with children of another shape and updated again,
                  // all from inside its own step.
                  "local again, nested\n"
                  "local m = makeNode()\n"
                  "again = cc.Sequence:create(cc.CallFunc:create(function()\n"
                  "    if nested then return end\n"
                  "    nested = true\n"
                  "    again:stop()\n"
                  "    again:initWithTwoActions(cc.MoveBy:create(1, {x = 10, y = 0}), cc.DelayTime:create(1))\n"
                  "    again:startWithTarget(m)\n"
                  "    again:update(0.25)\n"
                  "  end),\n"
                  "  cc.Sequence:create(cc.DelayTime:create(0.5), cc.MoveBy:create(0.5, {x = 10, y = 0})))\n"
                  "m:runAction(again)\n"
                  "drain() tick(0)\n"
                  "assert(nested and m:getPositionX() == 5, m:getPositionX())\n"
                  "tick(0.5) tick(0.5) tick(1) tick(1)\n"
                  "assert(m:getPositionX() == 10 and m:getNumberOfRunningActions() == 0, m:getPositionX())"),
              "");
}

}  // namespace
