// Textures loaded in the background for scripts: the handler is called once,
// at once for a missing file or a cached texture, otherwise on the main thread
// from the scheduler's tick once the loader thread has decoded the picture;
// its function id is let go afterwards.

#include <string>
#include <thread>
#include <vector>

#include "EngineBindingFixture.h"
#include "core/base/Scheduler.h"
#include "renderer/image/Image.h"
#include "renderer/texture/TextureCache.h"

namespace {

std::thread::id g_testThread;

class TextureLoadingBindingTest : public EngineBindingTest {
protected:
    void SetUp() override {
        EngineBindingTest::SetUp();
        g_testThread = std::this_thread::get_id();
        // onMainThread() in a handler: whether it runs on the test's thread.
        lua_pushcfunction(L, [](lua_State* S) -> int {
            lua_pushboolean(S, std::this_thread::get_id() == g_testThread);
            return 1;
        });
        lua_setglobal(L, "onMainThread");
        writePicture("cached.png", 4, 4);
        writePicture("fresh.png", 6, 3);
        ASSERT_EQ(run("cache = cc.Director:getInstance():getTextureCache()\n"
                      "calls = {}\n"
                      "function record(texture)\n"
                      "  calls[#calls + 1] = {texture = texture, main = onMainThread()}\n"
                      "end\n"
                      "function heldFunctions()\n"
                      "  local n = 0\n"
                      "  for _ in pairs(debug.getregistry().toluafix_refid_function_mapping or {}) do n = n + 1 end\n"
                      "  return n\n"
                      "end\n"
                      "held = heldFunctions()"),
                  "");
    }
    void TearDown() override {
        director->getTextureCache()->removeAllTextures();
        EngineBindingTest::TearDown();
    }

    void writePicture(const std::string& name, int width, int height) {
        auto* image = new stage2d::Image();
        const std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4), 200);
        image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8, false);
        ASSERT_TRUE(image->saveToFile(folder.file(name), false));
        image->release();
    }

    int callCount() {
        lua_getglobal(L, "calls");
        const auto count = static_cast<int>(luaL_len(L, -1));
        lua_settop(L, 0);
        return count;
    }

    // Steps the director's scheduler, as frames would, until a handler has
    // been called or the bound on frames is reached; the loader thread works
    // meanwhile. Returns the frames it took.
    int pumpUntilCalled(int maxFrames) {
        for (int frame = 1; frame <= maxFrames; ++frame) {
            director->getScheduler()->update(1.0f / 60);
            if (callCount() > 0) return frame;
            std::this_thread::yield();
        }
        return -1;
    }
};

TEST_F(TextureLoadingBindingTest, MissingAndCachedPicturesAnswerBeforeTheCallReturns) {
    EXPECT_EQ(run("assert(select('#', cache:addImageAsync(scratch .. '/missing.png', record)) == 0)\n"
                  "assert(#calls == 1 and calls[1].texture == nil and calls[1].main)\n"
                  "cache:addImageAsync(nil, record)\n"
                  "assert(#calls == 2 and calls[2].texture == nil)\n"
                  "local texture = cache:addImage(scratch .. '/cached.png')\n"
                  "cache:addImageAsync(scratch .. '/cached.png', record)\n"
                  "assert(#calls == 3 and rawequal(calls[3].texture, texture))\n"
                  "assert(heldFunctions() == held, 'every handler was let go')"),
              "");
    for (int frame = 0; frame < 3; ++frame) director->getScheduler()->update(1.0f / 60);
    EXPECT_EQ(callCount(), 3) << "each handler ran once";
}

TEST_F(TextureLoadingBindingTest, ANewPictureArrivesLaterOnTheMainThread) {
    ASSERT_EQ(run("cache:addImageAsync(scratch .. '/fresh.png', record)\n"
                  "assert(#calls == 0, 'not within the call')\n"
                  "assert(heldFunctions() == held + 1)"),
              "");
    ASSERT_GT(pumpUntilCalled(1000000), 0) << "the handler never ran";
    for (int frame = 0; frame < 3; ++frame) director->getScheduler()->update(1.0f / 60);
    EXPECT_EQ(run("assert(#calls == 1, 'called once')\n"
                  "local t = calls[1].texture\n"
                  "assert(calls[1].main, 'on the main thread')\n"
                  "assert(tolua.type(t) == 'cc.Texture2D')\n"
                  "assert(t:getPixelsWide() == 6 and t:getPixelsHigh() == 3)\n"
                  "assert(rawequal(t, cache:getTextureForKey(scratch .. '/fresh.png')))\n"
                  "assert(heldFunctions() == held, 'the handler was let go')"),
              "");
}

TEST_F(TextureLoadingBindingTest, WrongCountsAndValuesThatAreNoPath) {
    EXPECT_EQ(run("cache:addImageAsync(scratch .. '/cached.png')"),
              "cc.TextureCache:addImageAsync function of TextureCache has wrong number of arguments: 1, was "
              "expecting 1\n");
    EXPECT_EQ(run("cache:addImageAsync('a', record, 3)"),
              "cc.TextureCache:addImageAsync function of TextureCache has wrong number of arguments: 3, was "
              "expecting 1\n");
    // A table is no path: nothing is loaded and no function is held.
    EXPECT_EQ(run("assert(select('#', cache:addImageAsync({}, record)) == 0)\n"
                  "assert(#calls == 0 and heldFunctions() == held)"),
              "");
}

}  // namespace
