/*
 * Maps numeric handles to position objects it does not own, with one mutex guarding both lookups
 * and changes to positions. An owner must remove its handle before the object is freed.
 */
#include "game/modules/PositionHandles.h"

#include <unordered_map>

namespace stage2d {
namespace {

struct Registry {
    std::mutex mutex;
    int64_t lastHandle = 0;
    std::unordered_map<int64_t, const ScriptPosition*> positions;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

int64_t PositionHandles::add(const ScriptPosition* position) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    // Incrementing first makes the first handle 1, leaving 0 free.
    const int64_t handle = ++r.lastHandle;
    r.positions.emplace(handle, position);
    return handle;
}

void PositionHandles::remove(int64_t handle) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    r.positions.erase(handle);
}

bool PositionHandles::copy(int64_t handle, xiangqi::XiangqiPosition& out) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.positions.find(handle);
    if (it == r.positions.end()) return false;
    // Copied under the lock, so remove() cannot return midway and let the object be freed.
    it->second->copyTo(out);
    return true;
}

std::unique_lock<std::mutex> PositionHandles::lockForWriting() {
    return std::unique_lock<std::mutex>(registry().mutex);
}

}  // namespace stage2d
