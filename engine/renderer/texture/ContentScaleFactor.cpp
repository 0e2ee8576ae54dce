/*
 * Keeps one process-wide callback and asks it for the factor on each call, so nothing is cached.
 */
#include "renderer/texture/ContentScaleFactor.h"

#include <atomic>

namespace stage2d {

namespace {
std::atomic<ContentScaleFactorSource> g_source{nullptr};
}

void setContentScaleFactorSource(ContentScaleFactorSource source) { g_source = source; }

float contentScaleFactor() {
    // Loaded once, so a concurrent reset to null cannot fall between test and call.
    ContentScaleFactorSource source = g_source.load();
    return source ? source() : 1.0f;
}

}  // namespace stage2d
