/*
 * Writes a small PNG, encodes its bytes as base64 and checks that the text turns back into a
 * sprite whose texture has the same size, while unusable text gives null. The cached form has to
 * store its texture under the caller's key and prefer it to the text on a later call. The
 * fixture's teardown empties the texture cache, so a key does not outlive its test.
 */
#include "scene/sprite/SpriteFromBase64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "SpriteTestSupport.h"
#include "foundation/base/Base64.h"
#include "scene/sprite/Sprite.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// The base64 text of a 3 x 2 PNG.
std::string pngAsBase64() {
    test::ScratchFolder folder;
    // Four channels of one byte for 3 x 2 pixels make 24 bytes, all set to 200.
    std::vector<unsigned char> pixels(3 * 2 * 4, 200);
    auto* image = new Image();
    image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 3, 2, 8, false);
    const std::string path = folder.file("tiny.png");
    EXPECT_TRUE(image->saveToFile(path, false));
    image->release();
    const std::vector<unsigned char> bytes = test::readBytes(path);
    char* text = nullptr;
    base64Encode(bytes.data(), static_cast<unsigned int>(bytes.size()), &text);
    std::string result = text != nullptr ? text : "";
    // The encoder's buffer is the caller's to free, which is possible here because the string
    // already holds a copy.
    std::free(text);
    return result;
}

class SpriteFromBase64Test : public test::SpriteGLTest {};

TEST_F(SpriteFromBase64Test, DecodesAnImageIntoASprite) {
    const std::string text = pngAsBase64();
    Sprite* sprite = utils::createSpriteFromBase64(text.c_str());
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 3);
    EXPECT_EQ(sprite->getTexture()->getPixelsHigh(), 2);
    EXPECT_EQ(sprite->getTexture()->getReferenceCount(), 1u);  // the sprite's alone

    char* notAnImage = nullptr;
    base64Encode(reinterpret_cast<const unsigned char*>("plain text"), 10, &notAnImage);
    // The four inputs fail for different reasons: no text, characters outside the base64 alphabet,
    // valid base64 of something that is no image, and a null pointer.
    for (const char* bad : {"", "!!!!", static_cast<const char*>(notAnImage), static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(utils::createSpriteFromBase64(bad), nullptr) << (bad ? bad : "(null)");
        EXPECT_EQ(utils::createSpriteFromBase64Cached(bad, "bad"), nullptr) << (bad ? bad : "(null)");
    }
    std::free(notAnImage);
}

TEST_F(SpriteFromBase64Test, CachedFormKeepsTheTextureUnderItsKey) {
    const std::string text = pngAsBase64();
    Sprite* first = utils::createSpriteFromBase64Cached(text.c_str(), "tiny");
    ASSERT_NE(first, nullptr);
    TextureCache* cache = Director::getInstance()->getTextureCache();
    EXPECT_EQ(cache->getTextureForKey("tiny"), first->getTexture());
    // A texture under the key is used without decoding the text.
    Sprite* second = utils::createSpriteFromBase64Cached("not base64 at all", "tiny");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getTexture(), first->getTexture());
}

}  // namespace
}  // namespace stage2d
