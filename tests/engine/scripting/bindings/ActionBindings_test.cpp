/*
 * Runs Lua chunks against the bound action classes and checks what scripts see of them: class
 * names, error texts, number conversion, callbacks and the movement of nodes. Most checks are
 * asserts inside a chunk, so an empty string from run means that they held, and otherwise the
 * comparison prints the error. Time passes only when a chunk steps it, mostly with tick, which
 * drives the director's scheduler and through it the action manager. The first step of an interval
 * action only starts it, so chunks call tick(0) before a tick with a length. Chunks of one test
 * share a Lua state: globals last from one to the next, locals do not.
 */
#include "ActionBindingFixture.h"

namespace {

// One chunk that must fail, paired with the complete text that run must return for it.
struct Case {
    const char* code;
    // Compared to the last character. The endings differ between functions (a space and a newline,
    // a newline and a space, a newline alone, or nothing), so the odd whitespace in the table is
    // part of the expectation and must not be tidied.
    const char* error;
};

// tolua.type names the class under which an object was handed to Lua, and that class decides which
// functions a script can call on it. A clone or a reverse typed as a base class would lose the
// functions of its own class.
TEST_F(ActionBindingTest, ActionsReadBackUnderTheirOwnClassAndReachTheirBasesFunctions) {
    // The rawequal checks show that an object handed out again comes back as the same Lua value:
    // setTag returns its receiver, and getInnerAction returns the very action that was wrapped.
    // The comparisons of new and create with nil check that some classes do not offer that
    // function to scripts at all, which differs from offering one that returns nil, as
    // cc.EaseSineIn:create(nil) does. A tween whose key is nil is still made.
    EXPECT_EQ(run("local m = cc.MoveBy:create(1, {x = 10, y = 0})\n"
                  "assert(tolua.type(m) == 'cc.MoveBy')\n"
                  "assert(tolua.type(m:clone()) == 'cc.MoveBy' and tolua.type(m:reverse()) == 'cc.MoveBy')\n"
                  "assert(m:getTarget() == nil and m:getTag() == -1)\n"
                  "local r = cc.Repeat:create(cc.Sequence:create(m, cc.DelayTime:create(1)), 2)\n"
                  "assert(tolua.type(r:getInnerAction()) == 'cc.Sequence')\n"
                  "local s = cc.ScaleBy:create(1, 2)\n"
                  "assert(s:clone():initWithDuration(2, 3) == true)\n"
                  "assert(rawequal(s:setTag(5), s) and s:getTag() == 5 and s:getElapsed() == 0)\n"
                  "local inner = cc.MoveTo:create(1, {x = 1, y = 1})\n"
                  "assert(rawequal(cc.EaseSineIn:create(inner):getInnerAction(), inner))\n"
                  "local rate = cc.EaseIn:create(inner, 2)\n"
                  "assert(tolua.type(rate) == 'cc.EaseIn' and rate:getRate() == 2)\n"
                  "assert(tolua.type(cc.EaseRateAction:create(inner, 3)) == 'cc.EaseRateAction')\n"
                  "assert(cc.EaseSineIn:create(nil) == nil and cc.EaseSineIn:new():getInnerAction() == nil)\n"
                  "assert(cc.ActionTween.new == nil and cc.ActionInstant.new == nil and cc.ActionEase.new == nil)\n"
                  "assert(cc.CardinalSplineTo.create == nil and cc.EaseBounce.create == nil)\n"
                  "assert(tolua.type(cc.ActionTween:create(1, 5, 0, 1)) == 'cc.ActionTween')\n"
                  "assert(tolua.type(cc.ActionTween:create(1, nil, 0, 1)) == 'cc.ActionTween')\n"
                  "assert(tolua.type(cc.Director:getInstance():getActionManager()) == 'cc.ActionManager')\n"
                  "assert(rawequal(node:getActionManager(), cc.Director:getInstance():getActionManager()))"),
              "");
}

// Two kinds of failure are covered: a wrong number of arguments, reported with the counts, and an
// argument that cannot be converted, reported with the name of the binding function.
TEST_F(ActionBindingTest, WrongCountsAndFailedConversionsRaiseTheirTexts) {
    // Some functions report a failed conversion as a wrong count, so texts such as "2, was
    // expecting 2" for cc.RotateTo:create(1, true) are intended here. An inherited function is
    // named after the class that defines it: setTag called on a cc.DelayTime answers as
    // cc.Action:setTag. A failing new is named after the constructor, as in cc.RotateTo:RotateTo.
    // cc.EaseSineIn refuses a cc.Show because that is not an interval action.
    const Case cases[] = {
        {"cc.RotateTo:create(1)", "cc.RotateTo:create has wrong number of arguments: 1, was expecting 2"},
        {"cc.RotateTo:create(1, true)", "cc.RotateTo:create has wrong number of arguments: 2, was expecting 2"},
        {"cc.RotateTo:new():initWithDuration(1, 90)",
         "cc.RotateTo:initWithDuration has wrong number of arguments: 2, was expecting 3 \n"},
        {"cc.RotateTo:new(1)", "cc.RotateTo:RotateTo has wrong number of arguments: 1, was expecting 0 \n"},
        {"cc.ScaleTo:create(1, 2, 3, 4, 5)", "cc.ScaleTo:create has wrong number of arguments: 5, was expecting 4"},
        {"cc.ActionFloat:create(1, 0, 100)",
         "cc.ActionFloat:create has wrong number of arguments: 3, was expecting 4\n "},
        {"cc.ActionFloat:create(1, 'x', 100, print)", "invalid arguments in function 'lua_stage2d_ActionFloat_create'"},
        {"cc.Follow:create()", "cc.Follow:create has wrong number of arguments: 0, was expecting 1\n "},
        {"cc.BezierBy:new():initWithDuration(1, {})",
         "invalid arguments in function 'lua_stage2d_BezierBy_initWithDuration'"},
        {"cc.DelayTime:create(1):setTag()", "cc.Action:setTag has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.Speed:create(1, 2)", "invalid arguments in function 'lua_stage2d_Speed_create'"},
        {"cc.Sequence:new():init(5)", "invalid arguments in function 'lua_stage2d_Sequence_init'"},
        {"cc.DelayTime:create(1):startWithTarget(nil)",
         "invalid arguments in function 'lua_stage2d_Action_startWithTarget'"},
        {"cc.ActionCamera:new():setEye(1, 2)",
         "cc.ActionCamera:setEye has wrong number of arguments: 2, was expecting 1 \n"},
        {"cc.ActionCamera:new():setEye('a')",
         "cc.ActionCamera:setEye has wrong number of arguments: 1, was expecting 1 \n"},
        {"cc.ActionCamera:new():setUp(5)", "invalid arguments in function 'lua_stage2d_ActionCamera_setUp'"},
        {"cc.ActionCamera:new():reverse(1)",
         "cc.ActionCamera:reverse has wrong number of arguments: 1, was expecting 0 \n"},
        {"cc.OrbitCamera:create(1, 2, 3, 4, 5, 6)",
         "cc.OrbitCamera:create has wrong number of arguments: 6, was expecting 7\n "},
        {"cc.OrbitCamera:create(1, 2, 3, 4, 5, 6, 'x')",
         "invalid arguments in function 'lua_stage2d_OrbitCamera_create'"},
        {"cc.EaseElasticIn:create(cc.DelayTime:create(1), 1, 2)",
         "cc.EaseElasticIn:create has wrong number of arguments: 3, was expecting 1\n "},
        {"cc.EaseIn:create(cc.DelayTime:create(1))",
         "cc.EaseIn:create has wrong number of arguments: 1, was expecting 2\n "},
        {"cc.EaseSineIn:create(cc.Show:create())", "invalid arguments in function 'lua_stage2d_EaseSineIn_create'"},
        {"cc.EaseSineIn:create(5)", "invalid arguments in function 'lua_stage2d_EaseSineIn_create'"},
        {"cc.RemoveSelf:create(true, 1)", "cc.RemoveSelf:create has wrong number of arguments: 2, was expecting 0\n "},
        {"cc.Show:create(1)", "cc.Show:create has wrong number of arguments: 1, was expecting 0\n "},
        {"cc.FlipX:create(1)", "invalid arguments in function 'lua_stage2d_FlipX_create'"},
        {"cc.FlipX:create()", "cc.FlipX:create has wrong number of arguments: 0, was expecting 1\n "},
        {"cc.Animate:create(node)", "invalid arguments in function 'lua_stage2d_Animate_create'"},
        {"cc.Place:new():initWithPosition(10)", "invalid arguments in function 'lua_stage2d_Place_initWithPosition'"},
        {"cc.ActionTween:create(1, 'k', 0)",
         "cc.ActionTween:create has wrong number of arguments: 3, was expecting 4\n "},
        {"cc.ActionManager:new():getNumberOfRunningActionsInTargetByTag(1, node)",
         "invalid arguments in function 'lua_stage2d_ActionManager_getNumberOfRunningActionsInTargetByTag'"},
        {"cc.ActionManager:new():resumeTargets(5)",
         "invalid arguments in function 'lua_stage2d_ActionManager_resumeTargets'"},
        {"cc.ActionManager:new():addAction(cc.DelayTime:create(1), node, 1)",
         "invalid arguments in function 'lua_stage2d_ActionManager_addAction'"},
        {"cc.Sequence:create()", "cc.Sequence:create has wrong number of arguments: 0, was expecting 1\n"},
        {"cc.Spawn:create()", "cc.Spawn:create has wrong number of arguments: 0, was expecting 1\n"},
        {"cc.CallFunc:create()", "cc.CallFunc:create has wrong number of arguments: 0, was expecting 1\n"},
        {"cc.CardinalSplineBy:create(1, {}, 0)",
         "cc.CardinalSplineBy:create has wrong number of arguments: 3, was expecting 3\n"},
        {"cc.CatmullRomTo:create(1)", "cc.CatmullRomTo:create has wrong number of arguments: 1, was expecting 2\n"},
        {"cc.BezierTo:create(1, {}, 2)", "cc.BezierTo:create has wrong number of arguments: 3, was expecting 2\n"},
    };
    // An expectation that fails does not stop the loop, so one run lists every case whose text has
    // changed, each with its chunk.
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

// Scripts pass Lua numbers while the engine stores bytes, 16-bit integers and floats. The values
// are chosen to overflow or lose their fraction, so that the result shows which conversion took
// place.
TEST_F(ActionBindingTest, NumbersNarrowAsTheEngineStoresThem) {
    // The helper finish starts an action with tick(0) and then passes its end with tick(2), so the
    // node shows the final value. Opacity and colour keep the low eight bits: 256 becomes 0, -1
    // becomes 255 and 300 becomes 300 - 256 = 44, whether the colour comes as a table or as three
    // numbers. TintBy keeps sixteen bits, so 65536 + 50 adds 50. The default elastic period is 0.3
    // stored as a float, hence the long decimal, while 0.5 is exact. Missing table fields read as
    // 0, and the string '6' passes as a number.
    EXPECT_EQ(run("local function finish(n, a) n:runAction(a) tick(0) tick(2) return n end\n"
                  "assert(finish(makeNode(), cc.FadeTo:create(1, 256)):getOpacity() == 0)\n"
                  "assert(finish(makeNode(), cc.FadeTo:create(1, 127.9)):getOpacity() == 127)\n"
                  "assert(finish(makeNode(), cc.FadeTo:create(1, -1)):getOpacity() == 255)\n"
                  "local a = finish(makeNode(), cc.TintTo:create(1, {r = 255, g = 0, b = 300})):getColor()\n"
                  "local b = finish(makeNode(), cc.TintTo:create(1, 255, 0, 300)):getColor()\n"
                  "assert(a.r == 255 and a.g == 0 and a.b == 44 and b.r == a.r and b.g == a.g and b.b == a.b)\n"
                  "local black = makeNode() black:setColor({r = 0, g = 0, b = 0})\n"
                  "assert(finish(black, cc.TintBy:create(1, 65536 + 50, 0, 0)):getColor().r == 50)\n"
                  "local p = finish(makeNode(), cc.MoveTo:create(0.5, {x = 10, y = 20})):getPosition3D()\n"
                  "assert(p.x == 10 and p.y == 20 and p.z == 0)\n"
                  "local placed = finish(makeNode(), cc.Place:create({x = 10})):getPosition3D()\n"
                  "assert(placed.x == 10 and placed.y == 0)\n"
                  "local e = cc.EaseElasticIn:create(cc.DelayTime:create(1))\n"
                  "assert(e:getPeriod() == 0.30000001192092896)\n"
                  "assert(cc.EaseElasticOut:create(cc.DelayTime:create(1), 0.5):getPeriod() == 0.5)\n"
                  "local cam = cc.ActionCamera:new()\n"
                  "local eye = cam:getEye()\n"
                  "assert(eye.x == 0 and eye.y == 0 and eye.z == 1.1920928955078125e-07 and cam:getUp().y == 1)\n"
                  "cam:setEye(1, 2, 3) local one = cam:getEye()\n"
                  "cam:setEye({x = 1, y = 2, z = 3}) local two = cam:getEye()\n"
                  "assert(one.x == two.x and one.y == two.y and one.z == two.z and two.z == 3)\n"
                  "cam:setEye({x = 1}) assert(cam:getEye().y == 0 and cam:getEye().z == 0)\n"
                  "assert(tolua.type(cc.OrbitCamera:create(1, 2, 3, 4, 5, '6', 7)) == 'cc.OrbitCamera')\n"
                  "assert(tolua.type(cam:reverse()) == 'cc.ActionInterval')\n"
                  "local f1 = cc.Follow:create(node) local f2 = cc.Follow:create(node, {x = 0, y = 0, width = 0, "
                  "height = 0})\n"
                  "assert(f1:isBoundarySet() == false and f2:isBoundarySet() == false)"),
              "");
}

// Both factories must accept a list of arguments or one table, and must pass over entries that are
// not actions instead of stopping at them.
TEST_F(ActionBindingTest, SequencesAndSpawnsTakeTheActionsOfArgumentsOrOneTable) {
    // Each callback appends one letter, so the log proves both which actions ran and in what
    // order. The nil, the 5 and the node between 'd' and 'e' are skipped; had the nil ended the
    // list, 'e' would be missing. Where no action is left, as with {} or {1, 'x'}, the result is
    // nil. The init call skips the 7 in the same way, so the duration is 1 + 2 = 3.
    EXPECT_EQ(run("log = ''\n"
                  "local function say(word) return cc.CallFunc:create(function() log = log .. word end) end\n"
                  "node:runAction(cc.Sequence:create({say('a'), say('b'), say('c')}))\n"
                  "node:runAction(cc.Sequence:create(say('d'), nil, 5, makeNode(), say('e')))\n"
                  "node:runAction(cc.Spawn:create(say('f'), nil, say('g')))\n"
                  "tick(0) tick(0)\n"
                  "assert(log == 'abcdefg', log)\n"
                  "assert(cc.Sequence:create({}) == nil and cc.Spawn:create({1, 'x'}) == nil)\n"
                  "local s = cc.Sequence:new()\n"
                  "assert(s:init({cc.DelayTime:create(1), 7, cc.DelayTime:create(2)}) == true)\n"
                  "assert(s:getDuration() == 3)"),
              "");
}

// A callback receives the node it runs on and, once, the table given at creation. Later runs get
// the node alone.
TEST_F(ActionBindingTest, CallFuncPassesItsTargetAndItsDataTableOnTheFirstRunOnly) {
    // The repeat calls once three times and only the first call sees k = 'x'. The 42 is not a
    // table and arrives as nil: had the number been passed on, data.k would have raised an error
    // and no entry would have been written. Six ticks of 0.1 leave room for the start and the
    // three delays of 0.1.
    EXPECT_EQ(
        run("calls = {}\n"
            "local function record(target, data)\n"
            "  calls[#calls + 1] = tolua.type(target) .. ' ' .. (data and data.k or '-')\n"
            "end\n"
            "local once = cc.CallFunc:create(record, {k = 'x'})\n"
            "node:runAction(cc.Repeat:create(cc.Sequence:create(once, cc.DelayTime:create(0.1)), 3))\n"
            "node:runAction(cc.CallFunc:create(record, 42))\n"
            "for i = 1, 6 do tick(0.1) end\n"
            "assert(table.concat(calls, ',') == 'cc.Node x,cc.Node -,cc.Node -,cc.Node -', table.concat(calls, ','))\n"
            "assert(tolua.type(once) == 'cc.CallFunc' and cc.CallFunc:create(5) == nil)"),
        "");
    // The action and its copies share the data: only the first run of any of them passes it.
    EXPECT_EQ(run("calls = {}\n"
                  "local function record(target, data) calls[#calls + 1] = data and data.k or '-' end\n"
                  "local shared = cc.CallFunc:create(record, {k = 'y'})\n"
                  "node:runAction(shared:clone()) node:runAction(shared) node:runAction(shared:clone())\n"
                  "tick(0)\n"
                  "assert(table.concat(calls, ',') == 'y,-,-', table.concat(calls, ','))"),
              "");
    // A copy keeps its own function after the action it came from is gone.
    EXPECT_EQ(run("calls = {}\n"
                  "local original = cc.CallFunc:create(function(t) calls[#calls + 1] = 'copy' end)\n"
                  "held = cc.Sequence:create(cc.DelayTime:create(0), original:clone())"),
              "");
    // The global holds only a proxy, so the object behind it has to be fetched to take a real
    // reference before the pool is emptied.
    lua_getglobal(L, "held");
    auto* held = static_cast<stage2d::Ref*>(tolua_tousertype(L, -1, nullptr));
    // Takes the proxy off the stack, which leaves it empty for the next chunk. The global still
    // refers to the proxy.
    lua_settop(L, 0);
    ASSERT_NE(held, nullptr);
    held->retain();  // scripts' proxies hold no reference
    // Drops the pool's references. The original action has no other owner and goes, while the
    // sequence lives on through the retain above and keeps the copy inside it. The fixture's node
    // is retained too.
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    // A full collection frees any Lua function that nothing refers to any more. If the copy relied
    // on the original's hold on the function, the call below would find it gone.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(run("node:runAction(held) tick(0) tick(0.1)\n"
                  "assert(#calls == 1 and calls[1] == 'copy', #calls)"),
              "");
    // Gives back the reference taken above, now that no later chunk uses the sequence.
    held->release();
}

