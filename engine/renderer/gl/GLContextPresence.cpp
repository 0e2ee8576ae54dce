/*
 * Keeps the reason for a lacking context in one function-local string; while it is empty,
 * requireGLContext returns without throwing.
 */
#include "renderer/gl/GLContextPresence.h"

namespace stage2d {

namespace {

std::string& missingReason() {
    static std::string reason;
    return reason;
}

}  // namespace

void setNoGLContext(const std::string& reason) { missingReason() = reason; }

void requireGLContext() {
    if (missingReason().empty()) return;
    throw NoGLContext("a window (display) is needed: no GL context (" + missingReason() + ")");
}

}  // namespace stage2d
