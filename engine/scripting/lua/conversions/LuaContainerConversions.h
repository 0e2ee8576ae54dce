#pragma once
// Conversions between Lua tables and the engine's containers: the variant Value
// with its vectors and maps, standard vectors and maps, and vertex records.
// Conversions into containers add to the output; they never clear it.

#include <map>
#include <string>
#include <vector>

#include <lua.hpp>

#include "foundation/base/Types.h"
#include "foundation/base/Value.h"
#include "platform/PropertyList.h"

// Nested Lua tables convert into values to this depth, the outermost table
// counting as one. A deeper table, or one that contains itself, is refused:
// the conversion returns false instead of overflowing the C stack or running
// forever. Below the property-list limit, so that whatever converts can be
// written to a property list and read back.
inline constexpr int kMaxScriptTableDepth = 64;
static_assert(kMaxScriptTableDepth < stage2d::plist::kMaxNestingDepth);

// Values pushed to scripts keep their containers to this depth (everything a
// property list can hold); deeper containers are left out of their parent.
inline constexpr int kMaxPushedValueDepth = stage2d::plist::kMaxNestingDepth;

bool luaval_to_ccvalue(lua_State* L, int lo, stage2d::Value* ret, const char* funcName = "");
bool luaval_to_ccvaluevector(lua_State* L, int lo, stage2d::ValueVector* ret, const char* funcName = "");
bool luaval_to_ccvaluemap(lua_State* L, int lo, stage2d::ValueMap* ret, const char* funcName = "");
bool luaval_to_ccvaluemapintkey(lua_State* L, int lo, stage2d::ValueMapIntKey* ret, const char* funcName = "");
bool luavals_variadic_to_ccvaluevector(lua_State* L, int argc, stage2d::ValueVector* ret);

void ccvalue_to_luaval(lua_State* L, const stage2d::Value& inValue);
void ccvaluevector_to_luaval(lua_State* L, const stage2d::ValueVector& inValue);
void ccvaluemap_to_luaval(lua_State* L, const stage2d::ValueMap& inValue);
void ccvaluemapintkey_to_luaval(lua_State* L, const stage2d::ValueMapIntKey& inValue);

bool luaval_to_std_vector_string(lua_State* L, int lo, std::vector<std::string>* ret, const char* funcName = "");
bool luaval_to_std_vector_int(lua_State* L, int lo, std::vector<int>* ret, const char* funcName = "");
bool luaval_to_std_vector_float(lua_State* L, int lo, std::vector<float>* ret, const char* funcName = "");
bool luaval_to_std_vector_ushort(lua_State* L, int lo, std::vector<unsigned short>* ret, const char* funcName = "");
bool luaval_to_std_map_string_string(lua_State* L, int lo, std::map<std::string, std::string>* ret,
                                     const char* funcName = "");

void ccvector_std_string_to_luaval(lua_State* L, const std::vector<std::string>& inValue);
void ccvector_int_to_luaval(lua_State* L, const std::vector<int>& inValue);
void ccvector_float_to_luaval(lua_State* L, const std::vector<float>& inValue);
void ccvector_ushort_to_luaval(lua_State* L, const std::vector<unsigned short>& inValue);
void std_map_string_string_to_luaval(lua_State* L, const std::map<std::string, std::string>& inValue);

bool luaval_to_tex2f(lua_State* L, int lo, stage2d::Tex2F* outValue, const char* funcName = "");
bool luaval_to_v3f_c4b_t2f(lua_State* L, int lo, stage2d::V3F_C4B_T2F* outValue, const char* funcName = "");
bool luaval_to_std_vector_v3f_c4b_t2f(lua_State* L, int lo, std::vector<stage2d::V3F_C4B_T2F>* ret,
                                      const char* funcName = "");
