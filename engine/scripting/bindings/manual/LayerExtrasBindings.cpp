#include "scripting/bindings/manual/LayerExtrasBindings.h"

#include <lua.hpp>

#include "scene/layer/LayerMultiplex.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"

namespace stage2d::bindings {

namespace {

constexpr const char* kCountMessage1 = "%s has wrong number of arguments: %d, was expecting %d\n";

// @script cc.LayerMultiplex:create
//   cc.LayerMultiplex:create(layer1: cc.Layer, layer2: cc.Layer, ...) -> cc.LayerMultiplex
//   Shows one of its layers at a time (switchTo(index)); values that are no layer are skipped; an
//   argument whose object no longer exists is an error.
// cc.LayerMultiplex:create(layer, ...): userdata arguments must be engine
// objects (anything else raises); objects that are not layers, and values that
// are not userdata, are skipped, so no other node is ever held as a layer.
int layerMultiplexCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc < 1) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        return luaL_error(L, kCountMessage1, "cc.LayerMultiplex:create", argc, 1);
#pragma GCC diagnostic pop
    }
    for (int i = 2; i <= argc + 1; ++i) {
        if (lua_type(L, i) == LUA_TUSERDATA && !luaval_is_usertype(L, i, "cc.Ref", 0))
            return luaL_error(L, "error in tolua_stage2d_LayerMultiplex_create \n");
    }
    if (const int gone = goneArgument(L)) return raiseGone(L, gone, "cc.LayerMultiplex:create");
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        Vector<Layer*> layers;
        for (int i = 2; i <= argc + 1; ++i) {
            if (lua_type(L, i) != LUA_TUSERDATA || !luaval_is_usertype(L, i, "cc.Layer", 0)) continue;
            if (auto* layer = proxyPointerAs<Layer>(tolua_tousertype(L, i, nullptr))) layers.pushBack(layer);
        }
        object_to_luaval(L, "cc.LayerMultiplex", LayerMultiplex::createWithArray(layers));
        return kPushed;
    });
    return finish(L, status, failure, "cc.LayerMultiplex:create", kCountMessage1, "cc.LayerMultiplex:create", argc, 1);
}

}  // namespace

void storeLayerExtraFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.LayerMultiplex", {{"create", layerMultiplexCreate}});
}

}  // namespace stage2d::bindings
