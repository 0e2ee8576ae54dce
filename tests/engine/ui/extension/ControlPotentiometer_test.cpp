// The potentiometer: turning by the angle swept around its centre.
#include "ControlTestSupport.h"

#include "scene/progress/ProgressTimer.h"
#include "ui/extension/control/ControlPotentiometer.h"

#include <cmath>

namespace stage2d {
namespace {

using extension::ControlPotentiometer;

constexpr float kX = 400;  // the knob's centre in the scene
constexpr float kY = 300;

class ControlPotentiometerTest : public test::ControlSceneTest {
protected:
    // A 100 x 100 knob centred at (kX, kY).
    ControlPotentiometer* placedKnob() {
        ControlPotentiometer* knob = ControlPotentiometer::create(image("track.png", 100, 100, {40, 40, 40, 255}),
                                                                  image("progress.png", 100, 100, {0, 200, 0, 255}),
                                                                  image("thumb.png", 10, 40, {255, 255, 255, 255}));
        EXPECT_NE(knob, nullptr);
        knob->setPosition(Vec2(kX, kY));
        scene->addChild(knob);
        return knob;
    }
    // Drags from one point around the centre to the next, in scene offsets.
    void drag(const std::vector<Vec2>& offsets) {
        touchBegin(kX + offsets.front().x, kY + offsets.front().y);
        for (size_t i = 1; i < offsets.size(); ++i) touchMove(kX + offsets[i].x, kY + offsets[i].y);
        touchEnd(kX + offsets.back().x, kY + offsets.back().y);
    }
};

TEST_F(ControlPotentiometerTest, QuarterTurnsMoveAQuarterOfTheRange) {
    ControlPotentiometer* knob = placedKnob();
    EXPECT_EQ(knob->getValue(), 0);
    EXPECT_EQ(knob->getContentSize(), Size(100, 100));
    knob->setValue(0.5f);
    struct Case {
        std::vector<Vec2> path;
        float change;
    };
    const Case cases[] = {
        {{{0, 30}, {30, 0}}, 0.25f},            // clockwise, top to right
        {{{30, 0}, {0, 30}}, -0.25f},           // counter-clockwise back
        {{{0, -30}, {-30, 0}, {0, 30}}, 0.5f},  // half a turn clockwise in two steps
        {{{-5, -30}, {5, -30}}, -0.0526f},      // across the line below the centre: a small step
    };
    for (const Case& c : cases) {
        knob->setValue(0.25f);
        drag(c.path);
        EXPECT_NEAR(knob->getValue(), 0.25f + c.change, 1e-3) << c.path.front().x << "," << c.path.front().y;
    }
    EXPECT_NEAR(knob->getProgressTimer()->getPercentage(), knob->getValue() * 100, 1e-3);
    EXPECT_NEAR(knob->getThumbSprite()->getRotation(), knob->getValue() * 360, 1e-2);

    // At the minimum a counter-clockwise turn stays there; turning back raises it at once.
    knob->setValue(0);
    drag({{0, 30}, {-30, 0}, {0, 30}});
    EXPECT_NEAR(knob->getValue(), 0.25f, 1e-3);
}

TEST_F(ControlPotentiometerTest, RangesMoveTheValueToAnEnd) {
    ControlPotentiometer* knob = placedKnob();
    knob->setMinimumValue(0.5f);
    EXPECT_EQ(knob->getValue(), 1);
    knob->setMaximumValue(0.2f);
    EXPECT_FLOAT_EQ(knob->getMinimumValue(), -0.8f);
    EXPECT_FLOAT_EQ(knob->getValue(), -0.8f);
    EXPECT_FLOAT_EQ(knob->distanceBetweenPointAndPoint(Vec2(0, 0), Vec2(3, 4)), 5);
}

TEST_F(ControlPotentiometerTest, TouchesOutsideTheCircleAndCancels) {
    ControlPotentiometer* knob = placedKnob();
    touchBegin(kX + 45, kY + 45);  // in the content box's corner, outside the circle
    EXPECT_FALSE(knob->isSelected());
    touchEnd(kX + 45, kY + 45);

    touchBegin(kX, kY + 30);
    EXPECT_TRUE(knob->isSelected());
    EXPECT_EQ(knob->getThumbSprite()->getColor(), Color3B(166, 166, 166));
    // A cancel ends the drag as a release does.
    touchCancel(kX, kY + 30);
    EXPECT_FALSE(knob->isSelected());
    EXPECT_EQ(knob->getThumbSprite()->getColor(), Color3B::WHITE);

    knob->setEnabled(false);
    EXPECT_EQ(knob->getThumbSprite()->getOpacity(), 128);
    touchBegin(kX, kY + 30);
    EXPECT_FALSE(knob->isSelected());
    touchEnd(kX, kY + 30);
}

TEST_F(ControlPotentiometerTest, MissingImagesGiveNoKnob) {
    const std::string track = image("t.png", 20, 20, {0, 0, 0, 255});
    EXPECT_EQ(ControlPotentiometer::create(track, folder.file("none.png"), track), nullptr);
    EXPECT_EQ(ControlPotentiometer::create(folder.file("none.png"), track, track), nullptr);
}

}  // namespace
}  // namespace stage2d
