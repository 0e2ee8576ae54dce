// 100 PNG pictures of 512 x 512 loaded from a script with addImageAsync while
// an empty scene runs on a hidden window, against:
//  - the frames of the same scene without loading: the worst frame while
//    loading, as a multiple of their median (the loader thread decodes; a
//    frame pays only for the uploads that finished since the last one);
//  - the same files loaded one by one with addImage in the same run: the time
//    until the last handler ran, as a multiple of that;
//  - pngtopnm decoding the same files (whole processes, as the image
//    benchmark runs it; when installed: scripts/install-deps.sh --bench).
// Run under a display: xvfb-run -a build/release/bench/image/async_image_bench
// epoxy first: GLFW must not pull in the system GL header.
#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PeerProcess.h"
#include "bench/support/WindowView.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "renderer/image/Image.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/node/Scene.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"

using namespace stage2d;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPictures = 100;
constexpr int kSide = 512;
constexpr int kBaselineFrames = 300;
// Frames allowed for the loads before the run is called failed.
constexpr int kMaxLoadingFrames = 1000000;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// A picture with smooth areas and fine detail, different for every seed.
void writePicture(const std::string& path, uint32_t seed) {
    std::vector<unsigned char> rgba(size_t(kSide) * kSide * 4);
    uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            unsigned char* p = &rgba[(size_t(y) * kSide + x) * 4];
            const double wave = std::sin((x + seed) * 0.02) * std::cos(y * 0.017);
            p[0] = (unsigned char)(128 + 100 * wave + ((noise >> 24) & 7));
            p[1] = (unsigned char)((x * 255) / kSide);
            p[2] = (unsigned char)((((x + seed) / 32 + y / 32) & 1) ? 200 : 40);
            p[3] = (unsigned char)(255 - ((noise >> 16) & 15));
        }
    }
    auto* image = new Image;
    image->initWithRawData(rgba.data(), ssize_t(rgba.size()), kSide, kSide, 8);
    if (!image->saveToFile(path, false)) std::fprintf(stderr, "could not write %s\n", path.c_str());
    image->release();
}

double frame(Director* director) {
    const auto start = Clock::now();
    director->mainLoop();
    return milliseconds(Clock::now() - start);
}

lua_Integer loaded(lua_State* L) {
    lua_getglobal(L, "loaded");
    const lua_Integer count = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return count;
}

}  // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "stage2d-async-image-bench";
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < kPictures; ++i) {
        files.push_back((folder / ("picture" + std::to_string(i) + ".png")).string());
        writePicture(files.back(), uint32_t(i));
    }

    if (!glfwInit()) {
        std::fprintf(stderr, "no display: run under xvfb-run -a\n");
        return 1;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(960, 640, "async image bench", nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);

    useScriptInterfaceForNewStacks();
    LuaEngine* engine = LuaEngine::getInstance();
    ScriptEngineManager::getInstance()->setScriptEngine(engine);
    lua_State* L = engine->getLuaStack()->getState();

    Director* director = Director::getInstance();
    auto* view = new WindowView(window);
    director->setOpenGLView(view);
    view->release();
    director->runWithScene(Scene::create());
    for (int i = 0; i < 10; ++i) frame(director);

    // The empty scene alone.
    std::vector<double> baseline;
    for (int i = 0; i < kBaselineFrames; ++i) baseline.push_back(frame(director));
    std::sort(baseline.begin(), baseline.end());
    const double median = baseline[baseline.size() / 2];

    // One by one on the main thread.
    TextureCache* cache = director->getTextureCache();
    auto start = Clock::now();
    for (const std::string& file : files) {
        if (!cache->addImage(file)) std::fprintf(stderr, "addImage failed: %s\n", file.c_str());
    }
    const double oneByOne = milliseconds(Clock::now() - start);
    cache->removeAllTextures();
    // The driver lets go of the removed textures' memory at its next frames:
    // that is the one-by-one run's cost, not the loads'.
    for (int i = 0; i < 10; ++i) frame(director);

    // From a script, while the scene runs.
    lua_newtable(L);
    for (int i = 0; i < kPictures; ++i) {
        lua_pushstring(L, files[size_t(i)].c_str());
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "files");
    start = Clock::now();
    if (luaL_dostring(L,
                      "loaded, failed = 0, 0\n"
                      "local cache = cc.Director:getInstance():getTextureCache()\n"
                      "for _, file in ipairs(files) do\n"
                      "  cache:addImageAsync(file, function(texture)\n"
                      "    if texture then loaded = loaded + 1 else failed = failed + 1 end\n"
                      "  end)\n"
                      "end") != LUA_OK) {
        std::fprintf(stderr, "script failed: %s\n", lua_tostring(L, -1));
        return 1;
    }
    const double requests = milliseconds(Clock::now() - start);
    std::vector<double> loading;
    while (loaded(L) < kPictures && int(loading.size()) < kMaxLoadingFrames) loading.push_back(frame(director));
    const double async = milliseconds(Clock::now() - start);
    if (loaded(L) < kPictures) {
        std::fprintf(stderr, "only %lld of %d pictures arrived\n", (long long)loaded(L), kPictures);
        return 1;
    }
    const auto worstAt = std::max_element(loading.begin(), loading.end());
    const double worst = *worstAt;
    if (std::getenv("STAGE2D_BENCH_FRAME_LOG")) {
        for (std::size_t i = 0; i < loading.size(); ++i) std::printf("loading frame %zu: %.3f ms\n", i, loading[i]);
    }
    std::vector<double> sortedLoading = loading;
    std::sort(sortedLoading.begin(), sortedLoading.end());
    const double loadingMedian = sortedLoading[sortedLoading.size() / 2];
    const double loadingP95 = sortedLoading[std::min(sortedLoading.size() - 1, sortedLoading.size() * 95 / 100)];

    std::printf("%d PNG pictures of %d x %d, %s\n", kPictures, kSide, kSide,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("empty scene frame, median of %d      %8.3f ms\n", kBaselineFrames, median);
    std::printf("addImageAsync from a script: %zu frames, requests %.2f ms, worst frame %8.3f ms = %.2fx the median\n",
                loading.size(), requests, worst, worst / median);
    std::printf("  loading frames: median %.3f ms, 95th percentile %.3f ms, worst was frame %td\n", loadingMedian,
                loadingP95, worstAt - loading.begin());
    std::printf("addImageAsync, all handlers called  %8.2f ms\n", async);
    std::printf("addImage one by one                 %8.2f ms   async / one by one %.2f\n", oneByOne, async / oneByOne);
    if (bench::programExists("pngtopnm")) {
        bool ok = true;
        start = Clock::now();
        for (const std::string& file : files) ok = bench::runPeer("pngtopnm", file) && ok;
        std::printf("pngtopnm decoding them              %8.2f ms%s\n", milliseconds(Clock::now() - start),
                    ok ? "" : "   (peer failed)");
    } else {
        std::printf("pngtopnm not installed: bash scripts/install-deps.sh --bench\n");
    }

    director->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    ScriptEngineManager::destroyInstance();
    glfwDestroyWindow(window);
    glfwTerminate();
    std::filesystem::remove_all(folder);
    return 0;
}
