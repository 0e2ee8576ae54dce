/*
 * Checks that Vector keeps exactly one reference per slot, whichever call fills, replaces, empties
 * or copies the slot. The tests built on Probes start with each probe at count 1, held by the test
 * itself, so an expected count reads as one plus the number of slots holding that probe. Inner
 * scopes destroy vectors part-way through a test, to show that the destructor gives its references
 * back. The last test drops the test's own reference and watches the death counter instead.
 */
#include "foundation/base/Vector.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/base/RefProbe.h"

namespace stage2d {
namespace {

using test::RefProbe;

// Three probes owned by the test (one reference each) for the duration.
struct Probes {
    int deaths = 0;
    RefProbe* a = new RefProbe(&deaths);
    RefProbe* b = new RefProbe(&deaths);
    RefProbe* c = new RefProbe(&deaths);
    ~Probes() {
        a->release();
        b->release();
        c->release();
    }
};

std::vector<RefProbe*> contents(const Vector<RefProbe*>& v) { return std::vector<RefProbe*>(v.begin(), v.end()); }

TEST(Vector, HoldsOneReferencePerSlot) {
    Probes p;
    {
        Vector<RefProbe*> v;
        v.pushBack(p.a);
        v.pushBack(p.b);
        v.insert(0, p.c);
        v.pushBack(p.a);
        EXPECT_EQ(contents(v), (std::vector<RefProbe*>{p.c, p.a, p.b, p.a}));
        // One reference is the test's and two come from slots 1 and 3.
        EXPECT_EQ(p.a->getReferenceCount(), 3u);
        EXPECT_EQ(v.getIndex(p.b), 2);
        EXPECT_EQ(v.getIndex(nullptr), -1);

        v.eraseObject(p.a);  // first occurrence only
        EXPECT_EQ(contents(v), (std::vector<RefProbe*>{p.c, p.b, p.a}));
        EXPECT_EQ(p.a->getReferenceCount(), 2u);

        // The typed zero is an index and not a null pointer constant, so no pointer overload can
        // compete for the call.
        v.erase(std::size_t{0});
        EXPECT_EQ(p.c->getReferenceCount(), 1u);
        // The slots are b, a at this point, so b loses its only slot and c regains one.
        v.replace(0, p.c);
        EXPECT_EQ(p.b->getReferenceCount(), 1u);
        EXPECT_EQ(p.c->getReferenceCount(), 2u);
        v.popBack();
        EXPECT_EQ(contents(v), (std::vector<RefProbe*>{p.c}));
    }
    EXPECT_EQ(p.a->getReferenceCount(), 1u);
    EXPECT_EQ(p.b->getReferenceCount(), 1u);
    EXPECT_EQ(p.c->getReferenceCount(), 1u);
}

TEST(Vector, EraseAllOccurrencesAndRanges) {
    Probes p;
    Vector<RefProbe*> v{p.a, p.b, p.a, p.c, p.a};
    v.eraseObject(p.a, true);
    EXPECT_EQ(contents(v), (std::vector<RefProbe*>{p.b, p.c}));
    EXPECT_EQ(p.a->getReferenceCount(), 1u);
    v.pushBack(p.a);
    auto next = v.erase(v.begin(), v.begin() + 2);
    EXPECT_EQ(*next, p.a);
    EXPECT_EQ(p.b->getReferenceCount(), 1u);
    EXPECT_EQ(p.c->getReferenceCount(), 1u);
    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(p.a->getReferenceCount(), 1u);
}

TEST(Vector, CopyAndMoveKeepCountsRight) {
    Probes p;
    Vector<RefProbe*> v{p.a, p.b};
    {
        Vector<RefProbe*> copy(v);
        EXPECT_EQ(p.a->getReferenceCount(), 3u);
        // Self-assignment must not release elements before keeping them: the test, v and copy
        // still make 3.
        copy = copy;
        EXPECT_EQ(p.a->getReferenceCount(), 3u);
        Vector<RefProbe*> other{p.a, p.c};
        other = v;  // a stays, c goes, b comes
        EXPECT_EQ(p.a->getReferenceCount(), 4u);
        EXPECT_EQ(p.c->getReferenceCount(), 1u);
        EXPECT_TRUE(other.equals(v));
        // A move hands the slots over without touching counts: a stays at 4 for the test, v, other
        // and moved.
        Vector<RefProbe*> moved(std::move(copy));
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(p.a->getReferenceCount(), 4u);
    }
    EXPECT_EQ(p.a->getReferenceCount(), 2u);
    v.reverse();
    EXPECT_EQ(contents(v), (std::vector<RefProbe*>{p.b, p.a}));
    v.swap(p.a, p.b);
    EXPECT_EQ(contents(v), (std::vector<RefProbe*>{p.a, p.b}));
    EXPECT_EQ(*v.rbegin(), p.b);
}

TEST(Vector, LastReleaseDeletesTheElement) {
    int deaths = 0;
    Vector<RefProbe*> v;
    auto* probe = new RefProbe(&deaths);
    v.pushBack(probe);
    probe->release();  // the vector is now the only owner
    EXPECT_EQ(deaths, 0);
    v.eraseObject(probe);
    EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace stage2d
