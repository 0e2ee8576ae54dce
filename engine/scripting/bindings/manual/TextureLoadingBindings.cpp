#include "scripting/bindings/manual/TextureLoadingBindings.h"

#include <memory>
#include <string>

#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/bindings/manual/HeldScriptFunction.h"
#include "scripting/bindings/manual/ReceiverGone.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/tolua/CollectorPause.h"

namespace stage2d::bindings {

namespace {

constexpr int kNothing = 0;
constexpr int kSelfGone = -1;

// Runs the handler with the texture (nil when loading failed) on the script
// engine's stack and lets it go, so each handler runs once. A request the
// cache never answers (it was stopped first) releases the handler with its
// last copy.
void deliverTexture(HeldScriptFunction& handler, Texture2D* texture) {
    LuaEngine* engine = LuaEngine::existingInstance();
    if (handler.handler() == 0 || engine == nullptr) return;
    LuaStack* stack = engine->getLuaStack();
    const CollectorPause pause(stack->getState());
    object_to_luaval(stack->getState(), "cc.Texture2D", texture);
    stack->executeFunctionByHandler(handler.handler(), 1);
    handler.release();
}

// @script cc.TextureCache:addImageAsync
//   obj:addImageAsync(path: string, handler: function)
//   calls handler(texture: cc.Texture2D or nil)
//   Loads the picture off the main thread; the handler runs once, on the main thread (at once for a
//   picture already cached or a missing file), with nil when the picture cannot be loaded.
// (path, handler): the handler is called at once for a cached texture or a
// missing file, else later from the scheduler's tick.
int textureCacheAddImageAsync(lua_State* L) {
    constexpr const char* kFunction = "lua_stage2d_TextureCache_addImageAsync";
    constexpr const char* kScriptName = "cc.TextureCache:addImageAsync";
    auto* cache = receiver<TextureCache>(L, "cc.TextureCache", kFunction);
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) {
        return luaL_error(L, "%s function of TextureCache has wrong number of arguments: %d, was expecting %d\n",
                          kScriptName, argc, 1);
    }
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        std::string path;
        if (!lua_isnil(L, 2) && !luaval_to_std_string(L, 2, &path, kScriptName)) return kNothing;
        if (receiverGone(L, cache)) return kSelfGone;
        // Referenced only now, so a refused call holds no function.
        auto held = std::make_shared<HeldScriptFunction>(toluafix_ref_function(L, 3, 0));
        cache->addImageAsync(path, [held](Texture2D* texture) { deliverTexture(*held, texture); });
        return kPushed;
    });
    if (status == kPushed || status == kNothing) return 0;
    if (status == kSelfGone) return raiseReceiverGone(L, kFunction);
    return finish(L, status, failure, kFunction, "%s has wrong number of arguments: %d, was expecting %d\n",
                  kScriptName, argc, 1);
}

}  // namespace

void storeTextureCacheFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.TextureCache", {{"addImageAsync", textureCacheAddImageAsync}});
}

}  // namespace stage2d::bindings
