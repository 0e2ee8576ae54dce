/*
 * Allocates a table cell without throwing; the && keeps init() from running on a null cell.
 */
#include "foundation/base/AutoreleasedOrNull.h"
#include "ui/extension/table/TableViewCell.h"

#include <new>

namespace stage2d::extension {

TableViewCell* TableViewCell::create() {
    auto* cell = new (std::nothrow) TableViewCell();
    return autoreleasedOrNull(cell, cell && cell->init());
}

}  // namespace stage2d::extension
