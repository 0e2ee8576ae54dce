#pragma once

namespace stage2d {

// Closes the installed script engine, and with it the script state: the
// scripts' finalizers run now, and one may make a sprite or a label (GL
// objects) or ask for the director again. Called while the GL context of the
// program is still current, so what they make goes in that context too: the
// autorelease pool is emptied, then a director standing again is purged.
// Main thread only, outside any pass of the frame loop.
void closeScriptEngine();

}  // namespace stage2d
