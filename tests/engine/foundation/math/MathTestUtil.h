#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

namespace stage2d::test {

// Hides a value from the optimiser, so that a library call on it (sinf, cosf,
// tanf, atan2f ...) runs at run time like the code under test, instead of being
// folded at compile time with a different last bit.
inline float opaque(float f) {
    volatile float v = f;
    return v;
}

// The single-precision library calls, always made at run time.
inline float libSin(float x) { return std::sin(opaque(x)); }
inline float libCos(float x) { return std::cos(opaque(x)); }
inline float libTan(float x) { return std::tan(opaque(x)); }
inline float libAcos(float x) { return std::acos(opaque(x)); }
inline float libAtan2(float y, float x) { return std::atan2(opaque(y), opaque(x)); }

inline uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// Bit-for-bit float equality (tells -0 from 0), with a readable failure message.
inline ::testing::AssertionResult sameBits(const char* actualExpr, const char* expectedExpr, float actual,
                                           float expected) {
    if (bitsOf(actual) == bitsOf(expected)) {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream out;
    out << std::setprecision(9) << actualExpr << " = " << actual << " (0x" << std::hex << bitsOf(actual) << std::dec
        << "), expected " << expectedExpr << " = " << expected << " (0x" << std::hex << bitsOf(expected) << ")";
    return ::testing::AssertionFailure() << out.str();
}

}  // namespace stage2d::test

#define EXPECT_BITS(actual, expected) EXPECT_PRED_FORMAT2(::stage2d::test::sameBits, actual, expected)
