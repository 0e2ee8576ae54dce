#pragma once

namespace stage2d {

// Caches that libraries above the scene keep (the text library's bitmap-font
// descriptions, glyph atlases and font rasteriser) and that the director's
// purgeCachedData and reset must empty. The scene may not reach up to them, so
// each library adds its hook from its own side. Adding a hook twice keeps it
// once. Main thread only.
enum class CachePurge {
    // Director::purgeCachedData: the game goes on; what is dropped is made again
    // when asked for.
    CachedData,
    // The director's reset (its end or a restart): the services the caches
    // use may go too.
    Reset,
};
using CachePurgeHook = void (*)(CachePurge purge);

void addCachePurgeHook(CachePurgeHook hook);
void removeCachePurgeHook(CachePurgeHook hook);
// Runs every hook, in the order they were added.
void runCachePurgeHooks(CachePurge purge);

}  // namespace stage2d
