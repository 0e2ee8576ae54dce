#pragma once

#include <vector>

struct lua_State;

namespace stage2d {

// One native script module: the name it is known by in package.loaded (or the
// global it installs) and the function that registers it in a script state.
struct NativeModule {
    const char* name;
    int (*open)(lua_State* L);
};

// Modules of the layers above the game (the shell's OS module, say): the game
// does not link them, they register here. Added modules open after the game's
// own, in the order added; adding a name again replaces its opener in place.
// Safe from any thread; add before the script state that should have them is made.
void addNativeModule(NativeModule module);
// Takes an added module out again; false when no module of that name was added.
bool removeNativeModule(const char* name);

// The native script modules in the order they are opened in the main script
// state: the game's own list (a new game module is one more entry there), then
// the added ones. The engine's start-up and the headless script runner both
// open exactly these.
std::vector<NativeModule> nativeModules();

// Opens every module of nativeModules() in `L`, in order. On failure (a module raised an
// error) returns false with the error message pushed on the stack; the modules
// before it stay open. Otherwise returns true and leaves the stack as it was.
bool openNativeModules(lua_State* L);

}  // namespace stage2d
