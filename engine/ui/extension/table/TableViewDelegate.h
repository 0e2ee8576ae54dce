#pragma once

#include "ui/extension/scroll/ScrollViewDelegate.h"

namespace stage2d::extension {

class TableView;
class TableViewCell;

// What a table view reports about its cells: a tap (a touch that ended on the
// table without moving past the scroll threshold), the highlight while a
// finger rests on a cell, and a cell leaving the view for the reuse queue.
// The table does not own its delegate.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) = 0;
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell) {}
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell) {}
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell) {}
};

}  // namespace stage2d::extension
