#pragma once
// The one script harness of the test suites: a state made as the engine makes
// it (createScriptState: standard libraries, compatibility layer, pinned module
// paths), chunks run with their results as texts, and error texts compared
// without the position Lua puts in front of them.
//
// Suites that need more in the state (the binding runtime, native modules, a
// class hierarchy) open it on `L` after construction, in their own fixture.

#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace stage2d::test {

using Results = std::vector<std::string>;

class ScriptHarness {
public:
    ScriptHarness();
    ~ScriptHarness();
    ScriptHarness(const ScriptHarness&) = delete;
    ScriptHarness& operator=(const ScriptHarness&) = delete;

    // Runs a chunk and gives back its results as tostring() texts, so a float 1
    // reads "1.0" and an integer 1 reads "1". An error fails the current test.
    Results run(std::string_view code);

    // The error a chunk raises without its position prefix, "" when it raises none.
    std::string errorOf(std::string_view code);
    // The error exactly as raised (for checks of the position itself).
    std::string fullErrorOf(std::string_view code);

    // Sets a global string (any bytes).
    void setGlobal(const char* name, std::string_view value);

    // Closes the state early (for checks of what closing does); idempotent.
    void close();

    // "test:3: x", "[string \"...\"]:1: x" and "file.lua:9: x" all give "x";
    // a text without such a prefix comes back unchanged.
    static std::string withoutPosition(std::string_view error);

    // Runs a chunk on a state made elsewhere (the engine's own stack) and
    // empties that stack: "" or the error, bound functions' errors without
    // Lua's position, failed assertions with it (to find the line).
    static std::string errorOfChunk(lua_State* state, const std::string& code);

    lua_State* L;

private:
    bool execute(std::string_view code, Results& results, std::string& error);
};

}  // namespace stage2d::test
