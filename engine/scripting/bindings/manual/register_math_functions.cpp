#include "scripting/bindings/manual/register_math_functions.h"

#include <lua.hpp>

#include "foundation/math/Mat4.h"
#include "foundation/math/Quaternion.h"
#include "foundation/math/Vec3.h"
#include "foundation/math/Vec4.h"
#include "scripting/lua/conversions/LuaValueConversions.h"

namespace {

using stage2d::Mat4;
using stage2d::Quaternion;
using stage2d::Vec3;
using stage2d::Vec4;

// Matrix helpers as global functions; matrices are tables of 16 numbers, column-major.
// @script mat4_getInversed
//   mat4_getInversed(matrix: {16 numbers}) -> {16 numbers}
int mat4GetInversed(lua_State* L) {
    Mat4 mat;
    if (!luaval_to_mat4(L, 1, &mat)) return 0;
    mat4_to_luaval(L, mat.getInversed());
    return 1;
}

// @script mat4_transformVector
//   mat4_transformVector(matrix: {16 numbers}, vector: {x, y, z, w}) -> {x, y, z, w}
//   mat4_transformVector(matrix: {16 numbers}, x: number, y: number, z: number, w: number) -> {x, y, z}
int mat4TransformVector(lua_State* L) {
    const int argc = lua_gettop(L);
    Mat4 mat;
    if (argc == 2 || argc == 3) {
        Vec4 vector;
        if (!luaval_to_mat4(L, 1, &mat) || !luaval_to_vec4(L, 2, &vector)) return 0;
        Vec4 out;
        mat.transformVector(vector, &out);
        vec4_to_luaval(L, out);
        return 1;
    }
    if (argc == 5 || argc == 6) {
        if (!luaval_to_mat4(L, 1, &mat)) return 0;
        const auto number = [L](int index) { return static_cast<float>(lua_tonumber(L, index)); };
        Vec3 out;
        mat.transformVector(number(2), number(3), number(4), number(5), &out);
        vec3_to_luaval(L, out);
        return 1;
    }
    return 0;
}

// @script mat4_decompose
//   mat4_decompose(matrix: {16 numbers}, scale: {x, y, z} or nil, rotation: {x, y, z, w} or nil,
//       translation: {x, y, z} or nil) -> scale, rotation, translation
//   The parts asked for (a table given in their place, nil for a part not wanted).
int mat4Decompose(lua_State* L) {
    Mat4 mat;
    if (!luaval_to_mat4(L, 1, &mat)) return 0;
    Vec3 scale;
    Quaternion rotation;
    Vec3 translation;
    const bool wantScale = !lua_isnil(L, 2);
    const bool wantRotation = !lua_isnil(L, 3);
    const bool wantTranslation = !lua_isnil(L, 4);
    if ((wantScale && !luaval_to_vec3(L, 2, &scale)) || (wantRotation && !luaval_to_quaternion(L, 3, &rotation)) ||
        (wantTranslation && !luaval_to_vec3(L, 4, &translation)))
        return 0;
    if (!wantScale && !wantRotation && !wantTranslation) return 0;
    mat.decompose(wantScale ? &scale : nullptr, wantRotation ? &rotation : nullptr,
                  wantTranslation ? &translation : nullptr);
    lua_newtable(L); /* parts */
    if (wantScale)
        vec3_to_luaval(L, scale);
    else
        lua_pushnil(L);
    lua_setfield(L, -2, "scale");
    if (wantRotation)
        quaternion_to_luaval(L, rotation);
    else
        lua_pushnil(L);
    lua_setfield(L, -2, "rotation");
    if (wantTranslation)
        vec3_to_luaval(L, translation);
    else
        lua_pushnil(L);
    lua_setfield(L, -2, "translation");
    return 1;
}

// @script mat4_multiply
//   mat4_multiply(a: {16 numbers}, b: {16 numbers}) -> {16 numbers}
int mat4Multiply(lua_State* L) {
    Mat4 a;
    Mat4 b;
    if (!luaval_to_mat4(L, 1, &a) || !luaval_to_mat4(L, 2, &b)) return 0;
    Mat4 out;
    Mat4::multiply(a, b, &out);
    mat4_to_luaval(L, out);
    return 1;
}

// @script mat4_translate
//   mat4_translate(matrix: {16 numbers}, offset: {x, y, z}) -> {16 numbers}
int mat4Translate(lua_State* L) {
    Mat4 mat;
    Vec3 offset;
    if (lua_gettop(L) != 2 || !luaval_to_mat4(L, 1, &mat) || !luaval_to_vec3(L, 2, &offset)) return 0;
    mat.translate(offset);
    mat4_to_luaval(L, mat);
    return 1;
}

// @script mat4_createRotationZ
//   mat4_createRotationZ(matrix: {16 numbers}, angle: number) -> {16 numbers}
//   A rotation about z by the angle in radians (the matrix given is not used).
int mat4CreateRotationZ(lua_State* L) {
    Mat4 mat;
    if (lua_gettop(L) != 2 || !luaval_to_mat4(L, 1, &mat)) return 0;
    Mat4 out;
    Mat4::createRotationZ(static_cast<float>(lua_tonumber(L, 2)), &out);
    mat4_to_luaval(L, out);
    return 1;
}

// @script mat4_setIdentity
//   mat4_setIdentity(matrix: {16 numbers}) -> {16 numbers}
//   The identity matrix.
int mat4SetIdentity(lua_State* L) {
    Mat4 mat;
    if (lua_gettop(L) != 1 || !luaval_to_mat4(L, 1, &mat)) return 0;
    mat.setIdentity();
    mat4_to_luaval(L, mat);
    return 1;
}

// @script mat4_createTranslation
//   mat4_createTranslation(offset: {x, y, z}) -> {16 numbers}
//   mat4_createTranslation(x: number, y: number, z: number) -> {16 numbers}
int mat4CreateTranslation(lua_State* L) {
    const int argc = lua_gettop(L);
    Mat4 out;
    if (argc == 1) {
        Vec3 offset;
        if (!luaval_to_vec3(L, 1, &offset)) return 0;
        Mat4::createTranslation(offset, &out);
    } else if (argc == 3) {
        Mat4::createTranslation(static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                                static_cast<float>(lua_tonumber(L, 3)), &out);
    } else {
        return 0;
    }
    mat4_to_luaval(L, out);
    return 1;
}

// @script mat4_createRotation
//   mat4_createRotation(axis: {x, y, z}, angle: number) -> {16 numbers}
//   mat4_createRotation(rotation: {x, y, z, w}) -> {16 numbers}
int mat4CreateRotation(lua_State* L) {
    const int argc = lua_gettop(L);
    Mat4 out;
    if (argc == 2) {
        Vec3 axis;
        if (!luaval_to_vec3(L, 1, &axis)) return 0;
        Mat4::createRotation(axis, static_cast<float>(lua_tonumber(L, 2)), &out);
    } else if (argc == 1) {
        Quaternion rotation;
        if (!luaval_to_quaternion(L, 1, &rotation)) return 0;
        Mat4::createRotation(rotation, &out);
    } else {
        return 0;
    }
    mat4_to_luaval(L, out);
    return 1;
}

// @script vec3_cross
//   vec3_cross(a: {x, y, z}, b: {x, y, z}) -> {x, y, z}
int vec3Cross(lua_State* L) {
    const int argc = lua_gettop(L);
    Vec3 a;
    Vec3 b;
    Vec3 unused;
    if ((argc != 2 && argc != 3) || !luaval_to_vec3(L, 1, &a) || !luaval_to_vec3(L, 2, &b)) return 0;
    if (argc == 3 && !luaval_to_vec3(L, 3, &unused)) return 0;
    Vec3 out;
    Vec3::cross(a, b, &out);
    vec3_to_luaval(L, out);
    return 1;
}

}  // namespace

int register_math_functions(lua_State* L) {
    if (L == nullptr) return 0;
    const luaL_Reg functions[] = {
        {"mat4_getInversed", mat4GetInversed},
        {"mat4_transformVector", mat4TransformVector},
        {"mat4_decompose", mat4Decompose},
        {"mat4_multiply", mat4Multiply},
        {"mat4_translate", mat4Translate},
        {"mat4_createRotationZ", mat4CreateRotationZ},
        {"mat4_setIdentity", mat4SetIdentity},
        {"mat4_createTranslation", mat4CreateTranslation},
        {"mat4_createRotation", mat4CreateRotation},
        {"vec3_cross", vec3Cross},
        {nullptr, nullptr},
    };
    lua_pushglobaltable(L);
    luaL_setfuncs(L, functions, 0);
    lua_pop(L, 1);
    return 0;
}
