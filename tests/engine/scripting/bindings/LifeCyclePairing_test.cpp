// Handlers of a node's life-cycle events that move nodes while the event is
// being sent: they take the node's parent out of the scene, take it out and
// put it back, move the node under a root outside the scene or under another
// node of the scene, empty the parent, ... Whatever they do, every node hears
// enter and exit in strict turns (starting with enter), hears the transition
// events only between them and at most once each, and is cleaned up at most
// once by one operation; once the operation is over, exactly the nodes that
// stand inside the running scene run (a stencil with its clipping node), and
// a node outside it gets no scheduled update and no custom event.
//
// Swept over every pair of an event and a handler's move, for each kind of
// parent a script builds scenes from, with the child's kind drawn from a
// seeded sequence (the seed is in every failure).
#include <gtest/gtest.h>

#include <string>

#include "SceneBindingFixture.h"

namespace {

// A case runs through the Lua function runCase: it builds G holding P, and P holding C (with D)
// and then S, leaving one link open for join and childJoins. It fires the trigger, and one handler
// makes one move on the way. Then each watched node is asked three things: does inScene find the
// scene above it, what does isRunning say, and was enter or exit heard last. An empty string means
// success at every level, from runCase up to run.
class LifeCyclePairingTest : public SceneBindingTest {
protected:
    // Runs before each test, so the campaign's tables are defined afresh whatever an earlier test
    // left in them. Loading also sorts the kind and move names, because pairs has no fixed order:
    // unsorted, the same seed could give other children to other moves, and a reported failure
    // could not be repeated.
    void SetUp() override {
        SceneBindingTest::SetUp();
        // Loading fills tables and defines functions; no node is made until runCase calls an entry
        // of kinds. If the chunk fails, its error text is not empty, and the fatal ASSERT keeps
        // gtest from running the test body without its globals.
        ASSERT_EQ(run(kCampaign), "");
    }

