/*
 * Runs Lua chunks on one state and turns what comes back into strings. The methods run, errorOf
 * and fullErrorOf share execute, which puts the stack back to the height it found, so globals last
 * from chunk to chunk while results do not. After close, execute answers with an error text
 * instead of touching Lua. The static functions need no harness: errorOfChunk works on the state
 * it is handed.
 */
#include "support/ScriptHarness.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cctype>

#include "scripting/lua/ScriptState.h"

namespace stage2d::test {

namespace {

// Length of "<digits>: " at `at`, 0 when there is none.
size_t lineAndColonLength(std::string_view text, size_t at) {
    // In "test:12: x" with `at` 5, the scan stops at 7 and the result is 4: two digits, the colon
    // and the blank.
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at || text.substr(end, 2) != ": ") return 0;
    return end + 2 - at;
}

}  // namespace

ScriptHarness::ScriptHarness() : L(createScriptState()) {
    if (L == nullptr) ADD_FAILURE() << "no script state";
}

ScriptHarness::~ScriptHarness() { close(); }

void ScriptHarness::close() {
    if (L != nullptr) lua_close(L);
    // The null makes a second close, and the destructor after an early close, do nothing.
    L = nullptr;
}

Results ScriptHarness::run(std::string_view code) {
    Results results;
    std::string error;
    if (!execute(code, results, error)) ADD_FAILURE() << "script failed: " << error << "\n" << code;
    return results;
}

std::string ScriptHarness::errorOf(std::string_view code) { return withoutPosition(fullErrorOf(code)); }

std::string ScriptHarness::fullErrorOf(std::string_view code) {
    Results results;
    std::string error;
    return execute(code, results, error) ? std::string() : error;
}

void ScriptHarness::setGlobal(const char* name, std::string_view value) {
    // Pushed with its length, so zero bytes survive. The state must still be open.
    lua_pushlstring(L, value.data(), value.size());
    lua_setglobal(L, name);
}

std::string ScriptHarness::withoutPosition(std::string_view error) {
    size_t nameEnd = std::string_view::npos;
    if (error.substr(0, 9) == "[string \"") {
        // The quoted chunk text may hold colons itself, so the search is for its closing mark;
        // close + 2 is the index of the colon after the bracket.
        const size_t close = error.find("\"]:");
        if (close != std::string_view::npos) nameEnd = close + 2;
    } else {
        const size_t colon = error.find(':');
        // A chunk name has no blank; "attempt to call: x" is no position.
        if (colon != std::string_view::npos && error.substr(0, colon).find(' ') == std::string_view::npos)
            nameEnd = colon;
    }
    if (nameEnd == std::string_view::npos) return std::string(error);
    const size_t rest = lineAndColonLength(error, nameEnd + 1);
    return std::string(rest == 0 ? error : error.substr(nameEnd + 1 + rest));
}

std::string ScriptHarness::errorOfChunk(lua_State* state, const std::string& code) {
    std::string error;
    if (luaL_dostring(state, code.c_str()) != LUA_OK) {
        error = lua_tostring(state, -1) ? lua_tostring(state, -1) : "(error object)";
        if (error.find("assertion failed!") == std::string::npos) error = withoutPosition(error);
    }
    lua_settop(state, 0);
    return error;
}

bool ScriptHarness::execute(std::string_view code, Results& results, std::string& error) {
    if (L == nullptr) {
        error = "(state closed)";
        return false;
    }
    const int base = lua_gettop(L);
    // The "=" makes Lua show the name as plain "test" in positions. A failed load and a failed
    // call both leave one error value on top, so one branch serves both.
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        const char* text = lua_tostring(L, -1);
        error = text != nullptr ? text : "(error object is not a string)";
        // The text has been copied by now; Lua's pointer is only good while the value is on the
        // stack.
        lua_settop(L, base);
        return false;
    }
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);  // ... results text
        // Each text is popped before the next round, so the top read by the loop condition stays
        // at the last result.
        results.emplace_back(text, length);
        lua_pop(L, 1);
    }
    lua_settop(L, base);
    return true;
}

}  // namespace stage2d::test
