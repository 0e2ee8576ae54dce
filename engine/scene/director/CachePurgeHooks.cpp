/*
 * Keeps a process-wide list of plain function pointers that the director runs when it purges or
 * resets.
 */
#include "scene/director/CachePurgeHooks.h"

#include <algorithm>
#include <vector>

namespace stage2d {

namespace {
std::vector<CachePurgeHook>& hooks() {
    static std::vector<CachePurgeHook> list;
    return list;
}
}  // namespace

void addCachePurgeHook(CachePurgeHook hook) {
    // Null is dropped here, so runCachePurgeHooks calls each entry unchecked.
    if (hook && std::find(hooks().begin(), hooks().end(), hook) == hooks().end()) hooks().push_back(hook);
}

void removeCachePurgeHook(CachePurgeHook hook) {
    hooks().erase(std::remove(hooks().begin(), hooks().end(), hook), hooks().end());
}

void runCachePurgeHooks(CachePurge purge) {
    // A copy: a hook may add or remove hooks.
    const std::vector<CachePurgeHook> current = hooks();
    // A hook removed during this pass still runs in it; one added waits for the next.
    for (CachePurgeHook hook : current) hook(purge);
}

}  // namespace stage2d
