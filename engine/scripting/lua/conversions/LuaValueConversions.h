/*
 * Declares the free functions through which native code reads its arguments from a Lua stack and
 * puts its results back on it. A reader writes through its output pointer and answers with a bool,
 * so callers test that answer before they use the output. A pusher returns nothing; its value is
 * left on top of the stack. The functions share no state declared here: what passes between them
 * and their callers is the Lua stack and the output objects, which the caller supplies.
 */
#pragma once
// Conversions between Lua values and the engine's scalars and small records.
// From Lua: (L, absolute index, output, script name) -> bool; they never raise
// and leave the stack as they found it. To Lua: push exactly one value.

#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "foundation/base/FontDefinition.h"
#include "foundation/base/Types.h"
#include "foundation/math/AffineTransform.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Quaternion.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"
#include "foundation/math/Vec4.h"

// The index has to be absolute because a relative one such as -1 names a different slot as soon as
// something is pushed. A double holds integers exactly only up to 2^53: 9007199254740993 comes out
// as 9007199254740992.
bool luaval_to_number(lua_State* L, int lo, double* outValue, const char* funcName = "");
bool luaval_to_int32(lua_State* L, int lo, int* outValue, const char* funcName = "");
bool luaval_to_uint32(lua_State* L, int lo, unsigned int* outValue, const char* funcName = "");
bool luaval_to_ushort(lua_State* L, int lo, unsigned short* outValue, const char* funcName = "");
bool luaval_to_uint16(lua_State* L, int lo, uint16_t* outValue, const char* funcName = "");
// The width of long depends on the platform: 64 bits on 64-bit Linux and macOS, 32 on Windows.
// Code that needs 64 bits everywhere takes the long long form.
bool luaval_to_long(lua_State* L, int lo, long* outValue, const char* funcName = "");
bool luaval_to_long_long(lua_State* L, int lo, long long* outValue, const char* funcName = "");
bool luaval_to_ssize(lua_State* L, int lo, ssize_t* outValue, const char* funcName = "");
bool luaval_to_ulong(lua_State* L, int lo, unsigned long* outValue, const char* funcName = "");
// Two separate answers: the return value tells whether the conversion worked, *outValue which
// boolean it gave.
bool luaval_to_boolean(lua_State* L, int lo, bool* outValue, const char* funcName = "");
// The std::string owns its characters, so the result outlives the Lua value, unlike a pointer from
// lua_tostring.
bool luaval_to_std_string(lua_State* L, int lo, std::string* outValue, const char* funcName = "");

bool luaval_to_vec2(lua_State* L, int lo, stage2d::Vec2* outValue, const char* funcName = "");
bool luaval_to_vec3(lua_State* L, int lo, stage2d::Vec3* outValue, const char* funcName = "");
bool luaval_to_vec4(lua_State* L, int lo, stage2d::Vec4* outValue, const char* funcName = "");
bool luaval_to_quaternion(lua_State* L, int lo, stage2d::Quaternion* outValue, const char* funcName = "");
bool luaval_to_size(lua_State* L, int lo, stage2d::Size* outValue, const char* funcName = "");
bool luaval_to_rect(lua_State* L, int lo, stage2d::Rect* outValue, const char* funcName = "");
bool luaval_to_color3b(lua_State* L, int lo, stage2d::Color3B* outValue, const char* funcName = "");
bool luaval_to_color4b(lua_State* L, int lo, stage2d::Color4B* outValue, const char* funcName = "");
bool luaval_to_color4f(lua_State* L, int lo, stage2d::Color4F* outValue, const char* funcName = "");
bool luaval_to_blendfunc(lua_State* L, int lo, stage2d::BlendFunc* outValue, const char* funcName = "");
bool luaval_to_affinetransform(lua_State* L, int lo, stage2d::AffineTransform* outValue, const char* funcName = "");
// A system-font style table ("fontName", "fontSize", alignments, fill colour,
// dimensions, shadow and stroke keys); shadow and stroke are off unless their
// switches say otherwise, and a missing name is "Arial" at size 32.
bool luaval_to_fontdefinition(lua_State* L, int lo, stage2d::FontDefinition* outValue, const char* funcName = "");
bool luaval_to_mat4(lua_State* L, int lo, stage2d::Mat4* outValue, const char* funcName = "");

// The caller frees *points with delete[].
bool luaval_to_array_of_vec2(lua_State* L, int lo, stage2d::Vec2** points, int* numPoints, const char* funcName = "");
// The vector owns its elements, so there is nothing to free, unlike with the array form above.
bool luaval_to_std_vector_vec2(lua_State* L, int lo, std::vector<stage2d::Vec2>* ret, const char* funcName = "");
bool luaval_to_std_vector_vec3(lua_State* L, int lo, std::vector<stage2d::Vec3>* ret, const char* funcName = "");

// Each push needs a free stack slot; a loop that leaves many results on the stack has to reserve
// room with lua_checkstack first.
void vec2_to_luaval(lua_State* L, const stage2d::Vec2& vec2);
void vec3_to_luaval(lua_State* L, const stage2d::Vec3& vec3);
void vec4_to_luaval(lua_State* L, const stage2d::Vec4& vec4);
void quaternion_to_luaval(lua_State* L, const stage2d::Quaternion& inValue);
void size_to_luaval(lua_State* L, const stage2d::Size& sz);
void rect_to_luaval(lua_State* L, const stage2d::Rect& rt);
void color3b_to_luaval(lua_State* L, const stage2d::Color3B& cc);
void color4b_to_luaval(lua_State* L, const stage2d::Color4B& cc);
void color4f_to_luaval(lua_State* L, const stage2d::Color4F& cc);
void blendfunc_to_luaval(lua_State* L, const stage2d::BlendFunc& func);
void fontdefinition_to_luaval(lua_State* L, const stage2d::FontDefinition& definition);
void affinetransform_to_luaval(lua_State* L, const stage2d::AffineTransform& inValue);
void mat4_to_luaval(lua_State* L, const stage2d::Mat4& mat);
// A bare pointer carries no length, so count must not exceed the elements behind pt. A std::vector
// of Vec2 can be passed as its data() and size().
void points_to_luaval(lua_State* L, const stage2d::Vec2* pt, int count);
void std_vector_vec3_to_luaval(lua_State* L, const std::vector<stage2d::Vec3>& inValue);
