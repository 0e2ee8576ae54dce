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
    // For an operation that may also run while the object is being destroyed
    // (a node's destructor takes out its children through the same calls):
    // no hold while the count is 0, since letting such a hold go would free
    // the object a second time.
    static ScopedRetain ifReferenced(Ref* object) {
        return ScopedRetain(object && object->getReferenceCount() > 0 ? object : nullptr);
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
