#pragma once

#include "foundation/base/Ref.h"

namespace stage2d {

// Wraps a freshly made object: gives it to the autorelease pool when its init
// succeeded, deletes it otherwise. The creation functions' one shape.
template <typename T>
T* autoreleasedOrNull(T* object, bool initialised) {
    if (!initialised) {
        delete static_cast<Ref*>(object);  // some destructors (actions') are not public
        return nullptr;
    }
    object->autorelease();
    return object;
}

}  // namespace stage2d
