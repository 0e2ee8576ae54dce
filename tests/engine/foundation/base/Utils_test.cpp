/*
 * Checks small helpers: rounding up to a power of two, parsing a number from bounded text, and
 * reading the wall clock in two units.
 */
#include "foundation/base/Utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace stage2d {
namespace {

// Exact powers stay as they are, and zero or negative input gives 0. Above 2^30 the next power is
// 2^31, which an int can only show as INT_MIN.
TEST(Utils, NextPowerOfTwo) {
    struct Case {
        int x;
        int pot;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 4},
        {1024, 1024},
        {1025, 2048},
        {-5, 0},
        {INT_MIN, 0},
        {1 << 30, 1 << 30},
        {(1 << 30) + 1, INT_MIN},
        {INT_MAX, INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ccNextPOT(c.x), c.pot) << "x = " << c.x;
    }
}

TEST(Utils, AtofKeepsSevenDecimalsAndAtMost255Characters) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1.123456789", 1.1234567}, {"0.123456789", 0.1234567}, {"-2.5", -2.5}, {"12abc", 12.0}, {"abc", 0.0},
        {"1.5e3", 1.5e3},           {"1.1234567e3", 1.1234567},  // the cut after seven decimals drops the exponent
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utils::atof(c.text), c.value) << c.text;
    }
    EXPECT_EQ(utils::atof(nullptr), 0.0);

    std::string longNumber(300, '1');
    EXPECT_EQ(utils::atof(longNumber.c_str()), std::atof(longNumber.substr(0, 255).c_str()));
    // A point too far in to be cut: the whole (cut) text is parsed.
    std::string lateDot = std::string(250, '0') + "1.123456789";
    // The text is 261 characters long. Its first 255 are the 250 zeros and "1.123", so the value
    // is 1.123 rather than one with seven decimals.
    EXPECT_EQ(utils::atof(lateDot.c_str()), std::atof(lateDot.substr(0, 255).c_str()));
}

TEST(Utils, ClockReadingsAgree) {
    double seconds = utils::gettime();
    int64_t millis = utils::getTimeInMilliseconds();
    // The bound is about fifty years in seconds, which a clock counting from system start would
    // not reach. The next check allows a second between the two readings.
    EXPECT_GT(seconds, 1.6e9);
    EXPECT_LT(std::fabs(static_cast<double>(millis) / 1000.0 - seconds), 1.0);
}

}  // namespace
}  // namespace stage2d
