// Module "cc.DrawPrimitives": the immediate drawing functions for scripts,
// called with a dot from inside a GLNode's draw handler. Arguments are tested
// first; a failed test raises the argument error naming the function.

#include <lua.hpp>

#include <algorithm>
#include <vector>

#include "foundation/base/NumberConversions.h"
#include "scene/draw/DrawPrimitives.h"
#include "scripting/bindings/manual/internal/ArgumentChecks.h"
#include "scripting/bindings/manual/internal/GLRegistration.h"
#include "scripting/lua/conversions/LuaValueConversions.h"
#include "scripting/lua/tolua/tolua.h"

namespace stage2d::bindings {

namespace {

float floatAt(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

// A negative or NaN count is no points at all, not a wrapped count of billions.
unsigned int countAt(lua_State* L, int index) {
    return static_cast<unsigned int>(std::max(0, truncateToInt32(lua_tonumber(L, index))));
}

// The reader pushes each key before it reads the field, so a position relative
// to the top would name the key instead of the table: it gets an absolute one.
Vec2 pointAt(lua_State* L, int index) {
    Vec2 point;
    luaval_to_vec2(L, lua_absindex(L, index), &point);
    return point;
}

// The first `count` points of the list at position 1, in a buffer the script
// state owns (on top of the stack; a raised error frees it). The buffer grows
// with the entries the list really has, so a count past its end costs no more
// than the list itself before the entry that is not a table raises the
// function's argument error.
const Vec2* countedPoints(lua_State* L, unsigned int count, const char* name) {
    constexpr unsigned int kFirstCapacity = 64;
    unsigned int capacity = std::min(count, kFirstCapacity);
    auto* points = static_cast<Vec2*>(lua_newuserdata(L, static_cast<std::size_t>(capacity) * sizeof(Vec2)));
    const int buffer = lua_gettop(L);
    for (unsigned int i = 0; i < count; ++i) {
        lua_geti(L, 1, static_cast<lua_Integer>(i) + 1);
        if (!lua_istable(L, -1)) {
            argumentError(L, 1, "table of points", name);
            return nullptr;
        }
        if (i == capacity) {
            capacity = count - capacity < capacity ? count : capacity * 2;
            auto* grown = static_cast<Vec2*>(lua_newuserdata(L, static_cast<std::size_t>(capacity) * sizeof(Vec2)));
            std::copy(points, points + i, grown);
            points = grown;
            lua_replace(L, buffer);
        }
        points[i] = pointAt(L, -1);
        lua_settop(L, buffer);
    }
    return points;
}

// Every point of the list at position 1; false when an entry is not a table.
bool listedPoints(lua_State* L, std::vector<Vec2>* out) {
    Vec2* points = nullptr;
    int count = 0;
    if (!luaval_to_array_of_vec2(L, 1, &points, &count)) return false;
    out->assign(points, points + count);
    delete[] points;
    return true;
}

int drawPoint(lua_State* L) {
    checkArguments(L, 1, "t", "drawPoint");
    DrawPrimitives::drawPoint(pointAt(L, 1));
    return 0;
}

int drawPoints(lua_State* L) {
    checkArguments(L, 1, "tn", "drawPoints");
    const unsigned int count = countAt(L, 2);
    if (count == 0) return 0;
    DrawPrimitives::drawPoints(countedPoints(L, count, "drawPoints"), count);
    return 0;
}

int drawLine(lua_State* L) {
    checkArguments(L, 1, "tt", "drawLine");
    DrawPrimitives::drawLine(pointAt(L, 1), pointAt(L, 2));
    return 0;
}

int drawRect(lua_State* L) {
    checkArguments(L, 1, "tt", "drawRect");
    DrawPrimitives::drawRect(pointAt(L, 1), pointAt(L, 2));
    return 0;
}

int drawSolidRect(lua_State* L) {
    checkArguments(L, 1, "ttt", "drawSolidRect");
    Color4F colour;
    if (!luaval_to_color4f(L, 3, &colour)) return 0;
    DrawPrimitives::drawSolidRect(pointAt(L, 1), pointAt(L, 2), colour);
    return 0;
}

int drawPoly(lua_State* L) {
    checkArguments(L, 1, "tnb", "ccDrawPoly");
    const unsigned int count = countAt(L, 2);
    if (count == 0) return 0;
    DrawPrimitives::drawPoly(countedPoints(L, count, "ccDrawPoly"), count, lua_toboolean(L, 3) != 0);
    return 0;
}

int drawSolidPoly(lua_State* L) {
    checkArguments(L, 1, "tnt", "drawSolidPoly");
    const unsigned int count = countAt(L, 2);
    if (count == 0) return 0;
    const Vec2* points = countedPoints(L, count, "drawSolidPoly");
    Color4F colour;
    if (!luaval_to_color4f(L, 3, &colour)) return 0;
    DrawPrimitives::drawSolidPoly(points, count, colour);
    return 0;
}

int drawCircle(lua_State* L) {
    checkArguments(L, 1, "tnnnbNN", "drawCircle");
    const float scaleX = lua_isnone(L, 6) ? 1.0f : floatAt(L, 6);
    const float scaleY = lua_isnone(L, 7) ? 1.0f : floatAt(L, 7);
    DrawPrimitives::drawCircle(pointAt(L, 1), floatAt(L, 2), floatAt(L, 3), countAt(L, 4), lua_toboolean(L, 5) != 0,
                               scaleX, scaleY);
    return 0;
}

int drawSolidCircle(lua_State* L) {
    checkArguments(L, 1, "tnnnNN", "drawSolidCircle");
    const float scaleX = lua_isnone(L, 5) ? 1.0f : floatAt(L, 5);
    const float scaleY = lua_isnone(L, 6) ? 1.0f : floatAt(L, 6);
    DrawPrimitives::drawSolidCircle(pointAt(L, 1), floatAt(L, 2), floatAt(L, 3), countAt(L, 4), scaleX, scaleY);
    return 0;
}

int drawQuadBezier(lua_State* L) {
    checkArguments(L, 1, "tttn", "drawQuadBezier");
    DrawPrimitives::drawQuadBezier(pointAt(L, 1), pointAt(L, 2), pointAt(L, 3), countAt(L, 4));
    return 0;
}

int drawCubicBezier(lua_State* L) {
    checkArguments(L, 1, "ttttn", "drawCubicBezier");
    DrawPrimitives::drawCubicBezier(pointAt(L, 1), pointAt(L, 2), pointAt(L, 3), pointAt(L, 4), countAt(L, 5));
    return 0;
}

int drawCatmullRom(lua_State* L) {
    checkArguments(L, 1, "tn", "drawCatmullRom");
    const unsigned int segments = countAt(L, 2);
    std::vector<Vec2> points;
    if (listedPoints(L, &points)) DrawPrimitives::drawCatmullRom(points, segments);
    return 0;
}

int drawCardinalSpline(lua_State* L) {
    checkArguments(L, 1, "tnn", "drawCardinalSpline");
    const float tension = floatAt(L, 2);
    const unsigned int segments = countAt(L, 3);
    std::vector<Vec2> points;
    if (listedPoints(L, &points)) DrawPrimitives::drawCardinalSpline(points, tension, segments);
    return 0;
}

int drawColor4B(lua_State* L) {
    checkArguments(L, 1, "nnnn", "drawColor4B");
    const auto byteAt = [L](int index) { return lowBits<unsigned char>(truncateToInt32(lua_tonumber(L, index))); };
    DrawPrimitives::setDrawColor4B(byteAt(1), byteAt(2), byteAt(3), byteAt(4));
    return 0;
}

int drawColor4F(lua_State* L) {
    checkArguments(L, 1, "nnnn", "drawColor4F");
    DrawPrimitives::setDrawColor4F(floatAt(L, 1), floatAt(L, 2), floatAt(L, 3), floatAt(L, 4));
    return 0;
}

int setPointSize(lua_State* L) {
    checkArguments(L, 1, "n", "setPointSize");
    DrawPrimitives::setPointSize(floatAt(L, 1));
    return 0;
}

}  // namespace

void registerDrawPrimitivesModule(lua_State* L) {
    static const luaL_Reg functions[] = {
        {"drawPoint", drawPoint},
        {"drawPoints", drawPoints},
        {"drawLine", drawLine},
        {"drawRect", drawRect},
        {"drawSolidRect", drawSolidRect},
        {"drawPoly", drawPoly},
        {"drawSolidPoly", drawSolidPoly},
        {"drawCircle", drawCircle},
        {"drawSolidCircle", drawSolidCircle},
        {"drawQuadBezier", drawQuadBezier},
        {"drawCubicBezier", drawCubicBezier},
        {"drawCatmullRom", drawCatmullRom},
        {"drawCardinalSpline", drawCardinalSpline},
        {"drawColor4B", drawColor4B},
        {"drawColor4F", drawColor4F},
        {"setPointSize", setPointSize},
    };
    tolua_module(L, "DrawPrimitives", 0);
    tolua_beginmodule(L, "DrawPrimitives");
    for (const luaL_Reg& function : functions) tolua_function(L, function.name, function.func);
    tolua_endmodule(L);
}

}  // namespace stage2d::bindings
