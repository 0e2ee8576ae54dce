#include "renderer/core/ActiveTextureCache.h"

namespace stage2d {
namespace {
TextureCache* g_cache = nullptr;
}  // namespace

void setActiveTextureCache(TextureCache* cache) { g_cache = cache; }
TextureCache* activeTextureCache() { return g_cache; }

}  // namespace stage2d
