// The extension scroll view, table view and table cell from scripts: the
// call shape and its texts, the script delegates and the script data source,
// and the extension group's registration order.
#include <gtest/gtest.h>

#include <fstream>
#include <lua.hpp>
#include <string>
#include <vector>

#include "SceneBindingFixture.h"
#include "foundation/base/Log.h"
#include "register_extension_module.h"
#include "support/Paths.h"

namespace {

// The extension classes from scripts over a running scene; `touch(phase, id,
// x, y)` feeds one finger through the view, `drain()` ends the autorelease
// pool, and `tick(dt)` runs the director's scheduler for dt seconds (the
// fixture's `step`).
class ExtensionViewBindingTest : public SceneBindingTest {
protected:
    // The base goes first, since it makes the Lua state and the global `step`. The two lines after
    // it bind the same function to a second name, and `step` itself stays.
    void SetUp() override {
        SceneBindingTest::SetUp();
        lua_getglobal(L, "step");
        lua_setglobal(L, "tick");
    }
};

// A chunk and the exact text `run` must return for it. The chunks use the globals `sv` and `tv`,
// so a test has to create those before it goes through its cases.
struct Case {
    const char* code;
    const char* error;
};

// Counts the lines the engine logs while it lives.
class LoggedLines {
public:
    // The relay is a plain function pointer, so the lambda can capture nothing and the lines live
    // in a static list instead of in the object. Clearing it first keeps lines from an earlier
    // test out of the counts.
    LoggedLines() {
        lines().clear();
        stage2d::setLogRelay([](const char* line) { lines().emplace_back(line); });
    }
    // Leaves no relay set, whatever was set before. The lines stay in the static list until the
    // next object clears it.
    ~LoggedLines() { stage2d::setLogRelay(nullptr); }
    // A copy going out of scope would take the relay away while the first object is still
    // counting.
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;
    // The lines holding `text`.
    int count(const std::string& text) const {
        // Counts lines, not occurrences: a line that holds the text twice adds one.
        int found = 0;
        for (const std::string& line : lines()) found += line.find(text) != std::string::npos ? 1 : 0;
        return found;
    }

private:
    // One list for the whole program, so two of these objects alive together would share and clear
    // each other's lines.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> s_lines;
        return s_lines;
    }
};

