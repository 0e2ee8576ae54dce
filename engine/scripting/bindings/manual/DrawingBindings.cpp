#include "scripting/bindings/manual/DrawingBindings.h"

#include <lua.hpp>

#include <cstddef>
#include <limits>
#include <vector>

#include "effects/particles/ParticleBatchNode.h"
#include "effects/particles/ParticleSystem.h"
#include "foundation/base/NumberConversions.h"
#include "lua_stage2d_AtlasNode_auto.h"
#include "lua_stage2d_DrawNode_auto.h"
#include "lua_stage2d_Layers_auto.h"
#include "lua_stage2d_MotionStreak_auto.h"
#include "lua_stage2d_Particles_auto.h"
#include "lua_stage2d_Sprite_auto.h"
#include "scene/draw/DrawNode.h"
#include "scene/layer/LayerColor.h"
#include "scene/node/AtlasNode.h"
#include "scene/sprite/Sprite.h"
#include "scene/sprite/SpriteBatchNode.h"
#include "scene/streak/MotionStreak.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"

namespace stage2d::bindings {

namespace {

constexpr const char* kCountMessage1 = "%s has wrong number of arguments: %d, was expecting %d\n";
constexpr const char* kCountMessage2 = "%s has wrong number of arguments: %d, was expecting %d \n";

int wrongCount(lua_State* L, const char* format, const char* scriptName, int argc, int expected) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return luaL_error(L, format, scriptName, argc, expected);
#pragma GCC diagnostic pop
}

// A count converted as an unsigned 32-bit integer; anything but a number is 0.
unsigned int countAt(lua_State* L, int index) {
    unsigned int count = 0;
    if (lua_type(L, index) != LUA_TNUMBER || !luaval_to_uint32(L, index, &count)) return 0;
    return count;
}

// Entries 1 .. count of the point table at `index`, each a table whose x and
// y are read (a missing field is 0), into a buffer the script state owns (so
// that nothing leaks when a later step raises). Null when an entry is not a
// table, the table cannot hold that many entries, or the count is beyond what
// any drawing function takes (a length from __len can be anything).
Vec2* readPoints(lua_State* L, int index, std::size_t count) {
    if (!lua_istable(L, index) || count > std::numeric_limits<unsigned int>::max()) return nullptr;
    // Without a metatable the missing entries are nil: no buffer is needed to
    // find that out.
    if (!lua_getmetatable(L, index)) {
        if (count > lua_rawlen(L, index)) return nullptr;
    } else {
        lua_pop(L, 1);
    }
    auto* points = static_cast<Vec2*>(lua_newuserdata(L, count * sizeof(Vec2)));
    for (std::size_t i = 0; i < count; ++i) {
        lua_geti(L, index, static_cast<lua_Integer>(i) + 1);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 2);
            return nullptr;
        }
        lua_getfield(L, -1, "x");
        lua_getfield(L, -2, "y");
        points[i] = Vec2(static_cast<float>(lua_tonumber(L, -2)), static_cast<float>(lua_tonumber(L, -1)));
        lua_pop(L, 3);
    }
    // The buffer stays on the stack, below everything the function reads later.
    lua_replace(L, index);
    return points;
}

DrawNode* drawNode(lua_State* L, const char* functionName) {
    return receiver<DrawNode>(L, "cc.DrawNode", functionName);
}

// @script cc.DrawNode:drawPolygon
//   obj:drawPolygon(points: {{x, y}, ...}, count: integer, fill: {r, g, b, a} (0-1), borderWidth: number,
//       border: {r, g, b, a} (0-1))
//   A filled polygon of the first `count` points with a border.
// drawPolygon(points, count, fill colour, border width, border colour)
int drawPolygon(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    const int count = argc == 5 ? truncateToInt32(lua_tonumber(L, 3)) : 0;
    if (argc != 5 || count == 0) return wrongCount(L, kCountMessage1, "cc.DrawNode:drawPolygon", argc, 5);
    if (count < 0) return 0;
    Vec2* points = readPoints(L, 2, static_cast<std::size_t>(count));
    if (!points) return 0;
    Color4F fill;
    Color4F border;
    if (!luaval_to_color4f(L, 4, &fill, "cc.DrawNode:drawPolygon")) return 0;
    const auto width = static_cast<float>(lua_tonumber(L, 5));
    if (!luaval_to_color4f(L, 6, &border, "cc.DrawNode:drawPolygon")) return 0;
    drawNode(L, "tolua_stage2d_DrawNode_drawPolygon")->drawPolygon(points, count, fill, width, border);
    return 0;
}

// @script cc.DrawNode:drawSolidPoly
//   obj:drawSolidPoly(points: {{x, y}, ...}, count: integer, colour: {r, g, b, a} (0-1))
// drawSolidPoly(points, count, colour)
int drawSolidPoly(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    const unsigned int count = argc == 3 ? countAt(L, 3) : 0;
    if (argc != 3 || count == 0) return wrongCount(L, kCountMessage2, "cc.DrawNode:drawSolidPoly", argc, 3);
    Vec2* points = readPoints(L, 2, count);
    if (!points) return 0;
    Color4F colour;
    if (!luaval_to_color4f(L, 4, &colour, "cc.DrawNode:drawSolidPoly")) return 0;
    drawNode(L, "tolua_stage2d_DrawNode_drawSolidPoly")->drawSolidPoly(points, count, colour);
    return 0;
}

