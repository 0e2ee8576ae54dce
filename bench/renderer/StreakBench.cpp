// 1,000 motion streaks, each keeping 60 points, whose heads move every frame
// on small circles spread over a 960x640 window without vsync; every frame is
// one pass of the director's main loop (the streaks' updates age and append
// points, the scene draws their strips). Against the peer engine
// (bench/renderer/streak_peer) drawing the same triangle strips from meshes it
// updates every frame. Prints milliseconds per frame, ours and the peer's,
// and their ratio.
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24" streak_bench [--no-peer]
#include <cmath>
#include <cstdio>
#include <vector>

#include "DirectorWindow.h"
#include "bench/support/PeerRounds.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Renderer.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"
#include "scene/node/Scene.h"
#include "scene/streak/MotionStreak.h"

using namespace stage2d;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kWarmupFrames = 70;  // the streaks fill up to their 60 points
constexpr int kStreaks = 1000;
// One second at 60 frames a second: a point lives 60 frames.
constexpr float kFade = 1.0f;
constexpr float kStroke = 8.0f;
constexpr float kRadius = 25.0f;

// The head of streak `i` at `frame` (bottom-left origin; the peer flips y).
Vec2 headAt(int i, int frame) {
    const float angle = static_cast<float>(frame) * 0.1f + static_cast<float>(i);
    const auto cx = static_cast<float>(30 + (i * 37) % 900);
    const auto cy = static_cast<float>(30 + (i * 53) % 580);
    return Vec2(cx + kRadius * std::cos(angle), cy + kRadius * std::sin(angle));
}

double runOurs(bench::DirectorWindow& window, Texture2D* texture, int frames, long* points) {
    Scene* scene = Scene::create();
    std::vector<MotionStreak*> streaks;
    for (int i = 0; i < kStreaks; ++i) {
        MotionStreak* streak = MotionStreak::create(kFade, 1.0f, kStroke, Color3B(255, 200, 100), texture);
        streak->setPosition(headAt(i, 0));
        scene->addChild(streak);
        streaks.push_back(streak);
    }
    window.show(scene);
    const double ms = window.timeFrames(kWarmupFrames, frames, [&streaks](int frame) {
        for (int i = 0; i < kStreaks; ++i) streaks[static_cast<std::size_t>(i)]->setPosition(headAt(i, frame));
    });
    *points = 0;
    for (MotionStreak* streak : streaks) *points += streak->getPointCount();
    window.show(Scene::create());
    PoolManager::getInstance()->getCurrentPool()->clear();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string peer = bench::peerFolder(argc, argv, "STAGE2D_STREAK_PEER_DIR", STAGE2D_STREAK_PEER_DIR);
    bench::DirectorWindow window("streak bench", kWidth, kHeight);
    if (!window.isOpen()) return 1;
    window.director()->setProjection(Director::Projection::_2D);

    auto* texture = new Texture2D();
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    texture->initWithData(white.data(), 64, PixelFormat::RGBA8888, 4, 4, Size(4, 4));

    constexpr int kFrames = 150;
    long points = 0;
    long draws = 0;
    const bench::Comparison result = bench::bestOfRounds(
        5,
        [&] {
            const double ms = runOurs(window, texture, kFrames, &points);
            draws = window.drawCalls();
            return ms;
        },
        peer, kStreaks, kFrames, [&] { window.makeCurrent(); });
    std::printf("%-8s %12s %10s %12s %12s %8s\n", "streaks", "ms/frame", "points", "draws", "peer ms", "ratio");
    std::printf("%-8d %12.3f %10.1f %12ld %12.3f %8.2f\n", kStreaks, result.ours,
                static_cast<double>(points) / kStreaks, draws, result.peer, result.ratio());
    texture->release();
    return 0;
}
