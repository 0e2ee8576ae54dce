#pragma once

#include <string>

namespace stage2d {

class FontAtlas;
class TextureCache;

// Services the fonts need from the layers above them, installed from there (the
// director installs its texture cache and its event dispatcher's custom events).

// The texture cache that bitmap and character-map fonts load their images
// through. Without a source the text library keeps a cache of its own.
using TextureCacheSource = TextureCache* (*)();
void setTextureCacheSource(TextureCacheSource source);
TextureCache* textTextureCache();

// Raises a custom event with an atlas as its user data. Without a notifier the
// purge events reach nobody.
using FontAtlasEventNotifier = void (*)(const std::string& eventName, FontAtlas* atlas);
void setFontAtlasEventNotifier(FontAtlasEventNotifier notifier);
void notifyFontAtlasEvent(const std::string& eventName, FontAtlas* atlas);

}  // namespace stage2d
