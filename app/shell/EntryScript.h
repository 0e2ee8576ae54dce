#pragma once

#include <string>

namespace stage2d {

class LuaStack;

// How running the entry script went. The engine's own file runner answers 0
// for a missing file, a load error, a raised error and a chunk that returned
// nothing alike; the start-up must tell them apart to fail visibly.
struct EntryScriptOutcome {
    enum class Status { Ran, Missing, LoadFailed, Raised };
    Status status = Status::Missing;
    // The chunk's result as a number (a number, 1 for true, else 0) when it ran.
    int result = 0;
    // The Lua message when it did not run.
    std::string message;

    bool ran() const { return status == Status::Ran; }
};

// Finds `name` (".lua" or ".luac") through the search paths, loads it through
// the stack (deciphering packaged files) and calls it protected, with the
// scripts' "__G__TRACKBACK__" as message handler when they define one. Every
// failure is logged with "[LUA ERROR]" and the Lua message.
EntryScriptOutcome runEntryScript(LuaStack* stack, const std::string& name);

}  // namespace stage2d
