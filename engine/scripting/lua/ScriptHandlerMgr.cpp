/*
 * Keeps a list of (type, function id) pairs for each object address and hands an id to the script
 * engine for release when its pair is removed. addObjectHandler removes before it adds, so a
 * second registration replaces the first, while addCustomHandler appends under a fresh number. The
 * object is only a key and is not retained, so its handlers must be removed before another object
 * can take the same address.
 */
#include "scripting/lua/ScriptHandlerMgr.h"

#include <algorithm>

#include "scripting/lua/LuaEngine.h"

namespace stage2d {

ScriptHandlerMgr* ScriptHandlerMgr::s_instance = nullptr;

namespace {

// Does nothing when no engine exists; a handler dropped then is only forgotten by the registry.
void releaseHandler(int handler) {
    if (LuaEngine* engine = LuaEngine::existingInstance()) engine->removeScriptHandler(handler);
}

}  // namespace

ScriptHandlerMgr* ScriptHandlerMgr::getInstance() {
    if (s_instance == nullptr) s_instance = new ScriptHandlerMgr();
    return s_instance;
}

void ScriptHandlerMgr::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

void ScriptHandlerMgr::addObjectHandler(void* object, int handler, HandlerType handlerType) {
    if (object == nullptr) return;
    removeObjectHandler(object, handlerType);
    _mapObjectHandlers[object].emplace_back(handlerType, handler);
}

void ScriptHandlerMgr::removeObjectHandler(void* object, HandlerType handlerType) {
    if (object == nullptr) return;
    const auto found = _mapObjectHandlers.find(object);
    if (found == _mapObjectHandlers.end()) return;
    auto& pairs = found->second;
    const auto pair = std::find_if(pairs.begin(), pairs.end(),
                                   [handlerType](const HandlerPair& p) { return p.first == handlerType; });
    if (pair == pairs.end()) return;
    // The id is copied out and its pair erased before the release, so code that runs during the
    // release finds the registry already without this handler.
    const int handler = pair->second;
    pairs.erase(pair);
    releaseHandler(handler);
}

int ScriptHandlerMgr::getObjectHandler(void* object, HandlerType handlerType) const {
    if (object == nullptr) return 0;
    const auto found = _mapObjectHandlers.find(object);
    if (found == _mapObjectHandlers.end()) return 0;
    for (const HandlerPair& pair : found->second)
        if (pair.first == handlerType) return pair.second;
    return 0;
}

void ScriptHandlerMgr::removeObjectAllHandlers(void* object) {
    if (object == nullptr) return;
    const auto found = _mapObjectHandlers.find(object);
    if (found == _mapObjectHandlers.end()) return;
    // Taken out first: releasing may run code that registers again.
    const std::vector<HandlerPair> pairs = std::move(found->second);
    _mapObjectHandlers.erase(found);
    for (const HandlerPair& pair : pairs) releaseHandler(pair.second);
}

ScriptHandlerMgr::HandlerType ScriptHandlerMgr::addCustomHandler(void* object, int handler) {
    auto& pairs = _mapObjectHandlers[object];
    int type = static_cast<int>(HandlerType::EVENT_CUSTOM_BEGAN);
    // An object holding BEGAN and BEGAN + 1 gets BEGAN + 2, even if BEGAN itself was removed
    // meanwhile: gaps below the highest type are not refilled. Types below BEGAN leave the start
    // value as it is.
    for (const HandlerPair& pair : pairs) type = std::max(type, static_cast<int>(pair.first) + 1);
    pairs.emplace_back(static_cast<HandlerType>(type), handler);
    return static_cast<HandlerType>(type);
}

}  // namespace stage2d
