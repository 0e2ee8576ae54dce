/*
 * Chooses the texture cache at each call: an installed provider decides, even if it returns null;
 * otherwise the stored pointer is used.
 */
#include "renderer/core/ActiveTextureCache.h"

namespace stage2d {
namespace {
TextureCacheProvider g_provider = nullptr;
TextureCache* g_cache = nullptr;
}  // namespace

void setActiveTextureCacheProvider(TextureCacheProvider provider) { g_provider = provider; }
void setActiveTextureCache(TextureCache* cache) { g_cache = cache; }
TextureCache* activeTextureCache() { return g_provider != nullptr ? g_provider() : g_cache; }

}  // namespace stage2d
