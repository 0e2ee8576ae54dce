#pragma once
// A program's scene drawn through a view whose every swap leaves leftovers
// (support/LeftoverView.h) into an off-screen back buffer, on the driven
// clock, with an animation interval of 1/60 s: each frame takes `work`, so a
// test makes frames long or short and the director keeps or shows them as it
// would on a slow or a fast machine.

#include <chrono>
#include <memory>

#include "engine/scripting/ProgramSceneFixture.h"
#include "scene/layer/LayerColor.h"
#include "support/DrivenGameClock.h"
#include "support/LeftoverView.h"

class LeftoverSceneTest : public ProgramSceneTest {
protected:
    static constexpr int kWidth = static_cast<int>(stage2d::test::DesignView::kWidth);
    static constexpr int kHeight = static_cast<int>(stage2d::test::DesignView::kHeight);

    void SetUp() override {
        ProgramSceneTest::SetUp();
        target = std::make_unique<stage2d::test::OffscreenTarget>(kWidth, kHeight);
    }

    void TearDown() override {
        ProgramSceneTest::TearDown();
        releaseTheView();
        target.reset();
    }

    void prepareDirector() override {
        ProgramSceneTest::prepareDirector();
        drawnThrough = new stage2d::test::LeftoverView(clock, work, target);
        director->setOpenGLView(drawnThrough);
        director->setAnimationInterval(1.0f / 60);
    }

    void releaseTheView() {
        if (drawnThrough) drawnThrough->release();
        drawnThrough = nullptr;
    }

    // An opaque or translucent square of `side` points at (x, y).
    static stage2d::LayerColor* square(const stage2d::Color4B& colour, float x, float y, float side) {
        auto* layer = stage2d::LayerColor::create(colour, side, side);
        layer->setPosition(x, y);
        return layer;
    }

    stage2d::test::DrivenGameClock clock;
    std::chrono::milliseconds work{0};
    std::unique_ptr<stage2d::test::OffscreenTarget> target;
    stage2d::test::LeftoverView* drawnThrough = nullptr;
};
