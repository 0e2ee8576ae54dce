/*
 * Gives each text test a freshly invalidated GL state cache and, afterwards, an emptied
 * autorelease pool and no content scale source; it also writes PNG files and reads page textures
 * back as bytes. The base fixture's SetUp runs first, before the cache is invalidated and the GPU
 * queried.
 */
#include "engine/text/TextTestSupport.h"

#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/core/Configuration.h"

namespace text_test {

using namespace stage2d;

void TextGLTest::SetUp() {
    GLContextTest::SetUp();
    GL::invalidateStateCache();
    Configuration::getInstance()->gatherGPUInfo();
}

void drainPool() { PoolManager::getInstance()->getCurrentPool()->clear(); }

void TextGLTest::TearDown() {
    drainPool();
    setContentScaleFactorSource(nullptr);
    GL::invalidateStateCache();
}

void writePng(const std::string& path, int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4, 255);
    auto* image = new Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8));
    ASSERT_TRUE(image->saveToFile(path, false));
    image->release();
}

std::vector<unsigned char> readPage(unsigned int textureName, bool twoBytes) {
    // glGetTexImage writes the whole level whatever the buffer's size, so a page has to be 512 x
    // 512: 262144 bytes, or 524288 at two bytes a pixel.
    const int size = 512;
    std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * (twoBytes ? 2 : 1));
    glBindTexture(GL_TEXTURE_2D, textureName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, twoBytes ? GL_LUMINANCE_ALPHA : GL_ALPHA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

}  // namespace text_test