// These bindings turn a Lua table of points into the engine's own form, so the tests check where
// the node ends up and what happens when there are too few or too many points.
TEST_F(ActionBindingTest, SplinesAndBeziersFollowTheirTablesOfPoints) {
    // The helper finish ticks 1.5 s through actions of 1 s, so the node rests at the end of its
    // curve. A Bezier with two points returns no value at all, not even nil, which is why select
    // counts the results. With four points the third is the end and (99, 99) is ignored. A By
    // spline adds to the start: from (5, 5) its last point (3, 4) leads to (8, 9). Calling
    // updatePosition before the spline has a target must do no harm; once it has started at (100,
    // 100), the same call moves the node to (101, 102).
    EXPECT_EQ(run("local function at(n) local p = n:getPosition3D() return p.x, p.y end\n"
                  "local function finish(n, a) n:runAction(a) tick(0) tick(1.5) return at(n) end\n"
                  "assert(select('#', cc.BezierBy:create(1, {{x = 0, y = 1}, {x = 1, y = 1}})) == 0)\n"
                  "local x, y = finish(makeNode(), cc.BezierTo:create(1, {{x = 0, y = 10}, {x = 10, y = 10}, "
                  "{x = 10, y = 0}, {x = 99, y = 99}}))\n"
                  "assert(x == 10 and y == 0, x .. ' ' .. y)\n"
                  "x, y = finish(makeNode(), cc.CatmullRomTo:create(1, {{x = 0, y = 0}, {x = 10, y = 0}, {x = 10, y = "
                  "10}}))\n"
                  "assert(x == 10 and y == 10)\n"
                  "local moved = makeNode() moved:setPosition(5, 5)\n"
                  "x, y = finish(moved, cc.CardinalSplineBy:create(1, {{x = 0, y = 0}, {x = 3, y = 4}}, 0.5))\n"
                  "assert(x == 8 and y == 9)\n"
                  "local by = cc.CatmullRomBy:create(1, {{x = 0, y = 0}, {x = 1, y = 1}})\n"
                  "assert(tolua.type(by) == 'cc.CatmullRomBy' and select('#', by:getPoints()) == 1 and by:getPoints() "
                  "== nil)\n"
                  "by:updatePosition({x = 1, y = 2})\n"
                  "local start = makeNode() start:setPosition(100, 100) start:runAction(by) tick(0)\n"
                  "by:updatePosition({x = 1, y = 2})\n"
                  "x, y = at(start) assert(x == 101 and y == 102)"),
              "");
}

