// Size and position types, flipping, cloning and layout parameters of widgets.
#include "UiTestSupport.h"

#include "ui/layout/Layout.h"

#include <cmath>

namespace stage2d {
namespace {

using ui::Layout;
using ui::LayoutParameter;
using ui::LinearLayoutParameter;
using ui::RelativeLayoutParameter;
using ui::Widget;

class WidgetTest : public test::UiSceneTest {
protected:
    // The scene holds the returned layout, so a test can use it without retaining it.
    Layout* parentOf(float width, float height) {
        Layout* parent = Layout::create();
        parent->setContentSize(Size(width, height));
        scene->addChild(parent);
        return parent;
    }
};

// Counts the notifications and still passes them to the base class, so the widget behaves as usual
// while being watched.
struct SizeCounter : Widget {
    int changes = 0;
    void onSizeChanged() override {
        ++changes;
        Widget::onSizeChanged();
    }
};

TEST_F(WidgetTest, PercentSizesFollowTheParent) {
    Layout* parent = parentOf(200, 100);
    Layout* sized = Layout::create();  // ignore size off
    parent->addChild(sized);
    // The percent becomes a size at once, before the size type is PERCENT: 0.5 of 200 is 100 and
    // 0.25 of 100 is 25.
    sized->setSizePercent(Vec2(0.5f, 0.25f));
    EXPECT_EQ(sized->getContentSize(), Size(100, 25));
    EXPECT_EQ(sized->getCustomSize(), Size(100, 25));

    // A plain widget ignores the size it is given and keeps its own.
    Widget* plain = Widget::create();
    plain->setContentSize(Size(7, 9));
    parent->addChild(plain);
    plain->setSizePercent(Vec2(0.5f, 0.25f));
    EXPECT_EQ(plain->getContentSize(), Size(7, 9));

    // PERCENT keeps the fraction when the parent changes size.
    sized->setSizeType(Widget::SizeType::PERCENT);
    // The child is not touched here; the parent's change alone must resize it, to 0.5 x 400 = 200
    // by 0.25 x 40 = 10.
    parent->setContentSize(Size(400, 40));
    EXPECT_EQ(sized->getContentSize(), Size(200, 10));

    // Position percent both ways.
    sized->setPosition(Vec2(100, 10));
    EXPECT_EQ(sized->getPositionPercent(), Vec2(0.25f, 0.25f));
    sized->setPositionPercent(Vec2(0.5f, 0.5f));
    EXPECT_EQ(sized->getPosition(), Vec2(200, 20));
}

// Each axis is worked out separately. The width of 0 cannot be divided by and yields 0, while the
// height still gives 10 / 50 = 0.2.
TEST_F(WidgetTest, AbsoluteSizesUnderAParentWithoutWidthGiveNoPercent) {
    Layout* parent = parentOf(0, 50);
    Layout* child = Layout::create();
    child->setContentSize(Size(10, 10));
    parent->addChild(child);
    EXPECT_EQ(child->getSizePercent(), Vec2(0.0f, 0.2f));
}

TEST_F(WidgetTest, AnEqualSizeChangesNothing) {
    auto* widget = new SizeCounter();
    widget->init();
    widget->autorelease();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(10, 10));
    // Taken as a baseline because setting the widget up may already have notified; just the
    // difference from here on matters.
    const int changes = widget->changes;
    widget->setContentSize(Size(10, 10));
    EXPECT_EQ(widget->changes, changes);
    // A change in one dimension is enough, and it notifies exactly once.
    widget->setContentSize(Size(10, 11));
    EXPECT_EQ(widget->changes, changes + 1);
}

TEST_F(WidgetTest, UpdatingWithoutAParentDoesNothing) {
    Widget* orphan = Widget::create();
    orphan->setPosition(Vec2(3, 4));
    orphan->updateSizeAndPosition();  // read the missing parent's size before
    EXPECT_EQ(orphan->getPosition(), Vec2(3, 4));
}

// A flip is kept as a negative scale on the node, while the widget's own getter reports the scale
// the caller set. The qualified Node:: calls bypass that getter to see the stored value.
TEST_F(WidgetTest, FlippingHidesTheSignOfTheScale) {
    Widget* widget = Widget::create();
    widget->setScale(2);
    widget->setFlippedX(true);
    EXPECT_EQ(widget->getScaleX(), 2);
    EXPECT_EQ(widget->Node::getScaleX(), -2);  // the node draws mirrored
    EXPECT_EQ(widget->getScaleY(), 2);
    // Scaling while flipped must apply the sign again, or the widget would silently lose its
    // mirroring.
    widget->setScaleX(3);
    EXPECT_EQ(widget->Node::getScaleX(), -3);

    // The clone has to take the flip and the scale without applying the sign twice: 3 for the
    // caller, -3 on the node.
    Widget* copy = widget->clone();
    EXPECT_TRUE(copy->isFlippedX());
    EXPECT_EQ(copy->getScaleX(), 3);
    EXPECT_EQ(copy->Node::getScaleX(), -3);
    // Unflipping returns to the latest scale, 3, not to the 2 that was set before the flip.
    widget->setFlippedX(false);
    EXPECT_EQ(widget->Node::getScaleX(), 3);
}

// Most values set on the model are chosen to stand out, so a property the clone skipped would fail
// its own check below.
TEST_F(WidgetTest, ACloneCopiesTheListedPropertiesAndOnlyWidgetChildren) {
    Widget* model = Widget::create();
    model->setName("model");
    model->setTag(7);
    model->setActionTag(9);
    model->setEnabled(false);
    model->setTouchEnabled(true);
    model->setRotation(30);
    model->setAnchorPoint(Vec2(0.25f, 0.75f));
    model->setColor(Color3B(1, 2, 3));
    model->setOpacity(40);
    model->setFocusEnabled(false);
    model->setPropagateTouchEvents(false);
    model->setCallbackName("not copied");
    int clicks = 0;
    model->addClickEventListener([&clicks](Ref*) { ++clicks; });
    auto* linear = LinearLayoutParameter::create();
    linear->setGravity(LinearLayoutParameter::LinearGravity::BOTTOM);
    linear->setMargin(ui::Margin(1, 2, 3, 4));
    model->setLayoutParameter(linear);
    // Not a widget, so the clone leaves it out: three ordinary children go in and two come back.
    model->addChild(Node::create());
    model->addChild(Widget::create());
    model->addChild(Widget::create());
    // Protected children are a widget's own parts and are not copied from the model, whatever
    // their type.
    model->addProtectedChild(Widget::create());

    Widget* copy = model->clone();
    EXPECT_EQ(copy->getName(), "model");
    EXPECT_EQ(copy->getTag(), 7);
    EXPECT_EQ(copy->getActionTag(), 9);
    EXPECT_FALSE(copy->isEnabled());
    // The test never sets brightness itself; it is off because the widget is disabled.
    EXPECT_FALSE(copy->isBright());
    EXPECT_TRUE(copy->isTouchEnabled());
    EXPECT_EQ(copy->getRotation(), 30);
    EXPECT_EQ(copy->getAnchorPoint(), Vec2(0.25f, 0.75f));
    EXPECT_EQ(copy->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(copy->getOpacity(), 40);
    EXPECT_FALSE(copy->isFocusEnabled());
    EXPECT_FALSE(copy->isPropagateTouchEvents());
    EXPECT_EQ(copy->getCallbackName(), "");
    EXPECT_EQ(copy->getChildrenCount(), 2);
    for (Node* child : copy->getChildren()) EXPECT_NE(dynamic_cast<Widget*>(child), nullptr);
    EXPECT_TRUE(copy->getProtectedChildren().empty());
    auto* copiedParameter = dynamic_cast<LinearLayoutParameter*>(copy->getLayoutParameter());
    ASSERT_NE(copiedParameter, nullptr);
    // The copy needs a parameter object of its own, or changing its margin or gravity would change
    // the model's too.
    EXPECT_NE(copiedParameter, linear);
    EXPECT_EQ(copiedParameter->getGravity(), LinearLayoutParameter::LinearGravity::BOTTOM);
    EXPECT_EQ(copiedParameter->getMargin(), ui::Margin(1, 2, 3, 4));
}

// The widget keeps one parameter for each kind: a new one replaces its own kind and leaves the
// other alone.
TEST_F(WidgetTest, OneLayoutParameterPerKind) {
    Widget* widget = Widget::create();
    auto* first = LinearLayoutParameter::create();
    // The count before the widget takes its reference, used to check that it retains exactly once
    // and later gives that back.
    const unsigned int references = first->getReferenceCount();
    widget->setLayoutParameter(first);
    EXPECT_EQ(first->getReferenceCount(), references + 1);
    auto* second = LinearLayoutParameter::create();
    widget->setLayoutParameter(second);
    EXPECT_EQ(first->getReferenceCount(), references);  // released by the widget
    auto* relative = RelativeLayoutParameter::create();
    widget->setLayoutParameter(relative);
    // Null is ignored: it neither clears a parameter nor changes which one is current.
    widget->setLayoutParameter(nullptr);
    // Without a type the getter returns the kind set last; the linear one remains reachable by
    // asking for it.
    EXPECT_EQ(widget->getLayoutParameter(), relative);
    EXPECT_EQ(widget->getLayoutParameter(LayoutParameter::Type::LINEAR), second);
}

TEST(LayoutParameterTest, ClonesCopyTheirOwnKindOnly) {
    auto* linear = LinearLayoutParameter::create();
    linear->setGravity(LinearLayoutParameter::LinearGravity::BOTTOM);
    linear->setMargin(ui::Margin(1, 2, 3, 4));
    auto* copy = dynamic_cast<LinearLayoutParameter*>(linear->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, linear);
    EXPECT_EQ(copy->getGravity(), LinearLayoutParameter::LinearGravity::BOTTOM);

    auto* relative = RelativeLayoutParameter::create();
    relative->setAlign(RelativeLayoutParameter::RelativeAlign::BELOW_CENTER);
    relative->setMargin(ui::Margin(5, 6, 7, 8));
    auto* target = LinearLayoutParameter::create();
    // Copying across kinds carries over what both share, the margin. The alignment has no
    // counterpart in a linear parameter, so gravity stays NONE and the type stays LINEAR.
    target->copyProperties(relative);
    EXPECT_EQ(target->getMargin(), ui::Margin(5, 6, 7, 8));
    EXPECT_EQ(target->getGravity(), LinearLayoutParameter::LinearGravity::NONE);
    EXPECT_EQ(target->getLayoutType(), LayoutParameter::Type::LINEAR);

    // NaN is unequal to itself, so margins must be compared by value; a shortcut for identical
    // objects or equal bytes would report true here.
    const ui::Margin withNaN(std::nanf(""), 0, 0, 0);
    EXPECT_FALSE(withNaN == withNaN);
    // This test has no fixture whose TearDown would empty the pool, so it does so itself.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

}  // namespace
}  // namespace stage2d
