#include "text/font/TextServices.h"

#include "renderer/texture/TextureCache.h"

namespace stage2d {

namespace {
TextureCacheSource g_textureCacheSource = nullptr;
FontAtlasEventNotifier g_notifier = nullptr;
}  // namespace

void setTextureCacheSource(TextureCacheSource source) { g_textureCacheSource = source; }

TextureCache* textTextureCache() {
    if (g_textureCacheSource) {
        if (TextureCache* cache = g_textureCacheSource()) {
            return cache;
        }
    }
    // Lives until the process ends: textures it holds are GL objects that may
    // outlive the context, so it is never destroyed.
    static TextureCache* ownCache = new TextureCache();
    return ownCache;
}

void setFontAtlasEventNotifier(FontAtlasEventNotifier notifier) { g_notifier = notifier; }

void notifyFontAtlasEvent(const std::string& eventName, FontAtlas* atlas) {
    if (g_notifier) {
        g_notifier(eventName, atlas);
    }
}

}  // namespace stage2d
