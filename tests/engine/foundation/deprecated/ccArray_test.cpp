/*
 * Checks the two C-style arrays: ccArray, which holds a reference to each object in it, and
 * ccCArray, which stores bare pointer values. The ccArray tests watch both the contents and the
 * reference counts of probe objects, so a missed or doubled retain or release shows up as a wrong
 * count. The ccCArray tests store small integers cast to pointers, which works only because the
 * values are never dereferenced.
 */
#include "foundation/deprecated/ccArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/foundation/base/RefProbe.h"

namespace stage2d {
namespace {

using test::RefProbe;

// Copies the pointers only and takes no references, so the result is good for comparing while the
// objects live.
std::vector<Ref*> contents(const ccArray* arr) { return std::vector<Ref*>(arr->arr, arr->arr + arr->num); }

// Owns one reference to each probe for the test.
struct Probes {
    RefProbe* a = new RefProbe();
    RefProbe* b = new RefProbe();
    RefProbe* c = new RefProbe();
    ~Probes() {
        a->release();
        b->release();
        c->release();
    }
};

TEST(ccArray, GrowsByDoublingFromTheDefaultCapacity) {
    Probes p;
    ccArray* arr = ccArrayNew(0);
    ASSERT_NE(arr, nullptr);
    // A requested capacity of 0 is replaced by 7, which leaves doubling a non-zero number to start
    // from.
    EXPECT_EQ(arr->max, 7);
    for (int i = 0; i < 7; ++i) ccArrayAppendObjectWithResize(arr, p.a);
    EXPECT_EQ(arr->max, 7);
    ccArrayAppendObjectWithResize(arr, p.a);
    EXPECT_EQ(arr->max, 14);
    // One reference belongs to the test and eight to the slots, as the same object was appended
    // eight times.
    EXPECT_EQ(p.a->getReferenceCount(), 9u);
    ccArrayFree(arr);
    // Freeing also nulls the caller's variable, which is what makes the second call below
    // harmless.
    EXPECT_EQ(arr, nullptr);
    EXPECT_EQ(p.a->getReferenceCount(), 1u);
    ccArrayFree(arr);  // null: nothing
}

TEST(ccArray, RemovalForms) {
    Probes p;
    // The lambdas capture nothing, so they convert to plain function pointers and receive the
    // probes as an argument.
    struct Case {
        const char* name;
        void (*remove)(ccArray*, Probes&);
        std::vector<Ref*> (*expected)(Probes&);
    } cases[] = {
        {"remove first occurrence only", [](ccArray* a, Probes& p) { ccArrayRemoveObject(a, p.a); },
         [](Probes& p) {
             return std::vector<Ref*>{p.b, p.a, p.c};
         }},
        {"fast removal moves the last into the hole", [](ccArray* a, Probes&) { ccArrayFastRemoveObjectAtIndex(a, 0); },
         [](Probes& p) {
             return std::vector<Ref*>{p.c, p.b, p.a};
         }},
        {"full removal drops every occurrence",
         [](ccArray* a, Probes& p) {
             // Capacity 1 suffices for the one plain append, which is used here without resizing.
             // The helper array holds its own reference to a and must be freed before the counts
             // are compared.
             ccArray* minus = ccArrayNew(1);
             ccArrayAppendObject(minus, p.a);
             ccArrayFullRemoveArray(a, minus);
             ccArrayFree(minus);
         },
         [](Probes& p) {
             return std::vector<Ref*>{p.b, p.c};
         }},
        {"insert in the middle", [](ccArray* a, Probes& p) { ccArrayInsertObjectAtIndex(a, p.c, 1); },
         [](Probes& p) {
             return std::vector<Ref*>{p.a, p.c, p.b, p.a, p.c};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four objects go into a capacity of 2, so these cases also run on an array that has
        // grown.
        ccArray* arr = ccArrayNew(2);
        for (Ref* r : std::vector<Ref*>{p.a, p.b, p.a, p.c}) ccArrayAppendObjectWithResize(arr, r);
        c.remove(arr, p);
        std::vector<Ref*> expected = c.expected(p);
        EXPECT_EQ(contents(arr), expected);
        // The array holds exactly one reference per slot.
        for (RefProbe* probe : {p.a, p.b, p.c}) {
            long slots = std::count(expected.begin(), expected.end(), probe);
            // After the insertion, for example, c fills two slots and must count 3: the test's
            // reference plus two.
            EXPECT_EQ(probe->getReferenceCount(), 1u + slots);
        }
        ccArrayFree(arr);
    }
}

TEST(ccArray, ShrinkKeepsAtLeastOneSlot) {
    ccArray* arr = ccArrayNew(7);
    ccArrayShrink(arr);
    // The floor of one slot matters for later growth, since doubling a capacity of 0 would stay at
    // 0.
    EXPECT_EQ(arr->max, 1);
    ccArrayShrink(arr);
    EXPECT_EQ(arr->max, 1);
    ccArrayFree(arr);
}

TEST(ccCArray, InsertGrowsBeforeTheLastSlotIsUsed) {
    ccCArray* arr = ccCArrayNew(0);
    EXPECT_EQ(arr->max, 7);
    // Inserting at arr->num appends. The first value is 0, a null pointer, which is an ordinary
    // value here.
    for (intptr_t i = 0; i < 6; ++i) ccCArrayInsertValueAtIndex(arr, reinterpret_cast<void*>(i), arr->num);
    EXPECT_EQ(arr->max, 7);
    // The seventh value would fill all 7 slots, so the array grows to 14 first. Inserting at the
    // front shifts the others up, which puts 5 in slot 6.
    ccCArrayInsertValueAtIndex(arr, reinterpret_cast<void*>(99), 0);
    EXPECT_EQ(arr->max, 14);
    EXPECT_EQ(arr->num, 7);
    EXPECT_EQ(arr->arr[0], reinterpret_cast<void*>(99));
    EXPECT_EQ(arr->arr[6], reinterpret_cast<void*>(5));

    ccCArrayRemoveValue(arr, reinterpret_cast<void*>(99));
    EXPECT_EQ(arr->arr[0], reinterpret_cast<void*>(0));
    EXPECT_EQ(ccCArrayGetIndexOfValue(arr, reinterpret_cast<void*>(3)), 3);
    // The last value, 5, moves into slot 0 instead of everything shifting down.
    ccCArrayFastRemoveValueAtIndex(arr, 0);
    EXPECT_EQ(arr->arr[0], reinterpret_cast<void*>(5));
    ccCArrayFree(arr);
}

TEST(ccCArray, AppendKeepsOneFreeSlot) {
    ccCArray* arr = ccCArrayNew(2);
    ccCArrayAppendValue(arr, nullptr);
    EXPECT_EQ(arr->max, 2);
    // The second value would use up the capacity of 2, so it doubles to 4, whereas ccArray grows
    // only once it is full.
    ccCArrayAppendValue(arr, nullptr);
    EXPECT_EQ(arr->max, 4);
    ccCArrayFree(arr);
}

}  // namespace
}  // namespace stage2d
