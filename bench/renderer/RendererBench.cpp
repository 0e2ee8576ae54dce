// N sprite-like quads of one 4x4 texture per frame (N = 1,000, 10,000, 50,000)
// in a 960x640 window without vsync: each frame re-initialises every quad's
// triangles command (as a sprite's draw does), adds it, clears and renders,
// and swaps. Prints milliseconds per frame, draw calls per frame, and the CPU
// time of the renderer per frame (sort, batch, upload and submit in render),
// then runs the peer (bench/renderer/peer) with the same N on the same screen
// and prints the ratio of the frame times (ours / peer's).
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24" renderer_bench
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
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/Texture2D.h"

using namespace stage2d;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kWarmupFrames = 20;

// A 4x4 sprite: its quad in local coordinates, its transform and its command.
struct Sprite {
    V3F_C4B_T2F vertices[4];
    unsigned short indices[6] = {0, 1, 2, 3, 2, 1};
    Mat4 transform;
    TrianglesCommand command;

    Sprite(float x, float y) {
        const float corners[4][4] = {{0, 4, 0, 0}, {0, 0, 0, 1}, {4, 4, 1, 0}, {4, 0, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            vertices[i].vertices = Vec3(corners[i][0], corners[i][1], 0);
            vertices[i].colors = Color4B(255, 255, 255, 255);
            vertices[i].texCoords = Tex2F(corners[i][2], corners[i][3]);
        }
        Mat4::createTranslation(x, y, 0, &transform);
    }
};

struct Result {
    double msPerFrame = 0;
    double rendererCpuMs = 0;
    double commandCpuMs = 0;
    ssize_t drawCalls = 0;
};

Result runOurs(GLFWwindow* window, Renderer& renderer, Texture2D* texture, GLProgramState* state, int n, int frames) {
    std::vector<std::unique_ptr<Sprite>> sprites;
    sprites.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The positions the peer uses (top-left origin there, bottom-left here).
        sprites.push_back(std::make_unique<Sprite>(static_cast<float>((i * 37) % 956),
                                                   static_cast<float>(kHeight - 4 - (i * 53) % 636)));
    }
    Result result;
    double renderCpu = 0;
    double commandCpu = 0;
    result.msPerFrame = bench::timeFrames(kWarmupFrames, frames, [&](int frame) {
        glfwPollEvents();
        renderer.clearDrawStats();
        renderer.clear();
        const double commandsStart = bench::threadSeconds();
        for (auto& sprite : sprites) {
            sprite->command.init(0, texture, state, BlendFunc::ALPHA_PREMULTIPLIED,
                                 {sprite->vertices, sprite->indices, 4, 6}, sprite->transform, 0);
            renderer.addCommand(&sprite->command);
        }
        const double renderStart = bench::threadSeconds();
        renderer.render();
        const double renderEnd = bench::threadSeconds();
        if (frame > kWarmupFrames) {
            commandCpu += renderStart - commandsStart;
            renderCpu += renderEnd - renderStart;
        }
        result.drawCalls = renderer.getDrawnBatches();
        glfwSwapBuffers(window);
    });
    result.rendererCpuMs = renderCpu * 1000.0 / frames;
    result.commandCpuMs = commandCpu * 1000.0 / frames;
    return result;
}

// STAGE2D_BENCH_FRAMES=K: only the warm-up and K frames of 1,000 quads (or
// STAGE2D_BENCH_QUADS), once, without the peer (compare_gl_traces.sh records
// one; a profile takes more).
int framesOnly() {
    const char* frames = std::getenv("STAGE2D_BENCH_FRAMES");
    return frames ? std::atoi(frames) : 0;
}

int quadsOnly() {
    const char* quads = std::getenv("STAGE2D_BENCH_QUADS");
    return quads && std::atoi(quads) > 0 ? std::atoi(quads) : 1000;
}

// Runs the peer with N and the frame count and returns the line it printed.
std::string runPeer(int n, int frames) {
    const char* peerDir = std::getenv("STAGE2D_RENDERER_PEER_DIR");
    return bench::runLovePeer(peerDir ? peerDir : STAGE2D_RENDERER_PEER_DIR, n, frames);
}

}  // namespace

int main(int argc, char** argv) {
    const bool withPeer = !(argc > 1 && std::string(argv[1]) == "--no-peer");
    bench::BenchWindow benchWindow("renderer bench", kWidth, kHeight);
    if (!benchWindow.isOpen()) return 1;
    GLFWwindow* window = benchWindow.window();

    AutoreleasePool pool;
    Mat4 projection;
    Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &projection);
    const bench::BenchRenderer drawing([projection](std::size_t) { return projection; });
    Renderer* renderer = &drawing.renderer();
    Texture2D* texture = drawing.whiteTexture();
    GLProgramState* state =
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);

    std::printf("%-8s %12s %10s %14s %14s %12s %8s\n", "N", "ms/frame", "draws", "renderer ms", "commands ms",
                "peer ms", "ratio");
    // The machine may be shared: each side runs five times, alternating, and
    // the fastest run of each counts.
    constexpr int kRounds = 5;
    for (int n : {1000, 10000, 50000}) {
        if (framesOnly() > 0) {
            n = quadsOnly();
            const Result run = runOurs(window, *renderer, texture, state, n, framesOnly());
            std::printf("%-8d %12.3f %10zd %14.3f %14.3f\n", n, run.msPerFrame, run.drawCalls, run.rendererCpuMs,
                        run.commandCpuMs);
            break;
        }
        const int frames = n >= 50000 ? 100 : n >= 10000 ? 200 : 500;
        const std::function<double()> peerRound = [&] {
            const double ms = bench::peerMsPerFrame(runPeer(n, frames));
            glfwMakeContextCurrent(window);
            return ms;
        };
        const bench::FastestRuns<Result> fastest = bench::fastestOfRounds<Result>(
            kRounds, [&] { return runOurs(window, *renderer, texture, state, n, frames); },
            [](const Result& run) { return run.msPerFrame; }, withPeer ? peerRound : nullptr);
        const Result& ours = fastest.ours;
        const double peer = fastest.peer;
        std::printf("%-8d %12.3f %10zd %14.3f %14.3f %12.3f %8.2f\n", n, ours.msPerFrame, ours.drawCalls,
                    ours.rendererCpuMs, ours.commandCpuMs, peer, peer > 0 ? ours.msPerFrame / peer : 0.0);
        std::fflush(stdout);
    }

    return 0;
}
