/*
 * Turns base64 text into a sprite in stages: decode to bytes, read the bytes as an image, make a
 * texture from it, wrap the texture in a sprite. One path makes a private texture; the other asks
 * the director's texture cache first and decodes on a miss. A failed stage yields null, and the
 * temporary image is released on both outcomes.
 */
#include "scene/sprite/SpriteFromBase64.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/base/Base64.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/sprite/Sprite.h"

namespace stage2d::utils {
namespace {

// A new image from the decoded text (the caller releases it), or null.
Image* decodeImage(const char* base64Text) {
    if (base64Text == nullptr) return nullptr;
    const size_t length = std::strlen(base64Text);
    // base64Decode takes its length as unsigned int, so a longer text is refused here instead of
    // being cut short by the cast.
    if (length > std::numeric_limits<unsigned int>::max()) return nullptr;
    unsigned char* bytes = nullptr;
    const int decoded =
        base64Decode(reinterpret_cast<const unsigned char*>(base64Text), static_cast<unsigned int>(length), &bytes);
    Image* image = new Image();
    // The tests run left to right, so the image reader is not called without a buffer or with a
    // decoded length of zero or less.
    const bool ok = bytes != nullptr && decoded > 0 && image->initWithImageData(bytes, decoded);
    std::free(bytes);
    if (!ok) {
        image->release();
        return nullptr;
    }
    return image;
}

}  // namespace

Sprite* createSpriteFromBase64(const char* base64Text) {
    Image* image = decodeImage(base64Text);
    if (image == nullptr) return nullptr;
    auto* texture = new Texture2D();
    const bool made = texture->initWithImage(image);
    image->release();
    Sprite* sprite = nullptr;
    if (made) {
        texture->setAliasTexParameters();
        sprite = Sprite::createWithTexture(texture);
    }
    texture->release();
    return sprite;
}

Sprite* createSpriteFromBase64Cached(const char* base64Text, const char* key) {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    const std::string name = key != nullptr ? key : "";
    if (Texture2D* cached = cache->getTextureForKey(name)) return Sprite::createWithTexture(cached);
    Image* image = decodeImage(base64Text);
    if (image == nullptr) return nullptr;
    Texture2D* texture = cache->addImage(image, name);
    image->release();
    return texture != nullptr ? Sprite::createWithTexture(texture) : nullptr;
}

}  // namespace stage2d::utils