// Each class gets a fresh node, so one that hides or removes its node cannot disturb the next. The
// ticks go through the manager, then the same functions are called by hand, with stop called twice
// and once more on an action that never had a target. stopAllActions clears those that would run
// on into the next round. A spline refused for want of points returns false from its init and must
// still bear being updated and run.
TEST_F(ActionBindingTest, ActionsMadeByNewRunHarmlesslyBeforeTheyAreInitialised) {
    // Every class scripts can make with new, run on a node, stepped, copied
    // and reversed before any init gave it a duration, children or points.
    EXPECT_EQ(run("local names = {'Speed', 'Follow', 'Sequence', 'Repeat', 'RepeatForever', 'Spawn', 'RotateTo',\n"
                  "  'RotateBy', 'MoveBy', 'MoveTo', 'SkewTo', 'SkewBy', 'JumpBy', 'JumpTo', 'BezierBy', 'BezierTo',\n"
                  "  'ScaleTo', 'ScaleBy', 'Blink', 'FadeTo', 'FadeIn', 'FadeOut', 'TintTo', 'TintBy', 'DelayTime',\n"
                  "  'TargetedAction', 'ActionFloat', 'ActionCamera', 'OrbitCamera', 'CardinalSplineTo',\n"
                  "  'CardinalSplineBy', 'EaseSineIn', 'EaseIn', 'EaseElasticIn', 'EaseBezierAction', 'Show', 'Hide',\n"
                  "  'ToggleVisibility', 'RemoveSelf', 'Place', 'CallFunc', 'FlipX', 'FlipY', 'Animate'}\n"
                  "for _, name in ipairs(names) do\n"
                  "  local a = cc[name]:new()\n"
                  "  assert(tolua.type(a) == 'cc.' .. name, name)\n"
                  "  local n = makeNode()\n"
                  "  n:runAction(a) tick(0) tick(0.1) tick(0.1)\n"
                  "  a:clone() a:reverse() a:update(0.5) a:step(0.1) a:isDone() a:stop() a:stop()\n"
                  "  cc[name]:new():stop()\n"
                  "  n:stopAllActions()\n"
                  "end\n"
                  "local spline = cc.CardinalSplineTo:new()\n"
                  "assert(spline:initWithDuration(1, nil, 0.5) == false)\n"
                  "spline:updatePosition({x = 1, y = 1})\n"
                  "makeNode():runAction(spline) tick(0) tick(0.5)"),
              "");
}

