#pragma once

#include <span>

struct lua_State;

namespace stage2d {

// One native script module: the name it is known by in package.loaded (or the
// global it installs) and the function that registers it in a script state.
struct NativeModule {
    const char* name;
    int (*open)(lua_State* L);
};

// The game's native script modules, in the order they are opened in the main
// script state. The engine's start-up and the headless script runner both open
// exactly this list; a new module is one more entry.
std::span<const NativeModule> nativeModules();

// Opens every module of the list in `L`, in order. On failure (a module raised an
// error) returns false with the error message pushed on the stack; the modules
// before it stay open. Otherwise returns true and leaves the stack as it was.
bool openNativeModules(lua_State* L);

}  // namespace stage2d
