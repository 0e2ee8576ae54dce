/*
 * Provides two growable pointer arrays in C style, one that owns a reference on each element and
 * one that stores bare values. Both share the templates for growing and searching, and both keep
 * their live elements in the first num slots of a heap block of max slots. The functions with
 * "Resize" in their name make room first and then call their plain counterpart. Growing may move
 * the block, so a pointer into the slots must not be kept across a call that adds elements. In the
 * owning array, removals bring the count and slots up to date before releasing, because a release
 * can run a destructor that looks at the same array.
 */
#include "foundation/deprecated/ccArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/base/Log.h"
#include "foundation/base/Ref.h"

namespace stage2d {

namespace {

constexpr ssize_t kDefaultCapacity = 7;

// Growing in place; running out of memory here would leave callers writing
// past the slots, so it ends the program instead.
template <typename Slot>
Slot* resizeSlots(Slot* slots, ssize_t count) {
    auto* grown = static_cast<Slot*>(std::realloc(slots, sizeof(Slot) * static_cast<std::size_t>(count)));
    if (grown == nullptr) {
        log("ccArray: out of memory growing to %zd slots", count);
        std::abort();
    }
    return grown;
}

// Relies on max being at least 1: doubling 0 would stay at 0, and the loop in ensureExtraCapacity
// would never end.
template <typename Array>
void doubleCapacity(Array* arr) {
    arr->max *= 2;
    arr->arr = resizeSlots(arr->arr, arr->max);
}

// Doubles until the extra elements fit: with 7 of 7 slots used and 10 more wanted, capacity goes
// from 7 to 14 to 28, as 17 are needed.
template <typename Array>
void ensureExtraCapacity(Array* arr, ssize_t extra) {
    while (arr->max < arr->num + extra) {
        doubleCapacity(arr);
    }
}

// Compares pointers, not contents, from the front, so the first occurrence is the one found.
template <typename Array, typename Slot>
ssize_t indexOf(const Array* arr, Slot value) {
    for (ssize_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == value) {
            return i;
        }
    }
    return CC_INVALID_INDEX;
}

template <typename Slot>
bool holds(Slot* slots, ssize_t count, Slot value) {
    for (ssize_t i = 0; i < count; ++i) {
        if (slots[i] == value) {
            return true;
        }
    }
    return false;
}

}  // namespace

ccArray* ccArrayNew(ssize_t capacity) {
    if (capacity <= 0) {
        capacity = kDefaultCapacity;
    }
    auto* arr = static_cast<ccArray*>(std::malloc(sizeof(ccArray)));
    if (arr == nullptr) {
        return nullptr;
    }
    arr->num = 0;
    arr->max = capacity;
    arr->arr = static_cast<Ref**>(std::calloc(static_cast<std::size_t>(capacity), sizeof(Ref*)));
    // The struct is freed too, so a failure leaves nothing allocated behind.
    if (arr->arr == nullptr) {
        std::free(arr);
        return nullptr;
    }
    return arr;
}

void ccArrayFree(ccArray*& arr) {
    if (arr == nullptr) {
        return;
    }
    // Must come before the slots are freed, because the elements are reached through them.
    ccArrayRemoveAllObjects(arr);
    std::free(arr->arr);
    std::free(arr);
    arr = nullptr;
}

void ccArrayDoubleCapacity(ccArray* arr) { doubleCapacity(arr); }

void ccArrayEnsureExtraCapacity(ccArray* arr, ssize_t extra) { ensureExtraCapacity(arr, extra); }

// Cuts capacity down to the element count: 3 elements in 7 slots leave 3 slots. An empty array
// keeps one slot, which preserves the minimum capacity and avoids a zero-size realloc, whose null
// result would be taken for running out of memory.
void ccArrayShrink(ccArray* arr) {
    if (arr->num < arr->max && !(arr->max == 1 && arr->num == 0)) {
        arr->max = arr->num > 0 ? arr->num : 1;
        arr->arr = resizeSlots(arr->arr, arr->max);
    }
}

ssize_t ccArrayGetIndexOfObject(ccArray* arr, Ref* object) { return indexOf(arr, object); }

bool ccArrayContainsObject(ccArray* arr, Ref* object) { return indexOf(arr, object) != CC_INVALID_INDEX; }

// The object must not be null, since it is retained without a check.
void ccArrayAppendObject(ccArray* arr, Ref* object) {
    object->retain();
    arr->arr[arr->num] = object;
    arr->num++;
}

void ccArrayAppendObjectWithResize(ccArray* arr, Ref* object) {
    ensureExtraCapacity(arr, 1);
    ccArrayAppendObject(arr, object);
}

void ccArrayAppendArray(ccArray* arr, ccArray* plusArr) {
    // Counted first: appending an array to itself stops at its old end.
    ssize_t count = plusArr->num;
    for (ssize_t i = 0; i < count; ++i) {
        ccArrayAppendObject(arr, plusArr->arr[i]);
    }
}

