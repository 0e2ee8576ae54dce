/* Named number conversions: the one place that says what happens when a float
 * becomes an integer or a wide integer becomes a narrow one.
 *
 * A plain cast of a float outside the target range (or of NaN) is undefined
 * behaviour in C and C++; these conversions give a fixed result instead, the
 * same on every processor and in every build:
 *
 *   truncate   toward zero; outside the range or NaN gives the integer minimum
 *              (the engine's rule, what the hardware conversion gives on x86).
 *   saturate   toward zero; outside the range gives the nearest end, NaN gives 0.
 *   lowBits    keeps the low bits of an integer (two's complement wrap-around).
 *
 * Usable from C (the snake_case functions) and C++ (the names in `stage2d`);
 * both spellings run the same code. Header only, no allocation, no errors. */
#ifndef STAGE2D_FOUNDATION_NUMBER_CONVERSIONS_H
#define STAGE2D_FOUNDATION_NUMBER_CONVERSIONS_H

#include <stdint.h>

/* Bounds as doubles: every one of them is exactly representable. */
#define STAGE2D_TWO_POW_31 2147483648.0
#define STAGE2D_TWO_POW_63 9223372036854775808.0
#define STAGE2D_TWO_POW_64 18446744073709551616.0

/* NaN fails both comparisons, so it takes the out-of-range branch. */
static inline int32_t stage2d_truncate_to_int32(double v) {
    return (v > -STAGE2D_TWO_POW_31 - 1.0 && v < STAGE2D_TWO_POW_31) ? (int32_t)v : INT32_MIN;
}

static inline int64_t stage2d_truncate_to_int64(double v) {
    return (v >= -STAGE2D_TWO_POW_63 && v < STAGE2D_TWO_POW_63) ? (int64_t)v : INT64_MIN;
}

/* [0, 2^64) converts as unsigned; everything else is the two's complement
 * pattern of stage2d_truncate_to_int64 (so -1.0 gives UINT64_MAX). */
static inline uint64_t stage2d_truncate_to_uint64(double v) {
    if (v >= 0.0 && v < STAGE2D_TWO_POW_64) return (uint64_t)v;
    return (uint64_t)stage2d_truncate_to_int64(v);
}

static inline int32_t stage2d_saturate_to_int32(double v) {
    if (v != v) return 0;
    if (v >= STAGE2D_TWO_POW_31 - 1.0) return INT32_MAX;
    if (v <= -STAGE2D_TWO_POW_31) return INT32_MIN;
    return (int32_t)v;
}

static inline int64_t stage2d_saturate_to_int64(double v) {
    if (v != v) return 0;
    if (v >= STAGE2D_TWO_POW_63) return INT64_MAX;
    if (v < -STAGE2D_TWO_POW_63) return INT64_MIN;
    return (int64_t)v;
}

static inline uint64_t stage2d_saturate_to_uint64(double v) {
    if (!(v > 0.0)) return 0; /* negative, zero or NaN */
    if (v >= STAGE2D_TWO_POW_64) return UINT64_MAX;
    return (uint64_t)v;
}

#ifdef __cplusplus

#include <limits>
#include <type_traits>
#include <utility>

namespace stage2d {

inline int32_t truncateToInt32(double v) { return stage2d_truncate_to_int32(v); }
inline int64_t truncateToInt64(double v) { return stage2d_truncate_to_int64(v); }
inline uint64_t truncateToUInt64(double v) { return stage2d_truncate_to_uint64(v); }

inline int32_t saturateToInt32(double v) { return stage2d_saturate_to_int32(v); }
inline int64_t saturateToInt64(double v) { return stage2d_saturate_to_int64(v); }
inline uint64_t saturateToUInt64(double v) { return stage2d_saturate_to_uint64(v); }

// An integer in another integer type, the nearest end when it does not fit
// (e.g. a 64-bit script integer for an int parameter).
template <typename To, typename From>
constexpr To saturateTo(From v) {
    static_assert(std::is_integral_v<To> && std::is_integral_v<From>, "saturateTo narrows integers");
    if (std::cmp_greater(v, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    if (std::cmp_less(v, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    return static_cast<To>(v);
}

// The low bits of `v` that fit in the unsigned type `To` (e.g. lowBits<uint8_t>).
template <typename To, typename From>
constexpr To lowBits(From v) {
    static_assert(std::is_integral_v<To> && std::is_unsigned_v<To> && std::is_integral_v<From>,
                  "lowBits keeps bits of an integer in an unsigned integer");
    return static_cast<To>(static_cast<std::make_unsigned_t<From>>(v));
}

}  // namespace stage2d

#endif

#endif
