#pragma once

#include <sys/types.h>

#include "foundation/math/Size.h"

namespace stage2d::extension {

class TableView;
class TableViewCell;

// What a table view asks about its cells: how many there are, how large each
// is, and the cell for an index (a new one, or one taken back from the
// table's reuse queue with dequeueCell). A null cell is skipped and a negative
// count reads as no cells. The table does not own its data source.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    // By default every cell has the size of cellSizeForTable.
    virtual Size tableCellSizeForIndex(TableView* table, ssize_t idx) { return cellSizeForTable(table); }
    virtual Size cellSizeForTable(TableView* table) { return Size(); }
    virtual TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) = 0;
    virtual ssize_t numberOfCellsInTableView(TableView* table) = 0;
};

}  // namespace stage2d::extension
