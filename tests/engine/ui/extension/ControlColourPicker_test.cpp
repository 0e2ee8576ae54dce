// The colour pickers: the panel's hue ring and saturation/brightness disc.
#include "ControlTestSupport.h"

#include "platform/FileUtils.h"
#include "scene/sprite/SpriteFrameCache.h"
#include "support/Paths.h"
#include "ui/extension/control/ControlColourPicker.h"
#include "ui/extension/control/ControlHuePicker.h"
#include "ui/extension/control/ControlSaturationBrightnessPicker.h"

#include <cmath>

namespace stage2d {
namespace {

using extension::ControlColourPicker;
using extension::ControlHuePicker;
using extension::ControlSaturationBrightnessPicker;
using Event = extension::ControlEventType;
using test::EventRecorder;

constexpr float kX = 480;  // the panel's centre in the scene
constexpr float kY = 320;

class ControlColourPickerTest : public test::ControlSceneTest {
protected:
    void SetUp() override {
        ControlSceneTest::SetUp();
        SpriteFrameCache::destroyInstance();
        savedSearchPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath((test::sourceDir() / "engine/ui/extension/control/resources").string(),
                                                true);
    }
    void TearDown() override {
        recorder->release();
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        SpriteFrameCache::destroyInstance();
        ControlSceneTest::TearDown();
    }
    ControlColourPicker* placedPicker() {
        ControlColourPicker* picker = ControlColourPicker::create();
        EXPECT_NE(picker, nullptr);
        if (picker == nullptr) return nullptr;
        picker->setPosition(Vec2(kX, kY));
        scene->addChild(picker);
        picker->addTargetAction(recorder, recorder->handler(), Event::VALUE_CHANGED);
        return picker;
    }
    std::vector<std::string> savedSearchPaths;
    EventRecorder* recorder = new EventRecorder();
};

TEST_F(ControlColourPickerTest, WithoutItsSheetThereIsNoPicker) {
    FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    EXPECT_EQ(ControlColourPicker::create(), nullptr);
    EXPECT_EQ(ControlHuePicker::create(scene, Vec2::ZERO), nullptr);
    EXPECT_EQ(ControlSaturationBrightnessPicker::create(scene, Vec2::ZERO), nullptr);
}

TEST_F(ControlColourPickerTest, ANewPickerIsBlack) {
    ControlColourPicker* picker = placedPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getContentSize(), picker->getBackground()->getContentSize());
    ControlSaturationBrightnessPicker* disc = picker->getcolourPicker();
    ControlHuePicker* ring = picker->getHuePicker();
    const int box = disc->getBoxSize();
    EXPECT_EQ(box, static_cast<int>(disc->getBackground()->getContentSize().width / 2));
    // The disc is tinted with hue 0 at full saturation and value: red.
    EXPECT_EQ(disc->getBackground()->getColor(), Color3B(255, 0, 0));
    // Its slider at the picking box's bottom-right; the right bound is one point in.
    EXPECT_EQ(disc->getSlider()->getPosition(), disc->getStartPos() + Vec2(35.0f + box, 35));
    EXPECT_NEAR(disc->getSaturation(), 1.0f / box, 1e-6);
    EXPECT_FLOAT_EQ(disc->getBrightness(), 0);
    // The hue slider on the left of the ring.
    const Rect ringBox = ring->getBackground()->getBoundingBox();
    const Vec2 centre = ring->getStartPos() + Vec2(ringBox.size.width / 2, ringBox.size.height / 2);
    EXPECT_NEAR(ring->getSlider()->getPositionX(), centre.x - (ringBox.size.width / 2 - 15), 1e-3);
    EXPECT_NEAR(ring->getSlider()->getPositionY(), centre.y, 1e-3);
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(ControlColourPickerTest, SetColorMovesThePickersWithoutAnEvent) {
    ControlColourPicker* picker = placedPicker();
    ASSERT_NE(picker, nullptr);
    ControlSaturationBrightnessPicker* disc = picker->getcolourPicker();
    picker->setColor(Color3B(255, 0, 0));
    EXPECT_EQ(picker->getHSV().h, 0);
    EXPECT_EQ(picker->getHSV().s, 1);
    EXPECT_EQ(picker->getHSV().v, 1);
    EXPECT_EQ(disc->getSlider()->getPosition(), disc->getStartPos() + Vec2(35, 35.0f + disc->getBoxSize()));
    EXPECT_FLOAT_EQ(disc->getSaturation(), 1);
    EXPECT_FLOAT_EQ(disc->getBrightness(), 1);
    EXPECT_TRUE(recorder->events.empty());

    // Blue puts the hue slider at 240 degrees; a grey, which has no hue,
    // leaves it there and the disc's tint as it was.
    picker->setColor(Color3B(0, 0, 255));
    ControlHuePicker* ring = picker->getHuePicker();
    const Vec2 blueSlider = ring->getSlider()->getPosition();
    EXPECT_FLOAT_EQ(ring->getHue(), 240);
    picker->setColor(Color3B(128, 128, 128));
    EXPECT_TRUE(std::isnan(picker->getHSV().h));
    EXPECT_EQ(ring->getSlider()->getPosition(), blueSlider);
    EXPECT_FLOAT_EQ(ring->getHue(), 240);
    EXPECT_EQ(disc->getBackground()->getColor(), Color3B(0, 0, 255));
    EXPECT_EQ(picker->getColor(), Color3B(128, 128, 128));
    // Black's hue of -1 tints the disc red, not with a component wrapped round from below 0.
    picker->setColor(Color3B(0, 0, 0));
    EXPECT_EQ(picker->getHSV().h, -1);
    EXPECT_EQ(disc->getBackground()->getColor(), Color3B(255, 0, 0));
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(ControlColourPickerTest, TouchesOnTheRingAndTheDisc) {
    ControlColourPicker* picker = placedPicker();
    ASSERT_NE(picker, nullptr);
    ControlHuePicker* ring = picker->getHuePicker();
    ControlSaturationBrightnessPicker* disc = picker->getcolourPicker();

    // The top of the ring, 70 above its centre at (-10, 0) of the panel: hue 270.
    tap(kX - 10, kY + 70);
    EXPECT_NEAR(ring->getHue(), 270, 0.5);
    EXPECT_NEAR(picker->getHSV().h, 270, 0.5);
    EXPECT_EQ(recorder->events, std::vector<int>{256});
    // The slider lands on the ring's middle circle whatever the touch's distance.
    const Rect ringBox = ring->getBackground()->getBoundingBox();
    const Vec2 centre = ring->getStartPos() + Vec2(ringBox.size.width / 2, ringBox.size.height / 2);
    EXPECT_NEAR(ring->getSlider()->getPosition().distance(centre), ringBox.size.width / 2 - 15, 1e-2);
    EXPECT_EQ(disc->getBackground()->getColor(), Color3B(127, 0, 255));

    // The disc's top-left of the picking box: full saturation and brightness.
    recorder->clear();
    const Vec2 topLeft = disc->getStartPos() + Vec2(35, 35.0f + disc->getBoxSize());
    tap(kX + topLeft.x, kY + topLeft.y);
    EXPECT_NEAR(disc->getSaturation(), 1, 0.02);
    EXPECT_NEAR(disc->getBrightness(), 1, 0.02);
    EXPECT_EQ(recorder->events, std::vector<int>{256});

    // Beyond the disc's circle (and off the ring) nothing is claimed.
    recorder->clear();
    tap(kX - 10, kY);  // the centre belongs to the disc...
    EXPECT_EQ(recorder->events.size(), 1u);
    recorder->clear();
    tap(kX + 90, kY + 80);  // ...a corner of the panel to nobody
    EXPECT_TRUE(recorder->events.empty());

    picker->setEnabled(false);
    EXPECT_EQ(ring->getSlider()->getOpacity(), 128);
    EXPECT_EQ(disc->getSlider()->getOpacity(), 128);
    tap(kX - 10, kY + 70);
    tap(kX - 10, kY);
    EXPECT_TRUE(recorder->events.empty());
}

// The ring and the disc of a picker whose transform has no inverse, their
// own or the panel's card's (turned edge-on half way through a flip), are
// touched nowhere: a touch went into their space through the forward
// transform, which put points far from the line they show as on the ring.
TEST_F(ControlColourPickerTest, PickersWhoseTransformHasNoInverseAreTouchedNowhere) {
    // The panel stands where the forward transform of a flat card takes some
    // point of the view onto the ring (or into the disc): near the view's
    // bottom edge, the card's origin on the ring's (the disc's) column.
    struct Part {
        const char* name;
        bool ring;
        Vec2 card;
        Vec2 onCard;
    };
    const Part parts[] = {
        {"ring", true, Vec2(60, -300), Vec2(0, 310)},
        {"disc", false, Vec2(-10, -300), Vec2(40, 310)},
    };
    struct Flat {
        const char* name;
        Vec2 cardScale;
        float ownScaleX;
    };
    const Flat flats[] = {
        {"the card's X", Vec2(0, 1), 1},
        {"the card's Y", Vec2(1, 0), 1},
        {"the picker's X", Vec2(1, 1), 0},
    };
    for (const Part& part : parts) {
        for (const Flat& flat : flats) {
            SCOPED_TRACE(std::string(part.name) + ", " + flat.name);
            Node* card = Node::create();
            card->setPosition(part.card);
            scene->addChild(card);
            ControlColourPicker* panel = placedPicker();
            ASSERT_NE(panel, nullptr);
            panel->retain();
            panel->removeFromParent();
            card->addChild(panel);
            panel->release();
            panel->setPosition(part.onCard);
            extension::Control* picker =
                part.ring ? static_cast<extension::Control*>(panel->getHuePicker()) : panel->getcolourPicker();
            EXPECT_GT(claimedPoints(picker), 0);  // drawn whole, it is touched
            card->setScaleX(flat.cardScale.x);
            card->setScaleY(flat.cardScale.y);
            picker->setScaleX(flat.ownScaleX);
            EXPECT_EQ(claimedPoints(picker), 0);
            card->removeFromParent();
        }
    }
}

}  // namespace
}  // namespace stage2d
