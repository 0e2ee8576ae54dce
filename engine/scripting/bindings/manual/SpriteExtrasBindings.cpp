#include "scripting/bindings/manual/SpriteExtrasBindings.h"

#include <string>

#include "foundation/base/NumberConversions.h"
#include "renderer/texture/Texture2D.h"
#include "scene/sprite/PolygonInfo.h"
#include "scene/sprite/Sprite.h"
#include "scene/sprite/SpriteBatchNode.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/lua/tolua/CollectorPause.h"

namespace stage2d::bindings {

namespace {

constexpr const char* kCountMessage2 = "%s has wrong number of arguments: %d, was expecting %d \n";
constexpr const char* kCountMessage4 = "%s has wrong number of arguments: %d, was expecting %d";
constexpr const char* kPolygonType = "cc.PolygonInfo";

// The mesh of argument `index` when it is a live "cc.PolygonInfo" (or derived); null otherwise.
const PolygonInfo* polygonAt(lua_State* L, int index) {
    tolua_Error error;
    if (!tolua_isusertype(L, index, kPolygonType, 0, &error)) return nullptr;
    return static_cast<const PolygonInfo*>(tolua_tousertype(L, index, nullptr));
}

// @script cc.Sprite:create
//   cc.Sprite:create() -> cc.Sprite
//   cc.Sprite:create(file: string) -> cc.Sprite or nil
//   cc.Sprite:create(file: string, rect: {x, y, width, height}) -> cc.Sprite or nil
//   cc.Sprite:create(mesh: cc.PolygonInfo) -> cc.Sprite
//   A sprite showing the picture file (found through the search paths: the project's src/ and res/), or
//   the rectangle of it in pixels; with no argument, an empty sprite. A picture that cannot be loaded
//   gives nil and logs nothing.
// cc.Sprite:create() / (file) / (mesh) / (file, rect). A file name may be a
// string, a number or nil (the empty name); anything else, or a pair that
// does not convert, is a count error.
int spriteCreate(lua_State* L) {
    constexpr const char* kFunction = "lua_stage2d_Sprite_create";
    constexpr const char* kScriptName = "cc.Sprite:create";
    const int argc = lua_gettop(L) - 1;
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        Sprite* sprite = nullptr;
        if (argc == 0) {
            sprite = Sprite::create();
        } else if (argc == 1) {
            const int type = lua_type(L, 2);
            if (type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TNIL) {
                std::string filename;
                if (type != LUA_TNIL) filename = lua_tostring(L, 2);
                sprite = Sprite::create(filename);
            } else if (const PolygonInfo* info = polygonAt(L, 2)) {
                sprite = Sprite::create(*info);
            } else {
                return kWrongCount;
            }
        } else if (argc == 2) {
            std::string filename;
            Rect rect;
            if (!luaval_to_std_string(L, 2, &filename, kScriptName) || !luaval_to_rect(L, 3, &rect, kScriptName)) {
                return kWrongCount;
            }
            sprite = Sprite::create(filename, rect);
        } else {
            return kWrongCount;
        }
        object_to_luaval(L, "cc.Sprite", sprite);
        return kPushed;
    });
    return finish(L, status, failure, kFunction, kCountMessage4, kScriptName, argc, 2);
}

// Sprite functions that take one mesh: nil or any other value is an invalid argument.
template <class Apply>
int withPolygon(lua_State* L, const char* function, const char* scriptName, Apply apply) {
    Sprite* sprite = receiver<Sprite>(L, "cc.Sprite", function);
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return luaL_error(L, kCountMessage2, scriptName, argc, 1);
    const PolygonInfo* info = polygonAt(L, 2);
    Failure failure;
    const int status = info == nullptr ? kInvalidArguments : attempt(failure, [&]() -> int {
        // Reading the mesh may run script code (a ".c_instance" look-up).
        if (gone(L, 1, sprite)) return kReceiverGone;
        if (gone(L, 2, info)) return failure.lost(2);
        apply(sprite, *info);
        return kPushed;
    });
    return finish(L, status, failure, function, kCountMessage2, scriptName, argc, 1);
}

