#pragma once
// The key and signature word of packaged script files are settings of the
// installation, never constants of the program. Two sources: the environment
// (STAGE2D_SCRIPT_KEY, STAGE2D_SCRIPT_SIGN) and the project configuration,
// which the player's start-up hands over with setProjectScriptCipher. The
// environment wins when it sets both, so an installation can override a
// project without editing it. Neither value is ever logged.

#include <string_view>

namespace stage2d {

class LuaStack;

inline constexpr const char* kScriptKeyVariable = "STAGE2D_SCRIPT_KEY";
inline constexpr const char* kScriptSignVariable = "STAGE2D_SCRIPT_SIGN";

// Keeps the project configuration's key and signature for the next
// applyScriptCipherSettings; an empty key or signature forgets them. The
// previous key is overwritten in memory before it is dropped.
void setProjectScriptCipher(std::string_view key, std::string_view sign);

// Sets the stack's key and signature from the two variables when both are set
// and non-empty, otherwise from the project configuration when it gave both;
// with neither, packaged reading stays off. Returns whether it is on.
bool applyScriptCipherSettings(LuaStack* stack);

}  // namespace stage2d
