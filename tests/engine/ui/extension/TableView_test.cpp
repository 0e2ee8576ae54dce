// The table view: visible cells only, reuse through the queue, fill orders,
// taps, inserts and removals, and a data source that misbehaves.

#include "ui/extension/table/TableView.h"

#include "ViewTouches.h"
#include "foundation/base/Log.h"
#include "support/JoinedText.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace stage2d::test {
namespace {

using extension::TableView;
using extension::TableViewCell;

struct Rows : extension::TableViewDataSource {
    Size tableCellSizeForIndex(TableView*, ssize_t) override { return Size(200, 40); }
    TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override {
        if (nullCellAt == idx) return nullptr;
        TableViewCell* cell = table->dequeueCell();
        if (cell != nullptr) {
            ++reused;
        } else {
            cell = TableViewCell::create();
            ++made;
        }
        return cell;
    }
    ssize_t numberOfCellsInTableView(TableView*) override { return count; }

    ssize_t count = 100;
    ssize_t nullCellAt = -1;
    int made = 0;
    int reused = 0;
};

struct Events : extension::TableViewDelegate {
    void tableCellTouched(TableView*, TableViewCell* cell) override { add("touched", cell); }
    void tableCellHighlight(TableView*, TableViewCell* cell) override { add("highlight", cell); }
    void tableCellUnhighlight(TableView*, TableViewCell* cell) override { add("unhighlight", cell); }
    void tableCellWillRecycle(TableView*, TableViewCell* cell) override { ++recycled; }
    void add(const char* what, TableViewCell* cell) { log.push_back(stage2d::test::joined({what, " ", std::to_string(cell->getIdx())})); }
    std::vector<std::string> log;
    int recycled = 0;
};

// 100 cells of 40 in a 200 x 200 table at (100, 100).
class TableViewTest : public ViewTouchTest {
protected:
    void SetUp() override {
        ViewTouchTest::SetUp();
        table = TableView::create(&rows, Size(200, 200));
        ASSERT_NE(table, nullptr);
        table->setPosition(100, 100);
        table->setDelegate(&events);
        scene->addChild(table);
        table->reloadData();
    }

    // Every cell in use is a child of the container at its index's place, the
    // used indices are exactly the cells' indices, and each index in
    // [first, last] has exactly one cell.
    void expectOneCellPerIndex(ssize_t first, ssize_t last) {
        std::multiset<ssize_t> cellIndices;
        for (TableViewCell* cell : table->usedCells()) {
            cellIndices.insert(cell->getIdx());
            EXPECT_EQ(cell->getParent(), table->getContainer());
        }
        EXPECT_EQ(std::set<ssize_t>(cellIndices.begin(), cellIndices.end()), table->usedIndices());
        for (ssize_t i = first; i <= last; ++i) EXPECT_EQ(cellIndices.count(i), 1u) << "index " << i;
        EXPECT_EQ(table->getContainer()->getChildrenCount(), static_cast<ssize_t>(table->usedCells().size()));
    }
    ssize_t lowest() const { return *table->usedIndices().begin(); }
    ssize_t highest() const { return *table->usedIndices().rbegin(); }

