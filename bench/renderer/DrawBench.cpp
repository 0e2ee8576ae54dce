// Vector drawing and off-screen drawing per frame in a 960x640 window without
// vsync, against the peer engine on the same screen:
//  - "shapes": one draw node cleared and refilled every frame with N filled
//    triangles and N lines (N = 1,000, 10,000, 50,000), against the peer's
//    polygon and line calls (bench/renderer/draw_peer);
//  - "canvas": 1,000 sprites of one 4x4 texture rendered every frame into a
//    1024 x 1024 render texture, which is then shown, against the peer's
//    canvas (bench/renderer/canvas_peer).
// Prints milliseconds per frame, ours and the peer's, and their ratio.
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24" draw_bench [--no-peer]
#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "bench/support/BenchScene.h"
#include "bench/support/LovePeer.h"
#include "bench/support/TimedFrames.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"
#include "scene/draw/DrawNode.h"
#include "scene/node/Camera.h"
#include "scene/node/CameraBackgroundBrush.h"
#include "scene/node/Scene.h"
#include "scene/rendertexture/RenderTexture.h"
#include "scene/sprite/Sprite.h"

using namespace stage2d;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kWarmupFrames = 20;
constexpr int kSprites = 1000;

// What the player's start-up connects: the director's matrix stacks for the
// GL layer.
struct BenchEnvironment : GLEnvironment {
    Mat4 projectionMatrix(std::size_t index) const override {
        return Director::getInstance()->getProjectionMatrix(index);
    }
    Mat4 modelViewMatrix() const override {
        return Director::getInstance()->getMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW);
    }
};

// Milliseconds per frame of `frames` frames, each running `update` and then
// rendering the scene.
double timeFrames(GLFWwindow* window, Renderer& renderer, Scene* scene, int frames,
                  const std::function<void(int)>& update) {
    return bench::timeFrames(kWarmupFrames, frames, [&](int frame) {
        glfwPollEvents();
        renderer.clearDrawStats();
        renderer.clear();
        update(frame);
        scene->render(&renderer, Mat4::IDENTITY);
        glfwSwapBuffers(window);
    });
}

// N triangles and N lines at the peer's positions, refilled every frame.
double runShapes(GLFWwindow* window, Renderer& renderer, int n, int frames) {
    Scene* scene = bench::makeWindowScene(kWidth, kHeight);
    DrawNode* node = DrawNode::create(1.0f);
    scene->addChild(node);
    scene->onEnter();
    const Color4F colour(1, 1, 1, 1);
    const double ms = timeFrames(window, renderer, scene, frames, [node, n, &colour](int frame) {
        node->clear();
        for (int i = 0; i < n; ++i) {
            const float x = static_cast<float>((i * 37 + frame) % 950);
            const float y = static_cast<float>((i * 53) % 630);
            node->drawTriangle(Vec2(x, y), Vec2(x + 8, y), Vec2(x, y + 8), colour);
            node->drawLine(Vec2(x, y + 9), Vec2(x + 9, y + 9), colour);
        }
    });
    scene->onExit();
    PoolManager::getInstance()->getCurrentPool()->clear();
    return ms;
}

// 1,000 sprites rendered into a 1024 x 1024 render texture every frame; the
// texture is shown by its sprite.
double runCanvas(GLFWwindow* window, Renderer& renderer, Texture2D* texture, int frames) {
    Scene* scene = bench::makeWindowScene(kWidth, kHeight);
    RenderTexture* canvas = RenderTexture::create(1024, 1024);
    canvas->setAnchorPoint(Vec2::ZERO);
    scene->addChild(canvas);
    std::vector<Sprite*> sprites;
    for (int i = 0; i < kSprites; ++i) {
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->retain();
        sprites.push_back(sprite);
    }
    scene->onEnter();
    const double ms = timeFrames(window, renderer, scene, frames, [canvas, &sprites](int frame) {
        canvas->beginWithClear(0, 0, 0, 1);
        for (int i = 0; i < kSprites; ++i) {
            Sprite* sprite = sprites[static_cast<std::size_t>(i)];
            sprite->setPosition(static_cast<float>((i * 37 + frame) % 1020), static_cast<float>((i * 53) % 1020));
            sprite->visit(Director::getInstance()->getRenderer(), Mat4::IDENTITY, 0);
        }
        canvas->end();
    });
    for (Sprite* sprite : sprites) sprite->release();
    scene->onExit();
    PoolManager::getInstance()->getCurrentPool()->clear();
    return ms;
}

double peerMs(const char* variable, const char* fallback, int n, int frames) {
    const char* dir = std::getenv(variable);
    return bench::peerMsPerFrame(bench::runLovePeer(dir ? dir : fallback, n, frames));
}

}  // namespace

int main(int argc, char** argv) {
    const bool withPeer = !(argc > 1 && std::string(argv[1]) == "--no-peer");
    bench::BenchWindow benchWindow("draw bench", kWidth, kHeight);
    if (!benchWindow.isOpen()) return 1;
    GLFWwindow* window = benchWindow.window();
    Camera::setDefaultViewport(experimental::Viewport{0, 0, kWidth, kHeight});

    AutoreleasePool pool;
    BenchEnvironment environment;
    setGLEnvironment(&environment);
    // Render textures queue their commands on the director's renderer: the
    // scene renders through it too.
    Director* director = Director::getInstance();
    director->designResolutionChanged(Size(kWidth, kHeight));
    Renderer& renderer = *director->getRenderer();
    renderer.initGLView();

    auto* texture = new Texture2D();
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    texture->initWithData(white.data(), 64, PixelFormat::RGBA8888, 4, 4, Size(4, 4));

    std::printf("%-8s %-8s %12s %12s %8s\n", "what", "N", "ms/frame", "peer ms", "ratio");
    // The machine may be shared: each side runs three times, alternating, and
    // the fastest run of each counts.
    constexpr int kRounds = 3;
    const auto report = [](const char* what, int n, double ours, double peer) {
        std::printf("%-8s %-8d %12.3f %12.3f %8.2f\n", what, n, ours, peer, peer > 0 ? ours / peer : 0.0);
        std::fflush(stdout);
    };
    for (int n : {1000, 10000, 50000}) {
        const int frames = n >= 50000 ? 60 : n >= 10000 ? 150 : 300;
        double ours = 0;
        double peer = 0;
        for (int round = 0; round < kRounds; ++round) {
            const double run = runShapes(window, renderer, n, frames);
            if (ours == 0 || run < ours) ours = run;
            if (withPeer) {
                const double peerRun = peerMs("STAGE2D_DRAW_PEER_DIR", STAGE2D_DRAW_PEER_DIR, n, frames);
                if (peerRun > 0 && (peer == 0 || peerRun < peer)) peer = peerRun;
                glfwMakeContextCurrent(window);
            }
        }
        report("shapes", n, ours, peer);
    }
    {
        constexpr int frames = 300;
        double ours = 0;
        double peer = 0;
        for (int round = 0; round < kRounds; ++round) {
            const double run = runCanvas(window, renderer, texture, frames);
            if (ours == 0 || run < ours) ours = run;
            if (withPeer) {
                const double peerRun = peerMs("STAGE2D_CANVAS_PEER_DIR", STAGE2D_CANVAS_PEER_DIR, kSprites, frames);
                if (peerRun > 0 && (peer == 0 || peerRun < peer)) peer = peerRun;
                glfwMakeContextCurrent(window);
            }
        }
        report("canvas", kSprites, ours, peer);
    }

    texture->release();
    renderer.clean();
    setGLEnvironment(nullptr);
    pool.clear();
    return 0;
}
