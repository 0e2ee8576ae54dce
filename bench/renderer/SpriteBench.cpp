// N sprites of one 4x4 texture (N = 1,000, 10,000, 50,000) in a scene, each
// moved one pixel to the right every frame (wrapping at the window's edge), in
// a 960x640 window without vsync. Every frame goes through the real scene
// graph: the position setters, the scene's visit (transforms, the sprites'
// draws adding their triangles commands), the renderer's batching and
// drawing, and the buffer swap. Prints milliseconds per frame, draw calls per
// frame and the CPU time per frame of moving the sprites and of the scene's
// render (visit, sprite draws, the renderer's batching and GL calls), then runs
// the peer (bench/renderer/peer with "move": the same images moving the same way)
// on the same screen and prints the ratio of the frame times (ours / peer's).
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24" sprite_bench [--no-peer]
#include <time.h>

#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "bench/support/BenchRenderer.h"
#include "bench/support/BenchScene.h"
#include "bench/support/PeerRounds.h"
#include "bench/support/TimedFrames.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/node/CameraBackgroundBrush.h"
#include "scene/node/Scene.h"
#include "scene/sprite/Sprite.h"

using namespace stage2d;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kWarmupFrames = 20;

struct Result {
    double msPerFrame = 0;
    double moveCpuMs = 0;
    double renderCpuMs = 0;
    ssize_t drawCalls = 0;
};

Result runOurs(GLFWwindow* window, Renderer& renderer, Texture2D* texture, int n, int frames) {
    Scene* scene = bench::makeWindowScene(kWidth, kHeight);
    std::vector<Sprite*> sprites;
    std::vector<Vec2> starts;
    sprites.reserve(static_cast<std::size_t>(n));
    starts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Sprite* sprite = Sprite::createWithTexture(texture);
        // The peer's positions (top-left origin there, bottom-left here).
        sprite->setAnchorPoint(Vec2::ZERO);
        starts.emplace_back(static_cast<float>((i * 37) % 956), static_cast<float>(kHeight - 4 - (i * 53) % 636));
        scene->addChild(sprite);
        sprites.push_back(sprite);
    }
    scene->onEnter();

    Result result;
    double visitCpu = 0;
    double renderCpu = 0;
    result.msPerFrame = bench::timeFrames(kWarmupFrames, frames, [&](int frame) {
        glfwPollEvents();
        renderer.clearDrawStats();
        renderer.clear();
        const double moveStart = bench::threadSeconds();
        for (int i = 0; i < n; ++i) {
            const Vec2& from = starts[static_cast<std::size_t>(i)];
            sprites[static_cast<std::size_t>(i)]->setPosition(
                static_cast<float>((static_cast<int>(from.x) + frame) % 956), from.y);
        }
        const double renderStart = bench::threadSeconds();
        // Visits the tree (the sprites add their commands), then the renderer draws.
        scene->render(&renderer, Mat4::IDENTITY);
        const double renderEnd = bench::threadSeconds();
        if (frame > kWarmupFrames) {
            visitCpu += renderStart - moveStart;
            renderCpu += renderEnd - renderStart;
        }
        result.drawCalls = renderer.getDrawnBatches();
        glfwSwapBuffers(window);
    });
    result.moveCpuMs = visitCpu * 1000.0 / frames;
    result.renderCpuMs = renderCpu * 1000.0 / frames;
    scene->onExit();
    PoolManager::getInstance()->getCurrentPool()->clear();
    return result;
}

// Runs the peer with N and the frame count and returns the line it printed.
std::string runPeer(int n, int frames) {
    const char* peerDir = std::getenv("STAGE2D_SPRITE_PEER_DIR");
    return bench::runLovePeer(peerDir ? peerDir : STAGE2D_SPRITE_PEER_DIR, n, frames, {"move"});
}

// STAGE2D_BENCH_FRAMES=K: only the warm-up and K frames of 1,000 sprites (or
// STAGE2D_BENCH_QUADS), once, without the peer (for a profile or a trace).
int framesOnly() {
    const char* frames = std::getenv("STAGE2D_BENCH_FRAMES");
    return frames ? std::atoi(frames) : 0;
}

int spritesOnly() {
    const char* sprites = std::getenv("STAGE2D_BENCH_QUADS");
    return sprites && std::atoi(sprites) > 0 ? std::atoi(sprites) : 1000;
}

}  // namespace

int main(int argc, char** argv) {
    const bool withPeer = !(argc > 1 && std::string(argv[1]) == "--no-peer");
    bench::BenchWindow benchWindow("sprite bench", kWidth, kHeight);
    if (!benchWindow.isOpen()) return 1;
    GLFWwindow* window = benchWindow.window();
    Camera::setDefaultViewport(experimental::Viewport{0, 0, kWidth, kHeight});

    AutoreleasePool pool;
    const bench::BenchRenderer drawing(bench::directorProjection);
    Renderer* renderer = &drawing.renderer();
    Texture2D* texture = drawing.whiteTexture();

    std::printf("%-8s %12s %10s %14s %14s %12s %8s\n", "N", "ms/frame", "draws", "moving ms", "scene ms", "peer ms",
                "ratio");
    // The machine may be shared: each side runs five times, alternating, and
    // the fastest run of each counts.
    constexpr int kRounds = 5;
    for (int n : {1000, 10000, 50000}) {
        if (framesOnly() > 0) {
            const Result run = runOurs(window, *renderer, texture, spritesOnly(), framesOnly());
            std::printf("%-8d %12.3f %10zd %14.3f %14.3f\n", spritesOnly(), run.msPerFrame, run.drawCalls,
                        run.moveCpuMs, run.renderCpuMs);
            break;
        }
        const int frames = n >= 50000 ? 100 : n >= 10000 ? 200 : 500;
        const std::function<double()> peerRound = [&] {
            const double ms = bench::peerMsPerFrame(runPeer(n, frames));
            glfwMakeContextCurrent(window);
            return ms;
        };
        const bench::FastestRuns<Result> fastest = bench::fastestOfRounds<Result>(
            kRounds, [&] { return runOurs(window, *renderer, texture, n, frames); },
            [](const Result& run) { return run.msPerFrame; }, withPeer ? peerRound : nullptr);
        const Result& ours = fastest.ours;
        const double peer = fastest.peer;
        std::printf("%-8d %12.3f %10zd %14.3f %14.3f %12.3f %8.2f\n", n, ours.msPerFrame, ours.drawCalls,
                    ours.moveCpuMs, ours.renderCpuMs, peer, peer > 0 ? ours.msPerFrame / peer : 0.0);
        std::fflush(stdout);
    }

    return 0;
}
