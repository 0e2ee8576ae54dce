/*
 * Checks that Map holds one reference for each entry and gives it back on replacement, erasure,
 * clearing and destruction. A new RefProbe starts with one reference, which the test owns and
 * releases itself, so an expected count is that one plus one for each entry holding the object.
 */
#include "foundation/base/Map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/foundation/base/RefProbe.h"

namespace stage2d {
namespace {

using test::RefProbe;

TEST(Map, InsertRetainsAndReplacesReleasingTheOld) {
    int deaths = 0;
    auto* a = new RefProbe(&deaths);
    auto* b = new RefProbe(&deaths);
    {
        Map<std::string, RefProbe*> map;
        map.insert("k", a);
        EXPECT_EQ(a->getReferenceCount(), 2u);
        map.insert("k", a);  // the same object again: still one reference
        EXPECT_EQ(a->getReferenceCount(), 2u);
        map.insert("k", b);
        EXPECT_EQ(a->getReferenceCount(), 1u);
        EXPECT_EQ(map.at("k"), b);
        EXPECT_EQ(map.at("missing"), nullptr);
        map.insert("j", b);
        // b is stored under both keys; sorting makes the comparison independent of the order in
        // which keys returns them.
        auto keys = map.keys(b);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"j", "k"}));
        EXPECT_EQ(map.erase("j"), 1u);
        EXPECT_EQ(map.erase("j"), 0u);
        // One reference is the test's and one belongs to "k"; erasing "j" gave back a third.
        EXPECT_EQ(b->getReferenceCount(), 2u);
    }
    EXPECT_EQ(b->getReferenceCount(), 1u);
    a->release();
    b->release();
    EXPECT_EQ(deaths, 2);
}

// The key may be the one stored in the map itself (taken from an iterator):
// replacing the object must not free it before it is read.
TEST(Map, InsertUnderAKeyTakenFromTheMap) {
    int deaths = 0;
    auto* a = new RefProbe(&deaths);
    auto* b = new RefProbe(&deaths);
    {
        Map<std::string, RefProbe*> map;
        map.insert(std::string(40, 'k'), a);  // long enough to live on the heap
        // The map now holds the last reference to a, so the insert below destroys a while it
        // replaces the entry its key argument refers to.
        a->release();
        map.insert(map.begin()->first, b);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(map.size(), 1u);
        EXPECT_EQ(map.at(std::string(40, 'k')), b);
        EXPECT_EQ(b->getReferenceCount(), 2u);
    }
    b->release();
    EXPECT_EQ(deaths, 2);
}

TEST(Map, CopyRetainsEraseListAndClearRelease) {
    auto* a = new RefProbe();
    auto* b = new RefProbe();
    Map<int, RefProbe*> map;
    map.insert(1, a);
    map.insert(2, b);
    {
        Map<int, RefProbe*> copy(map);
        // One reference each for the test, map and copy.
        EXPECT_EQ(a->getReferenceCount(), 3u);
        // Key 3 is not stored, and the list erase passes over it.
        copy.erase(std::vector<int>{1, 2, 3});
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(a->getReferenceCount(), 2u);
        copy = map;
        EXPECT_EQ(copy.size(), 2u);
        EXPECT_EQ(b->getReferenceCount(), 3u);
    }
    map.clear();
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    a->release();
    b->release();
}

}  // namespace
}  // namespace stage2d
