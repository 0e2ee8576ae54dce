#pragma once

#include <sys/types.h>
#include <cstdint>

namespace stage2d {

class Ref;

// Returned by the searches when nothing is found.
constexpr ssize_t CC_INVALID_INDEX = -1;

// A small growable array of Ref pointers that holds one reference on each
// element. Indices passed in must lie inside the array; nothing checks them.
struct ccArray {
    ssize_t num;  // elements
    ssize_t max;  // capacity, never below 1
    Ref** arr;
};

// Capacity 0 means 7. Null when the allocation fails.
ccArray* ccArrayNew(ssize_t capacity);
// Releases every element, frees the array and sets the pointer to null.
void ccArrayFree(ccArray*& arr);
void ccArrayDoubleCapacity(ccArray* arr);
void ccArrayEnsureExtraCapacity(ccArray* arr, ssize_t extra);
void ccArrayShrink(ccArray* arr);
ssize_t ccArrayGetIndexOfObject(ccArray* arr, Ref* object);
bool ccArrayContainsObject(ccArray* arr, Ref* object);
// Retains and appends; the caller has made room.
void ccArrayAppendObject(ccArray* arr, Ref* object);
void ccArrayAppendObjectWithResize(ccArray* arr, Ref* object);
void ccArrayAppendArray(ccArray* arr, ccArray* plusArr);
void ccArrayAppendArrayWithResize(ccArray* arr, ccArray* plusArr);
void ccArrayInsertObjectAtIndex(ccArray* arr, Ref* object, ssize_t index);
void ccArraySwapObjectsAtIndexes(ccArray* arr, ssize_t index1, ssize_t index2);
// Releases from the last element to the first.
void ccArrayRemoveAllObjects(ccArray* arr);
void ccArrayRemoveObjectAtIndex(ccArray* arr, ssize_t index, bool releaseObj = true);
// The last element moves into the hole: order is not kept.
void ccArrayFastRemoveObjectAtIndex(ccArray* arr, ssize_t index);
void ccArrayFastRemoveObject(ccArray* arr, Ref* object);
// Removes the first occurrence only.
void ccArrayRemoveObject(ccArray* arr, Ref* object, bool releaseObj = true);
void ccArrayRemoveArray(ccArray* arr, ccArray* minusArr);
// Removes every occurrence of every element of minusArr, keeping the order.
void ccArrayFullRemoveArray(ccArray* arr, ccArray* minusArr);

// The same array for plain pointer-sized values: nothing is retained.
struct ccCArray {
    ssize_t num;
    ssize_t max;
    void** arr;
};

ccCArray* ccCArrayNew(ssize_t capacity);
void ccCArrayFree(ccCArray* arr);
void ccCArrayDoubleCapacity(ccCArray* arr);
void ccCArrayEnsureExtraCapacity(ccCArray* arr, ssize_t extra);
ssize_t ccCArrayGetIndexOfValue(ccCArray* arr, void* value);
bool ccCArrayContainsValue(ccCArray* arr, void* value);
void ccCArrayInsertValueAtIndex(ccCArray* arr, void* value, ssize_t index);
// Keeps one free slot: doubles the capacity once the array is full.
void ccCArrayAppendValue(ccCArray* arr, void* value);
void ccCArrayAppendValueWithResize(ccCArray* arr, void* value);
void ccCArrayAppendArray(ccCArray* arr, ccCArray* plusArr);
void ccCArrayAppendArrayWithResize(ccCArray* arr, ccCArray* plusArr);
void ccCArrayRemoveAllValues(ccCArray* arr);
void ccCArrayRemoveValueAtIndex(ccCArray* arr, ssize_t index);
void ccCArrayFastRemoveValueAtIndex(ccCArray* arr, ssize_t index);
void ccCArrayRemoveValue(ccCArray* arr, void* value);
void ccCArrayRemoveArray(ccCArray* arr, ccCArray* minusArr);
void ccCArrayFullRemoveArray(ccCArray* arr, ccCArray* minusArr);

}  // namespace stage2d
