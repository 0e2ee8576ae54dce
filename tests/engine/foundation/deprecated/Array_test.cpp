/*
 * Exercises the deprecated object array: equality, creation, slot changes, cloning and random
 * picks. Objects from the create functions belong to the autorelease pool and are not released by
 * hand, while probes made with new carry a reference that the test must give back. Expected counts
 * therefore add the creator's or the pool's reference to one per slot. TearDown drops the pool
 * manager after each test.
 */
#include "foundation/deprecated/Array.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/base/RefProbe.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/deprecated/Integer.h"
#include "foundation/deprecated/String.h"

namespace stage2d {
namespace {

using test::RefProbe;

class ArrayTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::destroyInstance(); }
};

// Copies through the array's own iterators, so the result ends at a null slot even if count() is
// larger.
std::vector<Ref*> contents(__Array* array) { return std::vector<Ref*>(array->begin(), array->end()); }

// Equality compares contents: an empty array is equal only to an empty one,
// and a longer array is not equal to its prefix.
TEST_F(ArrayTest, EqualityComparesCountAndElements) {
    auto* a = __Integer::create(1);
    auto* b = __Integer::create(2);
    struct Case {
        const char* name;
        std::vector<Ref*> left;
        std::vector<Ref*> right;
        bool equal;
    } cases[] = {
        {"both empty", {}, {}, true},   {"empty vs one", {}, {a}, false}, {"prefix", {a}, {a, b}, false},
        {"same", {a, b}, {a, b}, true}, {"order", {a, b}, {b, a}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        __Array* left = __Array::create();
        __Array* right = __Array::create();
        for (Ref* r : c.left) left->addObject(r);
        for (Ref* r : c.right) right->addObject(r);
        // Asking both ways round catches a comparison that walks only the left side and would
        // accept a prefix.
        EXPECT_EQ(left->isEqualToArray(right), c.equal);
        EXPECT_EQ(right->isEqualToArray(left), c.equal);
    }
    EXPECT_FALSE(__Array::create()->isEqualToArray(nullptr));
}

TEST_F(ArrayTest, CreatorsAndCapacities) {
    EXPECT_EQ(__Array::create()->capacity(), 7);
    // A capacity of 0 falls back to the default of 7 instead of making an array without room.
    EXPECT_EQ(__Array::createWithCapacity(0)->capacity(), 7);
    EXPECT_EQ(__Array::createWithCapacity(3)->capacity(), 3);
    auto* s = __String::create("s");
    __Array* one = __Array::createWithObject(s);
    EXPECT_EQ(contents(one), std::vector<Ref*>{s});
    // The argument list ends at the first nullptr, which is not stored; without it the call would
    // read past its arguments.
    __Array* listed = __Array::create(s, one, nullptr);
    EXPECT_EQ(contents(listed), (std::vector<Ref*>{s, one}));
    EXPECT_EQ(__Array::create(static_cast<Ref*>(nullptr), nullptr), nullptr);
    // One reference belongs to the pool, one to the array one and one to listed.
    EXPECT_EQ(s->getReferenceCount(), 3u);
}

TEST_F(ArrayTest, ChangesKeepOneReferencePerSlot) {
    auto* a = new RefProbe();
    auto* b = new RefProbe();
    auto* c = new RefProbe();
    __Array* array = __Array::create(a, b, c, nullptr);
    array->reverseObjects();
    EXPECT_EQ(contents(array), (std::vector<Ref*>{c, b, a}));
    array->exchangeObject(a, c);
    EXPECT_EQ(contents(array), (std::vector<Ref*>{a, b, c}));
    array->exchangeObject(a, __Integer::create(9));  // absent: nothing
    EXPECT_EQ(contents(array), (std::vector<Ref*>{a, b, c}));

    // Slot 1 changes from b to a: b falls back to the test's reference, and a has the test's plus
    // two slots, making 3.
    array->replaceObjectAtIndex(1, a);
    EXPECT_EQ(contents(array), (std::vector<Ref*>{a, a, c}));
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_EQ(a->getReferenceCount(), 3u);

    array->setObject(b, 0);
    EXPECT_EQ(a->getReferenceCount(), 2u);
    array->setObject(b, 0);  // same object: unchanged
    EXPECT_EQ(b->getReferenceCount(), 2u);

    array->removeLastObject();
    array->removeLastObject();
    array->removeLastObject();
    array->removeLastObject();  // empty: nothing
    EXPECT_EQ(array->count(), 0);
    EXPECT_EQ(array->lastObject(), nullptr);
    EXPECT_EQ(array->randomObject(), nullptr);
    for (Ref* r : {static_cast<Ref*>(a), static_cast<Ref*>(b), static_cast<Ref*>(c)}) {
        EXPECT_EQ(r->getReferenceCount(), 1u);
        r->release();
    }
}

TEST_F(ArrayTest, CloneCopiesClonableElementsUpToTheFirstNull) {
    auto* s1 = __String::create("one");
    auto* s2 = __String::create("two");
    auto* plain = new RefProbe();
    __Array* array = __Array::create(s1, plain, s2, nullptr);
    // The probe is not clonable and is left out, so s2 moves from index 2 to index 1 in the copy.
    __Array* copy = array->clone();
    ASSERT_EQ(copy->count(), 2);
    EXPECT_NE(copy->objectAtIndex(0), s1);
    EXPECT_STREQ(static_cast<__String*>(copy->objectAtIndex(0))->getCString(), "one");
    EXPECT_STREQ(static_cast<__String*>(copy->objectAtIndex(1))->getCString(), "two");

    array->setObject(s1, 1);
    // Writing to arr directly bypasses the counting, so the array still holds the reference to s1
    // taken for this slot. The pointer has to be put back below, or destroying the array would
    // never release that reference.
    array->data->arr[1] = nullptr;  // a null slot ends the walk
    __Array* cut = array->clone();
    EXPECT_EQ(cut->count(), 1);
    EXPECT_EQ(contents(array), std::vector<Ref*>{s1});  // iteration stops there too
    array->data->arr[1] = s1;
    // setObject already gave up the array's reference when it replaced the probe, so this one is
    // the last.
    plain->release();
}

TEST_F(ArrayTest, RandomObjectStaysInside) {
    __Array* array = __Array::create();
    for (int i = 0; i < 5; ++i) array->addObject(__Integer::create(i));
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(array->containsObject(array->randomObject()));
    }
}

}  // namespace
}  // namespace stage2d
