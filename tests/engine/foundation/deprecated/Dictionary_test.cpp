/*
 * Tests the deprecated dictionary, whose keys are either strings or 64-bit integers; a new one has
 * no key kind until an entry is set. The cases cover the order of keys, one reference per entry,
 * the shortening of long string keys, the narrowing of integer key objects, and cloning. Keys are
 * read back through allKeys, which gives key objects in insertion order. Autoreleased objects live
 * in the fixture's pool, and one test clears it early to watch the dictionary die.
 */
#include "foundation/deprecated/Dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/Bool.h"
#include "foundation/deprecated/Double.h"
#include "foundation/deprecated/Integer.h"
#include "foundation/deprecated/String.h"

namespace {

using namespace stage2d;

// A Ref that is not Clonable and converts to no property-list value.
class Plain : public Ref {};

// Lists the keys in the dictionary's order, or nothing when allKeys returns null. The cast is
// unchecked, so call it only for string-keyed dictionaries: integer keys come back as __Integer
// objects.
std::vector<std::string> stringKeys(const __Dictionary* d) {
    std::vector<std::string> out;
    if (__Array* keys = d->allKeys()) {
        for (Ref* key : *keys) out.push_back(static_cast<__String*>(key)->_string);
    }
    return out;
}

class DictionaryTest : public ::testing::Test {
protected:
    // Collects the objects autoreleased while a test runs and releases them when the fixture is
    // destroyed.
    AutoreleasePool pool;
};

TEST_F(DictionaryTest, NewDictionaryHasNoKeyKind) {
    __Dictionary* d = __Dictionary::create();
    EXPECT_EQ(d->getDictType(), __Dictionary::kDictUnknown);
    EXPECT_EQ(d->objectForKey("a"), nullptr);
    // The int64_t cast selects the integer-key overload.
    EXPECT_EQ(d->objectForKey(int64_t(1)), nullptr);
    d->removeObjectForKey("a");
    d->removeObjectForKey(int64_t(1));
    EXPECT_EQ(d->count(), 0u);
    EXPECT_EQ(d->allKeys(), nullptr);
    EXPECT_EQ(d->randomObject(), nullptr);
}

TEST_F(DictionaryTest, InsertionOrderIsKeptAndAReplacedKeyMovesToTheEnd) {
    __String* first = __String::create("1");
    __String* second = __String::create("2");
    struct Case {
        const char* what;
        Ref* again;  // set under "a" after a, b, c
        std::vector<std::string> order;
    } cases[] = {
        {"same object", first, {"a", "b", "c"}},
        {"another object", second, {"b", "c", "a"}},
    };
    for (const auto& c : cases) {
        __Dictionary* d = __Dictionary::create();
        d->setObject(first, "a");
        d->setObject(second, "b");
        d->setObject(first, "c");
        // Setting the same object again leaves the entry where it is. A different object removes
        // the old entry and appends a new one, so a, b, c becomes b, c, a with the count still 3.
        d->setObject(c.again, "a");
        EXPECT_EQ(stringKeys(d), c.order) << c.what;
        EXPECT_EQ(d->objectForKey("a"), c.again) << c.what;
        EXPECT_EQ(d->count(), 3u);
    }
    // Removal keeps the order of the rest.
    __Dictionary* d = __Dictionary::create();
    for (const char* key : {"k1", "k2", "k3", "k4"}) d->setObject(first, key);
    d->removeObjectForKey("k2");
    EXPECT_EQ(stringKeys(d), (std::vector<std::string>{"k1", "k3", "k4"}));
    EXPECT_EQ(d->getDictType(), __Dictionary::kDictStr);
    // All values are first, so the search for second finds no key, and the result is an empty
    // array and not null.
    EXPECT_EQ(d->allKeysForObject(second)->count(), 0);
    EXPECT_EQ(d->allKeysForObject(first)->count(), 3);
}

TEST_F(DictionaryTest, ReferencesAreHeldOncePerEntry) {
    auto* value = new __String("v");
    auto* other = new __String("w");
    {
        __Dictionary* d = __Dictionary::create();
        // This extra reference is paired with the release below, which therefore leaves the pool's
        // reference in place.
        d->retain();
        d->setObject(value, "a");
        d->setObject(value, "b");
        // The test holds one reference and the entries a and b hold one each.
        EXPECT_EQ(value->getReferenceCount(), 3u);
        d->setObject(other, "a");  // replaces: one reference to value goes
        EXPECT_EQ(value->getReferenceCount(), 2u);
        EXPECT_EQ(other->getReferenceCount(), 2u);
        d->removeObjectForKey("missing");
        d->removeObjectForKey("b");
        EXPECT_EQ(value->getReferenceCount(), 1u);
        d->release();  // still in the pool
        pool.clear();  // the dictionary goes, releasing what it holds
    }
    // The count was 2 while entry a existed, so 1 shows that the dying dictionary released its
    // value.
    EXPECT_EQ(other->getReferenceCount(), 1u);
    value->release();
    other->release();
}

TEST_F(DictionaryTest, LongStringKeysKeepTheirLast256Characters) {
    // The key has 300 characters, of which the stored key keeps the final 256, all of them y.
    const std::string longKey = std::string(44, 'x') + std::string(256, 'y');
    __Dictionary* d = __Dictionary::create();
    __String* v = __String::create("v");
    d->setObject(v, longKey);
    // Lookup does not shorten its argument, so the very key passed to setObject misses and only
    // the shortened form finds the entry.
    EXPECT_EQ(d->objectForKey(longKey), nullptr);
    EXPECT_EQ(d->objectForKey(std::string(256, 'y')), v);
    EXPECT_EQ(stringKeys(d), std::vector<std::string>{std::string(256, 'y')});
}

TEST_F(DictionaryTest, IntegerKeysAndTheirKeyObjects) {
    __Dictionary* d = __Dictionary::create();
    __Integer* n = __Integer::create(7);
    // The key needs more than 32 bits, which separates what is stored from what a key object can
    // show.
    d->setObject(n, (int64_t(1) << 32) + 5);
    d->setObject(__String::create("text"), int64_t(-3));
    EXPECT_EQ(d->getDictType(), __Dictionary::kDictInt);
    __Array* keys = d->allKeys();
    ASSERT_EQ(keys->count(), 2);
    // __Integer keeps only the low 32 bits, so 4294967301 reads back as 5. Lookup still compares
    // all 64 bits: the full key finds n and plain 5 finds nothing.
    EXPECT_EQ(static_cast<__Integer*>(keys->getObjectAtIndex(0))->getValue(), 5);
    EXPECT_EQ(static_cast<__Integer*>(keys->getObjectAtIndex(1))->getValue(), -3);
    EXPECT_EQ(d->objectForKey((int64_t(1) << 32) + 5), n);
    EXPECT_EQ(d->objectForKey(int64_t(5)), nullptr);

    // valueForKey gives only __String objects.
    EXPECT_EQ(d->valueForKey(int64_t(-3))->_string, "text");
    // The value is an __Integer, so the caller gets an empty string object in its place, never n
    // cast to the wrong type.
    const __String* notText = d->valueForKey((int64_t(1) << 32) + 5);
    EXPECT_EQ(notText->_string, "");
    EXPECT_NE(static_cast<const Ref*>(notText), static_cast<Ref*>(n));

    d->removeObjectForKey(int64_t(-3));
    d->removeObjectForKey((int64_t(1) << 32) + 5);
    EXPECT_EQ(d->randomObject(), nullptr);  // had entries, now empty
}

TEST_F(DictionaryTest, RandomObjectRemoveByKeysAndClone) {
    __Dictionary* d = __Dictionary::create();
    d->setObject(__String::create("s"), "s");
    d->setObject(__Integer::create(1), "i");
    d->setObject(new Plain, "p");
    // The count goes from 1 at new to 2 in setObject and back to 1 here, so removing the key p
    // later deletes the object.
    d->objectForKey("p")->release();  // the dictionary holds the only reference
    Ref* picked = d->randomObject();
    EXPECT_TRUE(picked == d->objectForKey("s") || picked == d->objectForKey("i") || picked == d->objectForKey("p"));

    __Dictionary* copy = d->clone();
    EXPECT_EQ(stringKeys(copy), (std::vector<std::string>{"s", "i"}));  // the Plain object is not clonable
    // The clone holds copies of the values, so the pointers differ while the text is equal.
    EXPECT_NE(copy->objectForKey("s"), d->objectForKey("s"));
    EXPECT_EQ(static_cast<__String*>(copy->objectForKey("s"))->_string, "s");
    EXPECT_EQ(__Dictionary::createWithDictionary(copy)->count(), 2u);

    __Array* keys = __Array::create();
    keys->addObject(__String::create("s"));
    keys->addObject(__Integer::create(0));  // not a key text: skipped
    keys->addObject(__String::create("p"));
    // Keys s and p go, the integer is passed over, and i is the one entry left.
    d->removeObjectsForKeys(keys);
    EXPECT_EQ(stringKeys(d), std::vector<std::string>{"i"});
    d->removeAllObjects();
    EXPECT_EQ(d->count(), 0u);
}

}  // namespace