// @script cc.DrawNode:drawPoly
//   obj:drawPoly(points: {{x, y}, ...}, count: integer, closed: boolean, colour: {r, g, b, a} (0-1))
//   The outline through the points (back to the first when closed).
// drawPoly(points, count, closed, colour)
int drawPoly(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    const unsigned int count = argc == 4 ? countAt(L, 3) : 0;
    if (argc != 4 || count == 0) return wrongCount(L, kCountMessage2, "cc.DrawNode:drawPoly", argc, 4);
    Vec2* points = readPoints(L, 2, count);
    if (!points) return 0;
    bool closed = false;
    Color4F colour;
    if (!luaval_to_boolean(L, 4, &closed, "cc.DrawNode:drawPoly")) return 0;
    if (!luaval_to_color4f(L, 5, &colour, "cc.DrawNode:drawPoly")) return 0;
    drawNode(L, "tolua_stage2d_DrawNode_drawPoly")->drawPoly(points, count, closed, colour);
    return 0;
}

// @script cc.DrawNode:drawPoints
//   obj:drawPoints(points: {{x, y}, ...}, count: integer, colour: {r, g, b, a} (0-1))
//   obj:drawPoints(points: {{x, y}, ...}, count: integer, pointSize: number, colour: {r, g, b, a} (0-1))
// drawPoints(points, count, colour) or (points, count, point size, colour)
int drawPoints(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    const unsigned int count = argc == 3 || argc == 4 ? countAt(L, 3) : 0;
    if (count == 0) return wrongCount(L, kCountMessage2, "cc.DrawNode:drawPoints", argc, 3);
    Vec2* points = readPoints(L, 2, count);
    if (!points) return 0;
    Color4F colour;
    if (argc == 4) {
        const auto size = static_cast<float>(lua_tonumber(L, 4));
        if (!luaval_to_color4f(L, 5, &colour, "cc.DrawNode:drawPoints")) return 0;
        drawNode(L, "tolua_stage2d_DrawNode_drawPoints")->drawPoints(points, count, size, colour);
        return 0;
    }
    if (!luaval_to_color4f(L, 4, &colour, "cc.DrawNode:drawPoints")) return 0;
    drawNode(L, "tolua_stage2d_DrawNode_drawPoints")->drawPoints(points, count, colour);
    return 0;
}

// @script cc.DrawNode:drawCardinalSpline
//   obj:drawCardinalSpline(points: {{x, y}, ...}, tension: number, segments: integer, colour: {r, g, b, a} (0-1))
//   The curve through the points in that many straight segments; tension 0 is the Catmull-Rom curve.
// @script cc.DrawNode:drawCatmullRom
//   obj:drawCatmullRom(points: {{x, y}, ...}, segments: integer, colour: {r, g, b, a} (0-1))
// The spline functions: the point table, the tension (cardinal only), the
// segment count and the colour; the engine is called when all convert.
int drawSpline(lua_State* L, bool cardinal) {
    const char* scriptName = cardinal ? "cc.DrawNode:drawCardinalSpline" : "cc.DrawNode:drawCatmullRom";
    const char* functionName =
        cardinal ? "tolua_stage2d_DrawNode_drawCardinalSpline" : "tolua_stage2d_DrawNode_drawCatmullRom";
    const int expected = cardinal ? 4 : 3;
    const int argc = lua_gettop(L) - 1;
    if (argc != expected) return wrongCount(L, kCountMessage2, scriptName, argc, expected);
    if (!lua_istable(L, 2)) return 0;
    const lua_Integer length = luaL_len(L, 2);
    const auto count = static_cast<std::size_t>(length > 0 ? length : 0);
    const Vec2* points = readPoints(L, 2, count);
    if (!points) return 0;
    int next = 3;
    double tension = 0.5;
    if (cardinal && !luaval_to_number(L, next++, &tension, scriptName)) return 0;
    unsigned int segments = 0;
    Color4F colour;
    if (!luaval_to_uint32(L, next++, &segments, scriptName)) return 0;
    if (!luaval_to_color4f(L, next, &colour, scriptName)) return 0;
    // Everything that can raise is done before the list exists.
    DrawNode* self = drawNode(L, functionName);
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        const std::vector<Vec2> list(points, points + count);
        self->drawCardinalSpline(list, static_cast<float>(tension), segments, colour);
        return kPushed;
    });
    if (status == kPushed) return 0;
    return finish(L, status, failure, functionName, kCountMessage2, scriptName, argc, expected);
}

int drawCardinalSpline(lua_State* L) { return drawSpline(L, true); }
int drawCatmullRom(lua_State* L) { return drawSpline(L, false); }

