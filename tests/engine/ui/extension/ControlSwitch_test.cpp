// The switch: toggling by tap and drag, the animated strip and its mask.
#include "ControlTestSupport.h"

#include "scene/clipping/ClippingNode.h"
#include "text/label/Label.h"
#include "ui/extension/control/ControlSwitch.h"
#include "ui/extension/control/ControlSwitchSprite.h"

namespace stage2d {
namespace {

using extension::ControlSwitch;
using Event = extension::ControlEventType;
using test::EventRecorder;
using test::Pixel;

constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kBlack{0, 0, 0, 255};

class ControlSwitchTest : public test::ControlPixelTest {
protected:
    void TearDown() override {
        recorder->release();
        ControlPixelTest::TearDown();
    }
    // A 60 x 30 switch centred at (400, 300): green on side, blue off side,
    // a white 30-wide thumb, behind a mask whose top and bottom three rows are
    // transparent.
    ControlSwitch* placedSwitch(Label* onLabel = nullptr, Label* offLabel = nullptr) {
        std::vector<Pixel> mask(60 * 30, Pixel{255, 0, 0, 255});
        for (int x = 0; x < 60; ++x) {
            for (int y : {0, 1, 2, 27, 28, 29}) mask[static_cast<size_t>(y * 60 + x)] = Pixel{0, 0, 0, 0};
        }
        Sprite* maskSprite = Sprite::create(test::writePng(folder.file("mask.png"), 60, 30, mask));
        ControlSwitch* control =
            ControlSwitch::create(maskSprite, sprite("on.png", 60, 30, kGreen), sprite("off.png", 60, 30, kBlue),
                                  sprite("thumb.png", 30, 30), onLabel, offLabel);
        EXPECT_NE(control, nullptr);
        control->setPosition(Vec2(400, 300));
        scene->addChild(control);
        control->addTargetAction(recorder, recorder->handler(), Event::VALUE_CHANGED);
        return control;
    }
    EventRecorder* recorder = new EventRecorder();
};

TEST_F(ControlSwitchTest, ATapTogglesInAFifthOfASecond) {
    ControlSwitch* control = placedSwitch();
    extension::ControlSwitchSprite* picture = control->getSwitchSprite();
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(picture->getSliderXPosition(), 0);
    EXPECT_EQ(picture->getOffPosition(), -45);  // half a thumb less the on side
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(control->getContentSize(), Size(60, 30));

    tap(400, 300);
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(recorder->events, std::vector<int>{256});
    advance(0.1f);  // halfway, but for the first frame an action spends starting
    EXPECT_LT(picture->getSliderXPosition(), -15);
    EXPECT_GT(picture->getSliderXPosition(), -25);
    EXPECT_EQ(picture->getNumberOfRunningActions(), 1);
    advance(0.1f + 1.0f / 60);
    EXPECT_FLOAT_EQ(picture->getSliderXPosition(), -45);
    EXPECT_EQ(picture->getNumberOfRunningActions(), 0);
    EXPECT_EQ(recorder->events.size(), 1u);

    // A second tap while the strip slides starts from where the strip is.
    tap(400, 300);
    advance(0.05f);
    tap(400, 300);
    advance(0.3f);
    EXPECT_FALSE(control->isOn());
    EXPECT_FLOAT_EQ(picture->getSliderXPosition(), -45);

    // setOn sends also when nothing changes; without animation the strip jumps.
    recorder->clear();
    control->setOn(false);
    control->setOn(true);
    EXPECT_EQ(recorder->events, (std::vector<int>{256, 256}));
    EXPECT_EQ(picture->getSliderXPosition(), 0);
}

TEST_F(ControlSwitchTest, TheStripShowsOnlyUnderTheMask) {
    placedSwitch();
    render();
    EXPECT_EQ(at(380, 300), kGreen);
    EXPECT_EQ(at(420, 300), (Pixel{255, 255, 255, 255}));  // the thumb at the right end
    EXPECT_EQ(at(440, 300), kBlack);                       // the strip goes on beyond the mask
    EXPECT_EQ(at(380, 286), kBlack);                       // transparent rows of the mask clip too
    EXPECT_EQ(at(380, 289), kGreen);

    tap(400, 300);
    advance(0.25f);
    render();
    EXPECT_EQ(at(420, 300), kBlue);
    EXPECT_EQ(at(360, 300), kBlack);  // the on side slid out to the left of the mask
}

TEST_F(ControlSwitchTest, ADragDecidesByTheHalfItEndsIn) {
    ControlSwitch* control = placedSwitch();
    extension::ControlSwitchSprite* picture = control->getSwitchSprite();
    touchBegin(420, 300);
    EXPECT_EQ(picture->getThumbSprite()->getColor(), Color3B(166, 166, 166));
    touchMove(300, 300);  // far beyond the left end: the strip stops there
    EXPECT_FLOAT_EQ(picture->getSliderXPosition(), -45);
    EXPECT_TRUE(control->hasMoved());
    touchMove(395, 300);
    touchEnd(395, 300);  // left half
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(picture->getThumbSprite()->getColor(), Color3B::WHITE);

    touchBegin(380, 300);
    touchMove(405, 300);
    touchCancel(405, 300);  // a cancel decides as a release does: right half
    EXPECT_TRUE(control->isOn());
}

TEST_F(ControlSwitchTest, DisablingDimsAndKeepsTheState) {
    ControlSwitch* control =
        placedSwitch(Label::createWithSystemFont("On", "Arial", 12), Label::createWithSystemFont("Off", "Arial", 12));
    control->setEnabled(false);
    EXPECT_EQ(control->getState(), extension::ControlState::NORMAL);
    EXPECT_EQ(control->getSwitchSprite()->getOpacity(), 128);
    tap(400, 300);
    EXPECT_TRUE(control->isOn());
    EXPECT_TRUE(recorder->events.empty());
    // The labels sit a sixth of a thumb from their sides' centres.
    EXPECT_FLOAT_EQ(control->getSwitchSprite()->getOnLabel()->getPositionX(), 30 - 5);
    EXPECT_FLOAT_EQ(control->getSwitchSprite()->getOffLabel()->getPositionX(), 90 + 5);
}

TEST_F(ControlSwitchTest, MissingSpritesGiveNoSwitch) {
    Sprite* any = sprite("any.png", 10, 10);
    EXPECT_EQ(ControlSwitch::create(nullptr, any, any, any), nullptr);
    EXPECT_EQ(ControlSwitch::create(any, any, nullptr, any), nullptr);
    EXPECT_EQ(ControlSwitch::create(any, any, any, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace stage2d
