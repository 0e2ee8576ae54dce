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
// that grew meanwhile is not read past them. Main thread only.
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

    // Recycles every cell, asks the data source again and shows the top.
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
    // The data source's count: 0 without a data source, a negative count as 0.
    ssize_t numberOfCells();
    Vec2 offsetOfIndex(ssize_t idx);
    // -1 past the last cell, 0 before the first.
    ssize_t indexAtOffset(const Vec2& offset);
    void recomputeCellPositions();
    void assignCellIndex(ssize_t idx, TableViewCell* cell);
    void addCellIfMissing(TableViewCell* cell);
    void recycleCell(TableViewCell* cell);
    // The used indices made again from the cells in use.
    void rebuildIndices();
    void setTouchedCell(TableViewCell* cell);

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
};

}  // namespace stage2d::extension
