#pragma once

#include <cstddef>

namespace stage2d {

// A script module compiled into the program: its name for require and its text.
struct ScriptModuleSource {
    const char* name;
    const unsigned char* text;
    size_t size;
};

// The socket library's script modules, in the order they are preloaded.
extern const ScriptModuleSource kSocketScriptModules[];
extern const int kSocketScriptModuleCount;

}  // namespace stage2d