// Covers a camera action, a grid effect and a 3D flip. Setting and reading the duration proves
// that the functions of the interval class work on the returned object, and the last lines run the
// reversed camera action through the manager and then step it by hand.
TEST_F(ActionBindingTest, ReversedCameraAndGridActionsAnswerAsWhatTheyAreNotAsTheirReceiversClass) {
    // The reverse is a time-reversing wrapper: typed as the receiver's class,
    // the receiver's functions would treat it as a camera or grid action.
    EXPECT_EQ(run("local reversed = {cc.ActionCamera:new():reverse(),\n"
                  "  cc.Waves3D:create(1, {width = 2, height = 2}, 1, 1):reverse(),\n"
                  "  cc.FlipX3D:create(1):reverse()}\n"
                  "for _, r in ipairs(reversed) do\n"
                  "  assert(tolua.type(r) == 'cc.ActionInterval', tolua.type(r))\n"
                  "  assert(r.getEye == nil and r.getGrid == nil)\n"
                  "  r:initWithDuration(2)\n"
                  "  assert(r:getDuration() == 2)\n"
                  "end\n"
                  "local n = makeNode()\n"
                  "n:runAction(reversed[1]) tick(0) tick(0.5)\n"
                  "reversed[1]:step(0.1)"),
              "");
}

