// The control slider: value range, allowed range, touch geometry, cancels.
#include "ControlTestSupport.h"

#include "ui/extension/control/ControlSlider.h"

namespace stage2d {
namespace {

using extension::ControlSlider;
using Event = extension::ControlEventType;
using test::EventRecorder;

class ControlSliderTest : public test::ControlSceneTest {
protected:
    void TearDown() override {
        recorder->release();
        ControlSceneTest::TearDown();
    }
    // A slider with a 200-wide track and a 20-wide thumb, its left end at
    // x = 100 and its middle at y = 300 of the scene.
    ControlSlider* placedSlider() {
        ControlSlider* slider = ControlSlider::create(sprite("track.png", 200, 10), sprite("progress.png", 200, 10),
                                                      sprite("thumb.png", 20, 20));
        EXPECT_NE(slider, nullptr);
        slider->setAnchorPoint(Vec2(0, 0.5f));
        slider->setPosition(Vec2(100, 300));
        scene->addChild(slider);
        slider->addTargetAction(recorder, recorder->handler(), Event::VALUE_CHANGED);
        return slider;
    }
    EventRecorder* recorder = new EventRecorder();
};

TEST_F(ControlSliderTest, ANewSliderAndItsRanges) {
    ControlSlider* slider = placedSlider();
    EXPECT_EQ(slider->getValue(), 0);
    EXPECT_EQ(slider->getMinimumValue(), 0);
    EXPECT_EQ(slider->getMaximumValue(), 1);
    EXPECT_EQ(slider->getMinimumAllowedValue(), 0);
    EXPECT_EQ(slider->getMaximumAllowedValue(), 1);
    // The content spans the track and the thumb; the selected thumb is the thumb in grey.
    EXPECT_EQ(slider->getContentSize(), Size(200, 20));
    EXPECT_EQ(slider->getSelectedThumbSprite()->getColor(), Color3B(166, 166, 166));
    EXPECT_FALSE(slider->getSelectedThumbSprite()->isVisible());

    // A minimum at or above the maximum pushes the maximum one above it.
    slider->setMinimumValue(5);
    EXPECT_EQ(slider->getMaximumValue(), 6);
    EXPECT_EQ(slider->getValue(), 5);
    EXPECT_EQ(recorder->events, std::vector<int>{256});
    slider->setMaximumValue(2);
    EXPECT_EQ(slider->getMinimumValue(), 1);
    EXPECT_EQ(slider->getValue(), 2);
    EXPECT_EQ(slider->getMinimumAllowedValue(), 5);  // set by setMinimumValue, not moved since
    EXPECT_EQ(slider->getMaximumAllowedValue(), 2);

    // The thumb and the progress follow the value.
    slider->setMinimumValue(0);
    slider->setMaximumValue(1);
    slider->setValue(0.25f);
    EXPECT_EQ(slider->getThumbSprite()->getPositionX(), 50);
    EXPECT_EQ(slider->getProgressSprite()->getTextureRect().size.width, 50);
}

TEST_F(ControlSliderTest, TouchesWithinTheAllowedRange) {
    ControlSlider* slider = placedSlider();
    slider->setMinimumAllowedValue(0.2f);
    slider->setMaximumAllowedValue(0.8f);
    struct Case {
        float x;
        float value;
    };
    const Case cases[] = {
        {200, 0.5f},  // the middle of the track
        {100, 0.2f},  // the left end, raised to the allowed minimum
        {91, 0.2f},   // left of the track, within half a thumb: claimed, counts as 0
        {300, 0.8f},  // the right end, lowered to the allowed maximum
        {309, 0.8f},
    };
    for (const Case& c : cases) {
        slider->setValue(0.5f);
        tap(c.x, 300);
        EXPECT_NEAR(slider->getValue(), c.value, 1e-4) << c.x;  // touches pass the projection
    }
    // setValue is not held by the allowed range.
    slider->setValue(0);
    EXPECT_EQ(slider->getValue(), 0);
    // Beyond half a thumb the touch is not the slider's.
    recorder->clear();
    tap(88, 300);
    tap(312, 300);
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(ControlSliderTest, DraggingShowsTheSelectedThumbUntilTheEndOrACancel) {
    ControlSlider* slider = placedSlider();
    touchBegin(150, 300);
    EXPECT_TRUE(slider->isSelected());
    EXPECT_FALSE(slider->getThumbSprite()->isVisible());
    EXPECT_TRUE(slider->getSelectedThumbSprite()->isVisible());
    touchMove(250, 300);
    EXPECT_NEAR(slider->getValue(), 0.75f, 1e-4);
    touchEnd(250, 300);
    EXPECT_FALSE(slider->isSelected());
    EXPECT_TRUE(slider->getThumbSprite()->isVisible());
    EXPECT_FALSE(slider->getSelectedThumbSprite()->isVisible());
    EXPECT_EQ(recorder->events.size(), 3u);  // began, moved, and the release's own send

    // A cancel ends the drag as a release does, without the release's value change.
    recorder->clear();
    touchBegin(150, 300);
    touchMove(170, 300);
    touchCancel(170, 300);
    EXPECT_FALSE(slider->isSelected());
    EXPECT_TRUE(slider->getThumbSprite()->isVisible());
    EXPECT_FALSE(slider->getSelectedThumbSprite()->isVisible());
    EXPECT_NEAR(slider->getValue(), 0.35f, 1e-4);
    EXPECT_EQ(recorder->events.size(), 2u);
}

TEST_F(ControlSliderTest, DisabledSlidersDimTheThumbAndRefuseTouches) {
    ControlSlider* slider = placedSlider();
    slider->setEnabled(false);
    EXPECT_EQ(slider->getThumbSprite()->getOpacity(), 128);
    EXPECT_EQ(slider->getSelectedThumbSprite()->getOpacity(), 255);
    tap(200, 300);
    EXPECT_EQ(slider->getValue(), 0);
    slider->setEnabled(true);
    EXPECT_EQ(slider->getThumbSprite()->getOpacity(), 255);
}

TEST_F(ControlSliderTest, ATrackWithoutWidthKeepsTheValue) {
    ControlSlider* slider = placedSlider();
    slider->setValue(0.4f);
    slider->getBackgroundSprite()->setContentSize(Size(0, 10));
    EXPECT_FLOAT_EQ(slider->valueForLocation(Vec2(0, 0)), 0.4f);
    EXPECT_FLOAT_EQ(slider->valueForLocation(Vec2(30, 0)), 0.4f);
}

TEST_F(ControlSliderTest, MissingSpritesGiveNoSlider) {
    EXPECT_EQ(ControlSlider::create(sprite("a.png", 20, 4), nullptr, sprite("b.png", 4, 4)), nullptr);
    EXPECT_EQ(ControlSlider::create(sprite("c.png", 20, 4), sprite("d.png", 20, 4), nullptr), nullptr);
    EXPECT_EQ(ControlSlider::create(folder.file("none.png"), folder.file("none.png"), folder.file("none.png")),
              nullptr);
    const std::string track = image("t.png", 50, 4, {0, 0, 0, 255});
    ControlSlider* slider = ControlSlider::create(track, track, image("th.png", 8, 8, {255, 0, 0, 255}),
                                                  image("sel.png", 8, 8, {0, 255, 0, 255}));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getContentSize(), Size(50, 8));
}

}  // namespace
}  // namespace stage2d
