#pragma once
// BindingTest on the process's real GL context, with a white picture written
// where a test wants one; what the test made goes with it (the pool emptied,
// the textures dropped, the GL state cache forgotten).

#include <string>
#include <vector>

#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Configuration.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "support/GLContext.h"

class GLBindingTest : public BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        std::string error;
        ASSERT_TRUE(stage2d::test::ensureGLContext(&error)) << error;
        stage2d::GL::invalidateStateCache();
        stage2d::Configuration::getInstance()->gatherGPUInfo();
    }
    void TearDown() override {
        lua_settop(L, 0);
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        stage2d::Director::getInstance()->getTextureCache()->removeAllTextures();
        stage2d::GL::invalidateStateCache();
    }

    // A white RGBA picture of `width` x `height` at scratch/`name` (PNG).
    void writeWhitePicture(const std::string& name, int width, int height) {
        std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4), 255);
        auto* image = new stage2d::Image;
        ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8));
        ASSERT_TRUE(image->saveToFile((root / "scratch" / name).string(), false));
        image->release();
    }

    // The engine object of the script global `name` (null for none).
    template <class T>
    T* global(const char* name) {
        lua_getglobal(L, name);
        auto* object = static_cast<T*>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        return object;
    }
};
