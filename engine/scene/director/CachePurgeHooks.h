#pragma once

namespace stage2d {

// Caches that libraries above the scene keep (the text library's glyph atlases)
// and that the director's purgeCachedData and reset must empty. The scene may
// not reach up to them, so each library adds its hook from its own side. Adding
// a hook twice keeps it once. Main thread only.
using CachePurgeHook = void (*)();

void addCachePurgeHook(CachePurgeHook hook);
void removeCachePurgeHook(CachePurgeHook hook);
// Runs every hook, in the order they were added.
void runCachePurgeHooks();

}  // namespace stage2d
