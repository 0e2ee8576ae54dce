#pragma once
// The key and signature word of packaged script files are settings of the
// installation, never constants of the program: the start-up reads them from
// the environment (STAGE2D_SCRIPT_KEY, STAGE2D_SCRIPT_SIGN) or from the
// project configuration and hands them to the stack. Neither is ever logged.

namespace stage2d {

class LuaStack;

inline constexpr const char* kScriptKeyVariable = "STAGE2D_SCRIPT_KEY";
inline constexpr const char* kScriptSignVariable = "STAGE2D_SCRIPT_SIGN";

// Sets the stack's key and signature from the two variables when both are set
// and non-empty; otherwise packaged reading stays off. Returns whether it is on.
bool applyScriptCipherSettings(LuaStack* stack);

}  // namespace stage2d
