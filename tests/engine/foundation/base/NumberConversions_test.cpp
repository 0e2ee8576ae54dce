/*
 * Checks conversions that turn a double or a wide integer into a narrower integer without
 * undefined results. Two policies run side by side on the same inputs: truncating, where NaN and
 * out-of-range values give one fixed pattern, and saturating, where they go to the nearest end and
 * NaN gives 0. The floating tests are tables whose rows hold one input and the result expected
 * from each policy. The integer test pairs saturation with plain low-bit cuts.
 */
#include "foundation/base/NumberConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace stage2d {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The edges are where copies of these conversions used to disagree: the last
// value in range, the first one out, the fraction just past an end, and NaN.
TEST(NumberConversionsTest, FloatsToInt32) {
    // The fraction is dropped before the range matters, so 2147483647.9 still gives INT32_MAX
    // under both policies. One step on, 2147483648.0 splits them: truncation gives INT32_MIN even
    // for a positive input, saturation stays at INT32_MAX.
    struct Case {
        double in;
        int32_t truncated;
        int32_t saturated;
    } cases[] = {
        {0.0, 0, 0},
        {-0.9, 0, 0},
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {2147483647.0, INT32_MAX, INT32_MAX},
        {2147483647.9, INT32_MAX, INT32_MAX},
        {2147483648.0, INT32_MIN, INT32_MAX},
        {-2147483648.0, INT32_MIN, INT32_MIN},
        {-2147483648.9, INT32_MIN, INT32_MIN},  // truncates to the minimum itself
        {-2147483649.0, INT32_MIN, INT32_MIN},
        {1e300, INT32_MIN, INT32_MAX},
        {-kInf, INT32_MIN, INT32_MIN},
        {kInf, INT32_MIN, INT32_MAX},
        {kNaN, INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(truncateToInt32(c.in), c.truncated) << c.in;
        EXPECT_EQ(saturateToInt32(c.in), c.saturated) << c.in;
    }
}

// The inputs are exact doubles. Just below 2^63 doubles lie 1024 apart, and just below 2^64 they
// lie 2048 apart, so 2^63 - 1024 and 2^64 - 2048 are the last values in range. Unsigned truncation
// wraps small negatives (-1.5 becomes -1, then UINT64_MAX), while unsigned saturation gives 0.
TEST(NumberConversionsTest, FloatsToSixtyFourBits) {
    struct Case {
        double in;
        int64_t truncated;
        int64_t saturated;
        uint64_t unsignedTruncated;
        uint64_t unsignedSaturated;
    } cases[] = {
        {-1.5, -1, -1, UINT64_MAX, 0},
        {0x1p53 + 2, (1LL << 53) + 2, (1LL << 53) + 2, (1ULL << 53) + 2, (1ULL << 53) + 2},
        {0x1p63 - 1024, INT64_MAX - 1023, INT64_MAX - 1023, (1ULL << 63) - 1024, (1ULL << 63) - 1024},
        {0x1p63, INT64_MIN, INT64_MAX, 1ULL << 63, 1ULL << 63},
        {0x1p64 - 2048, INT64_MIN, INT64_MAX, UINT64_MAX - 2047, UINT64_MAX - 2047},
        {0x1p64, INT64_MIN, INT64_MAX, 1ULL << 63, UINT64_MAX},
        {-0x1p63, INT64_MIN, INT64_MIN, 1ULL << 63, 0},
        {-0x1p63 - 2048, INT64_MIN, INT64_MIN, 1ULL << 63, 0},
        {kNaN, INT64_MIN, 0, 1ULL << 63, 0},
        {-kInf, INT64_MIN, INT64_MIN, 1ULL << 63, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(truncateToInt64(c.in), c.truncated) << c.in;
        EXPECT_EQ(saturateToInt64(c.in), c.saturated) << c.in;
        EXPECT_EQ(truncateToUInt64(c.in), c.unsignedTruncated) << c.in;
        EXPECT_EQ(saturateToUInt64(c.in), c.unsignedSaturated) << c.in;
    }
}

TEST(NumberConversionsTest, IntegersNarrowBySaturatingOrKeepingLowBits) {
    EXPECT_EQ(saturateTo<int32_t>(int64_t{1} << 40), INT32_MAX);
    EXPECT_EQ(saturateTo<int32_t>(-(int64_t{1} << 40)), INT32_MIN);
    EXPECT_EQ(saturateTo<int32_t>(-5LL), -5);
    EXPECT_EQ(saturateTo<uint8_t>(-5), 0);
    EXPECT_EQ(saturateTo<uint8_t>(300), 255);
    // Source and target differ in signedness here. A bare cast would turn UINT64_MAX into -1, and
    // INT64_MIN into 2^63 on the next line.
    EXPECT_EQ(saturateTo<int64_t>(UINT64_MAX), INT64_MAX);
    EXPECT_EQ(saturateTo<uint64_t>(INT64_MIN), 0u);

    EXPECT_EQ(lowBits<uint8_t>(0x1ff), 0xffu);
    EXPECT_EQ(lowBits<uint8_t>(-1), 0xffu);
    EXPECT_EQ(lowBits<uint8_t>(INT32_MIN), 0u);
    EXPECT_EQ(lowBits<uint32_t>(int64_t{-2}), 0xfffffffeu);
    // The shift binds tighter than the or, so the input is 2^32 + 7 and dropping bit 32 leaves 7.
    EXPECT_EQ(lowBits<uint32_t>(int64_t{1} << 32 | 7), 7u);
    // Both are usable where a constant is folded.
    static_assert(saturateTo<int16_t>(70000) == INT16_MAX && lowBits<uint16_t>(70000) == 70000 - 65536);
}

}  // namespace
}  // namespace stage2d
