#include <gtest/gtest.h>

#include <array>

#include "../scene/DirectorRendererTest.h"
#include "actions/manager/ActionManager.h"
#include "actions/transition/FadeTransitions.h"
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

}  // namespace
}  // namespace stage2d
