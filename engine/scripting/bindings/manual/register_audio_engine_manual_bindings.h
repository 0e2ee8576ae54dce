#pragma once

struct lua_State;

// The hand-written part of "ccexp.AudioEngine" and "ccexp.AudioProfile": the
// profile's fields and the finish callback. Runs right after
// register_audio_engine_module.
int register_audio_engine_manual_bindings(lua_State* L);
