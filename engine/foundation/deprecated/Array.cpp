/*
 * Implements the array as a thin layer over one ccArray in data: adding, removing and searching
 * forward to the ccArray functions, while creation, comparison, cloning and file loading are
 * worked out here. The create forms allocate with nothrow new, run an init form and pass the
 * result through autoreleased, so callers get either a ready array in the autorelease pool or
 * null. data is null until an init form has succeeded and the other methods use it unchecked, so
 * initialisation must come first.
 */
#include "foundation/deprecated/Array.h"
#include "foundation/base/NumberConversions.h"

#include <cstdarg>
#include <cstdlib>
#include <new>

#include "foundation/base/FileAccess.h"
#include "foundation/base/Value.h"
#include "foundation/deprecated/String.h"

namespace stage2d {

namespace {

constexpr ssize_t kDefaultCapacity = 7;

// Finishes a create call. An array whose initialisation failed can be deleted directly, because
// nobody else has seen it yet; a good one hands its initial reference to the pool.
__Array* autoreleased(__Array* array, bool initialised) {
    if (array == nullptr) {
        return nullptr;
    }
    if (!initialised) {
        delete array;
        return nullptr;
    }
    array->autorelease();
    return array;
}

}  // namespace

__Array::~__Array() { ccArrayFree(data); }

__Array* __Array::create() {
    auto* array = new (std::nothrow) __Array();
    // The && keeps init from running on a failed allocation; autoreleased tests for null before it
    // looks at the flag.
    return autoreleased(array, array && array->init());
}

__Array* __Array::create(Ref* object, ...) {
    auto* array = new (std::nothrow) __Array();
    if (array == nullptr) {
        return nullptr;
    }
    bool ok = false;
    if (object != nullptr && array->initWithCapacity(1)) {
        array->addObject(object);
        va_list args;
        va_start(args, object);
        // Reads arguments until the null, so a call without the terminating null would run past
        // its last argument.
        for (Ref* next = va_arg(args, Ref*); next != nullptr; next = va_arg(args, Ref*)) {
            array->addObject(next);
        }
        va_end(args);
        ok = true;
    }
    return autoreleased(array, ok);
}

__Array* __Array::createWithObject(Ref* object) {
    auto* array = new (std::nothrow) __Array();
    return autoreleased(array, array && array->initWithObject(object));
}

__Array* __Array::createWithCapacity(ssize_t capacity) {
    auto* array = new (std::nothrow) __Array();
    return autoreleased(array, array && array->initWithCapacity(capacity));
}

// Goes through clone, so the new array holds copies of the elements and lacks those that are not
// Clonable. initWithArray, in contrast, shares the same objects.
__Array* __Array::createWithArray(__Array* otherArray) { return otherArray->clone(); }

__Array* __Array::createWithContentsOfFile(const std::string& fileName) {
    ValueVector values = fileAccess().readValueVector(fileName);
    __Array* array = createWithCapacity(static_cast<ssize_t>(values.size()));
    if (array == nullptr) {
        return nullptr;
    }
    for (const Value& value : values) {
        // Each value passes through asString, so a number in the file arrives as its text.
        array->addObject(__String::create(value.asString()));
    }
    return array;
}

bool __Array::init() { return initWithCapacity(kDefaultCapacity); }

bool __Array::initWithObject(Ref* object) {
    bool ok = initWithCapacity(kDefaultCapacity);
    if (ok) {
        addObject(object);
    }
    return ok;
}

bool __Array::initWithObjects(Ref* object, ...) {
    if (object == nullptr || !initWithCapacity(1)) {
        return false;
    }
    addObject(object);
    va_list args;
    va_start(args, object);
    for (Ref* next = va_arg(args, Ref*); next != nullptr; next = va_arg(args, Ref*)) {
        addObject(next);
    }
    va_end(args);
    return true;
}

bool __Array::initWithCapacity(ssize_t capacity) {
    // Freeing the old block first lets an init form run on an array already in use: it starts over
    // with a new block.
    ccArrayFree(data);
    data = ccArrayNew(capacity);
    return data != nullptr;
}

bool __Array::initWithArray(__Array* otherArray) {
    if (!initWithCapacity(otherArray->data->num)) {
        return false;
    }
    addObjectsFromArray(otherArray);
    return true;
}

Ref** __Array::end() const {
    ssize_t i = 0;
    // Gives the end for loops rather than for the count: with elements {a, null, b} it returns arr
    // + 1, so a loop visits only a while count() is 3.
    while (i < data->num && data->arr[i] != nullptr) {
        ++i;
    }
    return data->arr + i;
}

ssize_t __Array::indexOfObject(Ref* object) const { return ccArrayGetIndexOfObject(data, object); }

Ref* __Array::randomObject() const {
    if (data->num == 0) {
        return nullptr;
    }
    // Scales rand() by 2 to the power -31 into the range 0 to 1. With 4 elements and r = 0.75 the
    // product is 3, which picks the last one; an r of exactly 1 would give index 4, one past the
    // end.
    float r = static_cast<float>(std::rand()) * 0x1p-31f;
    if (r == 1.0f) {
        r = 0.0f;  // rand() of RAND_MAX rounds up to 1 in single precision
    }
    return data->arr[static_cast<ssize_t>(stage2d::truncateToInt64(static_cast<float>(data->num) * r))];
}

bool __Array::containsObject(Ref* object) const { return ccArrayContainsObject(data, object); }

bool __Array::isEqualToArray(__Array* otherArray) const {
    if (otherArray == nullptr || otherArray->count() != count()) {
        return false;
    }
    for (ssize_t i = 0; i < count(); ++i) {
        if (objectAtIndex(i) != otherArray->objectAtIndex(i)) {
            return false;
        }
    }
    return true;
}

void __Array::addObject(Ref* object) { ccArrayAppendObjectWithResize(data, object); }

void __Array::addObjectsFromArray(__Array* otherArray) { ccArrayAppendArrayWithResize(data, otherArray->data); }

void __Array::insertObject(Ref* object, ssize_t index) { ccArrayInsertObjectAtIndex(data, object, index); }

void __Array::setObject(Ref* object, ssize_t index) {
    Ref* old = data->arr[index];
    if (object != old) {
        // The new object is retained and stored before the old one is released, so the slot never
        // holds a released pointer. The object must not be null, and the index must be an existing
        // slot.
        object->retain();
        data->arr[index] = object;
        if (old != nullptr) {
            old->release();
        }
    }
}

void __Array::removeLastObject(bool releaseObj) {
    if (data->num > 0) {
        ccArrayRemoveObjectAtIndex(data, data->num - 1, releaseObj);
    }
}

void __Array::removeObject(Ref* object, bool releaseObj) { ccArrayRemoveObject(data, object, releaseObj); }

void __Array::removeObjectAtIndex(ssize_t index, bool releaseObj) {
    ccArrayRemoveObjectAtIndex(data, index, releaseObj);
}

void __Array::removeObjectsInArray(__Array* otherArray) { ccArrayRemoveArray(data, otherArray->data); }

void __Array::removeAllObjects() { ccArrayRemoveAllObjects(data); }

void __Array::fastRemoveObject(Ref* object) { ccArrayFastRemoveObject(data, object); }

void __Array::fastRemoveObjectAtIndex(ssize_t index) { ccArrayFastRemoveObjectAtIndex(data, index); }

void __Array::exchangeObject(Ref* object1, Ref* object2) {
    ssize_t index1 = ccArrayGetIndexOfObject(data, object1);
    if (index1 == CC_INVALID_INDEX) {
        return;
    }
    ssize_t index2 = ccArrayGetIndexOfObject(data, object2);
    if (index2 == CC_INVALID_INDEX) {
        return;
    }
    ccArraySwapObjectsAtIndexes(data, index1, index2);
}

void __Array::exchangeObjectAtIndex(ssize_t index1, ssize_t index2) {
    ccArraySwapObjectsAtIndexes(data, index1, index2);
}

void __Array::replaceObjectAtIndex(ssize_t index, Ref* object, bool releaseObject) {
    // The insertion pushes the old object to index + 1, where the next call removes it: replacing
    // index 1 of [a, b, c] with x gives [a, x, b, c] and then [a, x, c]. The count is one higher
    // in between.
    ccArrayInsertObjectAtIndex(data, object, index);
    ccArrayRemoveObjectAtIndex(data, index + 1, releaseObject);
}

void __Array::reverseObjects() {
    if (data->num > 1) {
        // An odd count leaves the middle element in place: 5 elements give half = 2, so 0 swaps
        // with 4 and 1 with 3.
        ssize_t half = data->num / 2;
        for (ssize_t i = 0; i < half; ++i) {
            ccArraySwapObjectsAtIndexes(data, i, data->num - 1 - i);
        }
    }
}

void __Array::reduceMemoryFootprint() { ccArrayShrink(data); }

__Array* __Array::clone() const {
    __Array* result = createWithCapacity(data->num > 0 ? data->num : 1);
    if (result == nullptr) {
        return nullptr;
    }
    for (ssize_t i = 0; i < data->num; ++i) {
        Ref* element = data->arr[i];
        if (element == nullptr) {
            break;
        }
        auto* clonable = dynamic_cast<Clonable*>(element);
        // Elements that cannot be cloned are skipped, so the result can be shorter than this array
        // and later elements can have lower indexes.
        if (clonable == nullptr) {
            continue;
        }
        if (auto* copy = dynamic_cast<Ref*>(clonable->clone())) {
            result->addObject(copy);
        }
    }
    return result;
}

}  // namespace stage2d
