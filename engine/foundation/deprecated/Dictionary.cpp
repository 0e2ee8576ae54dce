/*
 * Stores objects in a uthash table under string or integer keys, and converts whole dictionaries
 * to and from the ValueMap trees that the file layer reads and writes. The first setObject fixes
 * the key kind in _dictType, and key listing, cloning and writing branch on it. An entry holds one
 * reference on its object, taken when the entry is added and given back when it is removed.
 * Loading goes from readValueMap through objectFromValue and DictionaryConversions, which call
 * each other for nested containers; writing goes the other way through toValue and
 * dictionaryToValueMap.
 */
#include "foundation/deprecated/Dictionary.h"

#include <uthash.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/FileAccess.h"
#include "foundation/base/Value.h"
#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/Bool.h"
#include "foundation/deprecated/Double.h"
#include "foundation/deprecated/Float.h"
#include "foundation/deprecated/Integer.h"
#include "foundation/deprecated/String.h"

namespace stage2d {

// One entry of the table. The hash handle links the entries in insertion
// order, which deletion keeps for the rest.
class DictElement {
public:
    static constexpr size_t kMaxKeyLength = 256;

    // A longer key keeps its last 256 characters.
    DictElement(const std::string& key, Ref* object) : _intKey(0), _object(object) {
        // A key of 300 characters gives length 256 and is copied from offset 44; a key of 3
        // characters is copied whole from offset 0.
        const size_t length = std::min(key.size(), kMaxKeyLength);
        std::memcpy(_strKey, key.data() + (key.size() - length), length);
        _strKey[length] = '\0';
        // The length excludes the terminator and is what gets hashed. Keys are rebuilt from
        // pointer and length, so a zero byte inside a key survives.
        _keyLength = length;
    }
    DictElement(int64_t key, Ref* object) : _intKey(key), _object(object) { _strKey[0] = '\0'; }

    char _strKey[kMaxKeyLength + 1];
    int64_t _intKey;
    // The entry itself neither retains nor releases: setObjectUnSafe takes the reference, and
    // removeObjectForElement or removeAllObjects gives it back.
    Ref* _object;
    size_t _keyLength = 0;
    // uthash keeps its links in this member. hh.next leads to the entry added next, which is the
    // order the loops below follow.
    UT_hash_handle hh;
};

namespace {

// Declared ahead because toValue and the two container conversions call each other for nested
// data.
Value toValue(Ref* object);

ValueVector arrayToValueVector(__Array* array) {
    ValueVector vector;
    if (!array) return vector;
    for (Ref* object : *array) {
        if (!object) break;
        vector.push_back(toValue(object));
    }
    return vector;
}

ValueMap dictionaryToValueMap(const __Dictionary* dictionary);

// Classes are tested in this order; anything else becomes NONE, which the
// file layer drops before writing.
Value toValue(Ref* object) {
    if (!object) return Value();
    if (auto* s = dynamic_cast<__String*>(object)) return Value(s->_string);
    if (auto* d = dynamic_cast<__Dictionary*>(object)) return Value(dictionaryToValueMap(d));
    if (auto* a = dynamic_cast<__Array*>(object)) return Value(arrayToValueVector(a));
    if (auto* d = dynamic_cast<__Double*>(object)) return Value(d->getValue());
    if (auto* f = dynamic_cast<__Float*>(object)) return Value(f->getValue());
    if (auto* i = dynamic_cast<__Integer*>(object)) return Value(i->getValue());
    if (auto* b = dynamic_cast<__Bool*>(object)) return Value(b->getValue());
    return Value();
}

__Array* arrayFromValueVector(const ValueVector& vector);
__Dictionary* dictionaryFromValueMap(const ValueMap& map);

// A new object with one reference for the caller.
Ref* objectFromValue(const Value& value) {
    // Only containers keep their kind. Any other value becomes a __String, so a number 3 loaded
    // from a file is held as the text "3" and is written back as a string.
    switch (value.getType()) {
        case Value::Type::VECTOR:
            return arrayFromValueVector(value.asValueVector());
        case Value::Type::MAP:
            return dictionaryFromValueMap(value.asValueMap());
        default:
            return new (std::nothrow) __String(value.asString());
    }
}

}  // namespace

// The conversions need the containers' private constructors: every object they
// make has one reference and stays out of the autorelease pool, so that a
// worker thread can load a file without touching the main thread's pool.
struct DictionaryConversions {
    static __Array* fromValueVector(const ValueVector& vector) {
        auto* array = new (std::nothrow) __Array();
        if (!array) return nullptr;
        if (!array->initWithCapacity(7)) {
            array->release();
            return nullptr;
        }
        for (const Value& value : vector) {
            Ref* object = objectFromValue(value);
            // A value whose object could not be made is left out, and the values after it move up.
            if (!object) continue;
            array->addObject(object);
            // addObject has taken the array's own reference, so dropping the initial one leaves
            // the array as sole owner.
            object->release();
        }
        return array;
    }

