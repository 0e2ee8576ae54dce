/*
 * Gives a sprite its image from a file or a cached sprite frame, and reports whether that image
 * could be found. The lookup is made separately from the sprite's setter, because its result
 * supplies the return value.
 */
#include "ui/widget/SpriteLook.h"

#include "foundation/base/Log.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/sprite/Sprite.h"
#include "scene/sprite/SpriteFrameCache.h"

namespace stage2d::ui {

bool loadSpriteLook(Sprite* sprite, const std::string& name, Widget::TextureResType type, const char* owner) {
    bool loaded = false;
    switch (type) {
        case Widget::TextureResType::LOCAL:
            loaded = !name.empty() && Director::getInstance()->getTextureCache()->addImage(name) != nullptr;
            sprite->setTexture(name);
            break;
        case Widget::TextureResType::PLIST:
            loaded = !name.empty() && SpriteFrameCache::getInstance()->getSpriteFrameByName(name) != nullptr;
            sprite->setSpriteFrame(name);
            break;
        default:
            log("%s: unknown texture type %d for \"%s\"", owner, static_cast<int>(type), name.c_str());
            return false;
    }
    // An empty name also returns false but is not logged, and it still reaches the sprite's
    // setter.
    if (!loaded && !name.empty()) log("%s: could not load \"%s\"", owner, name.c_str());
    return loaded;
}

}  // namespace stage2d::ui