// The function given as the last argument is accepted but not called, so a script can rely only on
// the time the action takes.
TEST_F(ActionBindingTest, ActionFloatRunsItsDurationWithoutCallingTheScript) {
    // After 0.5 s of 1 s the action is not done; after 0.5 + 0.6 = 1.1 s it is, with the flag
    // still false. initWithDuration takes even a string in the function's place.
    EXPECT_EQ(run("called = false\n"
                  "local a = cc.ActionFloat:create(1, 0, 100, function() called = true end)\n"
                  "assert(tolua.type(a) == 'cc.ActionFloat')\n"
                  "node:runAction(a) tick(0) tick(0.5) assert(not a:isDone()) tick(0.6)\n"
                  "assert(a:isDone() and not called)\n"
                  "assert(cc.ActionFloat:new():initWithDuration(1, 0, 1, 'anything') == true)"),
              "");
}

// A manager made by a script is separate from the director's, so the chunk steps it itself with
// m:update.
TEST_F(ActionBindingTest, ManagersFromScriptsHoldFindPauseAndResumeTargets) {
    // Adding with a nil action or target changes nothing and returns the manager. Removal by flags
    // takes actions that share a bit with the mask: the action's 2 has none in common with 0 but
    // one with 3. Pausing returns only targets that were running, so a second call returns an
    // empty table. The 0.75 s spent paused do not count; after resuming, the update of 0.25 only
    // starts the move and 0.5 s of it covers 5 of 10. resumeTargets passes over entries that are
    // not nodes and tolerates a node this manager does not know.
    EXPECT_EQ(
        run("local m = cc.ActionManager:new()\n"
            "assert(m:getNumberOfRunningActions() == 0 and m:getActionByTag(7, node) == nil)\n"
            "assert(rawequal(m:addAction(nil, node, false), m) and rawequal(m:addAction(cc.DelayTime:create(1), "
            "nil, false), m))\n"
            "assert(m:getNumberOfRunningActions() == 0)\n"
            "local target = makeNode()\n"
            "local a = cc.MoveBy:create(1, {x = 10, y = 0}) a:setTag(7) a:setFlags(2)\n"
            "m:addAction(a, target, false)\n"
            "assert(rawequal(m:getActionByTag(7, target), a) and m:getActionByTag(8, target) == nil)\n"
            "assert(m:getNumberOfRunningActionsInTargetByTag(target, 7) == 1)\n"
            "m:removeActionsByFlags(0, target) assert(m:getNumberOfRunningActionsInTarget(target) == 1)\n"
            "local paused = m:pauseAllRunningActions()\n"
            "assert(#paused == 1 and rawequal(paused[1], target) and #m:pauseAllRunningActions() == 0)\n"
            "m:update(0.25) m:update(0.5) assert(target:getPositionX() == 0)\n"
            "m:resumeTargets({1, 'x', target, true, node})\n"
            "m:update(0.25) m:update(0.5) assert(target:getPositionX() == 5)\n"
            "m:removeActionsByFlags(3, target) assert(m:getNumberOfRunningActions() == 0)\n"
            "node:runAction(a:clone()):setTag(9)\n"
            "assert(tolua.type(node:getActionByTag(9)) == 'cc.MoveBy' and node:getNumberOfRunningActions() == 1)"),
        "");
}