void ccArrayAppendArrayWithResize(ccArray* arr, ccArray* plusArr) {
    // All the room is made at once, because ccArrayAppendObject does not grow the array itself.
    ensureExtraCapacity(arr, plusArr->num);
    ccArrayAppendArray(arr, plusArr);
}

// An index equal to num appends. Otherwise the tail moves up one slot: inserting X at 1 into A, B,
// C moves B and C and gives A, X, B, C. The ranges overlap, hence memmove.
void ccArrayInsertObjectAtIndex(ccArray* arr, Ref* object, ssize_t index) {
    ensureExtraCapacity(arr, 1);
    ssize_t remaining = arr->num - index;
    if (remaining > 0) {
        std::memmove(&arr->arr[index + 1], &arr->arr[index], sizeof(Ref*) * static_cast<std::size_t>(remaining));
    }
    object->retain();
    arr->arr[index] = object;
    arr->num++;
}

// Both objects stay in the array, so no reference count changes.
void ccArraySwapObjectsAtIndexes(ccArray* arr, ssize_t index1, ssize_t index2) {
    Ref* object = arr->arr[index1];
    arr->arr[index1] = arr->arr[index2];
    arr->arr[index2] = object;
}

void ccArrayRemoveAllObjects(ccArray* arr) {
    while (arr->num > 0) {
        // The count drops before the release, so a destructor that looks at the array no longer
        // finds the dying object in it.
        arr->num--;
        arr->arr[arr->num]->release();
    }
}

// With releaseObj false the array's reference is not dropped but passes to the caller, who must
// release it later.
void ccArrayRemoveObjectAtIndex(ccArray* arr, ssize_t index, bool releaseObj) {
    Ref* object = arr->arr[index];
    arr->num--;
    // Counted after the decrement, so it is the number of elements behind the hole: removing index
    // 1 of 4 leaves 2 to move.
    ssize_t remaining = arr->num - index;
    if (remaining > 0) {
        std::memmove(&arr->arr[index], &arr->arr[index + 1], sizeof(Ref*) * static_cast<std::size_t>(remaining));
    }
    // Released once the array is consistent again: the object's destructor
    // may look at the array.
    if (releaseObj && object != nullptr) {
        object->release();
    }
}

void ccArrayFastRemoveObjectAtIndex(ccArray* arr, ssize_t index) {
    Ref* object = arr->arr[index];
    ssize_t last = --arr->num;
    // Removing index 1 from A, B, C, D gives A, D, C. When the index is the last one, the slot is
    // just assigned to itself.
    arr->arr[index] = arr->arr[last];
    if (object != nullptr) {
        object->release();
    }
}

void ccArrayFastRemoveObject(ccArray* arr, Ref* object) {
    ssize_t index = ccArrayGetIndexOfObject(arr, object);
    if (index != CC_INVALID_INDEX) {
        ccArrayFastRemoveObjectAtIndex(arr, index);
    }
}

void ccArrayRemoveObject(ccArray* arr, Ref* object, bool releaseObj) {
    ssize_t index = ccArrayGetIndexOfObject(arr, object);
    if (index != CC_INVALID_INDEX) {
        ccArrayRemoveObjectAtIndex(arr, index, releaseObj);
    }
}

// Each entry of minusArr takes out at most one occurrence: A, A, B minus A leaves A, B, where
// ccArrayFullRemoveArray would leave only B.
void ccArrayRemoveArray(ccArray* arr, ccArray* minusArr) {
    for (ssize_t i = 0; i < minusArr->num; ++i) {
        ccArrayRemoveObject(arr, minusArr->arr[i], true);
    }
}

void ccArrayFullRemoveArray(ccArray* arr, ccArray* minusArr) {
    // Compact first, release afterwards, so that destructors see a
    // consistent array.
    ssize_t kept = 0;
    ssize_t removedCount = 0;
    // Sized for the case that every element goes. At least one slot is requested, because malloc
    // may return null for a zero size and that would look like a failure.
    Ref** removed =
        static_cast<Ref**>(std::malloc(sizeof(Ref*) * static_cast<std::size_t>(arr->num > 0 ? arr->num : 1)));
    if (removed == nullptr) {
        log("ccArray: out of memory");
        std::abort();
    }
    for (ssize_t i = 0; i < arr->num; ++i) {
        Ref* object = arr->arr[i];
        if (holds(minusArr->arr, minusArr->num, object)) {
            removed[removedCount++] = object;
        } else {
            // kept never runs ahead of i, so compacting in place does not overwrite an element
            // that is still to be read.
            arr->arr[kept++] = object;
        }
    }
    // The new count has to be in place before the first release, or a destructor could see stale
    // slots beyond the kept elements.
    arr->num = kept;
    for (ssize_t i = 0; i < removedCount; ++i) {
        if (removed[i] != nullptr) {
            removed[i]->release();
        }
    }
    std::free(removed);
}

