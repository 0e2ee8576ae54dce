// A Lua state with "protobuf.c" opened (as the global `pb`) and the fixture
// descriptor sets as globals, for running script-level checks.
#pragma once

#include <string>

struct lua_State;

namespace protobuf_test {

class LuaScript {
public:
    LuaScript();
    ~LuaScript();
    LuaScript(const LuaScript&) = delete;
    LuaScript& operator=(const LuaScript&) = delete;

    // Sets a global string.
    void set(const char* name, const std::string& value);
    // Runs a chunk; a raised error fails the current test with its text.
    void ok(const char* code);
    // Runs a chunk and returns its error text ("" when it ran through).
    std::string error(const char* code);

    lua_State* L;
};

}  // namespace protobuf_test
