#pragma once

#include "foundation/base/Log.h"

namespace stage2d {

// For an operation that runs script handlers in its middle (a child's removal
// or addition, an event, a callback) and still has work to do on what it read
// before them: a handler that calls the same operation on the same object is
// refused with one log line instead of changing that state under the outer
// call. The flag lives in the object, so the object must be held for as long
// as the mark stands (declare the hold first):
//
//     if (NestedCallRefusal::refuses(_switching, "LayerMultiplex::switchTo")) return;
//     ScopedRetain hold(this);
//     NestedCallRefusal underWay(_switching);
//
// Main thread only.
class NestedCallRefusal {
public:
    // True, with the log line, while the operation is under way.
    static bool refuses(bool underWay, const char* operation) {
        if (!underWay) return false;
        log("%s: called again from a handler of the same call on the same object; refused", operation);
        return true;
    }

    // Marks the operation under way until the end of the scope.
    explicit NestedCallRefusal(bool& underWay) : _underWay(underWay) { _underWay = true; }
    ~NestedCallRefusal() { _underWay = false; }
    NestedCallRefusal(const NestedCallRefusal&) = delete;
    NestedCallRefusal& operator=(const NestedCallRefusal&) = delete;

private:
    bool& _underWay;
};

}  // namespace stage2d
