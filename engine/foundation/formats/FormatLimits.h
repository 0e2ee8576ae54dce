#pragma once

#include <cstdint>

namespace stage2d::formats {

// Deflate cannot expand data by more than about 1032:1 (a 258-byte match coded
// in two bits). Sizes claimed by headers of untrusted containers are checked
// against this before anything is allocated for them.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;

constexpr uint64_t maxInflatedSize(uint64_t compressedSize) {
    if (compressedSize > (UINT64_MAX - kInflateSlack) / kMaxDeflateRatio) return UINT64_MAX;
    return compressedSize * kMaxDeflateRatio + kInflateSlack;
}

}  // namespace stage2d::formats