// From scripts, as from the engine: an action that runs on one node, wrapped
// in a speed, a repeat or a targeted action for another, is refused there and
// moves only its own node; a node asked to stop an action that runs on
// another leaves it be.
TEST_F(ActionBindingTest, AnActionRunsInOnePlaceWrappedOrNotAndOnlyItsNodeStopsIt) {
    // Each wrapper gets its own three nodes, because pairs visits the table in no fixed order.
    // Halfway, A must stand at exactly 5: stepping the move a second time through the wrapper
    // would carry it further, and a stop from B would leave it at 0. The closing tick(0) lets the
    // manager drop the finished action before the count is checked. The name in the messages tells
    // which wrapper failed.
    EXPECT_EQ(run(R"(
        local wraps = {
            speed = function(m) return cc.Speed:create(m, 1) end,
            forever = function(m) return cc.RepeatForever:create(m) end,
            targeted = function(m, aim) return cc.TargetedAction:create(aim, m) end,
        }
        for name, wrap in pairs(wraps) do
            local a, b, aim = makeNode(), makeNode(), makeNode()
            local m = cc.MoveBy:create(1, {x = 10, y = 0})
            a:runAction(m)
            b:runAction(wrap(m, aim))
            b:stopAction(m)
            tick(0) tick(0.5)
            assert(a:getPositionX() == 5, name .. ': A at ' .. a:getPositionX())
            assert(b:getNumberOfRunningActions() == 0 and b:getPositionX() == 0 and aim:getPositionX() == 0, name)
            assert(a:getNumberOfRunningActions() == 1, name)
            tick(0.5) tick(0)
            assert(a:getPositionX() == 10 and a:getNumberOfRunningActions() == 0, name)
        end
    )"),
              "");
}

