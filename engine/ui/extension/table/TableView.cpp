#include "ui/extension/table/TableView.h"

#include <algorithm>
#include <new>

#include "core/base/Touch.h"
#include "foundation/base/Log.h"
#include "foundation/base/ScopedRetain.h"

namespace stage2d::extension {

struct TableView::Updating {
    explicit Updating(TableView* table) : table(table) { ++table->_updating; }
    ~Updating() {
        if (--table->_updating == 0) table->runDeferredReload();
    }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;
    TableView* table;
};

TableView* TableView::create(TableViewDataSource* dataSource, const Size& size) {
    return create(dataSource, size, nullptr);
}

TableView* TableView::create(TableViewDataSource* dataSource, const Size& size, Node* container) {
    auto* table = new (std::nothrow) TableView();
    if (table == nullptr || !table->initWithViewSize(size, container)) {
        delete table;
        return nullptr;
    }
    table->autorelease();
    table->setDataSource(dataSource);
    table->recomputeCellPositions();
    table->_updateContentSize();
    return table;
}

TableView::TableView() = default;

TableView::~TableView() {
    if (_touchedCell != nullptr) _touchedCell->release();
}

bool TableView::initWithViewSize(const Size& size, Node* container) {
    if (!ScrollView::initWithViewSize(size, container)) return false;
    _indices.clear();
    _fillOrder = VerticalFillOrder::BOTTOM_UP;
    setDirection(Direction::VERTICAL);
    ScrollView::setDelegate(this);
    return true;
}

void TableView::setVerticalFillOrder(VerticalFillOrder order) {
    if (_fillOrder == order) return;
    _fillOrder = order;
    if (!_cellsUsed.empty()) reloadData();
}

ssize_t TableView::numberOfCells() {
    if (_dataSource == nullptr) return 0;
    const ssize_t count = _dataSource->numberOfCellsInTableView(this);
    if (count <= 0) return 0;
    if (count > kMaxCells) {
        // Asked for at every update: the same refused count is told once.
        if (count != _refusedCount) {
            _refusedCount = count;
            log("TableView: a count of %zd cells refused, the table shows the first %zd", count, kMaxCells);
        }
        return kMaxCells;
    }
    return count;
}

// --- layout -------------------------------------------------------------------------

void TableView::recomputeCellPositions() {
    const ssize_t count = numberOfCells();
    // Made aside and stored at the end: a size handler may reload the table
    // (and store positions of another count) while these are being made.
    std::vector<float> positions(static_cast<size_t>(count) + 1, 0.0f);
    float position = 0.0f;
    for (ssize_t i = 0; i < count && _dataSource != nullptr; ++i) {
        positions[static_cast<size_t>(i)] = position;
        const Size size = _dataSource->tableCellSizeForIndex(this, i);
        position += _direction == Direction::HORIZONTAL ? size.width : size.height;
    }
    positions[static_cast<size_t>(count)] = position;
    _positionsCount = count;
    _cellPositions = std::move(positions);
}

void TableView::_updateContentSize() {
    // The offset set below reaches the scroll handler, which may remove the table.
    ScopedRetain keep(this);
    Size size;
    if (_positionsCount > 0) {
        const float end = _cellPositions[static_cast<size_t>(_positionsCount)];
        size = _direction == Direction::HORIZONTAL ? Size(end, _viewSize.height) : Size(_viewSize.width, end);
    }
    setContentSize(size);
    if (_oldDirection != _direction) {
        if (_direction == Direction::HORIZONTAL) {
            setContentOffset(Vec2());
        } else {
            setContentOffset(Vec2(0.0f, minContainerOffset().y));
        }
        _oldDirection = _direction;
    }
}

Vec2 TableView::offsetOfIndex(ssize_t idx) {
    // Only indices the positions were made for have a place.
    const ssize_t clamped = std::max<ssize_t>(0, std::min(idx, _positionsCount));
    const float start = _cellPositions.empty() ? 0.0f : _cellPositions[static_cast<size_t>(clamped)];
    Vec2 offset = _direction == Direction::HORIZONTAL ? Vec2(start, 0.0f) : Vec2(0.0f, start);
    if (_fillOrder == VerticalFillOrder::TOP_DOWN && _container != nullptr) {
        const float height = _dataSource != nullptr ? _dataSource->tableCellSizeForIndex(this, idx).height : 0.0f;
        offset.y = _container->getContentSize().height - offset.y - height;
    }
    return offset;
}

ssize_t TableView::indexAtOffset(const Vec2& point) {
    const ssize_t count = _positionsCount;
    if (count == 0) return 0;
    Vec2 offset = point;
    if (_fillOrder == VerticalFillOrder::TOP_DOWN && _container != nullptr)
        offset.y = _container->getContentSize().height - offset.y;
    const float value = _direction == Direction::HORIZONTAL ? offset.x : offset.y;

    ssize_t low = 0;
    ssize_t high = count - 1;
    ssize_t found = -2;
    while (high >= low) {
        const ssize_t mid = low + (high - low) / 2;
        const float start = _cellPositions[static_cast<size_t>(mid)];
        const float end = _cellPositions[static_cast<size_t>(mid) + 1];
        // Half open, so that a cell touching the view only at its edge is
        // not shown; the end of the last cell reads as past it.
        if (value >= start && value < end) {
            found = mid;
            break;
        }
        if (value < start) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    if (found == -2) found = low <= 0 ? 0 : -1;
    if (found == -1) return -1;
    found = std::max<ssize_t>(0, found);
    return found < count ? found : -1;
}

// --- cells ----------------------------------------------------------------------------

void TableView::assignCellIndex(ssize_t idx, TableViewCell* cell) {
    cell->setAnchorPoint(Vec2(0.0f, 0.0f));
    cell->setPosition(offsetOfIndex(idx));
    cell->setIdx(idx);
}

void TableView::addCellIfMissing(TableViewCell* cell) {
    // The cell may be held only by the node it leaves.
    ScopedRetain keep(cell);
    if (cell->getParent() != _container) {
        if (cell->getParent() != nullptr) cell->removeFromParent();
        _container->addChild(cell);
    }
    // A cell handed out again while queued or in use is not kept twice.
    _cellsFreed.eraseObject(cell);
    if (_cellsUsed.contains(cell)) {
        rebuildIndices();
    } else {
        _cellsUsed.pushBack(cell);
        _indices.insert(cell->getIdx());
    }
    _isUsedCellsDirty = true;
}

bool TableView::acceptsCell(TableViewCell* cell) {
    if (cell == nullptr) return false;
    if (isSelfOrAncestor(cell)) {
        log("TableView: a cell refused, it holds the table itself");
        return false;
    }
    return true;
}

void TableView::rebuildIndices() {
    _indices.clear();
    for (TableViewCell* cell : _cellsUsed) _indices.insert(cell->getIdx());
}

void TableView::recycleCell(TableViewCell* cell) {
    // The delegate's script may drop its own references, or remove the table.
    ScopedRetain keepTable(this);
    ScopedRetain keepCell(cell);
    if (_tableViewDelegate != nullptr) _tableViewDelegate->tableCellWillRecycle(this, cell);
    // The handler may have asked for the cell's index again: the cell was
    // then recycled from inside it (and is free, or in use again), and
    // another cell may hold its index now.
    if (!_cellsUsed.contains(cell)) return;
    _cellsFreed.pushBack(cell);
    _cellsUsed.eraseObject(cell);
    _isUsedCellsDirty = true;
    const ssize_t idx = cell->getIdx();
    const bool indexHeld = std::any_of(_cellsUsed.begin(), _cellsUsed.end(),
                                       [idx](const TableViewCell* other) { return other->getIdx() == idx; });
    if (!indexHeld) _indices.erase(idx);
    cell->reset();
    if (cell->getParent() == _container) _container->removeChild(cell, true);
}

TableViewCell* TableView::cellAtIndex(ssize_t idx) {
    if (_indices.find(idx) == _indices.end()) return nullptr;
    for (TableViewCell* cell : _cellsUsed) {
        if (cell->getIdx() == idx) return cell;
    }
    return nullptr;
}

void TableView::updateCellAtIndex(ssize_t idx) {
    // The data source's script may remove the table: it lives until the end.
    ScopedRetain keep(this);
    const Updating updating(this);
    // Only indices that the data source still has and the positions were made for.
    const ssize_t count = std::min(numberOfCells(), _positionsCount);
    if (idx < 0 || idx >= count || _container == nullptr) return;
    if (TableViewCell* old = cellAtIndex(idx)) recycleCell(old);
    TableViewCell* cell = _dataSource->tableCellAtIndex(this, idx);
    if (!acceptsCell(cell)) return;
    // Placing it may ask the data source's script, which may drop the cell.
    ScopedRetain keepCell(cell);
    assignCellIndex(idx, cell);
    addCellIfMissing(cell);
}

void TableView::insertCellAtIndex(ssize_t idx) {
    ScopedRetain keep(this);
    const Updating updating(this);
    const ssize_t count = numberOfCells();
    if (idx < 0 || idx >= count || _container == nullptr) return;
    // The positions first, so every cell placed below has a place.
    recomputeCellPositions();
    if (cellAtIndex(idx) != nullptr) {
        // Every cell from the index on moves one place on, whatever the
        // order of the list. A held copy: placing a cell asks the data source
        // (top-down), whose script may reload the table.
        const Vector<TableViewCell*> used = _cellsUsed;
        for (TableViewCell* cell : used) {
            if (cell->getIdx() >= idx && _cellsUsed.contains(cell)) assignCellIndex(cell->getIdx() + 1, cell);
        }
        rebuildIndices();
    }
    TableViewCell* cell = _dataSource->tableCellAtIndex(this, idx);
    if (acceptsCell(cell)) {
        ScopedRetain keepCell(cell);
        assignCellIndex(idx, cell);
        addCellIfMissing(cell);
    }
    _updateContentSize();
}

void TableView::removeCellAtIndex(ssize_t idx) {
    ScopedRetain keep(this);
    const Updating updating(this);
    const ssize_t count = numberOfCells();
    if (idx < 0 || idx >= count) return;
    TableViewCell* removed = cellAtIndex(idx);
    if (removed == nullptr) return;
    recycleCell(removed);
    recomputeCellPositions();
    const Vector<TableViewCell*> used = _cellsUsed;
    for (TableViewCell* cell : used) {
        if (cell->getIdx() > idx && _cellsUsed.contains(cell)) assignCellIndex(cell->getIdx() - 1, cell);
    }
    rebuildIndices();
}

TableViewCell* TableView::dequeueCell() {
    if (_cellsFreed.empty()) return nullptr;
    TableViewCell* cell = _cellsFreed.front();
    cell->retain();
    _cellsFreed.erase(_cellsFreed.begin());
    cell->autorelease();
    return cell;
}

void TableView::reloadData() {
    if (_updating > 0) {
        _reloadDeferred = true;
        return;
    }
    // The scripts of the delegate and the data source may remove the table.
    ScopedRetain keep(this);
    const Updating updating(this);
    runReload();
}

void TableView::runDeferredReload() {
    if (!_reloadDeferred) return;
    ScopedRetain keep(this);
    _reloadDeferred = false;
    // Counted by hand: the end of this reload must not run another one.
    ++_updating;
    runReload();
    --_updating;
    // One asked for during the deferred reload is dropped.
    _reloadDeferred = false;
}

void TableView::runReload() {
    _oldDirection = Direction::NONE;
    const Vector<TableViewCell*> used = _cellsUsed;
    for (TableViewCell* cell : used) {
        if (_tableViewDelegate != nullptr) _tableViewDelegate->tableCellWillRecycle(this, cell);
        _cellsFreed.pushBack(cell);
        cell->reset();
        if (cell->getParent() == _container) _container->removeChild(cell, true);
    }
    _indices.clear();
    _cellsUsed.clear();
    recomputeCellPositions();
    _updateContentSize();
    if (_positionsCount > 0) scrollViewDidScroll(this);
}

// --- the scroll update -------------------------------------------------------------------

void TableView::scrollViewDidScroll(ScrollView*) {
    ScopedRetain keep(this);
    const Updating updating(this);
    const ssize_t count = _positionsCount;
    if (count == 0 || _container == nullptr) return;
    if (_isUsedCellsDirty) {
        _isUsedCellsDirty = false;
        std::sort(_cellsUsed.begin(), _cellsUsed.end(),
                  [](const TableViewCell* a, const TableViewCell* b) { return a->getIdx() < b->getIdx(); });
    }
    Vec2 offset = getContentOffset() * -1.0f;
    const float scaleX = _container->getScaleX();
    const float scaleY = _container->getScaleY();

    if (_fillOrder == VerticalFillOrder::TOP_DOWN) offset.y += _viewSize.height / scaleY;
    ssize_t startIdx = indexAtOffset(offset);
    if (startIdx == -1) startIdx = count - 1;

    if (_fillOrder == VerticalFillOrder::TOP_DOWN) {
        offset.y -= _viewSize.height / scaleY;
    } else {
        offset.y += _viewSize.height / scaleY;
    }
    offset.x += _viewSize.width / scaleX;
    ssize_t endIdx = indexAtOffset(offset);
    if (endIdx == -1) endIdx = count - 1;

    // The cells out of view when the update began go, first those before the
    // view, then those past its end (those left beyond a shorter table
    // included). A recycle handler may put cells back out of view (asking for
    // a recycled index again, say): they stay until the next update, or a
    // handler that always does so would keep this one recycling for ever.
    Vector<TableViewCell*> leaving;
    for (TableViewCell* cell : _cellsUsed) {
        if (cell->getIdx() < startIdx) leaving.pushBack(cell);
    }
    for (auto it = _cellsUsed.rbegin(); it != _cellsUsed.rend(); ++it) {
        if ((*it)->getIdx() > endIdx) leaving.pushBack(*it);
    }
    for (TableViewCell* cell : leaving) {
        // One an earlier handler recycled, or moved into view, stays as it is.
        const ssize_t idx = cell->getIdx();
        if (_cellsUsed.contains(cell) && (idx < startIdx || idx > endIdx)) recycleCell(cell);
    }

    for (ssize_t i = startIdx; i <= endIdx; ++i) {
        if (_indices.find(i) == _indices.end()) updateCellAtIndex(i);
    }
    if (_tableViewDelegate != nullptr) _tableViewDelegate->scrollViewDidScroll(this);
}

// --- touches -------------------------------------------------------------------------------

void TableView::setTouchedCell(TableViewCell* cell) {
    if (cell != nullptr) cell->retain();
    if (_touchedCell != nullptr) _touchedCell->release();
    _touchedCell = cell;
}

bool TableView::onTouchBegan(Touch* touch, Event* event) {
    if (!isShown()) return false;
    const bool claimed = ScrollView::onTouchBegan(touch, event);
    // A touch the view does not claim never reaches the other handlers.
    if (!claimed) return false;
    if (_touches.size() == 1) {
        const ssize_t idx = indexAtOffset(_container->convertTouchToNodeSpace(touch));
        setTouchedCell(idx == -1 ? nullptr : cellAtIndex(idx));
        if (_touchedCell != nullptr && _tableViewDelegate != nullptr) {
            _tableViewDelegate->tableCellHighlight(this, _touchedCell);
        }
    } else if (_touchedCell != nullptr) {
        if (_tableViewDelegate != nullptr) _tableViewDelegate->tableCellUnhighlight(this, _touchedCell);
        setTouchedCell(nullptr);
    }
    return claimed;
}

void TableView::onTouchMoved(Touch* touch, Event* event) {
    ScrollView::onTouchMoved(touch, event);
    if (_touchedCell != nullptr && isTouchMoved()) {
        if (_tableViewDelegate != nullptr) _tableViewDelegate->tableCellUnhighlight(this, _touchedCell);
        setTouchedCell(nullptr);
    }
}

void TableView::onTouchEnded(Touch* touch, Event* event) {
    if (!isShown()) return;
    if (_touchedCell != nullptr) {
        Rect box = getBoundingBox();
        if (_parent != nullptr) box.origin = _parent->convertToWorldSpace(box.origin);
        if (box.containsPoint(touch->getLocation()) && _tableViewDelegate != nullptr) {
            // Held for both calls: the first one's script may recycle the cell.
            TableViewCell* cell = _touchedCell;
            cell->retain();
            _tableViewDelegate->tableCellUnhighlight(this, cell);
            _tableViewDelegate->tableCellTouched(this, cell);
            cell->release();
        }
        setTouchedCell(nullptr);
    }
    ScrollView::onTouchEnded(touch, event);
}

void TableView::onTouchCancelled(Touch* touch, Event* event) {
    ScrollView::onTouchCancelled(touch, event);
    if (_touchedCell != nullptr) {
        if (_tableViewDelegate != nullptr) _tableViewDelegate->tableCellUnhighlight(this, _touchedCell);
        setTouchedCell(nullptr);
    }
}

}  // namespace stage2d::extension
