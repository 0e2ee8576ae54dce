// The stepper: steps, wrapping, and the autorepeat on the scheduler's clock.
#include "ControlTestSupport.h"

#include "text/label/Label.h"
#include "ui/extension/control/ControlStepper.h"

namespace stage2d {
namespace {

using extension::ControlStepper;
using Event = extension::ControlEventType;
using Part = extension::ControlStepper::Part;
using test::EventRecorder;

// Label colour of a part that can still step; kGrey below marks a part whose limit is reached
// while wrapping is off.
const Color3B kDark(55, 55, 55);
const Color3B kGrey(147, 147, 147);

class ControlStepperTest : public test::ControlSceneTest {
protected:
    void TearDown() override {
        // Gives up the reference that new gave the fixture. GoogleTest builds a fresh fixture for
        // each test, so events never carry over from one test to the next.
        recorder->release();
        ControlSceneTest::TearDown();
    }
    // Minus part over x 300-350, plus part over 350-400, y 200-240.
    ControlStepper* placedStepper() {
        ControlStepper* stepper = ControlStepper::create(sprite("minus.png", 50, 40), sprite("plus.png", 50, 40));
        EXPECT_NE(stepper, nullptr);
        // With the anchor at the bottom-left corner, the position is the stepper's origin, so the
        // tests can work out touch points directly: x 325 and 375 are the middles of the two
        // 50-wide parts.
        stepper->setAnchorPoint(Vec2::ZERO);
        stepper->setPosition(Vec2(300, 200));
        scene->addChild(stepper);
        stepper->addTargetAction(recorder, recorder->handler(), Event::VALUE_CHANGED);
        return stepper;
    }
    EventRecorder* recorder = new EventRecorder();
};

TEST_F(ControlStepperTest, StepsClampOrWrap) {
    ControlStepper* stepper = placedStepper();
    EXPECT_EQ(stepper->getValue(), 0);
    EXPECT_EQ(stepper->getContentSize(), Size(100, 40));
    EXPECT_EQ(stepper->getMinusLabel()->getColor(), kGrey);
    EXPECT_EQ(stepper->getPlusLabel()->getColor(), kDark);
    EXPECT_TRUE(recorder->events.empty());

    tap(375, 220);  // plus
    EXPECT_EQ(stepper->getValue(), 1);
    EXPECT_EQ(stepper->getMinusLabel()->getColor(), kDark);
    tap(325, 220);  // minus
    tap(325, 220);  // at the minimum: clamped, still sent
    EXPECT_EQ(stepper->getValue(), 0);
    EXPECT_EQ(recorder->events.size(), 3u);
    EXPECT_EQ(stepper->getTouchedPart(), Part::NONE);  // pressed at the minimum: no part

    stepper->setWraps(true);
    // From 0 a step down passes the minimum and lands on the maximum, 100; the next step up
    // returns to 0. Both labels stay dark at the ends, since with wrapping on a step is possible
    // either way.
    tap(325, 220);
    EXPECT_EQ(stepper->getValue(), 100);
    EXPECT_EQ(stepper->getPlusLabel()->getColor(), kDark);
    tap(375, 220);
    EXPECT_EQ(stepper->getValue(), 0);
    EXPECT_EQ(stepper->getMinusLabel()->getColor(), kDark);

    recorder->clear();
    stepper->setWraps(false);
    // The value, 0 after the wrap, lies below the new minimum and is raised to 50, which sends an
    // event.
    stepper->setMinimumValue(50);
    EXPECT_EQ(stepper->getValue(), 50);
    stepper->setValueWithSendingEvent(60, false);
    EXPECT_EQ(stepper->getValue(), 60);
    EXPECT_EQ(recorder->events.size(), 2u);  // setWraps and setMinimumValue
}

TEST_F(ControlStepperTest, HoldingRepeatsAtTheSchedulersTimes) {
    ControlStepper* stepper = placedStepper();
    touchBegin(375, 220);
    EXPECT_EQ(stepper->getTouchedPart(), Part::PLUS);
    EXPECT_EQ(stepper->getPlusSprite()->getColor(), Color3B(166, 166, 166));
    director->getScheduler()->update(0);  // the first frame after the press starts the repeat's clock
    struct Moment {
        float time;
        double value;
    };
    // Times count from the press. The pairs bracket the steps: the first falls between 0.44 and
    // 0.46 s, the second between 0.89 and 0.91 s.
    const Moment moments[] = {{0.44f, 0}, {0.46f, 1}, {0.89f, 1}, {0.91f, 2}, {1.0f, 2}};
    float now = 0;
    for (const Moment& m : moments) {
        // The table holds absolute times while advance takes a duration, so the time already run
        // is subtracted: 0.46 - 0.44 runs 0.02 s.
        advance(m.time - now, 0.01f);
        now = m.time;
        EXPECT_EQ(stepper->getValue(), m.value) << "at " << m.time << " s";
    }
    touchEnd(375, 220);  // released inside the plus part: one more
    EXPECT_EQ(stepper->getValue(), 3);
    EXPECT_EQ(stepper->getPlusSprite()->getColor(), Color3B::WHITE);
    advance(1.0f, 0.01f);
    EXPECT_EQ(stepper->getValue(), 3);
}

TEST_F(ControlStepperTest, LeavingStopsTheRepeatAndComingBackRestartsIt) {
    ControlStepper* stepper = placedStepper();
    touchBegin(375, 220);
    // Shorter than the delay before the first repeat, so the value is still 0 when the touch
    // leaves.
    advance(0.3f, 0.01f);
    touchMove(500, 220);  // out
    EXPECT_EQ(stepper->getTouchedPart(), Part::NONE);
    // Long enough for two repeats, had leaving not stopped them.
    advance(1.0f, 0.01f);
    EXPECT_EQ(stepper->getValue(), 0);
    touchMove(375, 220);  // back in: a fresh delay
    director->getScheduler()->update(0);
    // Together with the 0.3 s held before leaving this would exceed the delay, so a value still at
    // 0 shows that the earlier time was dropped.
    advance(0.44f, 0.01f);
    EXPECT_EQ(stepper->getValue(), 0);
    advance(0.02f, 0.01f);
    EXPECT_EQ(stepper->getValue(), 1);
    touchEnd(500, 220);  // released outside: no step
    EXPECT_EQ(stepper->getValue(), 1);
}

TEST_F(ControlStepperTest, ACancelStopsTheRepeatWithoutAStep) {
    ControlStepper* stepper = placedStepper();
    touchBegin(375, 220);
    // Past the first repeat but well before the second, so exactly one step has been made when the
    // cancel comes.
    advance(0.5f, 0.01f);
    EXPECT_EQ(stepper->getValue(), 1);
    touchCancel(375, 220);
    EXPECT_EQ(stepper->getValue(), 1);
    EXPECT_EQ(stepper->getPlusSprite()->getColor(), Color3B::WHITE);
    EXPECT_EQ(stepper->getTouchedPart(), Part::NONE);
    advance(3.0f, 0.01f);
    EXPECT_EQ(stepper->getValue(), 1);
}

TEST_F(ControlStepperTest, MissingSpritesGiveNoStepper) {
    EXPECT_EQ(ControlStepper::create(nullptr, sprite("p.png", 4, 4)), nullptr);
    EXPECT_EQ(ControlStepper::create(sprite("m.png", 4, 4), nullptr), nullptr);
}

}  // namespace
}  // namespace stage2d
