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

// The ratio alone still lets a 1 MB entry claim a gigabyte. One inflated entry,
// stream or container (ZIP entry, zlib or gzip stream, CCZ) may produce at most
// this many bytes; a larger one is refused with a log line. Process-wide,
// safe to change from any thread.
constexpr uint64_t kDefaultMaxInflatedEntrySize = uint64_t(256) << 20;
uint64_t maxInflatedEntrySize();
void setMaxInflatedEntrySize(uint64_t bytes);

// True when `size` inflated bytes are allowed; otherwise logs what was refused
// (`what` names the kind of entry) and returns false.
bool inflatedEntrySizeAllowed(uint64_t size, const char* what);

}  // namespace stage2d::formats