    static __Dictionary* fromValueMap(const ValueMap& map) {
        auto* dictionary = new (std::nothrow) __Dictionary();
        if (!dictionary) return nullptr;
        // The entries are added in the iteration order of an unordered_map, so the insertion order
        // of a loaded dictionary need not be that of the file. An empty map gives an empty
        // dictionary, not null.
        for (const auto& [key, value] : map) {
            Ref* object = objectFromValue(value);
            if (!object) continue;
            dictionary->setObject(object, key);
            object->release();
        }
        return dictionary;
    }
};

namespace {

// These two forwarders close the circle: objectFromValue needs them before DictionaryConversions
// is defined, and that struct in turn calls objectFromValue.
__Array* arrayFromValueVector(const ValueVector& vector) { return DictionaryConversions::fromValueVector(vector); }
__Dictionary* dictionaryFromValueMap(const ValueMap& map) { return DictionaryConversions::fromValueMap(map); }

ValueMap dictionaryToValueMap(const __Dictionary* dictionary) {
    ValueMap map;
    __Array* keys = dictionary->allKeys();
    // allKeys returns null for an empty dictionary, which is written as an empty map.
    if (!keys) return map;
    // Only string keys reach a property list: an integer-keyed dictionary writes nothing.
    if (dictionary->getDictType() != __Dictionary::kDictStr) return map;
    for (Ref* key : *keys) {
        // The cast needs no check, since allKeys makes only __String keys for a kDictStr
        // dictionary.
        auto* text = static_cast<__String*>(key);
        if (text->_string.empty()) continue;
        map[text->_string] = toValue(dictionary->objectForKey(text->_string));
    }
    return map;
}

}  // namespace

__Dictionary::~__Dictionary() { removeAllObjects(); }

__Dictionary* __Dictionary::create() {
    auto* dictionary = new (std::nothrow) __Dictionary();
    return autoreleasedOrNull(dictionary, dictionary && dictionary->init());
}

bool __Dictionary::init() { return true; }

// Copies through clone, so the new dictionary holds clones of the objects rather than the objects
// themselves.
__Dictionary* __Dictionary::createWithDictionary(__Dictionary* srcDict) { return srcDict ? srcDict->clone() : nullptr; }

__Dictionary* __Dictionary::createWithContentsOfFile(const char* fileName) {
    __Dictionary* dictionary = createWithContentsOfFileThreadSafe(fileName);
    // The loader leaves one reference with its caller; here that reference goes to the pool of the
    // calling thread.
    if (dictionary) dictionary->autorelease();
    return dictionary;
}

// The caller owns the returned dictionary and must release it, since it is in no autorelease pool.
__Dictionary* __Dictionary::createWithContentsOfFileThreadSafe(const char* fileName) {
    const ValueMap map = fileAccess().readValueMap(fileName ? fileName : "");
    return dictionaryFromValueMap(map);
}

unsigned int __Dictionary::count() const { return HASH_COUNT(_elements); }

// Builds new key objects in insertion order. Callers must test for null, which an empty dictionary
// returns in place of an empty array.
__Array* __Dictionary::allKeys() const {
    const unsigned int total = count();
    if (total == 0) return nullptr;
    __Array* keys = __Array::createWithCapacity(total);
    for (DictElement* element = _elements; element; element = static_cast<DictElement*>(element->hh.next)) {
        if (_dictType == kDictInt) {
            keys->addObject(__Integer::create(static_cast<int>(element->_intKey)));
        } else {
            keys->addObject(__String::create(std::string(element->_strKey, element->_keyLength)));
        }
    }
    return keys;
}

// Compares by pointer, not by content. A dictionary without entries gives null, but one without a
// match gives an empty array.
__Array* __Dictionary::allKeysForObject(Ref* object) const {
    if (count() == 0) return nullptr;
    __Array* keys = __Array::createWithCapacity(7);
    for (DictElement* element = _elements; element; element = static_cast<DictElement*>(element->hh.next)) {
        if (element->_object != object) continue;
        if (_dictType == kDictInt) {
            keys->addObject(__Integer::create(static_cast<int>(element->_intKey)));
        } else {
            keys->addObject(__String::create(std::string(element->_strKey, element->_keyLength)));
        }
    }
    return keys;
}

DictElement* __Dictionary::findElement(const std::string& key) const {
    DictElement* element = nullptr;
    // The full key is compared: a key longer than 256 characters finds nothing.
    HASH_FIND(hh, _elements, key.data(), static_cast<unsigned>(key.size()), element);
    return element;
}

DictElement* __Dictionary::findElement(int64_t key) const {
    DictElement* element = nullptr;
    // Hashes all the bytes of an int64_t, the same width as _intKey. Passing a narrower integer
    // here would hash fewer bytes and miss the entry.
    HASH_FIND(hh, _elements, &key, sizeof(key), element);
    return element;
}

Ref* __Dictionary::objectForKey(const std::string& key) const {
    if (_dictType == kDictUnknown || !_elements) return nullptr;
    DictElement* element = findElement(key);
    return element ? element->_object : nullptr;
}

Ref* __Dictionary::objectForKey(int64_t key) const {
    if (_dictType == kDictUnknown || !_elements) return nullptr;
    DictElement* element = findElement(key);
    return element ? element->_object : nullptr;
}

// Returns the stored __String itself, or a new empty one when the key is absent or holds another
// class; a number object is not converted to text.
const __String* __Dictionary::valueForKey(const std::string& key) const {
    if (auto* text = dynamic_cast<__String*>(objectForKey(key))) return text;
    return __String::create("");
}

const __String* __Dictionary::valueForKey(int64_t key) const {
    if (auto* text = dynamic_cast<__String*>(objectForKey(key))) return text;
    return __String::create("");
}

Ref* __Dictionary::randomObject() const {
    if (_dictType == kDictUnknown || !_elements) return nullptr;
    // Picks through a temporary list of all keys, so the cost grows with the number of entries
    // even though one object is returned.
    __Array* keys = allKeys();
    Ref* key = keys ? keys->randomObject() : nullptr;
    if (!key) return nullptr;
    if (_dictType == kDictInt) return objectForKey(static_cast<int64_t>(static_cast<__Integer*>(key)->getValue()));
    return objectForKey(static_cast<__String*>(key)->_string);
}

// Adds without looking for the key, so the caller must make sure that it is not in the table:
// uthash does not reject duplicates. The object must not be null.
void __Dictionary::setObjectUnSafe(Ref* object, const std::string& key) {
    object->retain();
    auto* element = new DictElement(key, object);
    // HASH_ADD takes the address of the named field, so _strKey[0] stands for the first byte of
    // the key. Address and length must describe the same bytes that findElement hashes, and must
    // not change while the entry is linked.
    HASH_ADD(hh, _elements, _strKey[0], static_cast<unsigned>(element->_keyLength), element);
}

void __Dictionary::setObjectUnSafe(Ref* object, int64_t key) {
    object->retain();
    auto* element = new DictElement(key, object);
    HASH_ADD(hh, _elements, _intKey, sizeof(element->_intKey), element);
}

void __Dictionary::setObject(Ref* object, const std::string& key) {
    // A null object is ignored and does not remove the entry already under the key.
    if (!object) return;
    // Set by the first entry and kept from then on: removeAllObjects empties the table but leaves
    // the type as it is.
    if (_dictType == kDictUnknown) _dictType = kDictStr;
    // The stored form of the key: a long key is matched by its last 256 characters.
    const std::string stored =
        key.size() > DictElement::kMaxKeyLength ? key.substr(key.size() - DictElement::kMaxKeyLength) : key;
    DictElement* element = findElement(stored);
    if (!element) {
        setObjectUnSafe(object, stored);
    } else if (element->_object != object) {
        // Replacing removes the entry and adds a new one, so the key moves to the end of the
        // insertion order: setting a in a, b, c gives b, c, a. Setting the object already stored
        // changes nothing.
        Ref* old = element->_object;
        // The extra reference keeps the old object alive until the new entry is in place. Without
        // it the removal could destroy old, and with it a new object that only old was holding,
        // before setObjectUnSafe retains that one.
        old->retain();
        removeObjectForElement(element);
        setObjectUnSafe(object, stored);
        old->release();
    }
}

void __Dictionary::setObject(Ref* object, int64_t key) {
    if (!object) return;
    if (_dictType == kDictUnknown) _dictType = kDictInt;
    DictElement* element = findElement(key);
    if (!element) {
        setObjectUnSafe(object, key);
    } else if (element->_object != object) {
        // The same steps as for a string key, with the old object held across the exchange for the
        // same reason.
        Ref* old = element->_object;
        old->retain();
        removeObjectForElement(element);
        setObjectUnSafe(object, key);
        old->release();
    }
}

void __Dictionary::removeObjectForElement(DictElement* element) {
    // Accepts the null that findElement gives for an absent key, so callers can pass its result
    // straight in.
    if (!element) return;
    // Unlinked before the release, so a destructor that reaches back into
    // this dictionary finds a consistent table.
    HASH_DEL(_elements, element);
    // Copied out because the entry is deleted before its object is released.
    Ref* object = element->_object;
    delete element;
    object->release();
}

void __Dictionary::removeObjectForKey(const std::string& key) {
    if (_dictType == kDictUnknown || !_elements) return;
    removeObjectForElement(findElement(key));
}

void __Dictionary::removeObjectForKey(int64_t key) {
    if (_dictType == kDictUnknown || !_elements) return;
    removeObjectForElement(findElement(key));
}

void __Dictionary::removeObjectsForKeys(__Array* keyArray) {
    if (!keyArray) return;
    for (Ref* key : *keyArray) {
        if (!key) break;
        // Only string keys are acted on: an __Integer in the list is skipped and removes nothing.
        if (auto* text = dynamic_cast<__String*>(key)) removeObjectForKey(text->_string);
    }
}

void __Dictionary::removeAllObjects() {
    // Detach every entry first, then release in insertion order: an object's
    // destructor may touch this dictionary without meeting freed entries.
    std::vector<DictElement*> elements;
    elements.reserve(count());
    for (DictElement* element = _elements; element; element = static_cast<DictElement*>(element->hh.next))
        elements.push_back(element);
    // Frees the table and sets _elements to null but leaves the entries themselves alone, so the
    // loop below must delete them. The links had to be walked before this point.
    HASH_CLEAR(hh, _elements);
    for (DictElement* element : elements) {
        Ref* object = element->_object;
        delete element;
        object->release();
    }
}

bool __Dictionary::writeToFile(const char* fullPath) {
    // Returns the file layer's result. A null path is passed on as an empty one, and an
    // integer-keyed dictionary hands over an empty map.
    return fileAccess().writeValueMap(dictionaryToValueMap(this), fullPath ? fullPath : "");
}

__Dictionary* __Dictionary::clone() const {
    __Dictionary* copy = __Dictionary::create();
    if (!copy) return nullptr;
    for (DictElement* element = _elements; element; element = static_cast<DictElement*>(element->hh.next)) {
        auto* clonable = dynamic_cast<Clonable*>(element->_object);
        // Objects that are not Clonable are left out, so the copy can have fewer entries; the rest
        // keep their order.
        if (!clonable) continue;
        Ref* object = dynamic_cast<Ref*>(clonable->clone());
        if (!object) continue;
        if (_dictType == kDictInt) {
            // The copy takes its key kind from the first entry set here. If nothing was cloned, it
            // stays kDictUnknown whatever this dictionary's type.
            copy->setObject(object, element->_intKey);
        } else if (_dictType == kDictStr) {
            copy->setObject(object, std::string(element->_strKey, element->_keyLength));
        }
    }
    return copy;
}

}  // namespace stage2d
