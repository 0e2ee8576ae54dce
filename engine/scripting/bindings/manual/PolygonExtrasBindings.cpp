#include "scripting/bindings/manual/PolygonExtrasBindings.h"

#include <memory>
#include <new>
#include <string>

#include "scene/sprite/AutoPolygon.h"
#include "scene/sprite/PolygonInfo.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"

namespace stage2d::bindings {
namespace {

constexpr const char* kCountMessage3 = "%s has wrong number of arguments: %d, was expecting %d\n ";
constexpr const char* kPolygonType = "cc.PolygonInfo";

// @script cc.AutoPolygon:generatePolygon
//   cc.AutoPolygon:generatePolygon(file: string) -> cc.PolygonInfo
//   cc.AutoPolygon:generatePolygon(file: string, rect: {x, y, width, height}, epsilon: number,
//       threshold: number) -> cc.PolygonInfo
//   A mesh that follows the picture's opaque pixels (for cc.Sprite:create(mesh)); the last three are
//   optional from the right.
// file name [, Rect table [, epsilon [, threshold]]] -> a mesh the script owns.
int autoPolygonGeneratePolygon(lua_State* L) {
    constexpr const char* kFunction = "lua_stage2d_AutoPolygon_generatePolygon";
    constexpr const char* kScriptName = "cc.AutoPolygon:generatePolygon";
    const int argc = lua_gettop(L) - 1;
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        if (argc < 1 || argc > 4) return kWrongCount;
        std::string filename;
        Rect rect = Rect::ZERO;
        double epsilon = 2.0;
        double threshold = 0.05;
        bool raised = false;
        bool ok = luaval_to_std_string(L, 2, &filename, kScriptName);
        if (ok && argc >= 2) {
            ok = protectedConversion(L, 3, raised,
                                     [&](lua_State* S, int i) { return luaval_to_rect(S, i, &rect, kScriptName); });
        }
        if (raised) return kRaised;
        if (ok && argc >= 3) ok = luaval_to_number(L, 4, &epsilon, kScriptName);
        if (ok && argc >= 4) ok = luaval_to_number(L, 5, &threshold, kScriptName);
        if (!ok) return kInvalidArguments;
        std::unique_ptr<PolygonInfo> mesh(new (std::nothrow) PolygonInfo());
        if (!mesh) {
            lua_pushnil(L);
            return kPushed;
        }
        *mesh =
            AutoPolygon::generatePolygon(filename, rect, static_cast<float>(epsilon), static_cast<float>(threshold));
        // From here the script's collector owns it.
        PolygonInfo* owned = mesh.release();
        tolua_pushusertype(L, owned, getLuaTypeName(owned, kPolygonType));
        tolua_register_gc(L, lua_gettop(L));
        return kPushed;
    });
    return finish(L, status, failure, kFunction, kCountMessage3, kScriptName, argc, 1);
}

// Field getters receive the object; setters the object and the value.
int polygonInfoGetRect(lua_State* L) {
    auto* mesh = receiver<PolygonInfo>(L, kPolygonType, "lua_stage2d_PolygonInfo_getRect");
    rect_to_luaval(L, mesh->getRect());
    return 1;
}

// A value that is not a table stores the zero rectangle.
int polygonInfoSetRect(lua_State* L) {
    auto* mesh = receiver<PolygonInfo>(L, kPolygonType, "lua_stage2d_PolygonInfo_setRect");
    Rect rect = Rect::ZERO;
    if (!luaval_to_rect(L, 2, &rect, "cc.PolygonInfo.rect")) rect = Rect::ZERO;
    checkAlive(L, 1, mesh, "lua_stage2d_PolygonInfo_setRect");
    mesh->setRect(rect);
    return 0;
}

int polygonInfoGetFilename(lua_State* L) {
    auto* mesh = receiver<PolygonInfo>(L, kPolygonType, "lua_stage2d_PolygonInfo_getFilename");
    pushString(L, mesh->getFilename());
    return 1;
}

// nil stores the empty name.
int polygonInfoSetFilename(lua_State* L) {
    auto* mesh = receiver<PolygonInfo>(L, kPolygonType, "lua_stage2d_PolygonInfo_setFilename");
    size_t length = 0;
    const char* text = lua_isstring(L, 2) ? lua_tolstring(L, 2, &length) : nullptr;
    mesh->setFilename(text ? std::string(text, length) : std::string());
    return 0;
}

}  // namespace

void storePolygonExtraFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.AutoPolygon", {{"generatePolygon", autoPolygonGeneratePolygon}});
    luaL_getmetatable(L, kPolygonType); /* ... mt */
    if (lua_istable(L, -1)) {
        tolua_variable(L, "rect", polygonInfoGetRect, polygonInfoSetRect);
        tolua_variable(L, "filename", polygonInfoGetFilename, polygonInfoSetFilename);
    }
    lua_pop(L, 1); /* ... */
}

}  // namespace stage2d::bindings
