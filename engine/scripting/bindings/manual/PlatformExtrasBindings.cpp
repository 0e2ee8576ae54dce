#include "scripting/bindings/manual/PlatformExtrasBindings.h"

#include <vector>

#include "core/base/Touch.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/GLView.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/lua/tolua/CollectorPause.h"

namespace stage2d::bindings {

namespace {

// Count message 2 of the hand-written functions.
int wrongCount(lua_State* L, const char* scriptName, int argc, int expected) {
    return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d \n", scriptName, argc, expected);
}

// @script cc.Application:isIOS64bit cc.Application:is64BitIOSDevice
//   obj:isIOS64bit() -> boolean
//   Whether the program runs on a 64-bit handheld; false on the desktop.
int applicationIsIOS64bit(lua_State* L) {
    auto* self = receiver<Application>(L, "cc.Application", "lua_stage2d_Application_isIOS64bit");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount(L, "cc.Application:isIOS64bit", argc, 0);
    const auto platform = static_cast<int>(self->getTargetPlatform());
    // The two 64-bit handheld platforms; the desktop is neither.
    lua_pushboolean(L, platform == 4 || platform == 5);
    return 1;
}

int applicationIs64BitIOSDevice(lua_State* L) {
    auto* self = receiver<Application>(L, "cc.Application", "lua_stage2d_Application_is64BitIOSDevice");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount(L, "cc.Application:is64BitIOSDevice", argc, 0);
    (void)self->getTargetPlatform();
    lua_pushboolean(L, 0);
    return 1;
}

// @script cc.GLView:getAllTouches
//   obj:getAllTouches() -> {cc.Touch, ...}
//   The touches under way (the mouse gives at most one, while its left button is down).
int glViewGetAllTouches(lua_State* L) {
    auto* self = receiver<GLView>(L, "cc.GLView", "lua_stage2d_GLView_getAllTouches");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount(L, "cc.GLView:getAllTouches", argc, 0);
    std::vector<Touch*> touches = self->getAllTouches();
    // Plain pointers to touches the view holds: no collector step (and so no
    // finalizer ending a touch) until each has its proxy.
    const CollectorPause pause(L);
    lua_createtable(L, static_cast<int>(touches.size()), 0); /* touches */
    lua_Integer index = 1;
    for (Touch* touch : touches) {
        if (touch == nullptr) continue;
        object_to_luaval(L, "cc.Touch", touch);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

}  // namespace

void storePlatformExtraFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.Application",
                        {{"isIOS64bit", applicationIsIOS64bit}, {"is64BitIOSDevice", applicationIs64BitIOSDevice}});
    storeClassFunctions(L, "cc.GLView", {{"getAllTouches", glViewGetAllTouches}});
}

}  // namespace stage2d::bindings
