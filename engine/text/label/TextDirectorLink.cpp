#include "text/label/TextDirectorLink.h"

#include "scene/director/CachePurgeHooks.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "text/font/FontAtlasCache.h"
#include "text/font/TextServices.h"

namespace stage2d {

namespace {

TextureCache* directorTextureCache() {
    return Director::hasInstance() ? Director::getInstance()->getTextureCache() : nullptr;
}

void dispatchAtlasEvent(const std::string& eventName, FontAtlas* atlas) {
    if (!Director::hasInstance()) return;
    if (EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher()) {
        dispatcher->dispatchCustomEvent(eventName, atlas);
    }
}

void purgeFontAtlases() { FontAtlasCache::purgeCachedData(); }

}  // namespace

void connectTextToDirector() {
    setTextureCacheSource(directorTextureCache);
    setFontAtlasEventNotifier(dispatchAtlasEvent);
    addCachePurgeHook(purgeFontAtlases);
}

}  // namespace stage2d
