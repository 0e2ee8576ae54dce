// Every scene transition between two scenes of 500 sprites of 32 x 32 each
// (spread over a 960x640 window without vsync), against drawing both scenes
// plainly: one scene holding both sets of 500 sprites. Every frame is one pass
// of the director's main loop on a fixed 1/60 s step; a transition of 2 s runs
// 120 frames, all of them timed. Prints milliseconds per frame of each
// transition, of the plain frame timed beside it, and their ratio (target: 2
// or less).
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24" transition_bench [NAME]
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DirectorWindow.h"
#include "actions/manager/ActionManager.h"
#include "actions/transition/FadeTransitions.h"
#include "actions/transition/FlipTransitions.h"
#include "actions/transition/GridTransitions.h"
#include "actions/transition/MovingTransitions.h"
#include "actions/transition/ProgressTransitions.h"
#include "actions/transition/TransitionScene.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"
#include "scene/node/Scene.h"
#include "scene/sprite/Sprite.h"

using namespace stage2d;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kSprites = 500;
constexpr float kDuration = 2.0f;
constexpr int kRounds = 3;

Texture2D* makeTexture(uint32_t colour) {
    std::vector<uint32_t> pixels(32 * 32, colour);
    auto* texture = new Texture2D();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size() * 4), PixelFormat::RGBA8888, 32, 32,
                          Size(32, 32));
    return texture;
}

// 500 sprites spread over the window; `shift` moves the second set's places.
void addSprites(Node* parent, Texture2D* texture, int shift) {
    for (int i = 0; i < kSprites; ++i) {
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setAnchorPoint(Vec2::ZERO);
        const int k = i * 2 + shift;
        sprite->setPosition(static_cast<float>((k * 37) % (kWidth - 32)),
                            static_cast<float>((k * 53) % (kHeight - 32)));
        parent->addChild(sprite);
    }
}

Scene* makeScene(Texture2D* texture, int shift) {
    Scene* scene = Scene::create();
    addSprites(scene, texture, shift);
    return scene;
}

using Make = std::function<TransitionScene*(float, Scene*)>;

struct Named {
    const char* name;
    Make make;
};

template <typename T>
Named named(const char* name) {
    return Named{name, [](float t, Scene* s) -> TransitionScene* { return T::create(t, s); }};
}

const std::vector<Named>& transitions() {
    static const std::vector<Named> all = {
        named<TransitionFade>("Fade"),
        named<TransitionCrossFade>("CrossFade"),
        named<TransitionFlipX>("FlipX"),
        named<TransitionFlipY>("FlipY"),
        named<TransitionFlipAngular>("FlipAngular"),
        named<TransitionZoomFlipX>("ZoomFlipX"),
        named<TransitionZoomFlipY>("ZoomFlipY"),
        named<TransitionZoomFlipAngular>("ZoomFlipAngular"),
        named<TransitionTurnOffTiles>("TurnOffTiles"),
        named<TransitionSplitCols>("SplitCols"),
        named<TransitionSplitRows>("SplitRows"),
        named<TransitionFadeTR>("FadeTR"),
        named<TransitionFadeBL>("FadeBL"),
        named<TransitionFadeUp>("FadeUp"),
        named<TransitionFadeDown>("FadeDown"),
        Named{"PageTurn",
              [](float t, Scene* s) -> TransitionScene* { return TransitionPageTurn::create(t, s, false); }},
        named<TransitionRotoZoom>("RotoZoom"),
        named<TransitionJumpZoom>("JumpZoom"),
        named<TransitionMoveInL>("MoveInL"),
        named<TransitionMoveInR>("MoveInR"),
        named<TransitionMoveInT>("MoveInT"),
        named<TransitionMoveInB>("MoveInB"),
        named<TransitionSlideInL>("SlideInL"),
        named<TransitionSlideInR>("SlideInR"),
        named<TransitionSlideInT>("SlideInT"),
        named<TransitionSlideInB>("SlideInB"),
        named<TransitionShrinkGrow>("ShrinkGrow"),
        named<TransitionProgressRadialCCW>("ProgressRadialCCW"),
        named<TransitionProgressRadialCW>("ProgressRadialCW"),
        named<TransitionProgressHorizontal>("ProgressHorizontal"),
        named<TransitionProgressVertical>("ProgressVertical"),
        named<TransitionProgressInOut>("ProgressInOut"),
        named<TransitionProgressOutIn>("ProgressOutIn"),
    };
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    // One transition by name, or all.
    const std::string only = argc > 1 ? argv[1] : "";
    installActionManagerFactory();
    bench::DirectorWindow window("transition bench", kWidth, kHeight);
    if (!window.isOpen()) return 1;
    Director* director = window.director();
    Texture2D* red = makeTexture(0xFF3030C0u);
    Texture2D* green = makeTexture(0xFF30C030u);
    const int frames = static_cast<int>(std::lround(kDuration / bench::DirectorWindow::kStep));

    // Both scenes' sprites in one plain scene.
    const auto timePlain = [&] {
        Scene* both = Scene::create();
        addSprites(both, red, 0);
        addSprites(both, green, 1);
        window.show(both);
        const double ms = window.timeFrames(20, frames);
        window.show(Scene::create());
        PoolManager::getInstance()->getCurrentPool()->clear();
        return ms;
    };
    // The frames of one run of the transition, from the one that starts it;
    // 0 when it did not end.
    const auto timeTransition = [&](const Named& transition) {
        Scene* from = makeScene(red, 0);
        window.show(from);
        for (int i = 0; i < 5; ++i) window.frame();
        Scene* to = makeScene(green, 1);
        director->replaceScene(transition.make(kDuration, to));
        const double ms = window.timeFrames(0, frames);
        for (int i = 0; i < 10 && director->getRunningScene() != to; ++i) window.frame();
        const bool ended = director->getRunningScene() == to;
        window.show(Scene::create());
        PoolManager::getInstance()->getCurrentPool()->clear();
        return ended ? ms : 0.0;
    };

    // The machine may be shared: the plain frame is timed beside each
    // transition, alternating, and the fastest run of each counts.
    std::printf("%-20s %10s %10s %8s\n", "transition", "ms/frame", "plain ms", "ratio");
    for (const Named& transition : transitions()) {
        if (!only.empty() && only != transition.name) continue;
        double best = 0;
        double plain = 0;
        for (int round = 0; round < kRounds; ++round) {
            const double plainRun = timePlain();
            if (round == 0 || plainRun < plain) plain = plainRun;
            const double ms = timeTransition(transition);
            if (ms == 0) {
                best = 0;
                break;
            }
            if (round == 0 || ms < best) best = ms;
        }
        if (best == 0) {
            std::printf("%-20s did not end\n", transition.name);
            continue;
        }
        std::printf("%-20s %10.3f %10.3f %8.2f\n", transition.name, best, plain, best / plain);
        std::fflush(stdout);
    }
    red->release();
    green->release();
    return 0;
}
