#pragma once

namespace stage2d {

// The hooks through which lower layers reach the director, which sits above
// them: the GL layer's matrices, clock and capabilities, the renderer's cull
// view and active renderer, the texture caches of atlases, materials and
// fonts, font-atlas events, the schedulers of audio, networking and the
// main-thread queue of other threads' work, the hot-update managers' event
// dispatch, the action manager, the console's log relay and the opening
// book's message box.
//
// Every hook asks for the director when it is used (never making one), so
// the lower layers fall back to their defaults while none exists. Main thread.

// Before the director is made: the hooks that the director's construction
// reads (the action manager factory) and the ones that need no director.
void connectEngineBeforeDirector();
// Once the director exists: the hooks that hold its objects.
void connectEngineToDirector();
// Before the director goes (or after it was purged): every hook back to its
// default, so no layer keeps a pointer into the dead director.
void disconnectEngine();

}  // namespace stage2d
