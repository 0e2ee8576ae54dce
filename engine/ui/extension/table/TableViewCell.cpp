#include "ui/extension/table/TableViewCell.h"

#include <new>

namespace stage2d::extension {

TableViewCell* TableViewCell::create() {
    auto* cell = new (std::nothrow) TableViewCell();
    if (cell != nullptr && cell->init()) {
        cell->autorelease();
        return cell;
    }
    delete cell;
    return nullptr;
}

}  // namespace stage2d::extension