ccCArray* ccCArrayNew(ssize_t capacity) {
    if (capacity <= 0) {
        capacity = kDefaultCapacity;
    }
    auto* arr = static_cast<ccCArray*>(std::malloc(sizeof(ccCArray)));
    if (arr == nullptr) {
        return nullptr;
    }
    arr->num = 0;
    arr->max = capacity;
    // The slots are left uninitialised; only those below num may be read.
    arr->arr = static_cast<void**>(std::malloc(sizeof(void*) * static_cast<std::size_t>(capacity)));
    if (arr->arr == nullptr) {
        std::free(arr);
        return nullptr;
    }
    return arr;
}

// Takes the pointer by value, so the caller's copy keeps the old address and must not be used
// again. The stored values themselves are not freed.
void ccCArrayFree(ccCArray* arr) {
    if (arr == nullptr) {
        return;
    }
    arr->num = 0;
    std::free(arr->arr);
    std::free(arr);
}

void ccCArrayDoubleCapacity(ccCArray* arr) { doubleCapacity(arr); }

void ccCArrayEnsureExtraCapacity(ccCArray* arr, ssize_t extra) { ensureExtraCapacity(arr, extra); }

ssize_t ccCArrayGetIndexOfValue(ccCArray* arr, void* value) { return indexOf(arr, value); }

bool ccCArrayContainsValue(ccCArray* arr, void* value) { return indexOf(arr, value) != CC_INVALID_INDEX; }

void ccCArrayInsertValueAtIndex(ccCArray* arr, void* value, ssize_t index) {
    // These functions keep num below max between calls, so testing for the last free slot is
    // enough. With 6 elements in 7 slots, capacity becomes 14 before the insert, and a free slot
    // remains afterwards.
    if (arr->num + 1 == arr->max) {
        arr->max = 2 * (arr->num + 1);
        arr->arr = resizeSlots(arr->arr, arr->max);
    }
    ssize_t remaining = arr->num - index;
    if (remaining > 0) {
        std::memmove(&arr->arr[index + 1], &arr->arr[index], sizeof(void*) * static_cast<std::size_t>(remaining));
    }
    arr->arr[index] = value;
    arr->num++;
}

// Writes first and grows afterwards, which relies on a free slot being there on entry. Adding a
// seventh value to 7 slots fills the last one and then doubles capacity to 14.
void ccCArrayAppendValue(ccCArray* arr, void* value) {
    arr->arr[arr->num] = value;
    arr->num++;
    if (arr->num >= arr->max) {
        doubleCapacity(arr);
    }
}

void ccCArrayAppendValueWithResize(ccCArray* arr, void* value) {
    ensureExtraCapacity(arr, 1);
    ccCArrayAppendValue(arr, value);
}

// No room has to be made beforehand, as each append restores the free slot. The count is fixed
// first and plusArr->arr is read anew on each pass, so appending an array to itself works even
// when the block moves.
void ccCArrayAppendArray(ccCArray* arr, ccCArray* plusArr) {
    ssize_t count = plusArr->num;
    for (ssize_t i = 0; i < count; ++i) {
        ccCArrayAppendValue(arr, plusArr->arr[i]);
    }
}

void ccCArrayAppendArrayWithResize(ccCArray* arr, ccCArray* plusArr) {
    ensureExtraCapacity(arr, plusArr->num);
    ccCArrayAppendArray(arr, plusArr);
}

// Only the count is reset; the capacity stays for reuse.
void ccCArrayRemoveAllValues(ccCArray* arr) { arr->num = 0; }

void ccCArrayRemoveValueAtIndex(ccCArray* arr, ssize_t index) {
    arr->num--;
    ssize_t remaining = arr->num - index;
    if (remaining > 0) {
        std::memmove(&arr->arr[index], &arr->arr[index + 1], sizeof(void*) * static_cast<std::size_t>(remaining));
    }
}

void ccCArrayFastRemoveValueAtIndex(ccCArray* arr, ssize_t index) {
    ssize_t last = --arr->num;
    arr->arr[index] = arr->arr[last];
}

void ccCArrayRemoveValue(ccCArray* arr, void* value) {
    ssize_t index = ccCArrayGetIndexOfValue(arr, value);
    if (index != CC_INVALID_INDEX) {
        ccCArrayRemoveValueAtIndex(arr, index);
    }
}

void ccCArrayRemoveArray(ccCArray* arr, ccCArray* minusArr) {
    for (ssize_t i = 0; i < minusArr->num; ++i) {
        ccCArrayRemoveValue(arr, minusArr->arr[i]);
    }
}

// Filters in place and keeps the order. Nothing is released here, so unlike the owning version it
// needs no list of removed elements.
void ccCArrayFullRemoveArray(ccCArray* arr, ccCArray* minusArr) {
    ssize_t kept = 0;
    for (ssize_t i = 0; i < arr->num; ++i) {
        if (!holds(minusArr->arr, minusArr->num, arr->arr[i])) {
            arr->arr[kept++] = arr->arr[i];
        }
    }
    arr->num = kept;
}

}  // namespace stage2d
