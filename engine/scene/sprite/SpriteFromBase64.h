#pragma once
// Sprites from images carried as base64 text (PNG, JPEG or any format the
// image decoder recognises).

namespace stage2d {
class Sprite;
}

namespace stage2d::utils {

// An autoreleased sprite of a new texture made from the decoded image, with
// nearest-neighbour sampling; null when the text decodes to no readable image.
Sprite* createSpriteFromBase64(const char* base64Text);

// The same through the director's texture cache under `key`: a texture cached
// under the key is used as it is (the text is not decoded); otherwise the
// image is cached under the key with the cache's default sampling.
Sprite* createSpriteFromBase64Cached(const char* base64Text, const char* key);

}  // namespace stage2d::utils
