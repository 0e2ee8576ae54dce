// Scripts that pull the director about while a frame of a run of long
// frames is kept (handed to the driver, to be shown after the next update):
// they end or restart it, change its scenes, take its view away or end it,
// purge its caches, pause or stop it, capture the screen and resize the view,
// from a timer, a director event listener or a node's event handler. A kept
// frame is shown once, on the view it was drawn for while that view has not
// ended, or dropped; no view is swapped once it has ended; the frames after
// go on as before, and the views' references come out even.

#include <chrono>
#include <string>

#include "engine/scripting/ProgramSceneFixture.h"
#include "engine/scripting/SwapCountForScripts.h"
#include "support/CountingView.h"
#include "support/DrivenGameClock.h"
#include "support/ScratchFolder.h"

namespace {

using std::chrono::milliseconds;

using stage2d::test::CountingView;

// What the scripts of every case share: the attacks, and where they are set
// off from. `arm(where, what)` sets one attack up; it runs once, at the
// first chance it gets once `go` is true. (A timer is set up before it is
// due: its first tick only starts its count.)
constexpr const char* kAttacks = R"(
director = cc.Director:getInstance()
fired = false
go = false
local attacks = {
    ['end'] = function() director:endToLua() end,
    restart = function() director:restart() end,
    replace = function() director:replaceScene(cc.Scene:create()) end,
    push = function() director:pushScene(cc.Scene:create()) end,
    ['pop the last'] = function() director:popScene() end,
    ['set a view'] = function() director:setOpenGLView(otherView) end,
    ['take the view'] = function() director:setOpenGLView(nil) end,
    ['end the view'] = function() director:getOpenGLView():endToLua() end,
    ['end the view, set another'] = function()
        director:getOpenGLView():endToLua()
        director:setOpenGLView(otherView)
    end,
    purge = function() director:purgeCachedData() end,
    pause = function() director:pause() end,
    stop = function() director:stopAnimation() end,
    capture = function() cc.utils:captureScreen(function() end, capturePath) end,
    ['frame size'] = function() director:getOpenGLView():setFrameSize(480, 320) end,
    ['design size'] = function() director:getOpenGLView():setDesignResolutionSize(480, 320, 2) end,
}
local function once(what)
    local attack = assert(attacks[what], what)
    return function()
        if fired then return end
        fired = true
        attack()
    end
end
local function onTimer(action)
    local scheduler = director:getScheduler()
    local id
    id = scheduler:scheduleScriptFunc(function()
        if not go then return end
        scheduler:unscheduleScriptEntry(id)
        action()
    end, 0, false)
end
local function onDirectorEvent(name, action)
    local dispatcher = director:getEventDispatcher()
    local listener
    listener = cc.EventListenerCustom:create(name, function()
        if not go then return end
        dispatcher:removeEventListener(listener)
        action()
    end)
    dispatcher:addEventListenerWithFixedPriority(listener, 1)
end
local sources = {
    timer = onTimer,
    ['update event'] = function(action) onDirectorEvent('director_after_update', action) end,
    ['node exit'] = function(action)
        local node = cc.Node:create()
        node:registerScriptHandler(function(event)
            if event == 'exit' then action() end
        end)
        scene:addChild(node)
        onTimer(function() node:removeFromParent() end)
    end,
    ['draw event'] = function(action) onDirectorEvent('director_after_draw', action) end,
    -- A list view lays its items out when the scene's visit reaches it, and
    -- the move of its inner container reaches the scroll listener there. The
    -- timer widens the margins in the attack's frame, so that frame's visit
    -- moves the container; the listener heard outside the visit is ignored.
    visit = function(action)
        local visiting = false
        local dispatcher = director:getEventDispatcher()
        dispatcher:addEventListenerWithFixedPriority(cc.EventListenerCustom:create('director_after_update',
            function() visiting = true end), 1)
        dispatcher:addEventListenerWithFixedPriority(cc.EventListenerCustom:create('director_after_visit',
            function() visiting = false end), 1)
        local list = ccui.ListView:create()
        list:setContentSize({width = 100, height = 60})
        for _ = 1, 4 do
            local item = ccui.Widget:create()
            item:setContentSize({width = 100, height = 20})
            list:pushBackCustomItem(item)
        end
        scene:addChild(list)
        list:addScrollViewEventListener(function()
            if not (go and visiting) or fired then return end
            shownSwapsInTheVisit = shownSwaps()
            action()
        end)
        onTimer(function() list:setItemsMargin(5) end)
    end,
}
function arm(where, what)
    assert(sources[where], where)(once(what))
end
)";

struct Outcome;

class KeptFrameAttackTest : public ProgramSceneTest {
protected:
    void attack(const char* where, const char* what, int attackFrameMs, const Outcome& expected, bool first);

