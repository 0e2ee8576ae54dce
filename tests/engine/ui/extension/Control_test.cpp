// The control base: target actions, touch geometry, and the colour utilities.
#include "ControlTestSupport.h"

#include "core/base/Touch.h"
#include "ui/extension/control/ControlButton.h"
#include "ui/extension/control/ControlPotentiometer.h"
#include "ui/extension/control/ControlSlider.h"
#include "ui/extension/control/ControlUtils.h"

#include <cmath>
#include <functional>
#include <limits>

namespace stage2d {
namespace {

using extension::Control;
using extension::ControlUtils;
using Event = extension::ControlEventType;
using test::EventRecorder;

class ControlTest : public test::ControlSceneTest {
protected:
    void SetUp() override {
        ControlSceneTest::SetUp();
        control = Control::create();
        ASSERT_NE(control, nullptr);
        scene->addChild(control);
    }
    void TearDown() override {
        recorder.release();
        ControlSceneTest::TearDown();
    }
    Control* control = nullptr;
    EventRecorder& recorder = *new EventRecorder();
};

TEST_F(ControlTest, ANewControlIsEnabledAndNormalAndClaimsNoTouch) {
    EXPECT_TRUE(control->isEnabled());
    EXPECT_FALSE(control->isSelected());
    EXPECT_FALSE(control->isHighlighted());
    EXPECT_EQ(control->getState(), Control::State::NORMAL);
    control->setEnabled(false);
    EXPECT_EQ(control->getState(), Control::State::DISABLED);
    control->setEnabled(true);
    EXPECT_EQ(control->getState(), Control::State::NORMAL);

    // A bare control fills the view but lets touches through.
    control->addTargetAction(&recorder, recorder.handler(), Event::TOUCH_DOWN);
    tap(10, 10);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(ControlTest, SendingRunsTheRecordsOfEachBitInOrder) {
    control->addTargetAction(&recorder, recorder.handler(), Event::TOUCH_DOWN | Event::VALUE_CHANGED);
    EXPECT_EQ(control->dispatchListForControlEvent(1).size(), 1u);
    EXPECT_EQ(control->dispatchListForControlEvent(256).size(), 1u);

    struct Case {
        int mask;
        std::vector<int> events;
    };
    const Case cases[] = {
        {0, {}},
        {256, {256}},
        {1 | 256, {1, 256}},
        {2 | 512, {}},  // bits without records, and bits above the nine events
    };
    for (const Case& c : cases) {
        recorder.clear();
        control->sendActionsForControlEvents(static_cast<Event>(c.mask));
        EXPECT_EQ(recorder.events, c.events) << "mask " << c.mask;
        for (Ref* sender : recorder.senders) EXPECT_EQ(sender, control);
    }
}

TEST_F(ControlTest, RemovingMatchesByTargetAndAction) {
    EventRecorder& other = *new EventRecorder();
    const auto handler = recorder.handler();
    control->addTargetAction(&recorder, handler, Event::VALUE_CHANGED);
    control->addTargetAction(&recorder, handler, Event::VALUE_CHANGED);
    control->addTargetAction(&other, other.handler(), Event::VALUE_CHANGED);
    control->sendActionsForControlEvents(Event::VALUE_CHANGED);
    EXPECT_EQ(recorder.events.size(), 2u);  // the same pair twice runs twice

    // One remove naming the pair drops both records, and only them.
    control->removeTargetAction(&recorder, handler, Event::VALUE_CHANGED);
    EXPECT_EQ(control->dispatchListForControlEvent(256).size(), 1u);

    // By target only: whatever the action.
    control->addTargetAction(&recorder, handler, Event::VALUE_CHANGED | Event::TOUCH_DOWN);
    control->removeTargetAction(&other, nullptr, Event::VALUE_CHANGED);
    ASSERT_EQ(control->dispatchListForControlEvent(256).size(), 1u);
    EXPECT_EQ(control->dispatchListForControlEvent(256).at(0)->getTarget(), &recorder);

    // Neither: the lists of the named events are cleared, the others stay.
    control->removeTargetAction(nullptr, nullptr, Event::VALUE_CHANGED);
    EXPECT_EQ(control->dispatchListForControlEvent(256).size(), 0u);
    EXPECT_EQ(control->dispatchListForControlEvent(1).size(), 1u);
    other.release();
}

// A target that, when called, changes the list being sent or removes the control.
class Meddler : public Ref {
public:
    void onEvent(Ref* sender, extension::ControlEventType) {
        ++calls;
        auto* control = static_cast<Control*>(sender);
        const auto self = extension::controlHandler(&Meddler::onEvent);
        if (removeOthers) control->removeTargetAction(nullptr, nullptr, Event::VALUE_CHANGED);
        if (addMore) control->addTargetAction(this, self, Event::VALUE_CHANGED);
        if (detach) control->removeFromParent();
    }
    int calls = 0;
    bool removeOthers = false;
    bool addMore = false;
    bool detach = false;
};

TEST_F(ControlTest, RecordsChangedFromInsideASendTakeEffectFromTheNextSend) {
    Meddler& meddler = *new Meddler();
    const auto handler = extension::controlHandler(&Meddler::onEvent);
    // The first record clears the list and adds to it: the walk in progress
    // still runs the three records it started with, once each.
    meddler.removeOthers = true;
    meddler.addMore = true;
    for (int i = 0; i < 3; ++i) control->addTargetAction(&meddler, handler, Event::VALUE_CHANGED);
    control->sendActionsForControlEvents(Event::VALUE_CHANGED);
    EXPECT_EQ(meddler.calls, 3);
    // Each call cleared the list and added one record: one is left.
    EXPECT_EQ(control->dispatchListForControlEvent(256).size(), 1u);
    meddler.release();
}

TEST_F(ControlTest, AControlRemovedByItsOwnRecordSurvivesTheSend) {
    Meddler& meddler = *new Meddler();
    meddler.detach = true;
    control->addTargetAction(&meddler, extension::controlHandler(&Meddler::onEvent), Event::VALUE_CHANGED);
    control->addTargetAction(&recorder, recorder.handler(), Event::VALUE_CHANGED);
    control->sendActionsForControlEvents(Event::VALUE_CHANGED);  // the scene held the only reference
    EXPECT_EQ(meddler.calls, 1);
    EXPECT_EQ(recorder.events, std::vector<int>{256});
    meddler.release();
}

TEST_F(ControlTest, TouchesInsideTheBoundingBoxOfTheParentSpace) {
    control->setContentSize(Size(100, 50));
    control->setPosition(Vec2(200, 100));
    Touch touch;
    touch.setTouchInfo(1, 250, test::UiDesignView::kHeight - 120);  // view coordinates, y down
    EXPECT_TRUE(control->isTouchInside(&touch));
    // The view's projection turns points into scene points to within a fraction.
    EXPECT_NEAR(control->getTouchLocation(&touch).x, 50, 0.5);
    EXPECT_NEAR(control->getTouchLocation(&touch).y, 20, 0.5);
    touch.setTouchInfo(1, 299, test::UiDesignView::kHeight - 149);
    EXPECT_TRUE(control->isTouchInside(&touch));
    touch.setTouchInfo(1, 302, test::UiDesignView::kHeight - 149);
    EXPECT_FALSE(control->isTouchInside(&touch));

    // Without a parent there is no space to take the box in: never inside.
    control->retain();
    control->removeFromParent();
    touch.setTouchInfo(1, 250, test::UiDesignView::kHeight - 120);
    EXPECT_FALSE(control->isTouchInside(&touch));
    EXPECT_FALSE(control->isTouchInside(nullptr));
    control->release();
}

// A control whose transform has no inverse, its own or a card's it stands on
// (a card turned edge-on half way through a flip), shows as a line or not at
// all and claims a touch nowhere: the touch went into its space (or its
// parent's) through the forward transform, which put points far from the
// line inside its box.
TEST_F(ControlTest, AControlWhoseTransformHasNoInverseIsTouchedNowhere) {
    // Each placed where the forward transform of a flat card takes some
    // point of the view into it: a knob is touched near its centre, which
    // puts it near the view's corner.
    struct Kind {
        const char* name;
        std::function<Control*()> make;
        Vec2 card;
        Vec2 onCard;
    };
    const Kind kinds[] = {
        {"button", [] { return static_cast<Control*>(extension::ControlButton::create("Go", "Arial", 20)); },
         Vec2(50, -200), Vec2(50, 250)},
        {"slider",
         [this] {
             return static_cast<Control*>(extension::ControlSlider::create(
                 sprite("track.png", 200, 10), sprite("progress.png", 200, 10), sprite("thumb.png", 20, 20)));
         },
         Vec2(50, -200), Vec2(50, 250)},
        {"potentiometer",
         [this] {
             return static_cast<Control*>(
                 extension::ControlPotentiometer::create(image("knobTrack.png", 100, 100, {40, 40, 40, 255}),
                                                         image("knobProgress.png", 100, 100, {0, 200, 0, 255}),
                                                         image("knobThumb.png", 10, 40, {255, 255, 255, 255})));
         },
         Vec2(20, -200), Vec2(0, 220)},
    };
    struct Flat {
        const char* name;
        Vec2 cardScale;
        float ownScaleX;
    };
    const Flat flats[] = {
        {"the card's X", Vec2(0, 1), 1},
        {"the card's Y", Vec2(1, 0), 1},
        {"the control's X", Vec2(1, 1), 0},
    };
    for (const Kind& kind : kinds) {
        for (const Flat& flat : flats) {
            SCOPED_TRACE(std::string(kind.name) + ", " + flat.name);
            Node* card = Node::create();
            card->setPosition(kind.card);
            scene->addChild(card);
            Control* flipped = kind.make();
            ASSERT_NE(flipped, nullptr);
            flipped->setPosition(kind.onCard);
            card->addChild(flipped);
            EXPECT_GT(claimedPoints(flipped), 0);  // drawn whole, it is touched
            card->setScaleX(flat.cardScale.x);
            card->setScaleY(flat.cardScale.y);
            flipped->setScaleX(flat.ownScaleX);
            EXPECT_EQ(claimedPoints(flipped), 0);
            card->removeFromParent();
        }
    }
}

TEST_F(ControlTest, VisibleParents) {
    Node* outer = Node::create();
    Node* inner = Node::create();
    scene->addChild(outer);
    outer->addChild(inner);
    control->retain();
    control->removeFromParent();
    inner->addChild(control);
    control->release();
    control->setVisible(false);  // its own flag is not read
    EXPECT_TRUE(control->hasVisibleParents());
    outer->setVisible(false);
    EXPECT_FALSE(control->hasVisibleParents());
}

TEST(ControlUtilsTest, HsvConversions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct ToRgb {
        ControlUtils::HSV in;
        ControlUtils::RGBA out;
    };
    const ToRgb toRgb[] = {
        {{360, 1, 1}, {1, 0, 0, 1}}, {{-1, 0, 0}, {0, 0, 0, 1}},        {{nan, 0, 0.5}, {0.5, 0.5, 0.5, 1}},
        {{120, 1, 1}, {0, 1, 0, 1}}, {{240, 0.5, 1}, {0.5, 0.5, 1, 1}}, {{300, 1, 0.5}, {0.5, 0, 0.5, 1}},
    };
    for (const ToRgb& c : toRgb) {
        const ControlUtils::RGBA out = ControlUtils::hsvToRgb(c.in);
        EXPECT_DOUBLE_EQ(out.r, c.out.r) << c.in.h;
        EXPECT_DOUBLE_EQ(out.g, c.out.g) << c.in.h;
        EXPECT_DOUBLE_EQ(out.b, c.out.b) << c.in.h;
        EXPECT_DOUBLE_EQ(out.a, 1.0);
    }

    struct ToHsv {
        ControlUtils::RGBA in;
        ControlUtils::HSV out;
    };
    const ToHsv toHsv[] = {
        {{0, 0, 0, 1}, {-1, 0, 0}},
        {{1, 0, 0, 1}, {0, 1, 1}},
        {{0, 0, 1, 1}, {240, 1, 1}},
        {{1, 0, 0.5, 1}, {330, 1, 1}},  // a negative sector wraps
    };
    for (const ToHsv& c : toHsv) {
        const ControlUtils::HSV out = ControlUtils::rgbToHsv(c.in);
        EXPECT_DOUBLE_EQ(out.h, c.out.h);
        EXPECT_DOUBLE_EQ(out.s, c.out.s);
        EXPECT_DOUBLE_EQ(out.v, c.out.v);
    }

    // A grey has no hue, and comes back as itself.
    const ControlUtils::HSV grey = ControlUtils::rgbToHsv({0.5, 0.5, 0.5, 1});
    EXPECT_TRUE(std::isnan(grey.h));
    EXPECT_EQ(grey.s, 0.0);
    EXPECT_EQ(grey.v, 0.5);
    const ControlUtils::RGBA back = ControlUtils::hsvToRgb(grey);
    EXPECT_EQ(back.r, 0.5);
    EXPECT_EQ(back.g, 0.5);
    EXPECT_EQ(back.b, 0.5);
}

TEST(ControlUtilsTest, UnionOfDisjointRectanglesSpansTheGap) {
    const Rect both = ControlUtils::unionOfRects(Rect(10, 20, 5, 5), Rect(-4, 40, 2, 10));
    EXPECT_TRUE(both.equals(Rect(-4, 20, 19, 30)));
}

}  // namespace
}  // namespace stage2d
