// One quad particle system of N particles of a 4x4 texture, size 4, alpha
// blend (N = 1,000, 10,000, 50,000) in a 960x640 window without vsync:
// particles live 2 s, N / 2 are emitted per second, each starts at the centre
// with a speed of 100 +- 50 in any direction and falls under gravity. Every
// frame steps the system by 1/60 s (emission, ageing, motion, quads) and
// renders the scene (the quad commands, the renderer's batching and drawing,
// the buffer swap); two simulated seconds come first, so about N particles are
// alive throughout. Prints milliseconds per frame, draw calls, the CPU time of
// the update per frame and per live particle, the live count, then runs the
// peer (bench/renderer/particle_peer: the peer engine's particle system with
// the same parameters) on the same screen and prints the ratio of the frame
// times (ours / peer's).
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24" particle_bench [--no-peer]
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
#include "effects/particles/ParticleSystemQuad.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/node/CameraBackgroundBrush.h"
#include "scene/node/Scene.h"

using namespace stage2d;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kWarmupFrames = 20;
constexpr float kStep = 1.0f / 60.0f;

struct Result {
    double msPerFrame = 0;
    double updateCpuMs = 0;
    double nsPerParticle = 0;
    ssize_t drawCalls = 0;
    int live = 0;
};

Result runOurs(GLFWwindow* window, Renderer& renderer, Texture2D* texture, int n, int frames) {
    Scene* scene = bench::makeWindowScene(kWidth, kHeight);
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(n);
    system->setTexture(texture);
    system->setBlendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED);
    system->setDuration(-1);
    system->setLife(2);
    system->setEmissionRate(static_cast<float>(n) / 2);
    system->setSpeed(100);
    system->setSpeedVar(50);
    system->setAngleVar(180);
    system->setGravity({0, -30});
    system->setStartSize(4);
    system->setEndSize(-1);
    system->setStartColor({1, 1, 1, 1});
    system->setEndColor({1, 1, 1, 1});
    system->setPosition(kWidth / 2.0f, kHeight / 2.0f);
    scene->addChild(system);
    scene->onEnter();
    for (int i = 0; i < 120; ++i) system->update(kStep);

    Result result;
    double updateCpu = 0;
    double particleSteps = 0;
    result.msPerFrame = bench::timeFrames(kWarmupFrames, frames, [&](int frame) {
        glfwPollEvents();
        renderer.clearDrawStats();
        renderer.clear();
        const double updateStart = bench::threadSeconds();
        system->update(kStep);
        if (frame > kWarmupFrames) {
            updateCpu += bench::threadSeconds() - updateStart;
            particleSteps += system->getParticleCount();
        }
        scene->render(&renderer, Mat4::IDENTITY);
        result.drawCalls = renderer.getDrawnBatches();
        glfwSwapBuffers(window);
    });
    result.updateCpuMs = updateCpu * 1000.0 / frames;
    result.nsPerParticle = particleSteps > 0 ? updateCpu * 1e9 / particleSteps : 0;
    result.live = system->getParticleCount();
    scene->onExit();
    PoolManager::getInstance()->getCurrentPool()->clear();
    return result;
}

std::string runPeer(int n, int frames) {
    const char* peerDir = std::getenv("STAGE2D_PARTICLE_PEER_DIR");
    return bench::runLovePeer(peerDir ? peerDir : STAGE2D_PARTICLE_PEER_DIR, n, frames);
}

}  // namespace

int main(int argc, char** argv) {
    const bool withPeer = !(argc > 1 && std::string(argv[1]) == "--no-peer");
    bench::BenchWindow benchWindow("particle bench", kWidth, kHeight);
    if (!benchWindow.isOpen()) return 1;
    GLFWwindow* window = benchWindow.window();
    Camera::setDefaultViewport(experimental::Viewport{0, 0, kWidth, kHeight});

    AutoreleasePool pool;
    const bench::BenchRenderer drawing(bench::directorProjection);
    Renderer* renderer = &drawing.renderer();
    Texture2D* texture = drawing.whiteTexture();

    std::printf("%-8s %10s %8s %8s %14s %16s %10s %8s\n", "N", "ms/frame", "draws", "live", "update ms",
                "update ns/part", "peer ms", "ratio");
    // The machine may be shared: each side runs five times, alternating, and
    // the fastest run of each counts.
    constexpr int kRounds = 5;
    for (int n : {1000, 10000, 50000}) {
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
        std::printf("%-8d %10.3f %8zd %8d %14.3f %16.2f %10.3f %8.2f\n", n, ours.msPerFrame, ours.drawCalls, ours.live,
                    ours.updateCpuMs, ours.nsPerParticle, peer, peer > 0 ? ours.msPerFrame / peer : 0.0);
        std::fflush(stdout);
    }

    return 0;
}
