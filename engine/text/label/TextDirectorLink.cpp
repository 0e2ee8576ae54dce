#include "text/label/TextDirectorLink.h"

#include <new>

#include "scene/director/CachePurgeHooks.h"
#include "scene/director/Director.h"
#include "scene/director/DirectorStatistics.h"
#include "scene/director/EventDispatcher.h"
#include "text/font/FontAtlasCache.h"
#include "text/font/FontFNT.h"
#include "text/font/FontFreeType.h"
#include "text/font/TextServices.h"
#include "text/label/LabelAtlas.h"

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

// The descriptions before the atlases: an atlas made again once the purge
// has told its labels reads its description file anew (one rewritten on disk
// gives its new metrics). FreeType last, once no cached atlas asks it for a
// glyph; only a reset lets it go, and the next font starts it again.
void purgeTextCaches(CachePurge purge) {
    FontFNT::purgeCachedData();
    FontAtlasCache::purgeCachedData();
    if (purge == CachePurge::Reset) FontFreeType::shutdownFreeType();
}

// The statistics cells are measured in texture pixels.
Node* makeStatisticsLabel(const std::string& text, Texture2D* glyphs, int itemWidth, int itemHeight, int startCharMap) {
    auto* label = new (std::nothrow) LabelAtlas();
    if (!label) return nullptr;
    label->setIgnoreContentScaleFactor(true);
    if (!label->initWithString(text, glyphs, itemWidth, itemHeight, startCharMap)) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

void setStatisticsText(Node* label, const std::string& text) {
    if (auto* atlas = dynamic_cast<LabelAtlas*>(label)) atlas->setString(text);
}

}  // namespace

void connectTextToDirector() {
    setTextureCacheSource(directorTextureCache);
    setFontAtlasEventNotifier(dispatchAtlasEvent);
    addCachePurgeHook(purgeTextCaches);
    // Installed once: the statistics keep the hooks they were given.
    static const bool statisticsConnected = [] {
        setStatisticsLabelHooks(StatisticsLabelHooks{makeStatisticsLabel, setStatisticsText});
        return true;
    }();
    (void)statisticsConnected;
}

}  // namespace stage2d
