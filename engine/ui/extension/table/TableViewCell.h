#pragma once

#include <sys/types.h>

#include "scene/node/Node.h"

namespace stage2d::extension {

// One row (or column) of a table view. Its index is -1 while the cell waits in
// the table's reuse queue; construction leaves it at -1 as well.
class TableViewCell : public Node {
public:
    // Null when the node's initialisation fails.
    static TableViewCell* create();

    TableViewCell() = default;

    void reset() { _idx = -1; }
    ssize_t getIdx() const { return _idx; }
    void setIdx(ssize_t idx) { _idx = idx; }

private:
    ssize_t _idx = -1;
};

}  // namespace stage2d::extension
