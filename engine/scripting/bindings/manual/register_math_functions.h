#pragma once
// Global matrix and vector functions for scripts ("mat4_multiply",
// "vec3_cross", ...): matrices travel as tables of 16 numbers in memory
// (column-major) order, vectors as {x, y, z[, w]}. None raises: a wrong count
// or an argument that does not convert gives no result.

struct lua_State;

int register_math_functions(lua_State* L);
