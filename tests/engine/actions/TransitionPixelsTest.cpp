#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../scene/DirectorRendererTest.h"
#include "actions/manager/ActionManager.h"
#include "actions/transition/FadeTransitions.h"
#include "actions/transition/FlipTransitions.h"
#include "actions/transition/GridTransitions.h"
#include "actions/transition/MovingTransitions.h"
#include "actions/transition/ProgressTransitions.h"
#include "core/base/Scheduler.h"
#include "scene/layer/LayerColor.h"

namespace stage2d {
namespace {

using test::Pixel;

constexpr Pixel G{0, 255, 0, 255};
constexpr Pixel B{0, 0, 255, 255};
constexpr Pixel R{255, 0, 0, 255};

// What transitions draw, on the 16 x 16 target, with frames stepped by the
// test: the scheduler's pass, the scene switch, then the running scene drawn.
class TransitionPixelsTest : public test::DirectorRendererTest {
protected:
    void SetUp() override {
        installActionManagerFactory();
        DirectorRendererTest::SetUp();
    }
    void TearDown() override {
        if (auto* runner = director->getActionManager()) runner->removeAllActions();
        DirectorRendererTest::TearDown();
        setActionRunnerFactory(nullptr);
    }
    Pixel frame(float dt) {
        director->getScheduler()->update(dt);
        if (director->getNextScene()) director->setNextScene();
        glClear(GL_COLOR_BUFFER_BIT);
        director->getRunningScene()->render(renderer, Mat4::IDENTITY);
        renderer->render();
        return test::OffscreenTarget::pixel(8, 8);
    }
    // How many pixels of the whole target are `colour`.
    static int countOf(const Pixel& colour) {
        int count = 0;
        for (int y = 0; y < kView; ++y) {
            for (int x = 0; x < kView; ++x) count += test::OffscreenTarget::pixel(x, y) == colour;
        }
        return count;
    }
    static Scene* coloured(const Color4B& colour) {
        Scene* scene = Scene::createWithSize(Size(kView, kView));
        scene->addChild(LayerColor::create(colour, kView, kView));
        return scene;
    }
};

TEST_F(TransitionPixelsTest, AFadeCoversTheScreenWithItsColourAtHalfTime) {
    director->runWithScene(coloured(Color4B(0, 255, 0, 255)));
    EXPECT_EQ(frame(0), G);
    director->replaceScene(TransitionFade::create(1, coloured(Color4B(0, 0, 255, 255)), Color3B(255, 0, 0)));
    EXPECT_EQ(frame(0), G) << "the layer starts transparent";
    frame(0);  // the actions start counting
    EXPECT_EQ(frame(0.5f), R) << "fully red at half time";
    const Pixel later = frame(0.25f);
    EXPECT_GT(later[0], 0) << "the layer fades out over the incoming scene";
    EXPECT_GT(later[2], 0);
    frame(0.3f);
    frame(0);
    EXPECT_EQ(frame(0), B) << "the incoming scene alone";
}

// The cross-fade draws pictures taken when it starts: later changes to the
// scenes do not show until it ends.
TEST_F(TransitionPixelsTest, ACrossFadeShowsStillPictures) {
    Scene* out = coloured(Color4B(0, 255, 0, 255));
    auto* outLayer = static_cast<LayerColor*>(out->getChildren().at(out->getChildrenCount() - 1));
    director->runWithScene(out);
    frame(0);
    director->replaceScene(TransitionCrossFade::create(1, coloured(Color4B(0, 0, 255, 255))));
    EXPECT_EQ(frame(0), G);
    outLayer->setColor(Color3B(255, 0, 0));
    EXPECT_EQ(frame(0), G) << "the picture, not the live scene";
    frame(0.5f);
    const Pixel half = frame(0);
    EXPECT_EQ(half[0], 0) << "no red from the live outgoing scene";
    EXPECT_GT(half[1], 0);
    EXPECT_GT(half[2], 0);
    frame(0.6f);
    frame(0);
    EXPECT_EQ(frame(0), B);
}

// A transition replaced halfway by another went on animating under it (a
// half-turned grid of tiles, a half-slid pair of scenes showed through the
// new one); stopped instead, some showed nothing at all (grids and pictures
// put away) or their outgoing scene over the incoming one. The new
// transition starts from the replaced one's incoming scene, whole.
TEST_F(TransitionPixelsTest, ATransitionReplacedHalfwayLeavesTheNextItsIncomingSceneWhole) {
    using Maker = std::function<TransitionScene*(Scene*)>;
    const std::vector<std::pair<std::string, Maker>> kinds = {
        {"TurnOffTiles", [](Scene* s) { return TransitionTurnOffTiles::create(1, s); }},
        {"SplitCols", [](Scene* s) { return TransitionSplitCols::create(1, s); }},
        {"PageTurn", [](Scene* s) { return TransitionPageTurn::create(1, s, false); }},
        {"CrossFade", [](Scene* s) { return TransitionCrossFade::create(1, s); }},
        {"ProgressRadialCW", [](Scene* s) { return TransitionProgressRadialCW::create(1, s); }},
        {"SlideInL", [](Scene* s) { return TransitionSlideInL::create(1, s); }},
        {"FlipX", [](Scene* s) { return TransitionFlipX::create(1, s); }},
        {"Fade", [](Scene* s) { return TransitionFade::create(1, s); }},
    };
    constexpr int kAll = kView * kView;
    for (const auto& [name, make] : kinds) {
        SCOPED_TRACE(name);
        director->replaceScene(coloured(Color4B(255, 0, 0, 255)));
        frame(0);
        ASSERT_EQ(countOf(R), kAll);
        director->replaceScene(make(coloured(Color4B(0, 255, 0, 255))));
        frame(0);
        frame(0);  // the actions start counting
        frame(0.4f);
        // A fade over the incoming scene starts transparent: its first frame
        // is the picture it takes over.
        director->replaceScene(TransitionFade::create(1, coloured(Color4B(0, 0, 255, 255)), Color3B(0, 0, 0)));
        frame(0);
        EXPECT_EQ(countOf(G), kAll) << "red " << countOf(R) << ", blue " << countOf(B);
        frame(0);
        const Pixel dimmed = frame(0.4f);
        EXPECT_EQ(countOf(dimmed), kAll) << "the incoming scene alone fades out";
        EXPECT_EQ(dimmed[0], 0);
        EXPECT_LT(dimmed[1], 255);
        EXPECT_EQ(dimmed[2], 0);
        for (int i = 0; i < 6; ++i) frame(0.25f);
        EXPECT_EQ(countOf(B), kAll);
    }
}

}  // namespace
}  // namespace stage2d