// @script cc.Sprite:initWithPolygon
//   obj:initWithPolygon(mesh: cc.PolygonInfo) -> boolean
// @script cc.Sprite:setPolygonInfo
//   obj:setPolygonInfo(mesh: cc.PolygonInfo) -> self
//   The mesh comes from cc.AutoPolygon:generatePolygon.
int spriteInitWithPolygon(lua_State* L) {
    return withPolygon(
        L, "lua_stage2d_Sprite_initWithPolygon", "cc.Sprite:initWithPolygon",
        [L](Sprite* sprite, const PolygonInfo& info) { tolua_pushboolean(L, sprite->initWithPolygon(info)); });
}

int spriteSetPolygonInfo(lua_State* L) {
    return withPolygon(L, "lua_stage2d_Sprite_setPolygonInfo", "cc.Sprite:setPolygonInfo",
                       [L](Sprite* sprite, const PolygonInfo& info) {
                           sprite->setPolygonInfo(info);
                           lua_pushvalue(L, 1);
                       });
}

// @script cc.SpriteBatchNode:getDescendants
//   obj:getDescendants() -> {cc.Sprite, ...}
//   The sprites the batch draws, in drawing order.
// The sprites the batch draws, in atlas order, as an array. The proxies hold
// no reference: the batch's child tree keeps the sprites alive. The batch's
// own list is walked while the proxies are made: the collector takes no step
// meanwhile, or a finalizer could change the list under the walk.
int batchGetDescendants(lua_State* L) {
    constexpr const char* kScriptName = "cc.SpriteBatchNode:getDescendants";
    auto* batch = receiver<SpriteBatchNode>(L, "cc.SpriteBatchNode", "lua_stage2d_SpriteBatchNode_getDescendants");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return luaL_error(L, kCountMessage2, kScriptName, argc, 0);
    const CollectorPause pause(L);
    lua_newtable(L);  // ... list
    lua_Integer next = 1;
    for (Sprite* sprite : batch->getDescendants()) {
        if (sprite == nullptr) continue;
        object_to_luaval(L, "cc.Sprite", sprite);  // ... list sprite
        lua_rawseti(L, -2, next++);                // ... list
    }
    return 1;
}

// @script cc.Texture2D:setTexParameters
//   obj:setTexParameters(minFilter: integer, magFilter: integer, wrapS: integer, wrapT: integer)
//   GL enumerators (gl.LINEAR, gl.NEAREST, gl.REPEAT, gl.CLAMP_TO_EDGE, ...).
// Filters and wraps as four GL enumerators; a missing number reads as 0.
int textureSetTexParameters(lua_State* L) {
    auto* texture = receiver<Texture2D>(L, "cc.Texture2D", "lua_stage2d_Texture2D_setTexParameters");
    const int argc = lua_gettop(L) - 1;
    if (argc != 4) {
        return luaL_error(
            L, "'setTexParameters' function of Texture2D wrong number of arguments: %d, was expecting %d\n", argc, 4);
    }
    auto enumerator = [L](int index) { return lowBits<GLuint>(truncateToUInt64(tolua_tonumber(L, index, 0))); };
    const Texture2D::TexParams params{enumerator(2), enumerator(3), enumerator(4), enumerator(5)};
    texture->setTexParameters(params);
    return 0;
}

}  // namespace

void storeSpriteExtraFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.Sprite",
                        {{"create", spriteCreate},
                         {"initWithPolygon", spriteInitWithPolygon},
                         {"setPolygonInfo", spriteSetPolygonInfo}});
    storeClassFunctions(L, "cc.SpriteBatchNode", {{"getDescendants", batchGetDescendants}});
    storeClassFunctions(L, "cc.Texture2D", {{"setTexParameters", textureSetTexParameters}});
}

}  // namespace stage2d::bindings