    void prepareDirector() override {
        ProgramSceneTest::prepareDirector();
        shown = new CountingView(clock, work);
        other = new CountingView(clock, work);
        director->setOpenGLView(shown);
        director->setAnimationInterval(1.0f / 60);
    }

    void TearDown() override {
        ProgramSceneTest::TearDown();
        releaseViews();
    }

    // A fresh engine, director and pair of views for the next case.
    void reopen() {
        EXPECT_EQ(run("scene = nil otherView = nil collectgarbage()"), "");
        closeEngine();
        releaseViews();
        work = milliseconds(0);
        openEngine();
        exposeToScripts();
    }

    void exposeToScripts() {
        // The swaps of the first view so far, read from a handler.
        exposeSwapCount(L, "shownSwaps", &shown);
        object_to_luaval(L, "cc.GLView", other);
        lua_setglobal(L, "otherView");
        lua_pushstring(L, folder.file("capture.png").c_str());
        lua_setglobal(L, "capturePath");
        ASSERT_EQ(run(kAttacks), "");
    }

    // The views are the test's as a window is its program's: held while the
    // director uses them and after, so that a reference given back twice
    // shows as a use of freed memory.
    void releaseViews() {
        if (shown) shown->release();
        if (other) other->release();
        shown = other = nullptr;
    }

    // One pass of the application loop, while there is a director.
    static void pass() {
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->mainLoop();
    }

    // Frames of 20 ms against a 1/60 s interval until one is kept: the first
    // is shown at once, the second (long after a long one) kept.
    void keepAFrame() {
        work = milliseconds(20);
        pass();
        pass();
        ASSERT_EQ(shown->swaps, 1);
    }

    // What the application does once its window closes: one ending pass.
    static void closeTheProgram() {
        if (!stage2d::Director::hasInstance()) return;
        stage2d::Director::getInstance()->end();
        stage2d::Director::getInstance()->mainLoop();
    }

    stage2d::test::DrivenGameClock clock;
    milliseconds work{0};
    stage2d::test::ScratchFolder folder;
    CountingView* shown = nullptr;
    CountingView* other = nullptr;
};

// What a case ends with: the swaps on the first view and on the other one
// after the pass the attack ran in, and once two short frames and the
// program's close came after it; and which view has ended by then (the one
// the director has at the close, and one a script ended).
struct Outcome {
    int shownAtAttack, otherAtAttack;
    int shownAtClose, otherAtClose;
    bool shownEnded, otherEnded;
};

void expectOutcome(const CountingView& shown, const CountingView& other, const Outcome& expected, bool atAttack) {
    EXPECT_EQ(shown.swaps, atAttack ? expected.shownAtAttack : expected.shownAtClose);
    EXPECT_EQ(other.swaps, atAttack ? expected.otherAtAttack : expected.otherAtClose);
    EXPECT_EQ(shown.swapsAfterEnd, 0);
    EXPECT_EQ(other.swapsAfterEnd, 0);
}

// One case on a fresh engine (the first case uses the test's own): a frame
// kept, the attack set off from `where` in a frame of `attackFrameMs`, two
// short frames, the program's close.
void KeptFrameAttackTest::attack(const char* where, const char* what, int attackFrameMs, const Outcome& expected,
                                 bool first) {
    if (first) {
        exposeToScripts();
    } else {
        reopen();
    }
    ASSERT_EQ(run(std::string("arm('") + where + "', '" + what + "')"), "");
    keepAFrame();
    ASSERT_EQ(run("assert(not fired) go = true"), "");
    work = milliseconds(attackFrameMs);
    pass();
    EXPECT_EQ(run("assert(fired)"), "");
    expectOutcome(*shown, *other, expected, true);
    work = milliseconds(0);
    pass();
    pass();
    closeTheProgram();
    EXPECT_FALSE(stage2d::Director::hasInstance());
    expectOutcome(*shown, *other, expected, false);
    EXPECT_EQ(shown->ended, expected.shownEnded);
    EXPECT_EQ(other->ended, expected.otherEnded);
}

