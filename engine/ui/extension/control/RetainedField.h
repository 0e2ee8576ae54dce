#pragma once

namespace stage2d::extension {

// A retaining assignment: retains the new object, releases the old one,
// nothing when they are the same.
template <typename T>
void assignRetained(T*& field, T* value) {
    if (field == value) return;
    if (value != nullptr) value->retain();
    if (field != nullptr) field->release();
    field = value;
}

// Releases and forgets.
template <typename T>
void releaseField(T*& field) {
    if (field != nullptr) field->release();
    field = nullptr;
}

}  // namespace stage2d::extension
