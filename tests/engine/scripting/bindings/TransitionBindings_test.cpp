#include <chrono>

#include "ActionBindingFixture.h"
#include "engine/scripting/ProgramSceneFixture.h"
#include "actions/manager/ActionManager.h"
#include "renderer/gl/GLStateCache.h"
#include "scene/director/EventDispatcher.h"
#include "support/CapturedLog.h"
#include "support/DrivenGameClock.h"
#include "support/GLContext.h"

namespace {

// Grids, grid actions and transitions from scripts. Grids capture into
// textures, so a GL context; `frame(dt)` in the scripts is one frame without
// drawing: the scheduler's pass, then the director's scene switch.
class TransitionBindingTest : public GLActionBindingTest {
protected:
    void SetUp() override {
        GLActionBindingTest::SetUp();
        auto* director = stage2d::Director::getInstance();
        director->designResolutionChanged(stage2d::Size(64, 48));
        director->getEventDispatcher()->setEnabled(true);
        lua_pushcfunction(L, [](lua_State* S) -> int {
            auto* director = stage2d::Director::getInstance();
            director->getScheduler()->update(static_cast<float>(luaL_checknumber(S, 1)));
            if (director->getNextScene()) director->setNextScene();
            return 0;
        });
        lua_setglobal(L, "frame");
    }
};

struct Case {
    const char* code;
    const char* error;
};

TEST_F(TransitionBindingTest, NodeEventsFollowTheTransitionsMoments) {
    EXPECT_EQ(run("log = {}\n"
                  "local function watch(scene, name)\n"
                  "  scene:registerScriptHandler(function(event) log[#log + 1] = name .. ' ' .. event end)\n"
                  "end\n"
                  "local director = cc.Director:getInstance()\n"
                  "local a, b = cc.Scene:create(), cc.Scene:create()\n"
                  "watch(a, 'A') watch(b, 'B')\n"
                  "director:runWithScene(a) frame(0)\n"
                  "log = {}\n"
                  "local pings = 0\n"
                  "local listener = cc.EventListenerCustom:create('ping', function() pings = pings + 1 end)\n"
                  "director:getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)\n"
                  "local t = cc.TransitionMoveInL:create(1, b)\n"
                  "assert(tolua.type(t) == 'cc.TransitionMoveInL')\n"
                  "director:replaceScene(t) frame(0)\n"
                  "assert(table.concat(log, ',') == 'A exitTransitionStart,B enter', table.concat(log, ','))\n"
                  "for i = 1, 3 do director:getEventDispatcher():dispatchCustomEvent('ping') frame(0.25) end\n"
                  "assert(pings == 0)\n"
                  "assert(#log == 2)\n"
                  "for i = 1, 3 do frame(0.25) end\n"
                  "assert(table.concat(log, ',') == 'A exitTransitionStart,B enter,A exit,B enterTransitionFinish,A "
                  "cleanup', table.concat(log, ','))\n"
                  "assert(director:getRunningScene() == b)\n"
                  "local p = b:getPosition() assert(b:getPositionX() == 0 and b:getPositionY() == 0)\n"
                  "director:getEventDispatcher():dispatchCustomEvent('ping')\n"
                  "assert(pings == 1)\n"
                  // A push keeps the outgoing scene uncleaned.
                  "log = {}\n"
                  "local c = cc.Scene:create() watch(c, 'C')\n"
                  "director:pushScene(cc.TransitionFade:create(1, c, {r = 255, g = 0, b = 0}))\n"
                  "for i = 1, 8 do frame(0.25) end\n"
                  "assert(table.concat(log, ',') == 'B exitTransitionStart,C enter,B exit,C enterTransitionFinish',"
                  " table.concat(log, ','))"),
              "");
}

TEST_F(TransitionBindingTest, TransitionClassesFromScripts) {
    EXPECT_EQ(run("local s = cc.Scene:create()\n"
                  "assert(tolua.type(cc.TransitionFade:create(1, s)) == 'cc.TransitionFade')\n"
                  "assert(tolua.type(cc.TransitionFade:create(1, s, {r = 1, g = 2, b = 3})) == 'cc.TransitionFade')\n"
                  "assert(cc.TransitionFlipX:create(1, s) ~= nil and cc.TransitionFlipY:create(1, s) ~= nil)\n"
                  "assert(cc.TransitionZoomFlipAngular:create(1, s, 0) ~= nil)\n"
                  "local page = cc.TransitionPageTurn:create(1, s, true)\n"
                  "assert(page:actionWithSize({width = 4, height = 3}) ~= nil)\n"
                  "local moveR = cc.TransitionMoveInR:create(1, s)\n"
                  "assert(tolua.type(moveR:action()) == 'cc.MoveTo')\n"
                  "assert(tolua.type(moveR:easeActionWithAction(moveR:action())) == 'cc.EaseOut')\n"
                  "assert(cc.TransitionProgressRadialCW:create(1, s):getDuration() == 1)\n"
                  "assert(cc.TransitionScene:create(1, nil) == nil)\n"
                  "assert(cc.TransitionSplitRows:create(2, s):getInScene() == s)"),
              "");
    const Case cases[] = {
        {"cc.TransitionFade:create(1, cc.Scene:create(), {r = 1, g = 1, b = 1}, 4)",
         "cc.TransitionFade:create has wrong number of arguments: 4, was expecting 3"},
        {"cc.TransitionScene:create('x', cc.Scene:create())",
         "invalid arguments in function 'lua_stage2d_TransitionScene_create'"},
        {"cc.TransitionCrossFade:create(1)",
         "cc.TransitionCrossFade:create has wrong number of arguments: 1, was expecting 2\n "},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

TEST_F(TransitionBindingTest, GridsAndGridActionsFromScripts) {
    EXPECT_EQ(
        run("local grid = cc.Grid3D:create({width = 2, height = 2})\n"
            "assert(tolua.type(grid) == 'cc.Grid3D')\n"
            "assert(grid:setReuseGrid(3):getReuseGrid() == 3)\n"
            "local step = grid:setStep({x = 2, y = 3}):getStep() assert(step.x == 2 and step.y == 3)\n"
            "assert(grid:getNeedDepthTestForBlit() == false)\n"
            "assert(cc.Grid3D:create({width = 0, height = 2}) == nil)\n"
            "assert(cc.TiledGrid3D:create({width = 2, height = 2}, nil, false) == nil)\n"
            "local bare = cc.Grid3D:new()\n"
            "bare:blit() bare:reuse() bare:calculateVertexPoints()\n"
            "assert(bare:initWithSize({width = 2, height = 2}, nil, false) == false)\n"
            "local ng = cc.NodeGrid:create({x = 0, y = 0, width = 64, height = 48})\n"
            "node:addChild(ng)\n"
            "local waves = cc.Waves3D:create(1, {width = 4, height = 4}, 2, 30)\n"
            "ng:runAction(waves) tick(0) tick(0.5)\n"
            "assert(tolua.type(ng:getGrid()) == 'cc.Grid3D' and ng:getGrid():isActive())\n"
            "assert(waves:getAmplitude() == 30 and waves:getAmplitudeRate() == 1)\n"
            "local reversed = waves:reverse()\n"
            "assert(reversed ~= nil and reversed:getDuration() == 1)\n"
            "ng:runAction(cc.StopGrid:create()) tick(0)\n"
            "assert(not ng:getGrid():isActive())\n"
            "local shuffle = cc.ShuffleTiles:create(1, {width = 4, height = 3}, 7)\n"
            "local d = shuffle:getDelta({width = 9, height = 9}) assert(d.width == 0 and d.height == 0)\n"
            "local fade = cc.FadeOutTRTiles:create(1, {width = 4, height = 3})\n"
            "fade:turnOffTile({x = 1, y = 1}) fade:turnOnTile({x = 50, y = 1})\n"
            "assert(cc.FadeOutUpTiles:create(1, {width = 4, height = 3}):testFunc({width = 0, height = 2}, 0) == 1)\n"
            "assert(cc.TurnOffTiles:create(1, {width = 4, height = 3}) ~= nil)\n"
            "assert(cc.TurnOffTiles:create(1, {width = 4, height = 3}, 5) ~= nil)\n"
            "assert(cc.PageTurn3D.new == nil and cc.ActionTween.new == nil)\n"
            "local flip = cc.FlipX3D:new()\n"
            "assert(flip:initWithSize({width = 2, height = 1}, 1) == false)\n"
            "assert(flip:initWithSize({width = 1, height = 1}, 1) == true)\n"
            "node:removeChild(ng)"),
        "");
    const Case cases[] = {
        {"cc.Waves:create(1, {width = 1, height = 1}, 1, 2)",
         "cc.Waves:create has wrong number of arguments: 4, was expecting 6\n "},
        {"cc.TurnOffTiles:create(1)", "cc.TurnOffTiles:create has wrong number of arguments: 1, was expecting 2"},
        {"cc.TurnOffTiles:create(1, 5)", "cc.TurnOffTiles:create has wrong number of arguments: 2, was expecting 2"},
        {"cc.Grid3D:new():initWithSize({width = 1, height = 1}, nil, false, {x = 0, y = 0, width = 1, height = 1}, 5)",
         "cc.GridBase:initWithSize has wrong number of arguments: 5, was expecting 4 \n"},
        {"cc.GridBase:create({width = 1, height = 1}, nil)",
         "cc.GridBase:create has wrong number of arguments: 2, was expecting 3"},
        {"cc.Waves3D:create(1, {width = 1, height = 1}, 1, 2):reverse(1)",
         "cc.GridAction:reverse has wrong number of arguments: 1, was expecting 0 \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

// Scene changes asked for while a transition runs, or from the handlers its
// hand-over runs, driven through the director's own loop: `frame()` is one
// pass of the main loop a quarter of a second after the last. Every scene
// logs its node events; `newScene(name)` makes one with a listener that counts
// the "ping" events it receives, which only an entered scene with the
// dispatcher on does. Each case starts from a running scene A.
class TransitionLoopTest : public ProgramSceneTest {
protected:
    void SetUp() override {
        ProgramSceneTest::SetUp();
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(
            L,
            [](lua_State* S) -> int {
                auto* self = static_cast<TransitionLoopTest*>(lua_touserdata(S, lua_upvalueindex(1)));
                self->gameClock.advance(std::chrono::milliseconds(250));
                self->director->mainLoop();
                return 0;
            },
            1);
        lua_setglobal(L, "frame");
        ASSERT_EQ(run("director = cc.Director:getInstance()\n"
                      "function newScene(name)\n"
                      "  local s = cc.Scene:create()\n"
                      "  s:registerScriptHandler(function(event) log[#log + 1] = name .. ' ' .. event end)\n"
                      "  local listener = cc.EventListenerCustom:create('ping', function()\n"
                      "    pings[name] = (pings[name] or 0) + 1\n"
                      "  end)\n"
                      "  director:getEventDispatcher():addEventListenerWithSceneGraphPriority(listener, s)\n"
                      "  return s\n"
                      "end\n"
                      "function frames(n) for i = 1, n do frame() end end\n"
                      "function ping()\n"
                      "  pings = {}\n"
                      "  director:getEventDispatcher():dispatchCustomEvent('ping')\n"
                      "  local got = {}\n"
                      "  for name, count in pairs(pings) do got[#got + 1] = name .. '=' .. count end\n"
                      "  table.sort(got)\n"
                      "  return table.concat(got, ',')\n"
                      "end\n"
                      "function expect(text) assert(table.concat(log, ', ') == text, table.concat(log, ', ')) end\n"
                      "log, pings = {}, {}\n"
                      "director:replaceScene(newScene('A')) frame()\n"
                      "log = {}"),
                  "");
    }
    stage2d::test::DrivenGameClock gameClock;
};

TEST_F(TransitionLoopTest, APlainSceneAskedForDuringATransitionRunsAndBothScenesLeave) {
    EXPECT_EQ(run("director:replaceScene(cc.TransitionMoveInL:create(1, newScene('B'))) frames(2)\n"
                  "expect('A exitTransitionStart, B enter')\n"
                  "director:replaceScene(newScene('C')) frames(8)\n"
                  "expect('A exitTransitionStart, B enter, A exit, B exitTransitionStart, B exit, A cleanup, '\n"
                  "       .. 'B cleanup, C enter, C enterTransitionFinish')\n"
                  "assert(ping() == 'C=1', ping())"),
              "");
}

// The first transition went on animating under the second until the second
// ended. It now stops in the frame that switches to the second: both its
// scenes leave at once, at rest, and only the second one animates.
TEST_F(TransitionLoopTest, ATransitionAskedForDuringATransitionStopsTheFirstAtOnce) {
    EXPECT_EQ(run("local b = newScene('B')\n"
                  "director:replaceScene(cc.TransitionMoveInL:create(1, b)) frames(2)\n"
                  "assert(b:getPositionX() < 0)\n"
                  "director:replaceScene(cc.TransitionFade:create(1, newScene('C'))) frame()\n"
                  "expect('A exitTransitionStart, B enter, A exit, B exitTransitionStart, B exit, A cleanup, '\n"
                  "       .. 'B cleanup, C enter')\n"
                  "assert(b:getPositionX() == 0 and b:getNumberOfRunningActions() == 0)\n"
                  "frames(10)\n"
                  "expect('A exitTransitionStart, B enter, A exit, B exitTransitionStart, B exit, A cleanup, '\n"
                  "       .. 'B cleanup, C enter, C enterTransitionFinish')\n"
                  "assert(ping() == 'C=1', ping())"),
              "");
}

TEST_F(TransitionLoopTest, ATransitionAskedForByTheHandOversHandlersStarts) {
    // B, handed over and entered already, is the scene the director is
    // switching to: the new request drops it as it drops any scene whose
    // switch a handler overrides (its exit transition and exit at once,
    // clean-up as the switch goes on, before C enters).
    struct Case {
        const char* name;
        const char* handler;  // the scene and event that ask for C
        const char* log;
    };
    const Case cases[] = {
        {"the incoming scene's enter-transition-finish", "'B enterTransitionFinish'",
         "A exitTransitionStart, B enter, A exit, B enterTransitionFinish, B exitTransitionStart, B exit, A cleanup, "
         "B cleanup, C enter, C enterTransitionFinish"},
        {"the outgoing scene's exit", "'A exit'",
         "A exitTransitionStart, B enter, A exit, B exitTransitionStart, B exit, A cleanup, B cleanup, C enter, "
         "C enterTransitionFinish"},
    };
    for (const Case& c : cases) {
        const std::string script = std::string(
                                       "local asked = false\n"
                                       "local function askOn(scene, name)\n"
                                       "  scene:registerScriptHandler(function(event)\n"
                                       "    log[#log + 1] = name .. ' ' .. event\n"
                                       "    if not asked and name .. ' ' .. event == ") +
                                   c.handler +
                                   " then\n"
                                   "      asked = true\n"
                                   "      director:replaceScene(cc.TransitionMoveInR:create(1, newScene('C')))\n"
                                   "    end\n"
                                   "  end)\n"
                                   "end\n"
                                   "askOn(director:getRunningScene(), 'A')\n"
                                   "local b = newScene('B') askOn(b, 'B')\n"
                                   "director:replaceScene(cc.TransitionSlideInL:create(1, b)) frames(14)\n"
                                   "expect('" +
                                   c.log +
                                   "')\n"
                                   "assert(ping() == 'C=1', ping())\n"
                                   "log = {} director:replaceScene(newScene('A')) frame() log = {}";
        EXPECT_EQ(run(script), "") << c.name;
    }
}

TEST_F(TransitionLoopTest, PoppingAPushedTransitionBringsTheSceneUnderneathBack) {
    EXPECT_EQ(run("director:pushScene(cc.TransitionZoomFlipX:create(1, newScene('B'))) frames(3)\n"
                  "director:popScene() frames(6)\n"
                  "expect('A exitTransitionStart, B enter, A exit, B exitTransitionStart, B exit, B cleanup, '\n"
                  "       .. 'A enter, A enterTransitionFinish')\n"
                  "local a = director:getRunningScene()\n"
                  "assert(a:getScale() == 1 and a:isVisible())\n"
                  "assert(ping() == 'A=1', ping())"),
              "");
}

// A scene pushed over a transition halfway and popped again: it was never
// exited nor cleaned up and went on receiving events and ticks under the
// incoming scene; the transition, popped back to, played again, and the
// outgoing scene was never cleaned up. Now the push ends the transition, whose
// incoming scene takes its place and runs once the pushed scene is popped.
TEST_F(TransitionLoopTest, AScenePushedOverATransitionAndPoppedLeavesForGood) {
    EXPECT_EQ(run("local ticks = {}\n"
                  "local function ticking(s, name)\n"
                  "  s:scheduleUpdateWithPriorityLua(function() ticks[name] = (ticks[name] or 0) + 1 end, 0)\n"
                  "  return s\n"
                  "end\n"
                  "local i = ticking(newScene('I'), 'I')\n"
                  "director:replaceScene(cc.TransitionFade:create(1, i)) frames(2)\n"
                  "director:pushScene(ticking(newScene('B'), 'B')) frames(2)\n"
                  "director:popScene() frames(2)\n"
                  "expect('A exitTransitionStart, I enter, A exit, I exitTransitionStart, I exit, A cleanup, '\n"
                  "       .. 'B enter, B enterTransitionFinish, B exitTransitionStart, B exit, B cleanup, '\n"
                  "       .. 'I enter, I enterTransitionFinish')\n"
                  "assert(director:getRunningScene() == i)\n"
                  "assert(ping() == 'I=1', ping())\n"
                  "ticks = {} frames(4)\n"
                  "assert(ticks.I == 4 and ticks.B == nil)\n"
                  "expect('A exitTransitionStart, I enter, A exit, I exitTransitionStart, I exit, A cleanup, '\n"
                  "       .. 'B enter, B enterTransitionFinish, B exitTransitionStart, B exit, B cleanup, '\n"
                  "       .. 'I enter, I enterTransitionFinish')"),
              "");
}

// A "back to title" button clicked twice while the first transition to the
// title runs: the title, the incoming scene of the transition the second one
// replaces, was cleaned up as that transition left (or as the first request
// was dropped, in the same frame) and then ran without its updates. It stays
// the director's throughout, is never cleaned up, and ticks once settled.
TEST_F(TransitionLoopTest, TheSameSceneAskedForTwiceThroughTransitionsKeepsTicking) {
    struct Case {
        const char* name;
        const char* between;  // what runs between the two requests
        const char* log;
    };
    const Case cases[] = {
        {"a frame apart", "frames(2)",
         "A exitTransitionStart, T enter, A exit, T exitTransitionStart, T exit, A cleanup, T enter, "
         "T enterTransitionFinish"},
        {"in one frame", "", "A exitTransitionStart, T enter, A exit, T enterTransitionFinish, A cleanup"},
    };
    for (const Case& c : cases) {
        const std::string script = std::string(
                                       "local ticks = 0\n"
                                       "local title = newScene('T')\n"
                                       "title:scheduleUpdateWithPriorityLua(function() ticks = ticks + 1 end, 0)\n"
                                       "local function backToTitle()\n"
                                       "  director:replaceScene(cc.TransitionFade:create(1, title))\n"
                                       "end\n"
                                       "backToTitle() ") +
                                   c.between +
                                   " backToTitle() frames(10)\n"
                                   "expect('" +
                                   c.log +
                                   "')\n"
                                   "assert(director:getRunningScene() == title)\n"
                                   "assert(ping() == 'T=1', ping())\n"
                                   "ticks = 0 frames(4)\n"
                                   "assert(ticks == 4, ticks)\n"
                                   "log = {} director:replaceScene(newScene('A')) frame() log = {}";
        EXPECT_EQ(run(script), "") << c.name;
    }
}

// A script that finishes a transition early: the hand-over comes at the next
// pass, and the animation's own finish, still to come, no longer reaches the
// transition, which is gone by then.
TEST_F(TransitionLoopTest, ATransitionFinishedEarlyHandsOverOnce) {
    EXPECT_EQ(run("local t = cc.TransitionJumpZoom:create(2, newScene('B'))\n"
                  "director:replaceScene(t) frames(3)\n"
                  "t:finish() t = nil frames(12) collectgarbage()\n"
                  "expect('A exitTransitionStart, B enter, A exit, B enterTransitionFinish, A cleanup')\n"
                  "local b = director:getRunningScene()\n"
                  "assert(b:getPositionX() == 0 and b:getPositionY() == 0 and b:getScale() == 1)\n"
                  "assert(ping() == 'B=1', ping())"),
              "");
}

// A transition a script makes with new and never initialises has no scenes.
// Run, each kind started animating them and crashed on the missing incoming
// scene (or, for the grid kinds, waited for good with the events off). Every
// kind, asked for by a replace or by a push later popped, now logs its line
// and stands as an empty scene: the outgoing scene leaves as for any scene,
// nothing is animated, events still arrive, a script's finish hands
// nothing over, and the next scene asked for runs as usual.
TEST_F(TransitionLoopTest, TransitionsMadeWithNewRunAsEmptyScenesOfEveryKind) {
    ASSERT_EQ(run("kinds = {}\n"
                  "for name, class in pairs(cc) do\n"
                  "  if type(name) == 'string' and name:find('^Transition') and type(class) == 'table'\n"
                  "     and class.new ~= nil then\n"
                  "    kinds[#kinds + 1] = name\n"
                  "  end\n"
                  "end\n"
                  "table.sort(kinds)\n"
                  // Fade, CrossFade, the flips, moves, slides, zooms, grids and progress kinds.
                  "assert(#kinds >= 36, #kinds)\n"
                  "local always = cc.EventListenerCustom:create('ping', function()\n"
                  "  pings.G = (pings.G or 0) + 1\n"
                  "end)\n"
                  "director:getEventDispatcher():addEventListenerWithFixedPriority(always, 1)"),
              "");
    struct Order {
        const char* name;
        const char* ask;    // asks for the transition `t` over the running scene A
        const char* leave;  // asks for the scene after it
        const char* log;    // A's and B's events (the transition has no handler)
        const char* after;  // the scene that runs at the end
    };
    const Order orders[] = {
        {"replaced", "director:replaceScene(t)", "director:replaceScene(newScene('B'))",
         "A exitTransitionStart, A exit, A cleanup, B enter, B enterTransitionFinish", "B"},
        {"pushed then popped", "director:pushScene(t)", "director:popScene()",
         "A exitTransitionStart, A exit, A enter, A enterTransitionFinish", "A"},
    };
    lua_getglobal(L, "kinds");
    const int kinds = static_cast<int>(luaL_len(L, -1));
    lua_pop(L, 1);
    for (const Order& order : orders) {
        for (int kind = 1; kind <= kinds; ++kind) {
            stage2d::test::CapturedLog lines;
            const std::string script =
                std::string("local name = kinds[") + std::to_string(kind) +
                "]\n"
                "local t = cc[name]:new()\n"
                "assert(tolua.type(t) == 'cc.' .. name, tolua.type(t))\n"
                "log = {}\n" +
                order.ask +
                " frames(3)\n"
                "assert(director:getRunningScene() == t, name)\n"
                "assert(t:getNumberOfRunningActions() == 0, name)\n"
                "assert(ping() == 'G=1', name .. ': ' .. ping())\n"
                "t:finish() frames(2)\n"
                "assert(director:getRunningScene() == t, name)\n" +
                order.leave +
                " frames(2)\n"
                "expect('" +
                order.log +
                "')\n"
                "assert(ping() == '" +
                order.after +
                "=1,G=1', name .. ': ' .. ping())\n"
                "log = {} director:replaceScene(newScene('A')) frame() log = {}";
            EXPECT_EQ(run(script), "") << order.name << ", kind " << kind;
            EXPECT_EQ(lines.count("entered without scenes"), 1) << order.name << ", kind " << kind;
        }
    }
}

}  // namespace