// These actions take no time, yet they still take effect only when the manager steps them, so each
// group is followed by tick(0).
TEST_F(ActionBindingTest, InstantActionsShowHideRemoveAndPlace) {
    // Show and two toggles turn a hidden node visible, hidden and visible again; leaving out any
    // one of the three would end hidden. RemoveSelf is tried with its default and with false, and
    // both must detach the node. For cc.FlipX a nil stands for false, although the number 1 is
    // refused in the table of errors above. The flip then runs on a plain node, which is not a
    // sprite, and must do no harm.
    EXPECT_EQ(run("local parent = makeNode()\n"
                  "local child, kept = cc.Node:create(), cc.Node:create()\n"
                  "parent:addChild(child) parent:addChild(kept)\n"
                  "kept:runAction(cc.Sequence:create(cc.Hide:create(), cc.RemoveSelf:create(false)))\n"
                  "child:runAction(cc.RemoveSelf:create())\n"
                  "tick(0) tick(0)\n"
                  "assert(child:getParent() == nil and kept:getParent() == nil and not kept:isVisible())\n"
                  "local shown = makeNode() shown:setVisible(false)\n"
                  "shown:runAction(cc.Sequence:create(cc.Show:create(), cc.ToggleVisibility:create(), "
                  "cc.ToggleVisibility:create()))\n"
                  "tick(0) tick(0) assert(shown:isVisible())\n"
                  "assert(cc.Animate:create(nil) == nil)\n"
                  "local flip = cc.FlipX:create(nil)\n"
                  "assert(tolua.type(flip) == 'cc.FlipX' and tolua.type(flip:reverse()) == 'cc.FlipX')\n"
                  "makeNode():runAction(flip) tick(0)"),
              "");
}

}  // namespace