    // The campaign's functions, as globals of the script state.
    static constexpr const char* kCampaign = R"(
        kinds = {
            Node = function() return cc.Node:create() end,
            Layer = function() return cc.Layer:create() end,
            Sprite = function() return cc.Sprite:create() end,
            Widget = function() return ccui.Widget:create() end,
            Layout = function() return ccui.Layout:create() end,
            Button = function() return ccui.Button:create() end,
            ClippingNode = function() return cc.ClippingNode:create(cc.Node:create()) end,
            ClippingRectangleNode = function() return cc.ClippingRectangleNode:create({x = 0, y = 0, width = 8, height = 8}) end,
            ScrollView = function() return ccui.ScrollView:create() end,
            ExtensionScrollView = function() return cc.ScrollView:create() end,
        }
        kindNames = {}
        for name in pairs(kinds) do kindNames[#kindNames + 1] = name end
        table.sort(kindNames)

        -- The moves a handler makes, once, from the handler of C (or of the node a case names). G holds
        -- P in the scene, P holds C (with its child D) and then S; X is
        -- another node of the scene, R a root outside it.
        moves = {
            removeParent = function(t) t.P:removeFromParent() end,
            removeParentKept = function(t) t.P:removeFromParent(false) end,
            readdParent = function(t)
                t.P:retain()
                t.P:removeFromParent()
                if t.P:getParent() == nil then t.G:addChild(t.P) end
                t.P:release()
            end,
            moveOutside = function(t)
                t.C:retain()
                t.C:removeFromParent(false)
                if t.C:getParent() == nil then t.R:addChild(t.C) end
                t.C:release()
            end,
            moveInside = function(t)
                t.C:retain()
                t.C:removeFromParent(false)
                if t.C:getParent() == nil then t.X:addChild(t.C) end
                t.C:release()
            end,
            moveParentOutside = function(t)
                t.P:retain()
                t.P:removeFromParent(false)
                if t.P:getParent() == nil then t.R:addChild(t.P) end
                t.P:release()
            end,
            removeAll = function(t) t.P:removeAllChildren() end,
            removeSelf = function(t) t.C:removeFromParent() end,
            removeGrandparent = function(t) t.G:removeFromParent() end,
            addSibling = function(t) t.P:addChild(t.watch(cc.Node:create(), 'N')) end,
            -- A clipping node C gets a new stencil; the old one is no longer its.
            swapStencil = function(t)
                if not t.C.setStencil then return end
                local old = t.C:getStencil()
                local new = t.watch(cc.Node:create(), 'C.stencil2')
                t.C:setStencil(new)
                if t.C:getStencil() == new then
                    if old then t.stencilOf[old] = nil end
                    t.stencilOf[new] = t.C
                end
            end,
        }
        moveNames = {}
        for name in pairs(moves) do moveNames[#moveNames + 1] = name end
        table.sort(moveNames)

        -- The operations that send the events. 'join' adds P (built outside)
        -- under G; the others start from the whole tree in the scene.
        triggers = {
            join = function(t) t.G:addChild(t.P) end,
            childJoins = function(t) t.P:addChild(t.C) end,
            removeChild = function(t) t.P:removeChild(t.C) end,
            parentLeaves = function(t) t.G:removeChild(t.P) end,
            removeAll = function(t) t.P:removeAllChildren() end,
        }
        eventsOf = {
            join = {'enter', 'enterTransitionFinish'},
            childJoins = {'enter', 'enterTransitionFinish'},
            removeChild = {'exitTransitionStart', 'exit', 'cleanup'},
            parentLeaves = {'exitTransitionStart', 'exit', 'cleanup'},
            removeAll = {'exitTransitionStart', 'exit', 'cleanup'},
        }
        triggerNames = {'join', 'childJoins', 'removeChild', 'parentLeaves', 'removeAll'}

        -- Whether `node` stands inside the running scene: its parents (a
        -- stencil's clipping node in place of a parent) lead up to it.
        function inScene(node, stencilOf)
            local at = node
            while at do
                if at == scene then return true end
                at = at:getParent() or stencilOf[at]
            end
            return false
        end

        -- One case: the problems found, '' when none. The move is made from
        -- the handler of the node named `mover` (C when not given).
        function runCase(parentKind, childKind, trigger, event, move, mover)
            mover = mover or 'C'
            local problems = {}
            local function problem(text) problems[#problems + 1] = text end
            local state, heard, updates, probed, listeners, watched, stencilOf = {}, {}, {}, {}, {}, {}, {}
            local dispatcher = cc.Director:getInstance():getEventDispatcher()
            local t = {}
            local moved = false
            -- Set while the trigger removes C: nothing enters it meanwhile.
            local removingC = false
            -- Checks each event as it arrives against what the node heard before.
            local function note(name, ev)
                heard[#heard + 1] = name .. ' ' .. ev
                local s = state[name]
                if ev == 'enter' then
                    if s.running then problem(name .. ' entered twice') end
                    if name == 'C' and removingC then problem('C entered while its removal was under way') end
                    s.running, s.exitStarted, s.finished = true, false, false
                elseif ev == 'exit' then
                    if not s.running then problem(name .. ' exited without running') end
                    s.running = false
                elseif ev == 'exitTransitionStart' then
                    if not s.running or s.exitStarted then problem(name .. ' heard exitTransitionStart out of turn') end
                    s.exitStarted = true
                elseif ev == 'enterTransitionFinish' then
                    if not s.running or s.finished then problem(name .. ' heard enterTransitionFinish out of turn') end
                    s.finished = true
                elseif ev == 'cleanup' then
                    if s.cleaned then problem(name .. ' cleaned up twice') end
                    s.cleaned = true
                end
            end
            local function watch(node, name)
                state[name] = {running = false, cleaned = false}
                watched[name] = node
                updates[name] = 0
                cc.Node.registerScriptHandler(node, function(ev)
                    note(name, ev)
                    if name == mover and ev == event and not moved then
                        moved = true
                        moves[move](t)
                    end
                end)
                node:scheduleUpdateWithPriorityLua(function() updates[name] = updates[name] + 1 end, 0)
                local listener = cc.EventListenerCustom:create('lifeCycleProbe', function() probed[name] = true end)
                dispatcher:addEventListenerWithSceneGraphPriority(listener, node)
                listeners[#listeners + 1] = listener
                if node.getStencil and node:getStencil() then
                    stencilOf[node:getStencil()] = node
                    watch(node:getStencil(), name .. '.stencil')
                end
                return node
            end
            t.watch = watch
            t.stencilOf = stencilOf
            t.G = watch(cc.Node:create(), 'G')
            t.X = watch(cc.Node:create(), 'X')
            t.R = watch(cc.Node:create(), 'R')
            scene:addChild(t.G)
            scene:addChild(t.X)
            t.P = watch(kinds[parentKind](), 'P')
            t.C = watch(kinds[childKind](), 'C')
            t.D = watch(cc.Node:create(), 'D')
            t.S = watch(cc.Node:create(), 'S')
            t.C:addChild(t.D)
            if trigger ~= 'childJoins' then t.P:addChild(t.C) end
            t.P:addChild(t.S)
            if trigger ~= 'join' then t.G:addChild(t.P) end
            for _, s in pairs(state) do s.cleaned = false end

            removingC = trigger == 'removeChild' or trigger == 'removeAll'
            triggers[trigger](t)
            removingC = false

            for name, node in pairs(watched) do
                local inside = inScene(node, stencilOf)
                if node:isRunning() ~= inside then
                    problem(name .. (inside and ' stopped inside the scene' or ' runs outside the scene'))
                end
                if state[name].running ~= node:isRunning() then
                    problem(name .. ' heard ' .. (state[name].running and 'enter' or 'exit') .. ' last but ' ..
                            (node:isRunning() and 'runs' or 'does not run'))
                end
                updates[name] = 0
            end
            step(0.1)
            dispatcher:dispatchEvent(cc.EventCustom:new('lifeCycleProbe'))
            for name, node in pairs(watched) do
                if not inScene(node, stencilOf) then
                    if updates[name] > 0 then problem(name .. ' updates outside the scene') end
                    if probed[name] then problem(name .. ' hears custom events outside the scene') end
                end
            end

            for _, listener in ipairs(listeners) do dispatcher:removeEventListener(listener) end
            for _, node in pairs(watched) do
                cc.Node.unregisterScriptHandler(node)
                node:unscheduleUpdate()
            end
            t.G:removeFromParent()
            t.X:removeFromParent()
            drain()
            if #problems == 0 then return '' end
            table.sort(problems)
            return parentKind .. ' holding ' .. childKind .. ', ' .. trigger .. ', ' .. mover .. '\'s ' .. event .. ' handler ' ..
                   move .. ': ' .. table.concat(problems, '; ') .. '\n  heard: ' .. table.concat(heard, ', ')
        end

        -- Every trigger, event and move for each parent kind; the child's
        -- kind comes from a seeded sequence. The failures, one per line.
        function campaign(seed, parentKinds)
            local failures = {}
            local state = seed
            local function nextKind()
                state = (state * 1103515245 + 12345) % 2147483648
                return kindNames[state % #kindNames + 1]
            end
            for _, parentKind in ipairs(parentKinds) do
                for _, trigger in ipairs(triggerNames) do
                    for _, event in ipairs(eventsOf[trigger]) do
                        for _, move in ipairs(moveNames) do
                            local childKind = nextKind()
                            local failure = runCase(parentKind, childKind, trigger, event, move)
                            if failure ~= '' then failures[#failures + 1] = failure end
                        end
                    end
                end
            end
            if #failures == 0 then return '' end
            return 'seed ' .. seed .. ', ' .. #failures .. ' failing cases:\n' .. table.concat(failures, '\n')
        end
    )";

    // Runs the campaign for the parent kinds named in `kinds` (a Lua list).
    std::string campaign(int seed, const std::string& kinds) {
        // Both arguments are pasted in as Lua source, so the list must be a valid table of keys of
        // the campaign's kinds; with another name runCase would call nil. One child kind is drawn
        // per case across the whole list, so a parent, event or move added in the middle shifts
        // the children that later cases get from the same seed.
        const std::string code = "local failures = campaign(" + std::to_string(seed) + ", " + kinds +
                                 ")\n"
                                 "assert(failures == '', failures)\n";
        // The Lua function returns its findings as text, and assert raises a non-empty one as an
        // error whose message run hands back. A failing EXPECT_EQ thus prints the seed and, for
        // each failing case, its make-up, its problems and the events heard in order.
        return run(code);
    }
};

// Traced for join, enter and removeParent: G:addChild(P) brings C its enter, so note marks C as
// running; the handler takes P out, and C's exit clears the mark. If the interrupted join still
// sent C an enterTransitionFinish, note would find it not running and record a problem. The moved
// flag is set before the move, so events caused by the move cannot start it again.
TEST_F(LifeCyclePairingTest, PlainNodesAndLayersHearTheirEventsInTurn) {
    // Each parent kind takes 13 pairs of trigger and event (2 + 2 + 3 + 3 + 3) times 11 moves, 143
    // cases, so three kinds make 429. The child is drawn from all ten kinds, so a clipping node or
    // a scroll view can turn up under these parents too.
    EXPECT_EQ(campaign(20261217, "{'Node', 'Layer', 'Sprite'}"), "");
}

// S stands after C among P's children, so it shows whether the walk over them still ends well once
// C's handler has changed the list: removeAll empties it, and addSibling appends a new watched
// node N. Like the others, S must run exactly if inScene finds the scene above it.
TEST_F(LifeCyclePairingTest, WidgetsAndLayoutsHearTheirEventsInTurn) {
    // After the trigger the update counters go back to zero, then one step and one custom event
    // follow. These judge just the nodes outside the scene: a count above 0 or a probe heard is a
    // problem there, while a node inside that gets neither is not reported.
    EXPECT_EQ(campaign(4242, "{'Widget', 'Layout', 'Button'}"), "");
}

// A stencil is watched under its owner's name with '.stencil' added, and stencilOf maps it to that
// owner. inScene turns to the map when getParent gives nil, so from P.stencil it climbs to P, G
// and the scene. Once P hangs under R the climb ends at R, and the stencil must have stopped as
// well.
TEST_F(LifeCyclePairingTest, ClippingNodesAndTheirStencilsHearTheirEventsInTurn) {
    // The first draw from this seed is (777 * 1103515245 + 12345) % 2147483648 = 585382158. Its
    // remainder by 10 is 8, which picks the ninth sorted kind name, Sprite, so the first case is a
    // ClippingNode holding a Sprite, with join, enter and addSibling.
    EXPECT_EQ(campaign(777, "{'ClippingNode', 'ClippingRectangleNode'}"), "");
}

// inScene follows whatever getParent returns, so the check also holds for a parent that keeps
// added children under an inner node of its own. Handlers are registered through cc.Node's
// function instead of one looked up on the node, so a kind with its own function of that name
// still reports its life-cycle events here.
TEST_F(LifeCyclePairingTest, ScrollViewsHearTheirEventsInTurn) {
    // Each case ends by taking down what it built. Listeners, script handlers and updates go
    // before G and X are removed, so that this removal adds nothing to the events heard. Problems
    // are sorted because pairs visits the watched nodes in no fixed order.
    EXPECT_EQ(campaign(31337, "{'ScrollView', 'ExtensionScrollView'}"), "");
}

// The shapes first reported, each alone: a child whose own removal is under
// way when its handler takes its parent out of the scene (or out and back).
TEST_F(LifeCyclePairingTest, AChildBeingRemovedWhileItsHandlerMovesItsParentHearsEachEventOnce) {
    // Eight cases. With exit, P:removeChild(C) sends C its exit and the handler takes P out from
    // inside it; if C is still among P's children then, a second exit would be noted as 'C exited
    // without running'. removingC is set around the trigger, so when readdParent brings P back, an
    // enter that reaches C is a problem too.
    EXPECT_EQ(run(R"(
        local failures = {}
        for _, parentKind in ipairs({'Node', 'Layout'}) do
            for _, event in ipairs({'exitTransitionStart', 'exit'}) do
                for _, move in ipairs({'removeParent', 'readdParent'}) do
                    local failure = runCase(parentKind, 'Node', 'removeChild', event, move)
                    if failure ~= '' then failures[#failures + 1] = failure end
                end
            end
        end
        assert(#failures == 0, table.concat(failures, '\n'))
    )"),
              "");
}

// A clipping node that its own handler moves under a root outside the scene
// leaves with its stencil and children, and hears nothing more.
TEST_F(LifeCyclePairingTest, AClippingNodeMovedOutByItsOwnHandlerLeavesWithItsStencil) {
    // The move puts C under R, so the climb from C.stencil or D goes through C to R and ends
    // there: neither may still run. In the join case, an enterTransitionFinish that reached either
    // of them after its exit would count as out of turn, since exit clears the running mark.
    EXPECT_EQ(run(R"(
        local failures = {}
        for _, c in ipairs({{'join', 'enterTransitionFinish'}, {'parentLeaves', 'exitTransitionStart'}}) do
            local failure = runCase('Node', 'ClippingNode', c[1], c[2], 'moveOutside')
            if failure ~= '' then failures[#failures + 1] = failure end
        end
        assert(#failures == 0, table.concat(failures, '\n'))
    )"),
              "");
}

// A stencil given to its clipping node by a handler (the old stencil's own,
// or the clipping node's) while either is entering or leaving runs exactly
// while its clipping node does, and hears the exit transition before it
// leaves.
TEST_F(LifeCyclePairingTest, AStencilSwappedByAHandlerRunsExactlyWhileItsClippingNodeDoes) {
    // Two movers, two parent kinds, 13 pairs of trigger and event and five moves give 260 cases.
    // With 'C.stencil' as the mover, the stencil's handler makes the move, but the move still acts
    // on C or P. swapStencil updates stencilOf when getStencil returns the new node; the old
    // stencil then has no way up to the scene and must have stopped.
    EXPECT_EQ(run(R"(
        local failures = {}
        for _, mover in ipairs({'C.stencil', 'C'}) do
            for _, parentKind in ipairs({'Node', 'Layout'}) do
                for _, trigger in ipairs(triggerNames) do
                    for _, event in ipairs(eventsOf[trigger]) do
                        for _, move in ipairs({'swapStencil', 'removeParent', 'readdParent', 'moveOutside', 'removeSelf'}) do
                            local failure = runCase(parentKind, 'ClippingNode', trigger, event, move, mover)
                            if failure ~= '' then failures[#failures + 1] = failure end
                        end
                    end
                end
            end
        end
        assert(#failures == 0, #failures .. ' failing cases:\n' .. table.concat(failures, '\n'))
    )"),
              "");
}

}  // namespace
