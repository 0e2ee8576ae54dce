// A grid node over 1,000 sprites of 32 x 32 filling a 960x640 window without
// vsync, running a grid effect for the whole run: Waves3D on a 32 x 24 grid
// and ShuffleTiles on a 16 x 12 grid. Every frame is one pass of the
// director's main loop: the action manager moves the grid's vertices, the
// sprites are drawn into the grid's texture, and the texture is drawn back
// through the grid's mesh. Against the peer engine (bench/renderer/grid_peer)
// drawing the same sprites into a canvas and the canvas through a mesh of the
// same grid whose vertices it moves by the same formula every frame. Prints
// milliseconds per frame, ours and the peer's, and their ratio.
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24" grid_bench [--no-peer]
#include <cstdio>
#include <string>
#include <vector>

#include "DirectorWindow.h"
#include "actions/grid/Grid3DEffects.h"
#include "actions/grid/TiledEffects.h"
#include "actions/manager/ActionManager.h"
#include "bench/support/PeerRounds.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"
#include "scene/grid/NodeGrid.h"
#include "scene/node/Scene.h"
#include "scene/sprite/Sprite.h"

using namespace stage2d;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kWarmupFrames = 20;
constexpr int kFrames = 200;
constexpr int kSprites = 1000;
// Longer than the run: the effect is still running at the last frame.
constexpr float kDuration = 100.0f;

enum class Effect { Waves3D, ShuffleTiles };

double runOurs(bench::DirectorWindow& window, Texture2D* texture, Effect effect) {
    Scene* scene = Scene::create();
    NodeGrid* grid = NodeGrid::create(Rect(0, 0, kWidth, kHeight));
    scene->addChild(grid);
    // Rows of 40 sprites, 25 rows, over the whole window (the peer's places).
    for (int i = 0; i < kSprites; ++i) {
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setPosition(static_cast<float>((i % 40) * 24), static_cast<float>(kHeight - 32 - (i / 40) * 25));
        grid->addChild(sprite);
    }
    if (effect == Effect::Waves3D) {
        grid->runAction(Waves3D::create(kDuration, Size(32, 24), 5, 40));
    } else {
        grid->runAction(ShuffleTiles::create(kDuration, Size(16, 12), 25));
    }
    window.show(scene);
    const double ms = window.timeFrames(kWarmupFrames, kFrames);
    grid->stopAllActions();
    window.show(Scene::create());
    PoolManager::getInstance()->getCurrentPool()->clear();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string peer = bench::peerFolder(argc, argv, "STAGE2D_GRID_PEER_DIR", STAGE2D_GRID_PEER_DIR);
    installActionManagerFactory();
    bench::DirectorWindow window("grid bench", kWidth, kHeight);
    if (!window.isOpen()) return 1;
    window.director()->setProjection(Director::Projection::_2D);

    // A 32 x 32 picture with a lighter border, so moved tiles show.
    std::vector<uint32_t> pixels(32 * 32, 0xFF8040C0u);
    for (int i = 0; i < 32; ++i) {
        pixels[static_cast<std::size_t>(i)] = pixels[static_cast<std::size_t>(i * 32)] = 0xFFFFFFFFu;
    }
    auto* texture = new Texture2D();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size() * 4), PixelFormat::RGBA8888, 32, 32,
                          Size(32, 32));

    std::printf("%-16s %12s %8s %12s %8s\n", "effect", "ms/frame", "draws", "peer ms", "ratio");
    for (const auto& [effect, name] :
         {std::pair{Effect::Waves3D, "Waves3D"}, std::pair{Effect::ShuffleTiles, "ShuffleTiles"}}) {
        long draws = 0;
        const bench::Comparison result = bench::bestOfRounds(
            5,
            [&] {
                const double ms = runOurs(window, texture, effect);
                draws = window.drawCalls();
                return ms;
            },
            peer, kSprites, kFrames, [&] { window.makeCurrent(); }, {effect == Effect::Waves3D ? "waves" : "shuffle"});
        std::printf("%-16s %12.3f %8ld %12.3f %8.2f\n", name, result.ours, draws, result.peer, result.ratio());
        std::fflush(stdout);
    }
    texture->release();
    return 0;
}
