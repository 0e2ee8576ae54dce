#pragma once

#include <sys/types.h>
#include <set>
#include <vector>

#include "foundation/base/Vector.h"
#include "ui/extension/scroll/ScrollView.h"
#include "ui/extension/table/TableViewCell.h"
#include "ui/extension/table/TableViewDataSource.h"
#include "ui/extension/table/TableViewDelegate.h"

namespace stage2d::extension {

// A scroll view that lays out a long list of cells in one column (or one
// row) and keeps only the cells that intersect the view in its container: the
// others wait in a reuse queue that the data source draws from with
// dequeueCell. The table is its own scroll-view delegate, so every move of the
// container brings the visible cells up to date; the table delegate hears
// about taps, highlights and recycled cells.
//
// The cell positions are made at reloadData (and by inserts and removals);
// the scroll update works with the count they were made for, so a data source
// that grew meanwhile is not read past them. A count above kMaxCells is taken
// as kMaxCells (with one log line): the first million cells stay usable and a
// wild count allocates no more. A reload asked for by a handler while the
// table updates its cells (a reload, a scroll update, an insert, a removal, a
// single cell's update) waits for the end of that update. Main thread only.
class TableView : public ScrollView, public ScrollViewDelegate {
public:
    enum class VerticalFillOrder : int32_t {
        TOP_DOWN = 0,
        BOTTOM_UP = 1,
    };

    // Null when the initialisation fails. The data source is asked for the
    // count at once.
    static TableView* create(TableViewDataSource* dataSource, const Size& size);
    static TableView* create(TableViewDataSource* dataSource, const Size& size, Node* container);

    TableView();
    ~TableView() override;

    bool initWithViewSize(const Size& size, Node* container = nullptr) override;

    TableViewDataSource* getDataSource() const { return _dataSource; }
    void setDataSource(TableViewDataSource* source) { _dataSource = source; }
    TableViewDelegate* getDelegate() const { return _tableViewDelegate; }
    void setDelegate(TableViewDelegate* delegate) { _tableViewDelegate = delegate; }

    void setVerticalFillOrder(VerticalFillOrder order);
    VerticalFillOrder getVerticalFillOrder() const { return _fillOrder; }

    // The most cells a table shows.
    static constexpr ssize_t kMaxCells = 1000000;

    // Recycles every cell, asks the data source again and shows the top. Asked
    // for from a handler while the table updates its cells, it runs once that
    // update ends; one asked for during that deferred reload is dropped, so a
    // handler that reloads on every call cannot keep the table reloading.
    void reloadData();
    // The visible cell at an index, or null.
    TableViewCell* cellAtIndex(ssize_t idx);
    // Asks the data source again for the cell at an index.
    void updateCellAtIndex(ssize_t idx);
    // After the data source gained (lost) a cell at an index: the cells after
    // it move one place on (back).
    void insertCellAtIndex(ssize_t idx);
    void removeCellAtIndex(ssize_t idx);
    // A cell from the reuse queue (autoreleased), or null when it is empty.
    TableViewCell* dequeueCell();
    // The container's size for the cells, and the top of the table shown when
    // the direction changed.
    void _updateContentSize();

    // The scroll update, and the zoom notification (which does nothing).
    void scrollViewDidScroll(ScrollView* view) override;
    void scrollViewDidZoom(ScrollView* view) override {}

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // Read by tests and benchmarks: the cells in the container, the queue.
    const Vector<TableViewCell*>& usedCells() const { return _cellsUsed; }
    const Vector<TableViewCell*>& freeCells() const { return _cellsFreed; }
    const std::set<ssize_t>& usedIndices() const { return _indices; }

protected:
    // The data source's count: 0 without a data source, a negative count as
    // 0, a count above kMaxCells as kMaxCells.
    ssize_t numberOfCells();
    Vec2 offsetOfIndex(ssize_t idx);
    // -1 past the last cell, 0 before the first.
    ssize_t indexAtOffset(const Vec2& offset);
    void recomputeCellPositions();
    void assignCellIndex(ssize_t idx, TableViewCell* cell);
    void addCellIfMissing(TableViewCell* cell);
    // Whether a cell from the data source can go into the container: not null,
    // and not the table or one of its ancestors (a table nested in a cell of
    // another table can be handed that cell), refused with a log line.
    bool acceptsCell(TableViewCell* cell);
    void recycleCell(TableViewCell* cell);
    // The used indices made again from the cells in use.
    void rebuildIndices();
    void setTouchedCell(TableViewCell* cell);
    // Marks the table as updating its cells while it lives; the outermost one
    // runs the reload asked for meanwhile as it ends.
    struct Updating;
    void runReload();
    void runDeferredReload();

    TableViewCell* _touchedCell = nullptr;  // retained
    VerticalFillOrder _fillOrder = VerticalFillOrder::BOTTOM_UP;
    std::set<ssize_t> _indices;
    // The start of each cell along the scroll axis, then the end of the last.
    std::vector<float> _cellPositions;
    // The count the positions were made for.
    ssize_t _positionsCount = 0;
    Vector<TableViewCell*> _cellsUsed;
    Vector<TableViewCell*> _cellsFreed;
    TableViewDataSource* _dataSource = nullptr;
    TableViewDelegate* _tableViewDelegate = nullptr;
    Direction _oldDirection = Direction::NONE;
    bool _isUsedCellsDirty = false;
    // Depth of the cell updates under way.
    int _updating = 0;
    bool _reloadDeferred = false;
    // The last count refused, so that a refused count is logged once.
    ssize_t _refusedCount = 0;
};

}  // namespace stage2d::extension