// The texts are compared character by character, and their endings differ from call to call: none,
// "\n", " \n" or "\n ". Scripts may see any of them, so a change to one of these messages has to
// be made here as well.
TEST_F(ExtensionViewBindingTest, CallsTakeTheirShapeAndRaiseTheirTexts) {
    // Kept as globals because each case below runs as a chunk of its own and could not see locals
    // of this one.
    ASSERT_EQ(run("sv = cc.ScrollView:create() tv = cc.TableView:create({width = 100, height = 100})"), "");
    // The first case shows that the count text also covers a wrong type: create(5) passes one
    // argument, and the message still says 1 where 1 was expected. Elsewhere, as with
    // setContainer(5), a wrong type gives the "invalid arguments" text.
    const Case cases[] = {
        {"cc.ScrollView:create(5)", "cc.ScrollView:create has wrong number of arguments: 1, was expecting 1"},
        {"cc.ScrollView:create({width = 1, height = 1}, cc.Node:create(), 3)",
         "cc.ScrollView:create has wrong number of arguments: 3, was expecting 1"},
        {"sv:setZoomScale(1, 'x')", "cc.ScrollView:setZoomScale has wrong number of arguments: 2, was expecting 1 \n"},
        {"sv:setContainer(5)", "invalid arguments in function 'lua_stage2d_extension_ScrollView_setContainer'"},
        {"sv:setContentOffset('x', true)",
         "invalid arguments in function 'lua_stage2d_extension_ScrollView_setContentOffset'"},
        {"sv:initWithViewSize()",
         "cc.ScrollView:initWithViewSize has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.ScrollView:new(1)", "cc.ScrollView:ScrollView has wrong number of arguments: 1, was expecting 0 \n"},
        {"sv:setDelegate(1)", "'setDelegate' function of ScrollView wrong number of arguments: 1, was expecting 0\n"},
        {"sv:registerScriptHandler(print)",
         "cc.ScrollView:registerScriptHandler function of ScrollView has wrong number of arguments: 1, was expecting "
         "2\n"},
        {"sv:unregisterScriptHandler()",
         "cc.ScrollView:unregisterScriptHandler function of ScrollView  has wrong number of arguments: 0, was "
         "expecting 1\n"},
        {"cc.TableView:create()", "'create' function of TableView wrong number of arguments: 0, was expecting 1\n"},
        {"cc.TableView:create({}, nil, 3)",
         "'create' function of TableView wrong number of arguments: 3, was expecting 1\n"},
        {"cc.TableView:create({}, 5)", "invalid arguments in function 'lua_stage2d_extension_TableView_create'"},
        {"tv:setDelegate(1)", "'setDelegate' function of TableView wrong number of arguments: 1, was expecting 0\n"},
        {"tv:setDataSource(1)",
         "'setDataSource' function of TableView wrong number of arguments: 1, was expecting 0\n"},
        {"tv:registerScriptHandler(print)",
         "cc.TableView:registerScriptHandler has wrong number of arguments: 1, was expecting 2\n"},
        {"tv:unregisterScriptHandler()",
         "cc.TableView:unregisterScriptHandler has wrong number of arguments: 0, was expecting 1\n"},
        {"tv:initWithViewSize('x')",
         "invalid arguments in function 'lua_stage2d_extension_TableView_initWithViewSize'"},
        {"tv:scrollViewDidScroll(cc.Node:create())",
         "invalid arguments in function 'lua_stage2d_extension_TableView_scrollViewDidScroll'"},
        {"cc.TableViewCell:create(1)", "cc.TableViewCell:create has wrong number of arguments: 1, was expecting 0\n "},
        {"cc.TableViewCell:create():setIdx()",
         "cc.TableViewCell:setIdx has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.ScrollView.setDelegate(cc.Node:create())",
         "error in function 'lua_stage2d_extension_ScrollView_setDelegate'.\n     argument #1 is 'cc.Node'; "
         "'cc.ScrollView' expected.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

TEST_F(ExtensionViewBindingTest, ScrollViewsFromScripts) {
    // Defaults are a 200 x 200 view and direction 2. {x = 10} has no y, which reads as 0.
    // updateTweenAction sets the zoom to 2 whatever its key says; the maximum of 3 is set first so
    // that 2 is within the range. After setContainer(nil) the view still has a container. On a
    // view without one, setting the offset and the zoom must do no harm: the zoom still reads 1
    // until initWithViewSize makes a container. A cell's reset puts its index back to -1.
    EXPECT_EQ(run(R"(
        local sv = cc.ScrollView:create()
        local size = sv:getViewSize()
        assert(size.width == 200 and size.height == 200)
        assert(sv:getContainer() ~= nil and sv:isTouchEnabled() and sv:isBounceable() and sv:getDirection() == 2)
        local small = cc.ScrollView:create({width = 100, height = 50})
        assert(small:getViewSize().width == 100 and small:getViewSize().height == 50)
        local own = cc.Node:create()
        local given = cc.ScrollView:create({width = 10, height = 10}, own)
        assert(given:getContainer() == own)

        assert(sv:setContentOffset({x = 10}) == sv)
        local offset = sv:getContentOffset()
        assert(offset.x == 10 and offset.y == 0, offset.x .. " " .. offset.y)
        sv:setMaxScale(3)
        sv:updateTweenAction(2, "anything")
        assert(sv:getZoomScale() == 2)
        sv:setContainer(nil)
        assert(sv:getContainer() ~= nil)
        assert(not sv:isNodeVisible(nil))
        sv:pause(nil) sv:resume(nil)

        -- A view made by the constructor alone has no container yet.
        local bare = cc.ScrollView:new()
        bare:setContentOffset({x = 5, y = 5})
        bare:setZoomScale(2)
        assert(bare:getContainer() == nil and bare:getZoomScale() == 1)
        assert(bare:initWithViewSize({width = 30, height = 30}) and bare:getContainer() ~= nil)

        local cell = cc.TableViewCell:create()
        cell:setIdx(3)
        assert(cell:getIdx() == 3)
        assert(cell:reset() == cell and cell:getIdx() == -1)
    )"),
              "");
}

// The scroll view's script delegate: the handlers get "" once the delegate
// is set; offset 1 is the zoom handler.
TEST_F(ExtensionViewBindingTest, ScrollViewHandlersGetTheEmptyString) {
    // Each call is stored as its name, the number of arguments and the arguments, so the checks
    // can tell one empty string from no argument at all. The move to -5 comes before setDelegate
    // and is not reported; the move to -6 is the first report. The maximum scale has to be raised
    // to 2 first, as the zoom would otherwise have no room to change. After handler 0 is
    // unregistered, the move to -7 must add nothing.
    EXPECT_EQ(run(R"(
        local calls = {}
        local sv = cc.ScrollView:create()
        sv:registerScriptHandler(function(...) calls[#calls + 1] = {"scroll", select('#', ...), ...} end, 0)
        sv:registerScriptHandler(function(...) calls[#calls + 1] = {"zoom", select('#', ...), ...} end, 1)
        sv:setContentOffset({x = -5, y = 0})
        assert(#calls == 0, "no delegate, no calls")
        sv:setDelegate()
        sv:setContentOffset({x = -6, y = 0})
        assert(#calls == 1 and calls[1][1] == "scroll" and calls[1][2] == 1 and calls[1][3] == "")
        sv:setMaxScale(2)
        sv:setZoomScale(2)
        assert(calls[2][1] == "zoom" and calls[2][2] == 1 and calls[2][3] == "", tostring(calls[2][1]))
        sv:unregisterScriptHandler(0)
        local before = #calls
        sv:setContentOffset({x = -7, y = 0})
        assert(#calls == before)
    )"),
              "");
}

// The script data source: the table starts with no cells, and the handlers
// registered at offsets 6 to 8 answer after reloadData.
TEST_F(ExtensionViewBindingTest, TheScriptDataSourceFeedsTheTable) {
    // Ten cells of height 40 make 400, of which the 200 high view shows 200 / 40 = 5. The default
    // order runs bottom up and a reload starts at the top end, so cells 5 to 9 are shown first and
    // cell 0 is not. Moving the offset to 0 brings in cells 0 to 4; these come from dequeueCell,
    // so at most one cell beyond the first five may be made. In the loop each pair holds what the
    // count handler returns and the children expected.
    EXPECT_EQ(run(R"(
        local tv = cc.TableView:create({width = 100, height = 200})
        scene:addChild(tv)
        assert(tv:getContainer():getChildrenCount() == 0)
        local count, made, indices = 10, 0, {}
        tv:registerScriptHandler(function(t, idx) assert(t == tv) return 100, 40 end, 6)
        tv:registerScriptHandler(function(t, idx)
            indices[#indices + 1] = idx
            local cell = t:dequeueCell()
            if not cell then cell = cc.TableViewCell:new() made = made + 1 end
            return cell
        end, 7)
        tv:registerScriptHandler(function(t) return count end, 8)
        tv:reloadData()
        local children = tv:getContainer():getChildrenCount()
        assert(children == 5, children)
        assert(math.type(indices[1]) == "float", "the index is a float")
        assert(tv:cellAtIndex(9) ~= nil and tv:cellAtIndex(9):getIdx() == 9)
        assert(tv:cellAtIndex(0) == nil, "not visible")
        tv:setContentOffset({x = 0, y = 0})
        assert(tv:cellAtIndex(0) ~= nil and made <= 6)
        local cell = tv:cellAtIndex(1)
        assert(tv:cellAtIndex(1) == cell, "the same Lua value")

        -- Counts are truncated; what is not a number is none.
        for _, case in ipairs({{2.9, 2}, {"3", 3}, {"abc", 0}, {-4, 0}}) do
            count = case[1]
            tv:reloadData()
            local got = tv:getContainer():getChildrenCount()
            assert(got == case[2], tostring(case[1]) .. " gave " .. got)
        end
        tv:registerScriptHandler(function(t) end, 8)
        tv:reloadData()
        assert(tv:getContainer():getChildrenCount() == 0, "no count")
        tv:unregisterScriptHandler(8)
        tv:reloadData()
        assert(tv:getContainer():getChildrenCount() == 0, "no handler")
    )"),
              "");
}

// Handlers come from scripts, so their results can be of any type or missing. Each wrong result
// has to turn into a zero size or a missing cell, and the reload must still come to its end.
TEST_F(ExtensionViewBindingTest, DataSourceResultsThatAreNotWhatTheyShouldBe) {
    // Three cells whose size handler gives 50 alone: the height becomes 0, and laid out sideways
    // (direction 0) the widths add up to 3 * 50 = 150. An error in the handler gives a width of 0.
    // Direction 1 is then restored, with a proper size of 40 x 40, so that an empty container in
    // the loop can come only from the cell handler. The closing part calls reload, insert and
    // update on a table without a data source, both before and after initWithViewSize.
    EXPECT_EQ(run(R"(
        local tv = cc.TableView:create({width = 100, height = 200})
        tv:registerScriptHandler(function(t) return 3 end, 8)
        tv:registerScriptHandler(function(t, idx) return cc.TableViewCell:create() end, 7)

        -- One result: it is the width, and the height is 0.
        tv:registerScriptHandler(function(t, idx) return 50 end, 6)
        tv:reloadData()
        assert(tv:getContentSize().height == 0)
        tv:setDirection(0)
        tv:reloadData()
        assert(tv:getContentSize().width == 150, tv:getContentSize().width)
        -- An error: (0, 0).
        tv:registerScriptHandler(function(t, idx) error("no size") end, 6)
        tv:reloadData()
        assert(tv:getContentSize().width == 0)
        tv:setDirection(1)

        -- Only a table-view cell is a cell.
        tv:registerScriptHandler(function(t, idx) return 40, 40 end, 6)
        for _, value in ipairs({function() return cc.Node:create() end, function() return 7 end,
                                function() return {} end, function() return nil end,
                                function() error("no cell") end}) do
            tv:registerScriptHandler(function(t, idx) return value() end, 7)
            tv:reloadData()
            assert(tv:getContainer():getChildrenCount() == 0)
        end

        -- An offset past the table's kinds is refused; the handlers registered stay.
        local called = false
        assert(not pcall(tv.registerScriptHandler, tv, function() called = true end, 9))
        tv:reloadData()
        assert(not called)

        -- A table with no data source has no cells.
        local bare = cc.TableView:new()
        bare:reloadData()
        bare:insertCellAtIndex(0)
        assert(bare:initWithViewSize({width = 50, height = 50}))
        bare:reloadData()
        bare:updateCellAtIndex(0)
        assert(bare:getContainer():getChildrenCount() == 0 and bare:dequeueCell() == nil)
    )"),
              "");
}

// The table delegate's handlers, from cc.TableView:setDelegate on: scroll
// with the table, cell reports with the table and the cell; never a zoom.
TEST_F(ExtensionViewBindingTest, TableDelegateHandlersReportTapsAndRecycling) {
    // 100 cells of 40 with five visible: the reload shows 95 to 99, and moving to offset 0
    // recycles exactly those five. In the loop ipairs counts from 1, so offset + 1 puts "touched"
    // at 2 and "recycle" at 5. The touch at y 150 is 50 above the table's lower edge at 100, and
    // 50 / 40 cut down is cell 1. `log` is a global so that the next chunk can read it.
    EXPECT_EQ(run(R"(
        local tv = cc.TableView:create({width = 100, height = 200})
        tv:setPosition(100, 100)
        scene:addChild(tv)
        tv:registerScriptHandler(function() return 100, 40 end, 6)
        tv:registerScriptHandler(function(t) return t:dequeueCell() or cc.TableViewCell:create() end, 7)
        tv:registerScriptHandler(function() return 100 end, 8)
        log = {}
        local function record(name)
            return function(t, cell)
                assert(t == tv)
                log[#log + 1] = cell and string.format("%s %d", name, cell:getIdx()) or name
            end
        end
        tv:registerScriptHandler(record("scroll"), 0)
        tv:registerScriptHandler(record("zoom"), 1)
        for offset, name in ipairs({"touched", "highlight", "unhighlight", "recycle"}) do
            tv:registerScriptHandler(record(name), offset + 1)
        end
        tv:reloadData()
        assert(#log == 0, "no delegate yet")
        tv:setDelegate()
        tv:setContentOffset({x = 0, y = 0})   -- cells 0 to 4: cell 1 from y 140 to 180 on screen
        assert(log[#log] == "scroll", log[#log])
        local recycled = 0
        for _, line in ipairs(log) do if line:find("^recycle") then recycled = recycled + 1 end end
        assert(recycled == 5, recycled)
        tv:setMaxScale(2)
        tv:setZoomScale(2)
        tv:setZoomScale(1)
        for _, line in ipairs(log) do assert(line ~= "zoom") end
        log = {}
        touch("began", 1, 150, 150)
        touch("ended", 1, 150, 150)
    )"),
              "");
    // Fixes the order of a tap's three reports: the cell is highlighted when the finger goes down,
    // and on release it is unhighlighted before the tap itself is reported.
    EXPECT_EQ(run(R"(
        assert(table.concat(log, ", ") == "highlight 1, unhighlight 1, touched 1", table.concat(log, ", "))
    )"),
              "");
}

// A script that puts its own object into a view's user object (or calls the
// scroll view's setDelegate on a table view) lets go of the script delegate
// and data source the view kept there: the view goes on without them, and
// setDelegate / setDataSource give them back.
TEST_F(ExtensionViewBindingTest, ReplacingTheUserObjectLetsGoOfTheScriptDelegates) {
    // The offset takes a new value for each check, so a missing report cannot be due to a view
    // that did not move. drain() follows each replacement, so that objects held by nothing but the
    // pool are gone before the view is used again. For the table the two parts come back
    // separately: setDataSource restores the five cells while `log` stays as long as it was, and
    // only setDelegate makes scrolling reported again.
    EXPECT_EQ(run(R"(
        local scrolls = 0
        local sv = cc.ScrollView:create()
        scene:addChild(sv)
        sv:registerScriptHandler(function() scrolls = scrolls + 1 end, 0)
        sv:setDelegate()
        sv:setContentOffset({x = -5, y = 0})
        assert(scrolls == 1)
        local mine = cc.Node:create()
        sv:setUserObject(mine)
        drain()
        sv:setContentOffset({x = -6, y = 0})
        assert(scrolls == 1)
        sv:setDelegate()
        sv:setContentOffset({x = -7, y = 0})
        assert(scrolls == 2)

        local tv = cc.TableView:create({width = 100, height = 200})
        scene:addChild(tv)
        local log = {}
        tv:registerScriptHandler(function() return 100, 40 end, 6)
        tv:registerScriptHandler(function(t) return t:dequeueCell() or cc.TableViewCell:create() end, 7)
        tv:registerScriptHandler(function() return 10 end, 8)
        tv:registerScriptHandler(function() log[#log + 1] = "scroll" end, 0)
        tv:setDelegate()
        tv:reloadData()
        local reported = #log
        assert(tv:getContainer():getChildrenCount() == 5 and reported > 0)
        tv:setUserObject(cc.Node:create())
        drain()
        tv:reloadData()
        tv:setContentOffset({x = 0, y = -5})
        assert(tv:getContainer():getChildrenCount() == 0 and #log == reported)
        tv:setDataSource()
        tv:reloadData()
        assert(tv:getContainer():getChildrenCount() == 5 and #log == reported)
        tv:setDelegate()
        tv:setContentOffset({x = 0, y = -6})
        assert(#log > reported)

        -- The scroll view's setDelegate replaces the table's dictionary too.
        cc.ScrollView.setDelegate(tv)
        drain()
        tv:reloadData()
        assert(tv:getContainer():getChildrenCount() == 0)
    )"),
              "");
}

// Scripts that remove a view inside its own callbacks, with nothing else
// holding it: a data source asked during a reload or a scroll, a zoom handler,
// a scroll handler while the view flings on the scheduler. The view finishes
// the call before it goes.
TEST_F(ExtensionViewBindingTest, AViewRemovedByItsOwnScriptFinishesTheCall) {
    // `armedAt` is the cell request at which the table removes itself. With 1 that is the first
    // request of the reload. With 6 the reload takes requests 1 to 5 for the visible cells, and
    // the sixth comes from the scroll to offset 0. drain() takes away the pool's reference,
    // leaving the scene as the owner the handler then removes. `armed` is set after the drag, so
    // its own scroll reports do not remove the view; the fling on the scheduler does. The four
    // removals bring the scene back to its first number of children.
    EXPECT_EQ(run(R"(
        local removed = 0
        local function table(armedAt)
            local tv = cc.TableView:create({width = 100, height = 200})
            scene:addChild(tv)
            local calls = 0
            tv:registerScriptHandler(function(t, idx) return 100, 40 end, 6)
            tv:registerScriptHandler(function(t) return 100 end, 8)
            tv:registerScriptHandler(function(t, idx)
                calls = calls + 1
                if calls == armedAt then t:removeFromParent() removed = removed + 1 end
                return t:dequeueCell() or cc.TableViewCell:create()
            end, 7)
            return tv
        end
        local children = scene:getChildrenCount()

        local first = table(1)
        drain()
        first:reloadData()
        local tv = table(6)
        tv:reloadData()
        drain()
        tv:setContentOffset({x = 0, y = 0})

        local sv = cc.ScrollView:create({width = 200, height = 200})
        scene:addChild(sv)
        sv:setDelegate()
        sv:setMaxScale(3)
        sv:registerScriptHandler(function() sv:removeFromParent() removed = removed + 1 end, 1)
        drain()
        sv:setZoomScale(2)

        local flung = cc.ScrollView:create({width = 200, height = 200})
        flung:setPosition(100, 100)
        flung:getContainer():setContentSize({width = 400, height = 4000})
        scene:addChild(flung)
        flung:setDelegate()
        local armed = false
        flung:registerScriptHandler(function()
            if armed then flung:removeFromParent() removed = removed + 1 armed = false end
        end, 0)
        drain()
        touch("began", 1, 150, 150)
        touch("moved", 1, 150, 180)
        touch("moved", 1, 150, 220)
        touch("ended", 1, 150, 220)
        armed = true
        tick(0.016)
        tick(0.016)
        assert(removed == 4 and scene:getChildrenCount() == children, removed)
    )"),
              "");
}

// A size handler that reloads the table while an insert or a removal moves
// the cells after it (a top-down table asks for sizes while it places them).
TEST_F(ExtensionViewBindingTest, AReloadInsideASizeHandlerDuringAnInsertOrARemoval) {
    // `countdown` set to k makes the k-th size request reload the table, and 0 switches this off.
    // `count` is changed before each insert or removal, so the data source already agrees with the
    // table's new length when that nested reload asks. The plain reload with countdown 0 in
    // between clears what is left when a call made fewer than k requests. At the end the container
    // must hold as many children as there are cells found by index; a larger number would mean
    // cells left behind by an interrupted move.
    EXPECT_EQ(run(R"(
        local tv = cc.TableView:create({width = 100, height = 200})
        scene:addChild(tv)
        tv:setVerticalFillOrder(0)
        local count, countdown = 10, 0
        tv:registerScriptHandler(function(t, idx)
            if countdown > 0 then
                countdown = countdown - 1
                if countdown == 0 then t:reloadData() end
            end
            return 100, 40
        end, 6)
        tv:registerScriptHandler(function(t) return t:dequeueCell() or cc.TableViewCell:create() end, 7)
        tv:registerScriptHandler(function() return count end, 8)
        -- The k-th size asked reloads: every point of both calls is hit.
        for k = 1, 40 do
            count = 10 countdown = 0 tv:reloadData()
            count = 11 countdown = k tv:insertCellAtIndex(0)
            count = 10 countdown = 0 tv:reloadData()
            count = 9 countdown = k tv:removeCellAtIndex(1)
        end
        -- What is shown is what the data source gives.
        count = 10 countdown = 0 tv:reloadData()
        local shown = 0
        for i = 0, 9 do
            local cell = tv:cellAtIndex(i)
            if cell then shown = shown + 1 assert(cell:getIdx() == i and cell:getParent() == tv:getContainer()) end
        end
        assert(shown >= 5 and tv:getContainer():getChildrenCount() == shown, shown)
    )"),
              "");
}

// Scripts that hand the table a cell owned by another node, or a cell or a
// container that holds the view itself. A moved cell survives the move; a
// node holding the view is refused with a log line and the view goes on.
TEST_F(ExtensionViewBindingTest, CellsAndContainersFromElsewhere) {
    // Made before the chunk runs, as the refusals are logged while it runs and not raised as
    // errors.
    const LoggedLines logged;
    // The handler hands over the holder's first child each time, so after five requests the holder
    // is empty and the table owns all five, at indices 5 to 9. The inner table gets its own
    // ancestor as a cell; taking it would make the node tree a loop, so both parents must stay as
    // they were. The scroll view is offered its parent, itself and the scene in turn and keeps its
    // first container. After removeAllChildren an unrelated node is still accepted as a new one.
    EXPECT_EQ(run(R"(
        local holder = cc.Node:create()
        scene:addChild(holder)
        for i = 1, 5 do holder:addChild(cc.TableViewCell:create()) end
        local tv = cc.TableView:create({width = 100, height = 200})
        scene:addChild(tv)
        tv:registerScriptHandler(function() return 100, 40 end, 6)
        tv:registerScriptHandler(function(t) return t:dequeueCell() or holder:getChildren()[1] end, 7)
        tv:registerScriptHandler(function() return 10 end, 8)
        drain()
        tv:reloadData()
        assert(holder:getChildrenCount() == 0 and tv:getContainer():getChildrenCount() == 5)
        for i = 5, 9 do assert(tv:cellAtIndex(i):getParent() == tv:getContainer()) end

        -- A table inside a cell of another table, handed that very cell.
        local outer = cc.TableViewCell:create()
        scene:addChild(outer)
        local inner = cc.TableView:create({width = 100, height = 200})
        outer:addChild(inner)
        inner:registerScriptHandler(function() return 100, 40 end, 6)
        inner:registerScriptHandler(function() return outer end, 7)
        inner:registerScriptHandler(function() return 3 end, 8)
        drain()
        inner:reloadData()
        assert(outer:getParent() == scene and inner:getParent() == outer)
        assert(inner:getContainer():getChildrenCount() == 0)

        -- The view itself or an ancestor as its own container.
        local parent = cc.Node:create()
        scene:addChild(parent)
        local sv = cc.ScrollView:create({width = 100, height = 100})
        parent:addChild(sv)
        local kept = sv:getContainer()
        drain()
        sv:setContainer(parent)
        sv:setContainer(sv)
        assert(not sv:initWithViewSize({width = 10, height = 10}, scene))
        assert(sv:getContainer() == kept)
        sv:removeAllChildren()
        sv:setContainer(cc.Node:create())
        assert(sv:getParent() == parent and parent:getParent() == scene)
        assert(sv:getContainer() ~= kept and sv:getContainer():getParent() == sv)
    )"),
              "");
    // Asks for at least one line, which leaves open how many times a reload requests the refused
    // cell.
    EXPECT_GT(logged.count("a cell refused, it holds the table itself"), 0);
    // One line for each refused container: the parent, the view itself and the scene passed to
    // initWithViewSize. The plain node accepted at the end adds none.
    EXPECT_EQ(logged.count("refused, the container is the view itself or one of its ancestors"), 3);
}

// A view taken out of the scene in the middle of a drag hears nothing of the
// finger's end: put back, it takes a new drag as a drag (not as the second
// finger of a zoom with the old, freed touch).
TEST_F(ExtensionViewBindingTest, AViewTakenOutDuringADragTakesTheNextOne) {
    // retain keeps the view while it is out of the scene; release follows once the scene holds it
    // again. The content is 2000 high in a 200 high view, so -900 is the middle of the range and a
    // drag has room both ways. Finger 2 moves from 150 to 180 and on to 220. The first move just
    // starts the drag, so the content follows the second one by 220 - 180 = 40 and not by 70. A
    // zoom other than 1 would mean that the first finger was still counted.
    EXPECT_EQ(run(R"(
        local sv = cc.ScrollView:create({width = 200, height = 200})
        sv:setPosition(100, 100)
        sv:setContentSize({width = 200, height = 2000})
        sv:setDirection(1)
        scene:addChild(sv)
        sv:retain()
        touch("began", 1, 150, 150)
        touch("moved", 1, 150, 180)
        touch("moved", 1, 150, 200)
        sv:removeFromParent()
        touch("ended", 1, 150, 200)
        scene:addChild(sv)
        sv:release()
        sv:setContentOffset({x = 0, y = -900})
        touch("began", 2, 150, 150)
        touch("moved", 2, 150, 180)
        touch("moved", 2, 150, 220)
        local moved = sv:getContentOffset().y + 900
        assert(math.abs(moved - 40) < 0.5, moved)
        assert(sv:getZoomScale() == 1)
        touch("ended", 2, 150, 220)
    )"),
              "");
}

// Scroll handlers that remove their view, with nothing else holding it, while
// the table sets its content size (after a change of direction) and while a
// new animated offset stops the running one.
TEST_F(ExtensionViewBindingTest, AViewRemovedByItsScrollHandlerInTheMiddleOfACall) {
    // Both handlers check getParent first, so further reports during the same call do not count a
    // second removal. The table's handler is registered after the reload, and what then reports a
    // scroll is _updateContentSize with the new direction. For the scroll view, the animated move
    // to -500 is started before the handler exists. The move to -100 has to stop that one first,
    // and the report from this removes the view while the second call is still at work.
    EXPECT_EQ(run(R"(
        local tv = cc.TableView:create({width = 100, height = 200})
        scene:addChild(tv)
        tv:registerScriptHandler(function() return 100, 40 end, 6)
        tv:registerScriptHandler(function(t) return t:dequeueCell() or cc.TableViewCell:create() end, 7)
        tv:registerScriptHandler(function() return 10 end, 8)
        tv:reloadData()
        local removed = 0
        tv:registerScriptHandler(function(t) if t:getParent() then t:removeFromParent() removed = removed + 1 end end, 0)
        tv:setDelegate()
        tv:setDirection(0)
        drain()
        tv:_updateContentSize()
        assert(removed == 1)

        local sv = cc.ScrollView:create({width = 100, height = 100})
        sv:setContentSize({width = 100, height = 1000})
        scene:addChild(sv)
        sv:setDelegate()
        sv:setContentOffset({x = 0, y = -500}, true)
        sv:registerScriptHandler(function() if sv:getParent() then sv:removeFromParent() removed = removed + 1 end end, 0)
        drain()
        sv:setContentOffset({x = 0, y = -100}, true)
        assert(removed == 2)
    )"),
              "");
}

// Handlers that reload the table from inside a reload, a scroll update or a
// recycle report: the reload runs after the running update, once, so the
// table ends with one cell per visible index, and a handler that reloads on
// every call ends.
TEST_F(ExtensionViewBindingTest, AReloadFromInsideAReloadOrARecycleWaitsForItsEnd) {
    // `check` wants a cell with the right index for every row from first to last and no other
    // child in the container. Ten rows are shown, so a reload asks for 10 cells; reloads requested
    // meanwhile become one more pass, and requests made in that pass start no third. That gives 10
    // + 10 = 20 requests, and 20 recycle reports in the same way. In the last case offset -100
    // would show rows 2 to 7, but the reload set off by the recycling returns to the start, so
    // rows 5 to 9 are expected.
    EXPECT_EQ(run(R"(
        local function check(tv, first, last)
            local container = tv:getContainer()
            local count = 0
            for i = first, last do
                local cell = tv:cellAtIndex(i)
                assert(cell and cell:getIdx() == i and cell:getParent() == container, i)
                count = count + 1
            end
            assert(container:getChildrenCount() == count, container:getChildrenCount())
        end
        -- 10 rows of 40, all shown at a height of 400.
        local function table(cellHandler, height)
            local tv = cc.TableView:create({width = 100, height = height or 400})
            scene:addChild(tv)
            tv:registerScriptHandler(function() return 100, 40 end, 6)
            tv:registerScriptHandler(cellHandler, 7)
            tv:registerScriptHandler(function() return 10 end, 8)
            return tv
        end
        local function newCell(t) return t:dequeueCell() or cc.TableViewCell:create() end

        local once = false
        local tv = table(function(t, idx)
            if not once then once = true t:reloadData() end
            return newCell(t)
        end)
        once = false
        tv:reloadData()
        check(tv, 0, 9)

        local asks = 0
        tv = table(function(t, idx) asks = asks + 1 t:reloadData() return newCell(t) end)
        asks = 0
        tv:reloadData()
        check(tv, 0, 9)
        assert(asks == 20, asks)

        local recycles = 0
        tv = table(newCell)
        tv:reloadData()
        tv:registerScriptHandler(function(t) recycles = recycles + 1 t:reloadData() end, 5)
        tv:setDelegate()
        recycles = 0
        tv:reloadData()
        check(tv, 0, 9)
        assert(recycles == 20, recycles)

        -- Recycled by a scroll: the reload follows that recycle.
        tv = table(newCell, 200)
        tv:reloadData()
        tv:registerScriptHandler(function(t) t:reloadData() end, 5)
        tv:setDelegate()
        tv:setContentOffset({x = 0, y = -100})
        check(tv, 5, 9)
    )"),
              "");
}

// A count from the script past the table's limit, or not a count at all.
TEST_F(ExtensionViewBindingTest, WildCountsFromTheScript) {
    const LoggedLines logged;
    // Not a number, negative values and a plain word all mean no cells. Counts that are too large
    // are cut to 1000000, so the last index is 999999. That cell can be looked up because a reload
    // shows the highest indices first, which makes it one of the few cells that exist at all. The
    // size handler is registered after the first loop, as a table without cells needs no sizes.
    EXPECT_EQ(run(R"(
        local count
        local tv = cc.TableView:create({width = 100, height = 200})
        scene:addChild(tv)
        tv:registerScriptHandler(function(t) return t:dequeueCell() or cc.TableViewCell:create() end, 7)
        tv:registerScriptHandler(function() return count end, 8)
        for _, wild in ipairs({0 / 0, -1, -math.huge, "x"}) do
            count = wild
            tv:reloadData()
            assert(tv:getContainer():getChildrenCount() == 0, tostring(wild))
        end
        tv:registerScriptHandler(function() return 100, 40 end, 6)
        for _, wild in ipairs({2 ^ 40, 1e300, math.huge}) do
            count = wild
            tv:reloadData()
            assert(tv:cellAtIndex(999999) and not tv:cellAtIndex(1000000), tostring(wild))
        end
    )"),
              "");
    // Three counts were too large, but two lines are expected: the message is not written once per
    // oversized reload.
    EXPECT_EQ(logged.count("refused, the table shows the first 1000000"), 2);
}

// Handler offsets that are not numbers of the view's kinds raise an error and
// store nothing: a scroll view has offsets 0 and 1, a table view 0 to 8. The
// kinds' own numbers (21 to 29, as the constants page lists them) are offsets
// past them, which used to store handlers no report ever called.
TEST_F(ExtensionViewBindingTest, HandlerOffsetsOutsideTheViewsKindsAreRefused) {
    // The range in the message depends on the class, [0, 8] for the table and [0, 1] for the
    // scroll view, and both ends are valid offsets. The number is printed as the script gave it,
    // so 1e20 reads 1e+20 and -math.huge reads -inf. Unregistering is held to the same range as
    // registering.
    const Case cases[] = {
        {"tv:registerScriptHandler(print, 9)",
         "cc.TableView:registerScriptHandler: handler offset 9 out of range [0, 8]"},
        {"tv:registerScriptHandler(print, 23)",
         "cc.TableView:registerScriptHandler: handler offset 23 out of range [0, 8]"},
        {"tv:registerScriptHandler(print, 27)",
         "cc.TableView:registerScriptHandler: handler offset 27 out of range [0, 8]"},
        {"tv:registerScriptHandler(print, 29)",
         "cc.TableView:registerScriptHandler: handler offset 29 out of range [0, 8]"},
        {"tv:registerScriptHandler(print, 2147483647)",
         "cc.TableView:registerScriptHandler: handler offset 2147483647 out of range [0, 8]"},
        {"tv:registerScriptHandler(print, 1e20)",
         "cc.TableView:registerScriptHandler: handler offset 1e+20 out of range [0, 8]"},
        {"tv:unregisterScriptHandler(-1)",
         "cc.TableView:unregisterScriptHandler: handler offset -1 out of range [0, 8]"},
        {"tv:unregisterScriptHandler(28)",
         "cc.TableView:unregisterScriptHandler: handler offset 28 out of range [0, 8]"},
        {"sv:registerScriptHandler(print, 2)",
         "cc.ScrollView:registerScriptHandler: handler offset 2 out of range [0, 1]"},
        {"sv:registerScriptHandler(print, 21)",
         "cc.ScrollView:registerScriptHandler: handler offset 21 out of range [0, 1]"},
        {"sv:registerScriptHandler(print, -math.huge)",
         "cc.ScrollView:registerScriptHandler: handler offset -inf out of range [0, 1]"},
        {"sv:unregisterScriptHandler(1e300)",
         "cc.ScrollView:unregisterScriptHandler: handler offset 1e+300 out of range [0, 1]"},
    };
    ASSERT_EQ(run("sv = cc.ScrollView:create() tv = cc.TableView:create({width = 100, height = 100})"), "");
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
    // Not a number is tested with a search for part of the message, because its printed form
    // differs between platforms. Cutting a fraction off turns 8.9 into 8 and 1.5 into 1, both
    // still in range. That the function given at 8.9 really became the count handler shows in
    // `count` growing during the reload.
    EXPECT_EQ(run(R"(
        local ok, message = pcall(tv.registerScriptHandler, tv, print, 0 / 0)
        assert(not ok and message:find("out of range", 1, true), message)
        -- A fraction is cut toward zero: 8.9 is the count of cells.
        local count = 0
        tv:registerScriptHandler(function() count = count + 1 return 0 end, 8.9)
        tv:reloadData()
        assert(count > 0)
        tv:unregisterScriptHandler(8)
        sv:registerScriptHandler(print, 1.5)
        sv:unregisterScriptHandler(1)
    )"),
              "");
}

// The extension group registers its classes in the order of its order file;
// classes that are not built yet are simply absent. Each new script type is
// seen as it enters the registry.
TEST(ExtensionRegistrationOrder, FollowsTheOrderFile) {
    // Read from the source tree when the test runs, so the order file itself is the reference and
    // not a copy of it kept here.
    std::ifstream file(stage2d::test::sourceDir() /
                       "engine/scripting/bindings/generator/extension_registration_order.txt");
    std::vector<std::string> listed;
    for (std::string line; std::getline(file, line);) {
        // Empty lines and lines starting with # are not class names.
        if (!line.empty() && line[0] != '#') listed.push_back(line);
    }
    // A file that cannot be opened gives an empty list and fails here, before any comparison. The
    // number has to change along with the file.
    ASSERT_EQ(listed.size(), 17u);

    // A bare Lua state without the fixture, so that the registry has no engine classes in it yet
    // and the first entry of each type can be watched.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // __newindex runs only for keys the table does not have yet, so a name is noted once, at the
    // moment it is first stored. rawset then stores it without calling the handler again. Keys
    // that are not strings are stored but not noted, as class names are strings.
    ASSERT_EQ(luaL_dostring(L, R"(
        order = {}
        setmetatable(debug.getregistry(), {__newindex = function(t, k, v)
            rawset(t, k, v)
            if type(k) == "string" then order[#order + 1] = k end
        end})
    )"),
              LUA_OK);
    // The global table lies on the stack while the module registers itself; lua_settop afterwards
    // drops it with anything else that was left there.
    lua_pushglobaltable(L);
    register_extension_module(L);
    lua_settop(L, 0);
    // The chunk first takes the watching metatable off again, so nothing it does adds to `order`.
    std::string code = "setmetatable(debug.getregistry(), nil) local listed = {";
    // Each name is followed by a comma, the last one too, which a Lua table constructor allows.
    // The names are put between single quotes as they are, so they must not contain one.
    for (const std::string& name : listed) code += "'" + name + "', ";
    // `seen` is the noted order cut down to names in the file, `expected` the file's order cut
    // down to names that were noted. With A, B, C in the file and C, A registered, seen is "C A"
    // and expected is "A C", which fails; a missing B alone would not. The three names asserted
    // keep the comparison from passing with two empty lists.
    code += R"(}
        local wanted = {}
        for _, name in ipairs(listed) do wanted[name] = true end
        local seen = {}
        for _, name in ipairs(order) do if wanted[name] then seen[#seen + 1] = name end end
        local expected = {}
        local present = {}
        for _, name in ipairs(seen) do present[name] = true end
        for _, name in ipairs(listed) do if present[name] then expected[#expected + 1] = name end end
        assert(present["cc.ScrollView"] and present["cc.TableView"] and present["cc.TableViewCell"])
        return table.concat(seen, " "), table.concat(expected, " "))";
    ASSERT_EQ(luaL_dostring(L, code.c_str()), LUA_OK) << lua_tostring(L, -1);
    // The chunk returns two strings, so the first lies at -2 and the second at -1. Both are copied
    // into std::string, as lua_close frees the memory they point into.
    const std::string seen = lua_tostring(L, -2);
    const std::string expected = lua_tostring(L, -1);
    EXPECT_EQ(seen, expected);
    lua_close(L);
}

}  // namespace
