#include "game/xiangqi/EngineLock.h"

namespace stage2d::xiangqi {

std::recursive_mutex& engineLock() {
    // Made on first use, before any thread can take it.
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace stage2d::xiangqi
