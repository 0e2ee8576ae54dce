#include "foundation/deprecated/Dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/formats/FormatsTestSupport.h"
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

std::vector<std::string> stringKeys(const __Dictionary* d) {
    std::vector<std::string> out;
    if (__Array* keys = d->allKeys()) {
        for (Ref* key : *keys) out.push_back(static_cast<__String*>(key)->_string);
    }
    return out;
}

class DictionaryTest : public ::testing::Test {
protected:
    AutoreleasePool pool;
};

TEST_F(DictionaryTest, NewDictionaryHasNoKeyKind) {
    __Dictionary* d = __Dictionary::create();
    EXPECT_EQ(d->getDictType(), __Dictionary::kDictUnknown);
    EXPECT_EQ(d->objectForKey("a"), nullptr);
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
    EXPECT_EQ(d->allKeysForObject(second)->count(), 0);
    EXPECT_EQ(d->allKeysForObject(first)->count(), 3);
}

TEST_F(DictionaryTest, ReferencesAreHeldOncePerEntry) {
    auto* value = new __String("v");
    auto* other = new __String("w");
    {
        __Dictionary* d = __Dictionary::create();
        d->retain();
        d->setObject(value, "a");
        d->setObject(value, "b");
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
    EXPECT_EQ(other->getReferenceCount(), 1u);
    value->release();
    other->release();
}

TEST_F(DictionaryTest, LongStringKeysKeepTheirLast256Characters) {
    const std::string longKey = std::string(44, 'x') + std::string(256, 'y');
    __Dictionary* d = __Dictionary::create();
    __String* v = __String::create("v");
    d->setObject(v, longKey);
    EXPECT_EQ(d->objectForKey(longKey), nullptr);
    EXPECT_EQ(d->objectForKey(std::string(256, 'y')), v);
    EXPECT_EQ(stringKeys(d), std::vector<std::string>{std::string(256, 'y')});
}

TEST_F(DictionaryTest, IntegerKeysAndTheirKeyObjects) {
    __Dictionary* d = __Dictionary::create();
    __Integer* n = __Integer::create(7);
    d->setObject(n, (int64_t(1) << 32) + 5);
    d->setObject(__String::create("text"), int64_t(-3));
    EXPECT_EQ(d->getDictType(), __Dictionary::kDictInt);
    __Array* keys = d->allKeys();
    ASSERT_EQ(keys->count(), 2);
    EXPECT_EQ(static_cast<__Integer*>(keys->getObjectAtIndex(0))->getValue(), 5);
    EXPECT_EQ(static_cast<__Integer*>(keys->getObjectAtIndex(1))->getValue(), -3);
    EXPECT_EQ(d->objectForKey((int64_t(1) << 32) + 5), n);
    EXPECT_EQ(d->objectForKey(int64_t(5)), nullptr);

    // valueForKey gives only __String objects.
    EXPECT_EQ(d->valueForKey(int64_t(-3))->_string, "text");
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
    d->objectForKey("p")->release();  // the dictionary holds the only reference
    Ref* picked = d->randomObject();
    EXPECT_TRUE(picked == d->objectForKey("s") || picked == d->objectForKey("i") || picked == d->objectForKey("p"));

    __Dictionary* copy = d->clone();
    EXPECT_EQ(stringKeys(copy), (std::vector<std::string>{"s", "i"}));  // the Plain object is not clonable
    EXPECT_NE(copy->objectForKey("s"), d->objectForKey("s"));
    EXPECT_EQ(static_cast<__String*>(copy->objectForKey("s"))->_string, "s");
    EXPECT_EQ(__Dictionary::createWithDictionary(copy)->count(), 2u);

    __Array* keys = __Array::create();
    keys->addObject(__String::create("s"));
    keys->addObject(__Integer::create(0));  // not a key text: skipped
    keys->addObject(__String::create("p"));
    d->removeObjectsForKeys(keys);
    EXPECT_EQ(stringKeys(d), std::vector<std::string>{"i"});
    d->removeAllObjects();
    EXPECT_EQ(d->count(), 0u);
}

TEST_F(DictionaryTest, PropertyListsRoundTripThroughTheFileLayer) {
    formats_test::TempDir dir;
    __Dictionary* d = __Dictionary::create();
    d->setObject(__String::create("hello"), "text");
    d->setObject(__Integer::create(42), "int");
    d->setObject(__Bool::create(true), "flag");
    d->setObject(__Double::create(2.5), "double");
    d->setObject(new Plain, "skipped");
    d->objectForKey("skipped")->release();
    __Dictionary* inner = __Dictionary::create();
    inner->setObject(__String::create("deep"), "k");
    d->setObject(inner, "inner");
    __Array* list = __Array::create();
    list->addObject(__String::create("a"));
    list->addObject(__Integer::create(2));
    d->setObject(list, "list");

    const std::string path = dir.file("dict.plist");
    ASSERT_TRUE(d->writeToFile(path.c_str()));

    __Dictionary* back = __Dictionary::createWithContentsOfFile(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count(), 6u);
    EXPECT_EQ(back->valueForKey("text")->_string, "hello");
    EXPECT_EQ(back->valueForKey("int")->_string, "42");
    EXPECT_EQ(back->valueForKey("flag")->_string, "true");
    EXPECT_EQ(back->valueForKey("double")->_string.substr(0, 3), "2.5");
    EXPECT_EQ(back->objectForKey("skipped"), nullptr);
    auto* backInner = dynamic_cast<__Dictionary*>(back->objectForKey("inner"));
    ASSERT_NE(backInner, nullptr);
    EXPECT_EQ(backInner->valueForKey("k")->_string, "deep");
    auto* backList = dynamic_cast<__Array*>(back->objectForKey("list"));
    ASSERT_NE(backList, nullptr);
    ASSERT_EQ(backList->count(), 2);
    EXPECT_EQ(static_cast<__String*>(backList->getObjectAtIndex(1))->_string, "2");

    // The thread-safe form hands out the only reference, nested objects
    // included, and puts nothing into the (main thread's) autorelease pool.
    const size_t pooled = PoolManager::getInstance()->getCurrentPool()->getObjectCount();
    __Dictionary* owned = __Dictionary::createWithContentsOfFileThreadSafe(path.c_str());
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool()->getObjectCount(), pooled);
    EXPECT_EQ(owned->getReferenceCount(), 1u);
    EXPECT_EQ(owned->objectForKey("inner")->getReferenceCount(), 1u);
    EXPECT_EQ(owned->objectForKey("list")->getReferenceCount(), 1u);
    owned->release();

    // Integer keys never reach a property list.
    __Dictionary* numbered = __Dictionary::create();
    numbered->setObject(__String::create("x"), int64_t(1));
    const std::string emptyPath = dir.file("numbered.plist");
    EXPECT_TRUE(numbered->writeToFile(emptyPath.c_str()));
    EXPECT_EQ(__Dictionary::createWithContentsOfFile(emptyPath.c_str())->count(), 0u);
    EXPECT_EQ(__Dictionary::createWithContentsOfFile(dir.file("missing.plist").c_str())->count(), 0u);
}

}  // namespace