// The attack runs in the update of the frame after the kept one, before that
// frame shows it. The first view holds 1 swap and the kept frame then.
TEST_F(KeptFrameAttackTest, AttacksInTheUpdateBeforeTheKeptFrameIsShown) {
    struct Case {
        const char* what;
        Outcome outcome;
    };
    const Case cases[] = {
        // The kept frame shown, this one kept and shown by the purge.
        {"end", {2, 0, 3, 0, true, false}},
        {"pop the last", {2, 0, 3, 0, true, false}},
        // The kept frame shown, this one kept and shown by the restarting
        // pass; one empty frame after the restart.
        {"restart", {2, 0, 4, 0, true, false}},
        // A new scene's first frame is shown at once.
        {"replace", {3, 0, 5, 0, true, false}},
        {"push", {3, 0, 5, 0, true, false}},
        // The kept frame shown on the view it was drawn for; this frame is
        // the new view's, kept there (a run of long frames), shown by the next.
        {"set a view", {2, 0, 2, 3, false, true}},
        // The kept frame shown before the view goes; nothing shown after.
        {"take the view", {2, 0, 2, 0, false, false}},
        // Ended: the kept frame is dropped, nothing more is drawn or shown.
        {"end the view", {1, 0, 1, 0, true, false}},
        {"end the view, set another", {1, 0, 1, 3, true, true}},
        {"purge", {2, 0, 5, 0, true, false}},
        {"capture", {2, 0, 5, 0, true, false}},
        {"frame size", {2, 0, 5, 0, true, false}},
        {"design size", {2, 0, 5, 0, true, false}},
        // Paused from the update: the interval becomes 0.25 s, so this frame
        // is short and shown at once; so are the paused frames after.
        {"pause", {3, 0, 5, 0, true, false}},
        // Stopped: the kept frame is shown, this one kept and shown by the
        // next pass, which draws nothing.
        {"stop", {2, 0, 3, 0, true, false}},
    };
    bool first = true;
    for (const char* where : {"timer", "update event", "node exit"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(where) + ": " + c.what);
            attack(where, c.what, 20, c.outcome, first);
            first = false;
        }
    }
}

// The attack runs after the frame's draw, before the frame is shown or kept
// (the kept frame before it is shown already: 2 swaps). `attackFrameMs` is
// how long the attack's frame runs: 20 ms keeps it, 0 shows it at once.
TEST_F(KeptFrameAttackTest, AttacksAfterTheDrawBeforeTheFrameIsShownOrKept) {
    struct Case {
        const char* what;
        int attackFrameMs;
        Outcome outcome;
    };
    const Case cases[] = {
        {"end", 20, {2, 0, 3, 0, true, false}},
        {"restart", 20, {2, 0, 4, 0, true, false}},
        // Asked for after the draw: the new scene comes with the next frame,
        // which shows the kept one first.
        {"replace", 20, {2, 0, 5, 0, true, false}},
        // This frame goes to the new view, kept there and shown by the next.
        {"set a view", 20, {2, 0, 2, 3, false, true}},
        {"take the view", 20, {2, 0, 2, 0, false, false}},
        // Drawn for a view that ended before it was shown: dropped, whether
        // it would have been kept or shown at once.
        {"end the view", 20, {2, 0, 2, 0, true, false}},
        {"end the view", 0, {2, 0, 2, 0, true, false}},
        // A frame goes to the view the director has when the frame ends.
        {"end the view, set another", 0, {2, 1, 2, 3, true, true}},
        {"capture", 20, {2, 0, 5, 0, true, false}},
        {"stop", 20, {2, 0, 3, 0, true, false}},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.attackFrameMs) + " ms");
        attack("draw event", c.what, c.attackFrameMs, c.outcome, first);
        first = false;
    }
}

// The attack runs from a script handler in the middle of the scene's visit,
// in a frame whose start waits for that visit: the handler starts the frame
// first, so the kept frame is on screen before the script runs (2 swaps on
// the first view), whatever the script does next.
TEST_F(KeptFrameAttackTest, AttacksDuringTheVisitOfAFrameWhoseStartWaitsForIt) {
    struct Case {
        const char* what;
        Outcome outcome;
    };
    const Case cases[] = {
        {"end", {2, 0, 3, 0, true, false}},
        {"pop the last", {2, 0, 3, 0, true, false}},
        {"restart", {2, 0, 4, 0, true, false}},
        // Asked for after the frame chose not to change scenes: this frame
        // is kept, the next shows it and brings the new scene, shown at once.
        {"replace", {2, 0, 5, 0, true, false}},
        {"push", {2, 0, 5, 0, true, false}},
        {"set a view", {2, 0, 2, 3, false, true}},
        {"take the view", {2, 0, 2, 0, false, false}},
        // The kept frame was shown before the view ended; this one is dropped.
        {"end the view", {2, 0, 2, 0, true, false}},
        {"end the view, set another", {2, 0, 2, 3, true, true}},
        {"purge", {2, 0, 5, 0, true, false}},
        {"capture", {2, 0, 5, 0, true, false}},
        {"frame size", {2, 0, 5, 0, true, false}},
        {"design size", {2, 0, 5, 0, true, false}},
        // The interval is 0.25 s by the frame's end: shown at once.
        {"pause", {3, 0, 5, 0, true, false}},
        {"stop", {2, 0, 3, 0, true, false}},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("visit: ") + c.what);
        attack("visit", c.what, 20, c.outcome, first);
        first = false;
        // The swap before the kept frame, and the kept frame's.
        EXPECT_EQ(run("assert(shownSwapsInTheVisit == 2, tostring(shownSwapsInTheVisit))"), "");
    }
}

}  // namespace
