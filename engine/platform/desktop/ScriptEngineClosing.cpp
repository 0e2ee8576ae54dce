#include "platform/desktop/ScriptEngineClosing.h"

#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "platform/desktop/DirectorHooks.h"

namespace stage2d {

void closeScriptEngine() {
    ScriptEngineManager::destroyInstance();
    // The pool first: what it frees may ask for the director once more.
    PoolManager::getInstance()->getCurrentPool()->clear();
    if (DirectorHooks* director = getDirectorHooks()) {
        director->end();
        director->mainLoop();
    }
}

}  // namespace stage2d
