#pragma once
// Helpers for the program-state bindings.

#include <stdexcept>
#include <string>

#include <sys/types.h>

namespace stage2d::bindings {

// The vector-array setters keep the caller's address until the state is
// applied. No script value carries such an array (only nil converts), so a
// nil array with a count would leave a null pointer for a later upload: it is
// refused with a script error. A count of 0 with nil clears the values.
// The script error names the bound function.
template <class Vector>
const Vector* checkedVectors(ssize_t count, const Vector* values) {
    if (!values && count != 0) {
        throw std::invalid_argument("no array for " + std::to_string(count) + " values");
    }
    return values;
}

}  // namespace stage2d::bindings
