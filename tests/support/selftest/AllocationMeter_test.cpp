#include "support/AllocationMeter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace stage2d::test {
namespace {

// What is allocated with malloc counts while a meter is open, freed or not;
// the next meter counts from zero.
TEST(AllocationMeterTest, CountsWhatIsAllocatedWhileOpen) {
    if (!AllocationMeter::available()) GTEST_SKIP() << "counting allocations needs the sanitizers' allocator";
    constexpr size_t kBlock = 3 << 20;
    uint64_t counted = 0;
    {
        AllocationMeter meter;
        void* block = std::malloc(kBlock);
        std::memset(block, 1, kBlock);
        std::free(block);
        counted = meter.bytes();
        EXPECT_GE(counted, kBlock);
        EXPECT_LT(counted, 2 * kBlock);
    }
    AllocationMeter next;
    EXPECT_LT(next.bytes(), counted);
}

}  // namespace
}  // namespace stage2d::test
