#include "platform/desktop/ApplicationProtocol.h"

#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"

namespace stage2d {

ApplicationProtocol::~ApplicationProtocol() {
    // The script engine may still hold autoreleased objects: it goes first.
    ScriptEngineManager::destroyInstance();
    PoolManager::destroyInstance();
}

}  // namespace stage2d
