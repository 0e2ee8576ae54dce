#pragma once

namespace stage2d {

class TextureCache;

// The texture cache that renderer classes load image files through (texture
// atlases made from a file, material samplers). The director owns the cache
// and it changes when the director restarts, so the start-up installs a
// source that asks for the current one at each load; a test may set a cache
// directly. Without either such loads fail. Not owned; main thread.
using TextureCacheProvider = TextureCache* (*)();
void setActiveTextureCacheProvider(TextureCacheProvider provider);
void setActiveTextureCache(TextureCache* cache);
// The provider's cache when a provider is installed, else the cache set.
TextureCache* activeTextureCache();

}  // namespace stage2d
