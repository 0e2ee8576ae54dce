#pragma once

#include <cstdint>

namespace stage2d {

// The smallest power of two not below x for 1 <= x <= 2^30; 0 for 0 and for
// every negative x; the most negative int above 2^30.
int ccNextPOT(int x);

namespace utils {

// Decimal parse that keeps at most seven digits after the first '.', reading
// at most 255 characters; null gives 0.
double atof(const char* text);

// Wall-clock seconds since the epoch, with microseconds.
double gettime();
// Wall-clock milliseconds since the epoch (microseconds truncated).
int64_t getTimeInMilliseconds();

}  // namespace utils
}  // namespace stage2d
