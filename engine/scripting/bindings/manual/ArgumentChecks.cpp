/*
 * Checks the arguments of hand-written bindings and raises tolua's argument errors. A string of
 * kind letters describes the expected arguments; each is tested in turn, and the first mismatch,
 * or an argument too many, ends the call with a Lua error.
 */
#include "scripting/bindings/manual/internal/ArgumentChecks.h"

#include <cstdio>

#include "scripting/lua/tolua/tolua.h"

namespace stage2d::bindings {

namespace {

// Raises through tolua_error; the message lives in a plain buffer, so nothing
// with a destructor is skipped by the long jump.
int raise(lua_State* L, tolua_Error* err, const char* functionName) {
    char message[160];
    // The leading "#f" tells tolua_error to add the argument's position and its expected and
    // actual types from err. An overlong name is cut to fit the buffer.
    std::snprintf(message, sizeof message, "#ferror in function '%s'.", functionName);
    tolua_error(L, message, err);
    return 0;
}

bool passes(lua_State* L, int index, char kind, tolua_Error* err) {
    switch (kind) {
        case 'n':
            return tolua_isnumber(L, index, 0, err) != 0;
        case 'N':
            // The 1 marks the argument as optional, so a missing one passes; the same holds for
            // 'T'.
            return tolua_isnumber(L, index, 1, err) != 0;
        case 's':
            return tolua_isstring(L, index, 0, err) != 0;
        case 't':
            return tolua_istable(L, index, 0, err) != 0;
        case 'T':
            return tolua_istable(L, index, 1, err) != 0;
        case 'b':
            return tolua_isboolean(L, index, 0, err) != 0;
        default:
            return false;
    }
}

}  // namespace

void checkArguments(lua_State* L, int first, const char* kinds, const char* functionName) {
    tolua_Error err{};
    int index = first;
    for (const char* kind = kinds; *kind; ++kind, ++index) {
        if (!passes(L, index, *kind, &err)) {
            raise(L, &err, functionName);
            return;
        }
    }
    // With first 2 and kinds "ns", arguments 2 and 3 are tested and index 4 must be empty.
    if (!tolua_isnoobj(L, index, &err)) raise(L, &err, functionName);
}

int argumentError(lua_State* L, int index, const char* expected, const char* functionName) {
    tolua_Error err{};
    // Filled in by hand for callers that did their own test; array 0 means the value itself is
    // wrong, not an element of a table.
    err.index = index;
    err.array = 0;
    err.type = expected;
    return raise(L, &err, functionName);
}

}  // namespace stage2d::bindings
