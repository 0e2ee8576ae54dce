#include "foundation/base/ScopedRetain.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/foundation/base/RefProbe.h"

namespace stage2d {
namespace {

using test::RefProbe;

ScopedRetain plainHold(Ref* object) { return ScopedRetain(object); }

// A hold of either form keeps an object whose last other reference goes
// inside the scope (a handler dropping it) until the scope ends, and then
// lets it go once.
TEST(ScopedRetain, AHoldOutlivesTheLastOtherReferenceAndGoesOnce) {
    const struct {
        const char* what;
        std::function<ScopedRetain(Ref*)> hold;
    } forms[] = {
        {"plain", plainHold},
        {"if referenced", ScopedRetain::ifReferenced},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        int deaths = 0;
        auto* probe = new RefProbe(&deaths);
        {
            const ScopedRetain keep = form.hold(probe);
            EXPECT_EQ(probe->getReferenceCount(), 2u);
            probe->release();  // the owner lets go while the hold stands
            EXPECT_EQ(deaths, 0);
        }
        EXPECT_EQ(deaths, 1);
    }
    const ScopedRetain none = ScopedRetain::ifReferenced(nullptr);
}

// An object whose destructor runs an operation that holds it (a node's
// destructor taking out its children through the child operations) is
// freed once: while the count is 0 the operation takes no hold, so letting
// it go does not free the object again.
class HoldsItselfWhenDestroyed : public RefProbe {
public:
    HoldsItselfWhenDestroyed(int* deaths, unsigned int* countDuringHold)
        : RefProbe(deaths), _countDuringHold(countDuringHold) {}
    ~HoldsItselfWhenDestroyed() override {
        const ScopedRetain keep = ScopedRetain::ifReferenced(this);
        *_countDuringHold = getReferenceCount();
    }

private:
    unsigned int* _countDuringHold;
};

TEST(ScopedRetain, NoHoldIsTakenOnAnObjectBeingDestroyed) {
    int deaths = 0;
    unsigned int countDuringHold = 99;
    auto* probe = new HoldsItselfWhenDestroyed(&deaths, &countDuringHold);
    probe->release();
    EXPECT_EQ(countDuringHold, 0u);
    EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace stage2d
