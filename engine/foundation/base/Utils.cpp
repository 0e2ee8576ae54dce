#include "foundation/base/Utils.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>

namespace stage2d {

int ccNextPOT(int x) {
    // Bit smearing of x - 1 gives 0 for every x <= 0; answered up front so
    // that x - 1 cannot overflow for the most negative int.
    if (x <= 0) {
        return 0;
    }
    // Unsigned steps where the signed ones would overflow above 2^30.
    int32_t y = static_cast<int32_t>(static_cast<uint32_t>(x) - 1u);
    y |= y >> 1;
    y |= y >> 2;
    y |= y >> 4;
    y |= y >> 8;
    y |= y >> 16;
    return static_cast<int32_t>(static_cast<uint32_t>(y) + 1u);
}

namespace utils {

double atof(const char* text) {
    if (text == nullptr) {
        return 0.0;
    }
    constexpr std::size_t kBufferSize = 256;
    constexpr std::size_t kMaxDecimals = 7;
    char buffer[kBufferSize];
    std::size_t length = strnlen(text, kBufferSize - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';

    if (char* dot = std::strchr(buffer, '.')) {
        std::size_t end = static_cast<std::size_t>(dot - buffer) + kMaxDecimals + 1;
        if (end < kBufferSize) {
            buffer[end] = '\0';
        }
    }
    return std::atof(buffer);
}

double gettime() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

int64_t getTimeInMilliseconds() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

}  // namespace utils
}  // namespace stage2d
