#pragma once

#include <sys/types.h>
#include <string>

#include "foundation/base/Ref.h"
#include "foundation/deprecated/ccArray.h"

namespace stage2d {

// The deprecated reference-counted array ("CCArray" for scripts), built on
// one ccArray. Every create form returns an autoreleased array, or null when
// the allocation fails.
class __Array : public Ref, public Clonable {
public:
    ~__Array() override;

    // Empty, capacity 7.
    static __Array* create();
    // The objects in order up to the terminating null; null when the first
    // object is null.
    static __Array* create(Ref* object, ...) __attribute__((sentinel));
    static __Array* createWithObject(Ref* object);
    static __Array* createWithCapacity(ssize_t capacity);
    static __Array* createWithArray(__Array* otherArray);
    // A __String for each value of a property-list array (asString).
    static __Array* createWithContentsOfFile(const std::string& fileName);

    bool init();
    bool initWithObject(Ref* object);
    bool initWithObjects(Ref* object, ...) __attribute__((sentinel));
    bool initWithCapacity(ssize_t capacity);
    bool initWithArray(__Array* otherArray);

    ssize_t count() const { return data->num; }
    ssize_t capacity() const { return data->max; }
    ssize_t indexOfObject(Ref* object) const;
    // Unchecked index.
    Ref* objectAtIndex(ssize_t index) const { return data->arr[index]; }
    Ref* lastObject() const { return data->num > 0 ? data->arr[data->num - 1] : nullptr; }
    Ref* randomObject() const;
    bool containsObject(Ref* object) const;
    // The same queries under their accessor-style names.
    Ref* getObjectAtIndex(ssize_t index) const { return objectAtIndex(index); }
    ssize_t getIndexOfObject(Ref* object) const { return indexOfObject(object); }
    Ref* getLastObject() const { return lastObject(); }
    Ref* getRandomObject() const { return randomObject(); }
    // The same pointers in the same order, and the same count.
    bool isEqualToArray(__Array* otherArray) const;

    void addObject(Ref* object);
    void addObjectsFromArray(__Array* otherArray);
    void insertObject(Ref* object, ssize_t index);
    void setObject(Ref* object, ssize_t index);
    void removeLastObject(bool releaseObj = true);
    void removeObject(Ref* object, bool releaseObj = true);
    void removeObjectAtIndex(ssize_t index, bool releaseObj = true);
    void removeObjectsInArray(__Array* otherArray);
    void removeAllObjects();
    void fastRemoveObject(Ref* object);
    void fastRemoveObjectAtIndex(ssize_t index);
    // Swaps two objects found by identity; nothing when either is absent.
    void exchangeObject(Ref* object1, Ref* object2);
    void exchangeObjectAtIndex(ssize_t index1, ssize_t index2);
    // Inserts the new object at the index, then removes the old one.
    void replaceObjectAtIndex(ssize_t index, Ref* object, bool releaseObject = true);
    void reverseObjects();
    void reduceMemoryFootprint();

    // Clones of the Clonable elements up to the first null one, autoreleased.
    __Array* clone() const override;

    // Iteration over the elements in order; it stops at the first null
    // element, as the engine's loops over these arrays always have.
    Ref** begin() const { return data->arr; }
    Ref** end() const;

    ccArray* data = nullptr;

protected:
    __Array() = default;

private:
    // Builds arrays with one reference and no autorelease (thread-safe loading).
    friend struct DictionaryConversions;
};

}  // namespace stage2d
