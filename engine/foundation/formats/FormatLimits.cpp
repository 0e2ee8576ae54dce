#include "foundation/formats/FormatLimits.h"

#include <atomic>

#include "foundation/base/Log.h"

namespace stage2d::formats {

namespace {
std::atomic<uint64_t> g_maxInflatedEntrySize{kDefaultMaxInflatedEntrySize};
}  // namespace

uint64_t maxInflatedEntrySize() { return g_maxInflatedEntrySize.load(std::memory_order_relaxed); }

void setMaxInflatedEntrySize(uint64_t bytes) { g_maxInflatedEntrySize.store(bytes, std::memory_order_relaxed); }

bool inflatedEntrySizeAllowed(uint64_t size, const char* what) {
    const uint64_t limit = maxInflatedEntrySize();
    if (size <= limit) return true;
    log("%s refused: it inflates to more than %llu bytes", what, static_cast<unsigned long long>(limit));
    return false;
}

}  // namespace stage2d::formats
