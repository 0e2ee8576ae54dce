// The layout component ties a node to its parent's size; the helper functions.
#include "ui/layout/LayoutComponent.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/node/Node.h"
#include "ui/helper/Helper.h"
#include "ui/widget/Widget.h"

#include <gtest/gtest.h>

namespace stage2d {
namespace {

using ui::LayoutComponent;
using HEdge = LayoutComponent::HorizontalEdge;

// Checks that a layout component computes its owner's size and position from the parent's size,
// and that the helper functions search, cut strings and restrict insets. The fixture puts a 50 x
// 20 owner with a centred anchor into a 200 x 100 parent and binds a component to it. Tests set
// edges, margins or percents, call refreshLayout or the helper's tree pass, and read the result
// from the owner. The tree pass depends on a global switch, so that state outlives a single test
// unless it is restored.
class LayoutComponentTest : public testing::Test {
protected:
    void SetUp() override {
        parent = Node::create();
        parent->setContentSize(Size(200, 100));
        owner = Node::create();
        owner->setContentSize(Size(50, 20));
        owner->setAnchorPoint(Vec2(0.5f, 0.5f));
        parent->addChild(owner);
        component = LayoutComponent::bindLayoutComponent(owner);
    }
    // The switch is global: left off by one test, it would disable the tree pass in the next.
    // Clearing the pool then releases the nodes made in SetUp.
    void TearDown() override {
        ui::Helper::changeLayoutSystemActiveState(true);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Plain pointers without a retain, valid only until TearDown clears the pool.
    Node* parent = nullptr;
    Node* owner = nullptr;
    LayoutComponent* component = nullptr;
};

TEST_F(LayoutComponentTest, EdgesMarginsAndStretching) {
    // Binding again returns the component already there instead of adding a second one.
    EXPECT_EQ(LayoutComponent::bindLayoutComponent(owner), component);
    EXPECT_EQ(component->getName(), "__ui_layout");

    // Stretched between both margins: 200 - 10 - 20 = 170 wide. The centred anchor then lies at 10
    // + 170 / 2 = 95.
    component->setHorizontalEdge(HEdge::CENTER);
    component->setStretchWidthEnabled(true);
    component->setLeftMargin(10);
    component->setRightMargin(20);
    component->refreshLayout();
    EXPECT_EQ(owner->getContentSize().width, 170);
    EXPECT_EQ(owner->getPositionX(), 95);

    parent->setContentSize(Size(300, 100));
    owner->setContentSize(Size(50, 20));
    owner->setAnchorPoint(Vec2::ZERO);
    // Stretching has to be off here, or the margins would set the width as well. The right edge
    // gives 300 - 5 - 50 = 245 with the anchor at the left.
    component->setStretchWidthEnabled(false);
    component->setHorizontalEdge(HEdge::RIGHT);
    component->setRightMargin(5);
    component->refreshLayout();
    EXPECT_EQ(owner->getPositionX(), 245);

    // Percent only: the edges change nothing.
    owner->setPositionX(1);
    component->setPercentOnlyEnabled(true);
    component->refreshLayout();
    EXPECT_EQ(owner->getPositionX(), 1);
    component->setPositionPercentXEnabled(true);  // also drops the edge
    EXPECT_EQ(component->getHorizontalEdge(), HEdge::NONE);
    // Half of the parent's 300, measured to the owner's anchor.
    component->setPositionPercentX(0.5f);
    component->refreshLayout();
    EXPECT_EQ(owner->getPositionX(), 150);

    component->setActiveEnabled(false);
    owner->setPositionX(2);
    component->refreshLayout();
    EXPECT_EQ(owner->getPositionX(), 2);
}

TEST_F(LayoutComponentTest, ExclusivePairsAndZeroSizedParents) {
    // Percent and stretch exclude each other on an axis: switching one on switches the other off,
    // so the later call wins.
    component->setPercentWidthEnabled(true);
    component->setStretchWidthEnabled(true);
    EXPECT_FALSE(component->isPercentWidthEnabled());
    component->setPercentWidthEnabled(true);
    EXPECT_FALSE(component->isStretchWidthEnabled());

    // A width percent of 80 / 0 has no value, so both width and percent become 0. The height still
    // works: 50 / 100 = 0.5.
    parent->setContentSize(Size(0, 100));
    component->setSize(Size(80, 50));
    EXPECT_EQ(owner->getContentSize(), Size(0, 50));
    EXPECT_EQ(component->getPercentWidth(), 0);
    EXPECT_EQ(component->getPercentHeight(), 0.5f);
}

TEST_F(LayoutComponentTest, WithoutAParentOnlyTheOwnerMoves) {
    // The pool still holds the owner, so it outlives its removal from the parent.
    parent->removeChild(owner);
    component->setHorizontalEdge(HEdge::LEFT);
    component->setLeftMargin(30);
    owner->setPositionX(4);
    component->refreshLayout();
    EXPECT_EQ(owner->getPositionX(), 4);
    // Without a parent these go straight to the owner, and the left margin is not recomputed from
    // the new position.
    component->setPosition(Vec2(8, 9));
    component->setSize(Size(11, 12));
    EXPECT_EQ(owner->getPosition(), Vec2(8, 9));
    EXPECT_EQ(owner->getContentSize(), Size(11, 12));
    EXPECT_EQ(component->getLeftMargin(), 30);
}

TEST_F(LayoutComponentTest, TheTreePassRefreshesTopDownUnlessSwitchedOff) {
    Node* grandChild = Node::create();
    grandChild->setContentSize(Size(10, 10));
    owner->addChild(grandChild);
    LayoutComponent* inner = LayoutComponent::bindLayoutComponent(grandChild);
    // The inner percent is set while the owner is still 50 wide. Set after the owner's, it would
    // give 50 at once and the later checks could not tell whether the pass ran.
    inner->setPercentWidthEnabled(true);
    inner->setPercentWidth(0.5f);
    component->setPercentWidthEnabled(true);
    component->setPercentWidth(0.5f);  // 100 wide

    ui::Helper::changeLayoutSystemActiveState(false);
    ui::Helper::doLayout(parent);
    EXPECT_EQ(grandChild->getContentSize().width, 25);  // set when the percent was: 50 x 0.5

    component->refreshLayout();  // refreshed directly: its owner still follows
    EXPECT_EQ(owner->getContentSize().width, 100);
    EXPECT_EQ(grandChild->getContentSize().width, 25);

    ui::Helper::changeLayoutSystemActiveState(true);
    // Top-down order matters: the grandchild takes half of the owner's width, so the owner must
    // have its 100 first.
    ui::Helper::doLayout(parent);
    EXPECT_EQ(grandChild->getContentSize().width, 50);
}

TEST(HelperTest, SeekingFindsWidgetsInPreOrderThroughWidgetsOnly) {
    using ui::Widget;
    Widget* root = Widget::create();
    Node* plain = Node::create();
    // The search does not descend through a plain node, so the widget with tag 5 below it stays
    // unfound.
    root->addChild(plain);
    Widget* hidden = Widget::create();
    hidden->setTag(5);
    plain->addChild(hidden);
    EXPECT_EQ(ui::Helper::seekWidgetByTag(root, 5), nullptr);

    Widget* first = Widget::create();
    Widget* deep = Widget::create();
    Widget* second = Widget::create();
    root->addChild(first);
    first->addChild(deep);
    root->addChild(second);
    // Both share a name. Pre-order visits first, deep, second, so deep wins; a search level by
    // level would find second.
    deep->setName("x");
    second->setName("x");
    deep->setActionTag(3);
    EXPECT_EQ(ui::Helper::seekWidgetByName(root, "x"), deep);
    EXPECT_EQ(ui::Helper::seekActionWidgetByActionTag(root, 3), deep);
    EXPECT_EQ(ui::Helper::seekWidgetByName(nullptr, "x"), nullptr);
    // There is no fixture here to clear the pool.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST(HelperTest, SubstringsAndCapInsets) {
    const std::string text = "\xe4\xb8\xad\xe5\x9b\xbd\xe8\xb1\xa1";  // three characters of three bytes
    // Start and length count characters, not bytes. Only two characters follow the first, so a
    // length of 5 stops at the end; a start at or past the end gives an empty string, as does
    // invalid UTF-8.
    EXPECT_EQ(ui::Helper::getSubStringOfUTF8String(text, 1, 5), "\xe5\x9b\xbd\xe8\xb1\xa1");
    EXPECT_EQ(ui::Helper::getSubStringOfUTF8String(text, 3, 1), "");
    EXPECT_EQ(ui::Helper::getSubStringOfUTF8String(text, 4, 1), "");
    EXPECT_EQ(ui::Helper::getSubStringOfUTF8String("\xff\xfe", 0, 1), "");

    // Each axis is judged alone: 10 + 200 exceeds 100, so x moves to the middle with width 1,
    // while y and height fit and stay. An empty size leaves no room even for that 1.
    EXPECT_TRUE(ui::Helper::restrictCapInsetRect(Rect(10, 10, 200, 5), Size(100, 100)).equals(Rect(50, 10, 1, 5)));
    EXPECT_TRUE(ui::Helper::restrictCapInsetRect(Rect(10, 10, 200, 200), Size(0, 0)).equals(Rect(0, 0, 0, 0)));
    EXPECT_TRUE(ui::Helper::restrictCapInsetRect(Rect(1, 2, 3, 4), Size(10, 10)).equals(Rect(1, 2, 3, 4)));
}

}  // namespace
}  // namespace stage2d
