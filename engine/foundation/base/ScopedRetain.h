#pragma once

#include "foundation/base/Ref.h"

namespace stage2d {

// Holds one reference on an object (none for null) until the end of the
// scope: a caller that runs code which may drop the object's other references
// (a script handler removing a node, say) keeps the object alive until that
// code has returned. Main thread only, like the counting itself.
class ScopedRetain {
public:
    explicit ScopedRetain(Ref* object) : _object(object) {
        if (_object) _object->retain();
    }
    ~ScopedRetain() {
        if (_object) _object->release();
    }
    ScopedRetain(const ScopedRetain&) = delete;
    ScopedRetain& operator=(const ScopedRetain&) = delete;

private:
    Ref* _object;
};

}  // namespace stage2d