    Rows rows;
    Events events;
    TableView* table = nullptr;
};

TEST_F(TableViewTest, KeepsOnlyTheVisibleCellsAndReusesTheOthers) {
    EXPECT_FLOAT_EQ(table->getContentOffset().y, 200 - 4000) << "the top is shown";
    EXPECT_EQ(highest(), 99);
    for (float y = -3800; y <= 0; y += 7) {
        table->setContentOffset(Vec2(0, y));
        const size_t inUse = table->usedCells().size();
        ASSERT_TRUE(inUse == 5 || inUse == 6) << inUse << " cells at offset " << y;
        expectOneCellPerIndex(lowest(), highest());
        for (TableViewCell* cell : table->usedCells()) {
            ASSERT_FLOAT_EQ(cell->getPositionY(), 40.0f * static_cast<float>(cell->getIdx()));
        }
    }
    EXPECT_EQ(lowest(), 0);
    EXPECT_LE(rows.made, 7) << "cells come back from the queue";
    EXPECT_GT(rows.reused, 80);
    EXPECT_EQ(events.recycled, rows.reused + static_cast<int>(table->freeCells().size()));
    EXPECT_NE(table->cellAtIndex(2), nullptr);
    EXPECT_EQ(table->cellAtIndex(50), nullptr) << "not visible";
}

TEST_F(TableViewTest, FillOrdersAndReloadShowTheTop) {
    table->setVerticalFillOrder(TableView::VerticalFillOrder::TOP_DOWN);
    TableViewCell* first = table->cellAtIndex(0);
    ASSERT_NE(first, nullptr) << "top-down shows index 0 at the top";
    EXPECT_FLOAT_EQ(first->getPositionY(), 4000 - 40);
    expectOneCellPerIndex(0, 4);

    table->setContentOffset(Vec2(0, -1000));
    table->reloadData();
    EXPECT_FLOAT_EQ(table->getContentOffset().y, table->minContainerOffset().y);
    EXPECT_NE(table->cellAtIndex(0), nullptr);

    table->setDirection(extension::ScrollView::Direction::HORIZONTAL);
    table->reloadData();
    EXPECT_EQ(table->getContentOffset(), Vec2(0, 0));
    EXPECT_EQ(table->getContentSize(), Size(20000, 200)) << "cells of width 200 in a row";
    expectOneCellPerIndex(0, 0);

    table->updateCellAtIndex(100);  // the count: nothing
    EXPECT_EQ(table->cellAtIndex(100), nullptr);
}

TEST_F(TableViewTest, ATapTouchesTheCellAndADragOnlyHighlightsIt) {
    table->setContentOffset(Vec2(0, 0));  // cells 0 to 4, cell 1 at y 140 to 180
    down(1, 150, 150);
    up(1, 150, 150);
    EXPECT_EQ(events.log, (std::vector<std::string>{"highlight 1", "unhighlight 1", "touched 1"}));

    events.log.clear();
    down(1, 150, 150);
    move(1, 150, 150 + thresholdPoints() + 1);
    move(1, 150, 190);
    up(1, 150, 190);
    EXPECT_EQ(events.log, (std::vector<std::string>{"highlight 1", "unhighlight 1"}));

    events.log.clear();
    frames(120);  // the fling
    down(1, 150, 150);
    cancel(1, 150, 150);
    ASSERT_EQ(events.log.size(), 2u);
    EXPECT_EQ(events.log[1].rfind("unhighlight", 0), 0u) << "a cancel unhighlights";
}

TEST_F(TableViewTest, InsertsAndRemovalsKeepOneCellPerIndex) {
    table->setContentOffset(Vec2(0, -400));  // cells 10 to 15
    const ssize_t first = lowest();
    const ssize_t last = highest();

    rows.count = 101;
    table->insertCellAtIndex(first + 2);
    expectOneCellPerIndex(first, last + 1);
    EXPECT_FLOAT_EQ(table->cellAtIndex(first + 3)->getPositionY(), 40.0f * static_cast<float>(first + 3));
    table->setContentOffset(table->getContentOffset());
    expectOneCellPerIndex(lowest(), highest());

    rows.count = 100;
    table->removeCellAtIndex(first + 1);
    // The removed index is taken by the cell after it; the last place is
    // filled by the next scroll update.
    expectOneCellPerIndex(first, highest());
    table->setContentOffset(table->getContentOffset());
    expectOneCellPerIndex(lowest(), highest());
    EXPECT_FLOAT_EQ(table->cellAtIndex(first + 1)->getPositionY(), 40.0f * static_cast<float>(first + 1));

    // Several in a row, each followed by a scroll.
    for (int round = 0; round < 4; ++round) {
        rows.count = 101;
        table->insertCellAtIndex(lowest());
        rows.count = 100;
        table->removeCellAtIndex(highest() - 1);
        table->setContentOffset(table->getContentOffset() + Vec2(0, 13));
        expectOneCellPerIndex(lowest(), highest());
    }
}

TEST_F(TableViewTest, AMisbehavingDataSourceNeverBreaksTheTable) {
    // A count that grew without a reload: the positions made for 100 cells
    // are what the scroll update uses.
    rows.count = 200;
    table->setContentOffset(Vec2(0, -3790));
    EXPECT_EQ(highest(), 99);
    EXPECT_LE(table->usedCells().size(), 6u);

    // A missing cell is skipped; the next scroll asks again.
    rows.count = 100;
    rows.nullCellAt = 20;
    table->setContentOffset(Vec2(0, -700));
    EXPECT_EQ(table->cellAtIndex(20), nullptr);
    expectOneCellPerIndex(18, 19);
    expectOneCellPerIndex(21, 22);
    rows.nullCellAt = -1;
    table->setContentOffset(Vec2(0, -701));
    EXPECT_NE(table->cellAtIndex(20), nullptr);

    rows.count = -5;
    table->reloadData();
    EXPECT_TRUE(table->usedCells().empty()) << "a negative count reads as none";
    EXPECT_EQ(table->getContentSize(), Size(0, 0));

    auto* orphan = TableView::create(nullptr, Size(100, 100));
    ASSERT_NE(orphan, nullptr);
    orphan->reloadData();
    orphan->insertCellAtIndex(0);
    orphan->setContentOffset(Vec2(0, -10));
    EXPECT_TRUE(orphan->usedCells().empty()) << "no data source, no cells";
    EXPECT_EQ(orphan->dequeueCell(), nullptr);
}

// A recycle handler that asks for a cell again (the recycled cell's own
// index, through a chain of a few nested requests as a script might make, or
// the first or last index): each scroll update recycles the cells that were
// out of view when it began and returns; the cells the handler put back out
// of view go at the next update, and once the handler stops asking the table
// is one cell per index again. The update recycled whatever was lowest (or
// highest) until none was out of view, and the handler always put one back:
// it never returned.
TEST_F(TableViewTest, RecyclingEndsWhateverTheRecycleHandlerAsksFor) {
    struct AskingAgain : Events {
        void tableCellWillRecycle(TableView* view, TableViewCell* cell) override {
            ++recycled;
            // Past this the handler gives up, so that a table that never ends
            // its update fails here instead of hanging.
            if (recycled > giveUp || depth >= 3 || !again) return;
            ++depth;
            view->updateCellAtIndex(again(cell));
            --depth;
        }
        int giveUp = 100000;
        std::function<ssize_t(TableViewCell*)> again;
        int depth = 0;
    };
    struct Case {
        const char* name;
        std::function<ssize_t(TableViewCell*)> again;
    };
    const Case cases[] = {
        {"the recycled cell's own index", [](TableViewCell* cell) { return cell->getIdx(); }},
        {"the first index", [](TableViewCell*) { return ssize_t{0}; }},
        {"the last index", [](TableViewCell*) { return ssize_t{99}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AskingAgain asking;
        table->setDelegate(&asking);
        table->setContentOffset(Vec2(0, 200 - 4000));  // the top: cells 95 to 99
        asking.again = c.again;
        // To the bottom (cells past the view's end go), back to the top
        // (cells before its start go), and a step at a time.
        for (float y : {0.0f, 200.0f - 4000.0f, -1000.0f, -1040.0f, -1100.0f}) {
            asking.recycled = 0;
            table->setContentOffset(Vec2(0, y));
            EXPECT_LE(asking.recycled, 1000) << "at offset " << y;
        }
        asking.again = nullptr;
        table->setContentOffset(Vec2(0, -2001));
        EXPECT_LE(table->usedCells().size(), 6u);
        expectOneCellPerIndex(50, 54);
        table->setDelegate(&events);
    }
}

// A count past the limit (2^40 here, which would ask for terabytes of
// positions) is taken as the limit: the first million cells show and scroll,
// and the refusal is logged once however often the count is asked for.
TEST_F(TableViewTest, ACountPastTheLimitShowsTheFirstMillionCells) {
    static std::vector<std::string> s_lines;
    s_lines.clear();
    setLogRelay([](const char* line) { s_lines.emplace_back(line); });
    rows.count = ssize_t{1} << 40;
    table->reloadData();
    EXPECT_EQ(table->getContentSize().height, 40.0f * static_cast<float>(TableView::kMaxCells));
    EXPECT_EQ(highest(), TableView::kMaxCells - 1);
    table->setContentOffset(Vec2(0, 0));
    expectOneCellPerIndex(0, 4);
    table->updateCellAtIndex(TableView::kMaxCells);
    EXPECT_EQ(table->cellAtIndex(TableView::kMaxCells), nullptr);
    setLogRelay(nullptr);
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_NE(s_lines[0].find("a count of 1099511627776 cells refused, the table shows the first 1000000"),
              std::string::npos)
        << s_lines[0];
}

}  // namespace
}  // namespace stage2d::test