// @script cc.DrawNode:setBlendFunc cc.Sprite:setBlendFunc cc.LayerColor:setBlendFunc
// @script cc.SpriteBatchNode:setBlendFunc cc.AtlasNode:setBlendFunc cc.ParticleSystem:setBlendFunc
// @script cc.ParticleBatchNode:setBlendFunc cc.MotionStreak:setBlendFunc
//   obj:setBlendFunc(blend: {src, dst}) -> self
//   obj:setBlendFunc(src: integer, dst: integer) -> self
//   GL blend factors (gl.ONE, gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA, ...).
// setBlendFunc(src, dst) of class T; other counts go to the generated form.
template <class T>
int setBlendFunc(lua_State* L, const char* luaType, const char* scriptName, const char* functionName,
                 lua_CFunction generated) {
    if (lua_gettop(L) != 3) return generated(L);
    int source = 0;
    int destination = 0;
    if (!luaval_to_int32(L, 2, &source, scriptName) || !luaval_to_int32(L, 3, &destination, scriptName)) return 0;
    receiver<T>(L, luaType, functionName)
        ->setBlendFunc(BlendFunc{static_cast<uint32_t>(source), static_cast<uint32_t>(destination)});
    return 0;
}

int drawNodeSetBlendFunc(lua_State* L) {
    return setBlendFunc<DrawNode>(L, "cc.DrawNode", "cc.DrawNode:setBlendFunc", "tolua_stage2d_DrawNode_setBlendFunc",
                                  lua_stage2d_DrawNode_setBlendFunc);
}
int spriteSetBlendFunc(lua_State* L) {
    return setBlendFunc<Sprite>(L, "cc.Sprite", "cc.Sprite:setBlendFunc", "tolua_stage2d_Sprite_setBlendFunc",
                                lua_stage2d_Sprite_setBlendFunc);
}
int layerColorSetBlendFunc(lua_State* L) {
    return setBlendFunc<LayerColor>(L, "cc.LayerColor", "cc.LayerColor:setBlendFunc",
                                    "tolua_stage2d_LayerColor_setBlendFunc", lua_stage2d_LayerColor_setBlendFunc);
}
int spriteBatchNodeSetBlendFunc(lua_State* L) {
    return setBlendFunc<SpriteBatchNode>(L, "cc.SpriteBatchNode", "cc.SpriteBatchNode:setBlendFunc",
                                         "tolua_stage2d_SpriteBatchNode_setBlendFunc",
                                         lua_stage2d_SpriteBatchNode_setBlendFunc);
}
int motionStreakSetBlendFunc(lua_State* L) {
    return setBlendFunc<MotionStreak>(L, "cc.MotionStreak", "cc.MotionStreak:setBlendFunc",
                                      "tolua_stage2d_MotionStreak_setBlendFunc", lua_stage2d_MotionStreak_setBlendFunc);
}
int atlasNodeSetBlendFunc(lua_State* L) {
    return setBlendFunc<AtlasNode>(L, "cc.AtlasNode", "cc.AtlasNode:setBlendFunc",
                                   "tolua_stage2d_AtlasNode_setBlendFunc", lua_stage2d_AtlasNode_setBlendFunc);
}
int particleSystemSetBlendFunc(lua_State* L) {
    return setBlendFunc<ParticleSystem>(L, "cc.ParticleSystem", "cc.ParticleSystem:setBlendFunc",
                                        "tolua_stage2d_ParticleSystem_setBlendFunc",
                                        lua_stage2d_ParticleSystem_setBlendFunc);
}
int particleBatchNodeSetBlendFunc(lua_State* L) {
    return setBlendFunc<ParticleBatchNode>(L, "cc.ParticleBatchNode", "cc.ParticleBatchNode:setBlendFunc",
                                           "tolua_stage2d_ParticleBatchNode_setBlendFunc",
                                           lua_stage2d_ParticleBatchNode_setBlendFunc);
}

}  // namespace

void storeDrawingFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.DrawNode",
                        {{"drawPolygon", drawPolygon},
                         {"drawSolidPoly", drawSolidPoly},
                         {"drawPoly", drawPoly},
                         {"drawCardinalSpline", drawCardinalSpline},
                         {"drawCatmullRom", drawCatmullRom},
                         {"drawPoints", drawPoints},
                         {"setBlendFunc", drawNodeSetBlendFunc}});
    storeClassFunctions(L, "cc.Sprite", {{"setBlendFunc", spriteSetBlendFunc}});
    storeClassFunctions(L, "cc.LayerColor", {{"setBlendFunc", layerColorSetBlendFunc}});
    storeClassFunctions(L, "cc.SpriteBatchNode", {{"setBlendFunc", spriteBatchNodeSetBlendFunc}});
    storeClassFunctions(L, "cc.AtlasNode", {{"setBlendFunc", atlasNodeSetBlendFunc}});
    storeClassFunctions(L, "cc.ParticleSystem", {{"setBlendFunc", particleSystemSetBlendFunc}});
    storeClassFunctions(L, "cc.ParticleBatchNode", {{"setBlendFunc", particleBatchNodeSetBlendFunc}});
    storeClassFunctions(L, "cc.MotionStreak", {{"setBlendFunc", motionStreakSetBlendFunc}});
}

}  // namespace stage2d::bindings
