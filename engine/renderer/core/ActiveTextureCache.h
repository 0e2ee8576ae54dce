#pragma once

namespace stage2d {

class TextureCache;

// The texture cache that renderer classes load image files through (texture
// atlases made from a file, material samplers). The director owns the cache
// and installs it here; without one such loads fail. Not owned; main thread.
void setActiveTextureCache(TextureCache* cache);
TextureCache* activeTextureCache();

}  // namespace stage2d
