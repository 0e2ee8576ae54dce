#pragma once

#include <cstdint>
#include <string>

#include "foundation/base/Ref.h"

namespace stage2d {

class __Array;
class __String;
class DictElement;
struct DictionaryConversions;

// The deprecated reference-counted dictionary: string keys or integer keys
// (never both in one dictionary; the first setObject decides, for good) to
// retained objects, iterated in insertion order. A string key longer than 256
// characters is stored as its last 256 characters.
class __Dictionary : public Ref, public Clonable {
public:
    // Key kinds.
    enum DictType { kDictUnknown = 0, kDictStr = 1, kDictInt = 2 };

    ~__Dictionary() override;

    // Empty and autoreleased.
    static __Dictionary* create();
    // The other dictionary's clone.
    static __Dictionary* createWithDictionary(__Dictionary* srcDict);
    // A dictionary of __String, __Array and __Dictionary objects from a
    // property-list file: autoreleased, or (thread-safe form) with one
    // reference for the caller.
    static __Dictionary* createWithContentsOfFile(const char* fileName);
    static __Dictionary* createWithContentsOfFileThreadSafe(const char* fileName);

    bool init();

    unsigned int count() const;
    // The keys in insertion order as __String or __Integer objects (an integer
    // key cut to 32 bits); null when empty.
    __Array* allKeys() const;
    __Array* allKeysForObject(Ref* object) const;

    Ref* objectForKey(const std::string& key) const;
    Ref* objectForKey(int64_t key) const;
    // The __String under the key, else a new empty __String.
    const __String* valueForKey(const std::string& key) const;
    const __String* valueForKey(int64_t key) const;
    Ref* randomObject() const;

    // Retains the object; a replaced key moves to the end of the order.
    void setObject(Ref* object, const std::string& key);
    void setObject(Ref* object, int64_t key);
    void removeObjectForKey(const std::string& key);
    void removeObjectForKey(int64_t key);
    void removeObjectsForKeys(__Array* keyArray);
    void removeAllObjects();

    // Writes the string-keyed entries as a property list; the file layer's result.
    bool writeToFile(const char* fullPath);

    // Clones of the Clonable objects under the same keys, autoreleased.
    __Dictionary* clone() const override;

    DictType getDictType() const { return _dictType; }

private:
    friend struct DictionaryConversions;
    __Dictionary() = default;

    void setObjectUnSafe(Ref* object, const std::string& key);
    void setObjectUnSafe(Ref* object, int64_t key);
    void removeObjectForElement(DictElement* element);
    DictElement* findElement(const std::string& key) const;
    DictElement* findElement(int64_t key) const;

    DictElement* _elements = nullptr;
    DictType _dictType = kDictUnknown;
};

}  // namespace stage2d
