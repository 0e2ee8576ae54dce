// The control button: sizing around its title, per-state looks, zoom and the
// touch sequence it reports.
#include "ControlTestSupport.h"

#include "actions/base/Action.h"
#include "support/CapturedLog.h"
#include "text/label/Label.h"
#include "ui/extension/control/ControlButton.h"
#include "ui/sprite/Scale9Sprite.h"

#include <initializer_list>

namespace stage2d {
namespace {

using extension::ControlButton;
using State = extension::ControlState;
using Event = extension::ControlEventType;
using test::EventRecorder;

class ControlButtonTest : public test::ControlSceneTest {
protected:
    void TearDown() override {
        recorder->release();
        ControlSceneTest::TearDown();
    }
    // A button 100 x 40 centred at (200, 200), recording every touch event.
    ControlButton* placedButton() {
        ControlButton* button = ControlButton::create();
        button->setPreferredSize(Size(100, 40));
        button->setPosition(Vec2(200, 200));
        scene->addChild(button);
        const int touchEvents = (1 << 8) - 1;
        button->addTargetAction(recorder, recorder->handler(), static_cast<Event>(touchEvents));
        return button;
    }
    EventRecorder* recorder = new EventRecorder();
};

TEST_F(ControlButtonTest, ANewButtonWrapsItsEmptyTitleInTheMargins) {
    ControlButton* button = ControlButton::create();
    ASSERT_NE(button, nullptr);
    auto* title = dynamic_cast<Label*>(button->getTitleLabel());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getSystemFontName(), "Helvetica");
    EXPECT_EQ(title->getSystemFontSize(), 12);
    EXPECT_EQ(title->getString(), "");
    EXPECT_TRUE(button->doesAdjustBackgroundImage());
    EXPECT_EQ(button->getContentSize(), Size(16, 4));  // (0 + 2 x 8, 0 + 2 x 2)
    EXPECT_EQ(button->getBackgroundSprite()->getContentSize(), Size(16, 4));
    EXPECT_EQ(button->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_FALSE(button->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(button->getScaleRatio(), 1.1f);
    EXPECT_TRUE(button->getZoomOnTouchDown());

    // A preferred size turns adjustment off and sizes the background; (0, 0) turns it back on.
    button->setPreferredSize(Size(60, 30));
    EXPECT_FALSE(button->doesAdjustBackgroundImage());
    EXPECT_EQ(button->getContentSize(), Size(60, 30));
    button->setPreferredSize(Size::ZERO);
    EXPECT_TRUE(button->doesAdjustBackgroundImage());
}

TEST_F(ControlButtonTest, CreateFormsWithoutATitleOrBackgroundGiveNothing) {
    ui::Scale9Sprite* background = ui::Scale9Sprite::create();
    Label* label = Label::createWithSystemFont("Go", "Arial", 20);
    EXPECT_EQ(ControlButton::create(nullptr, background), nullptr);
    EXPECT_EQ(ControlButton::create(label, nullptr, false), nullptr);
    EXPECT_EQ(ControlButton::create(static_cast<ui::Scale9Sprite*>(nullptr)), nullptr);
    EXPECT_EQ(ControlButton::create(Node::create(), background), nullptr);  // a node without text
    ControlButton* button = ControlButton::create(label, background);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTitleForState(State::NORMAL), "Go");
    EXPECT_EQ(button->getCurrentTitle(), "Go");
}

TEST_F(ControlButtonTest, StatesFallBackToTheNormalEntries) {
    ControlButton* button = ControlButton::create("Play", "Arial", 20);
    ASSERT_NE(button, nullptr);
    scene->addChild(button);  // actions run in a running scene
    Node* normalTitle = button->getTitleLabel();
    ui::Scale9Sprite* normalBackground = button->getBackgroundSprite();
    button->setTitleColorForState(Color3B(10, 20, 30), State::NORMAL);

    // Only NORMAL entries: highlighting keeps the normal look and zooms.
    button->setHighlighted(true);
    EXPECT_EQ(button->getState(), State::HIGHLIGHTED);
    EXPECT_EQ(button->getTitleLabel(), normalTitle);
    EXPECT_EQ(button->getBackgroundSprite(), normalBackground);
    EXPECT_EQ(button->getCurrentTitle(), "Play");
    EXPECT_EQ(button->getCurrentTitleColor(), Color3B(10, 20, 30));
    advance(0.1f);
    EXPECT_FLOAT_EQ(button->getScale(), 1.1f);

    // A highlighted title of its own, then removed again with an empty one.
    button->setTitleForState("Now", State::HIGHLIGHTED);
    EXPECT_EQ(button->getCurrentTitle(), "Now");
    button->setTitleForState("", State::HIGHLIGHTED);
    EXPECT_EQ(button->getCurrentTitle(), "Play");
    EXPECT_EQ(button->getTitleForState(static_cast<State>(64)), "Play");

    // A highlighted label of its own shows instead of the normal one.
    Label* other = Label::createWithSystemFont("Other", "Arial", 20);
    button->setTitleLabelForState(other, State::HIGHLIGHTED);
    EXPECT_EQ(button->getTitleLabel(), other);
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(normalTitle->isVisible());
    EXPECT_EQ(other->getParent(), button);

    // Setting a state's own node again keeps it (the map held its only reference).
    button->setTitleLabelForState(other, State::HIGHLIGHTED);
    EXPECT_EQ(button->getTitleLabelForState(State::HIGHLIGHTED), other);
    ui::Scale9Sprite* pressed = ui::Scale9Sprite::create();
    button->setBackgroundSpriteForState(pressed, static_cast<State>(8));
    button->setBackgroundSpriteForState(pressed, static_cast<State>(8));
    EXPECT_EQ(button->getBackgroundSpriteForState(static_cast<State>(8)), pressed);
    EXPECT_EQ(pressed->getParent(), button);

    // Without zoom, un-highlighting stops the zoom but starts none.
    button->setZoomOnTouchDown(false);
    button->setHighlighted(false);
    EXPECT_EQ(button->getActionByTag(ControlButton::kZoomActionTag), nullptr);
    EXPECT_EQ(button->getTitleLabel(), normalTitle);

    // Disabling shows the disabled state, which falls back to the normal look.
    button->setEnabled(false);
    EXPECT_EQ(button->getState(), State::DISABLED);
    EXPECT_EQ(button->getTitleLabel(), normalTitle);
}

// A state's label or background replaced from the exit handler of the one a
// replacement is taking away: refused, so the state records and shows the
// node the outer call gave it, and nothing else.
TEST_F(ControlButtonTest, AStateNodeReplacedFromTheLeavingNodesExitHandlerIsRefused) {
    ControlButton* button = placedButton();
    Label* first = Label::createWithSystemFont("First", "Arial", 20);
    Label* second = Label::createWithSystemFont("Second", "Arial", 20);
    Label* third = Label::createWithSystemFont("Third", "Arial", 20);
    button->setTitleLabelForState(first, State::HIGHLIGHTED);
    first->setOnExitCallback([button, third] { button->setTitleLabelForState(third, State::HIGHLIGHTED); });
    ui::Scale9Sprite* pressed = ui::Scale9Sprite::create();
    ui::Scale9Sprite* pressedAgain = ui::Scale9Sprite::create();
    ui::Scale9Sprite* stray = ui::Scale9Sprite::create();
    button->setBackgroundSpriteForState(pressed, State::HIGHLIGHTED);
    pressed->setOnExitCallback([button, stray] { button->setBackgroundSpriteForState(stray, State::HIGHLIGHTED); });
    {
        test::CapturedLog log;
        button->setTitleLabelForState(second, State::HIGHLIGHTED);
        button->setBackgroundSpriteForState(pressedAgain, State::HIGHLIGHTED);
        EXPECT_EQ(log.count("ControlButton::setTitleLabelForState: called again from a handler"), 1);
        EXPECT_EQ(log.count("ControlButton::setBackgroundSpriteForState: called again from a handler"), 1);
    }
    EXPECT_EQ(button->getTitleLabelForState(State::HIGHLIGHTED), second);
    EXPECT_EQ(button->getBackgroundSpriteForState(State::HIGHLIGHTED), pressedAgain);
    for (Node* node : std::initializer_list<Node*>{first, third, pressed, stray}) EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(second->getParent(), button);
    EXPECT_EQ(pressedAgain->getParent(), button);
}

TEST_F(ControlButtonTest, DraggingOutAndReleasing) {
    ControlButton* button = placedButton();
    touchBegin(200, 200);
    EXPECT_TRUE(button->isPushed());
    EXPECT_TRUE(button->isHighlighted());
    touchMove(210, 205);  // still inside
    touchMove(400, 200);  // out
    touchMove(420, 200);
    touchMove(440, 200);
    touchEnd(440, 200);
    const std::vector<int> expected = {1, 2, 16, 4, 4, 64};  // down, inside, exit, outside x2, up outside
    EXPECT_EQ(recorder->events, expected);
    EXPECT_FALSE(button->isPushed());
    EXPECT_FALSE(button->isHighlighted());

    // Back in before the release.
    recorder->clear();
    touchBegin(200, 200);
    touchMove(400, 200);
    touchMove(200, 200);
    touchEnd(200, 200);
    EXPECT_EQ(recorder->events, (std::vector<int>{1, 16, 8, 32}));

    // A cancelled touch.
    recorder->clear();
    touchBegin(200, 200);
    touchCancel(200, 200);
    EXPECT_EQ(recorder->events, (std::vector<int>{1, 128}));
    EXPECT_FALSE(button->isPushed());
}

TEST_F(ControlButtonTest, ASelectedButtonPressesWithoutZoomOrDragEvents) {
    ControlButton* button = placedButton();
    button->setSelected(true);
    touchBegin(200, 200);
    advance(0.1f);
    EXPECT_FLOAT_EQ(button->getScale(), 1.0f);
    touchMove(205, 200);  // un-highlights, sends nothing
    EXPECT_FALSE(button->isHighlighted());
    touchEnd(205, 200);
    EXPECT_EQ(recorder->events, (std::vector<int>{1, 32}));
}

TEST_F(ControlButtonTest, RefusedTouches) {
    ControlButton* button = placedButton();
    touchBegin(300, 300);  // outside
    touchEnd(300, 300);
    button->setEnabled(false);
    tap(200, 200);
    button->setEnabled(true);
    Node* hidden = Node::create();
    scene->addChild(hidden);
    button->retain();
    button->removeFromParent();
    hidden->addChild(button);
    button->release();
    hidden->setVisible(false);
    tap(200, 200);
    EXPECT_TRUE(recorder->events.empty());
}

}  // namespace
}  // namespace stage2d
