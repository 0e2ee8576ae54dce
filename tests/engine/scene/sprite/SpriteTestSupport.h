#pragma once
// Shared by the sprite suites: textures made from pixels, a captured log and
// the GL fixture with the director's texture cache emptied after each test.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "support/GLContext.h"

namespace stage2d::test {

using Pixel = std::array<uint8_t, 4>;

// An autoreleased RGBA texture of width x height pixels, row 0 at the top.
inline Texture2D* makeTexture(int width, int height, const std::vector<Pixel>& pixels, bool premultiplied = true) {
    std::vector<unsigned char> bytes;
    for (const Pixel& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
    auto* image = new Image();
    image->initWithRawData(bytes.data(), static_cast<ssize_t>(bytes.size()), width, height, 8, premultiplied);
    auto* texture = new Texture2D();
    texture->initWithImage(image);
    image->release();
    texture->autorelease();
    return texture;
}

inline Texture2D* makeTexture(int width, int height, bool premultiplied = true) {
    return makeTexture(width, height,
                       std::vector<Pixel>(static_cast<size_t>(width * height), Pixel{255, 255, 255, 255}),
                       premultiplied);
}

// Hands the GL layer the director's projection, which the scene's camera loads
// while it renders (nothing in the engine connects the two yet), and counts
// the draws made outside the renderer's batches (texture atlases).
struct DirectorProjection : GLEnvironment {
    Mat4 projectionMatrix(std::size_t index) const override {
        return Director::getInstance()->getProjectionMatrix(index);
    }
    void addDrawnBatch(std::size_t) override { ++atlasDraws; }
    int atlasDraws = 0;
};

inline std::vector<std::string>& spriteLogLines() {
    static std::vector<std::string> lines;
    return lines;
}

class SpriteGLTest : public GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        GL::invalidateStateCache();
        spriteLogLines().clear();
        setLogRelay([](const char* line) { spriteLogLines().emplace_back(line); });
    }
    void TearDown() override {
        setLogRelay(nullptr);
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::getInstance()->getTextureCache()->removeAllTextures();
    }
    static bool loggedSomething(const std::string& part) {
        for (const std::string& line : spriteLogLines()) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
};

}  // namespace stage2d::test
