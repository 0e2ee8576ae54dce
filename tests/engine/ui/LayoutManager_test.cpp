// Where the three layout managers put children.
#include "foundation/base/AutoreleasePool.h"
#include "ui/layout/Boxes.h"
#include "support/JoinedText.h"

#include <gtest/gtest.h>

namespace stage2d {
namespace {

using ui::LinearLayoutParameter;
using ui::RelativeLayoutParameter;
using ui::Widget;
using Gravity = LinearLayoutParameter::LinearGravity;
using Align = RelativeLayoutParameter::RelativeAlign;

// Checks where rows, columns and relative boxes place their children. The fixture adds sized,
// anchored widgets to a layout, and the layout gives each one the parameter type it needs; tests
// then edit that parameter, force a layout and compare positions. Coordinates start at the bottom
// left, so the top of a box is its height, and a position is where the widget's anchor lies.
// Relative boxes may need several passes, because a widget can only be placed after the one it
// refers to.
class LayoutManagerTest : public testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Adding to the parent is what supplies the matching layout parameter, so linear and relative
    // can be used on the result.
    static Widget* widget(ui::Layout* parent, Size size, Vec2 anchor) {
        Widget* w = Widget::create();
        w->setContentSize(size);
        w->setAnchorPoint(anchor);
        parent->addChild(w);
        return w;
    }
    // Null if the widget's current parameter is of another kind. Most callers use the result
    // unchecked, so pass only children of a row or column here, and only children of a relative
    // box to relative.
    static LinearLayoutParameter* linear(Widget* w) {
        return dynamic_cast<LinearLayoutParameter*>(w->getLayoutParameter());
    }
    static RelativeLayoutParameter* relative(Widget* w) {
        return dynamic_cast<RelativeLayoutParameter*>(w->getLayoutParameter());
    }
    static std::vector<Vec2> positions(const std::vector<Widget*>& widgets) {
        std::vector<Vec2> result;
        for (Widget* w : widgets) result.push_back(w->getPosition());
        return result;
    }
};

TEST_F(LayoutManagerTest, ARowRunsFromTheLeftWithItsGravityAndMargins) {
    struct Case {
        const char* name;
        Gravity gravity;
        ui::Margin margin;
        std::vector<Vec2> expected;
    };
    // Centres are half a width apart from the edges: 25, then 50 more for each widget. At the top
    // y is 100 - 10 = 90, at the bottom 10. Margins are left, top, right, bottom: with 5 left and
    // 10 right the second centre is at 55 + 10 + 5 + 25 = 95. A gravity meant for columns falls
    // back to the top.
    const std::vector<Case> cases = {
        {"top", Gravity::NONE, {}, {{25, 90}, {75, 90}, {125, 90}}},
        {"bottom", Gravity::BOTTOM, {}, {{25, 10}, {75, 10}, {125, 10}}},
        {"centred", Gravity::CENTER_VERTICAL, {}, {{25, 50}, {75, 50}, {125, 50}}},
        {"not a row gravity", Gravity::RIGHT, {}, {{25, 90}, {75, 90}, {125, 90}}},
        {"margins", Gravity::NONE, {5, 0, 10, 0}, {{30, 90}, {95, 90}, {160, 90}}},
    };
    for (const Case& c : cases) {
        ui::HBox* row = ui::HBox::create(Size(300, 100));
        std::vector<Widget*> widgets;
        for (int i = 0; i < 3; ++i) {
            Widget* w = widget(row, Size(50, 20), Vec2(0.5f, 0.5f));
            linear(w)->setGravity(c.gravity);
            linear(w)->setMargin(c.margin);
            widgets.push_back(w);
        }
        // A node that is no widget has no layout parameter, so the row must leave it where it is.
        Node* plain = Node::create();
        plain->setPosition(Vec2(1, 2));
        row->addChild(plain);
        row->forceDoLayout();
        EXPECT_EQ(positions(widgets), c.expected) << c.name;
        EXPECT_EQ(plain->getPosition(), Vec2(1, 2)) << c.name;
    }
}

TEST_F(LayoutManagerTest, AColumnRunsFromTheTop) {
    // Stacks downwards from y 300: the first bottom edge is at 300 - 60 = 240, the second at 180.
    ui::VBox* column = ui::VBox::create(Size(100, 300));
    Widget* first = widget(column, Size(40, 60), Vec2::ZERO);
    Widget* second = widget(column, Size(40, 60), Vec2::ZERO);
    column->forceDoLayout();
    EXPECT_EQ(positions({first, second}), (std::vector<Vec2>{{0, 240}, {0, 180}}));

    // A bottom margin moves only what follows: 240 - 10 - 60 = 170.
    linear(first)->setMargin(ui::Margin(0, 0, 0, 10));
    column->forceDoLayout();
    EXPECT_EQ(positions({first, second}), (std::vector<Vec2>{{0, 240}, {0, 170}}));

    // Across the 100 wide column, right gives 100 - 40 = 60 and centred gives (100 - 40) / 2 = 30.
    linear(second)->setGravity(Gravity::RIGHT);
    linear(first)->setGravity(Gravity::CENTER_HORIZONTAL);
    column->forceDoLayout();
    EXPECT_EQ(positions({first, second}), (std::vector<Vec2>{{30, 240}, {60, 170}}));
}

TEST_F(LayoutManagerTest, ALayoutPlacesOnlyWhenDirty) {
    ui::VBox* column = ui::VBox::create(Size(100, 300));
    Widget* w = widget(column, Size(40, 60), Vec2::ZERO);
    // The newly added child has made the column dirty, so this call places it. Moving the widget
    // by hand does not, and only a forced layout puts it back.
    column->doLayout();
    EXPECT_EQ(w->getPosition(), Vec2(0, 240));
    w->setPosition(Vec2(5, 5));
    column->doLayout();  // nothing marked it dirty
    EXPECT_EQ(w->getPosition(), Vec2(5, 5));
    column->forceDoLayout();
    EXPECT_EQ(w->getPosition(), Vec2(0, 240));
}

TEST_F(LayoutManagerTest, ChildrenGetTheParameterTheirLayoutNeeds) {
    ui::Layout* layout = ui::Layout::create();
    Widget* w = Widget::create();
    // The widget arrives with a relative parameter, which a vertical layout cannot use. Adding it
    // supplies a default linear one beside it; parameters are kept per type, so the relative one
    // can still be fetched.
    auto* relativeParameter = RelativeLayoutParameter::create();
    w->setLayoutParameter(relativeParameter);
    layout->setLayoutType(ui::Layout::Type::VERTICAL);
    layout->addChild(w);
    ASSERT_NE(linear(w), nullptr);
    EXPECT_EQ(linear(w)->getGravity(), Gravity::NONE);
    EXPECT_EQ(w->getLayoutParameter(ui::LayoutParameter::Type::RELATIVE), relativeParameter);

    // A child takes over the layout's global order when it is added, so the 9 set before is
    // replaced.
    layout->setGlobalZOrder(4);
    Node* plain = Node::create();
    plain->setGlobalZOrder(9);
    layout->addChild(plain);
    EXPECT_EQ(plain->getGlobalZOrder(), 4);
}

TEST_F(LayoutManagerTest, RelativeWidgetsWaitForTheirReference) {
    ui::RelativeBox* box = ui::RelativeBox::create(Size(300, 300));
    // Added before the widget it refers to, so it cannot be placed when first reached and has to
    // wait for a.
    Widget* b = widget(box, Size(50, 20), Vec2(0.5f, 0.5f));
    Widget* a = widget(box, Size(50, 20), Vec2(0.5f, 0.5f));
    relative(a)->setRelativeName("a");
    relative(a)->setAlign(Align::PARENT_TOP_LEFT);
    relative(b)->setRelativeToWidgetName("a");
    relative(b)->setAlign(Align::BELOW_CENTER);
    // a lies at (25, 300 - 10). b hangs centred below it: 290 - 10 - 10 = 270.
    box->forceDoLayout();
    EXPECT_EQ(a->getPosition(), Vec2(25, 290));
    EXPECT_EQ(b->getPosition(), Vec2(25, 270));
}

TEST_F(LayoutManagerTest, RelativeCyclesKeepPositionsAndMissingReferencesStartAtTheOrigin) {
    ui::RelativeBox* box = ui::RelativeBox::create(Size(300, 300));
    Widget* a = widget(box, Size(50, 20), Vec2(0.5f, 0.5f));
    Widget* b = widget(box, Size(50, 20), Vec2(0.5f, 0.5f));
    Widget* lost = widget(box, Size(50, 20), Vec2(0.5f, 0.5f));
    a->setPosition(Vec2(7, 7));
    b->setPosition(Vec2(9, 9));
    relative(a)->setRelativeName("a");
    relative(b)->setRelativeName("b");
    // Each waits for the other, so neither is ever ready. The layout must still end, leaving both
    // where they were.
    relative(a)->setRelativeToWidgetName("b");
    relative(b)->setRelativeToWidgetName("a");
    relative(a)->setAlign(Align::RIGHT_OF_CENTER);
    relative(b)->setAlign(Align::LEFT_OF_CENTER);
    // No widget has this name. The position then is the left and bottom margin alone, (3, 4),
    // without adding half the widget's size for its anchor.
    relative(lost)->setRelativeToWidgetName("nobody");
    relative(lost)->setAlign(Align::ABOVE_ALIGN_LEFT);
    relative(lost)->setMargin(ui::Margin(3, 0, 0, 4));
    box->forceDoLayout();
    EXPECT_EQ(a->getPosition(), Vec2(7, 7));
    EXPECT_EQ(b->getPosition(), Vec2(9, 9));
    EXPECT_EQ(lost->getPosition(), Vec2(3, 4));
}

// Each widget below the next one in child order: one more pass per link, the
// last link's missing reference placing it at the origin; of two widgets of one
// name the first is the reference.
TEST_F(LayoutManagerTest, AReversedChainTakesAPassPerLinkAndTheFirstOfANameCounts) {
    ui::RelativeBox* box = ui::RelativeBox::create(Size(300, 300));
    std::vector<Widget*> chain;
    for (int i = 0; i < 4; ++i) {
        Widget* w = widget(box, Size(50, 20), Vec2(0.5f, 0.5f));
        relative(w)->setRelativeName(stage2d::test::joined({"n", std::to_string(i)}));
        relative(w)->setRelativeToWidgetName(i < 3 ? stage2d::test::joined({"n", std::to_string(i + 1)}) : "nobody");
        relative(w)->setAlign(i < 3 ? Align::BELOW_CENTER : Align::ABOVE_ALIGN_LEFT);
        chain.push_back(w);
    }
    // Shares the name n3 but comes later. Were it used as the reference, n2 would land below the
    // box's centre at (150, 130) instead of (0, -20).
    Widget* twin = widget(box, Size(50, 20), Vec2(0.5f, 0.5f));
    relative(twin)->setRelativeName("n3");
    relative(twin)->setAlign(Align::PARENT_CENTER);
    box->forceDoLayout();
    // n3 is placed at the origin first, then each link hangs 10 + 10 lower than its reference:
    // -20, -40, -60.
    EXPECT_EQ(positions(chain), (std::vector<Vec2>{{0, -60}, {0, -40}, {0, -20}, {0, 0}}));
    EXPECT_EQ(twin->getPosition(), Vec2(150, 150));
}

TEST_F(LayoutManagerTest, RelativeAlignmentsInsideTheParent) {
    struct Case {
        Align align;
        Vec2 expected;
    };
    // 300 x 200 box, 50 x 20 widget with anchor (0.5, 0.5), margins 1/2/3/4.
    const std::vector<Case> cases = {
        {Align::PARENT_TOP_LEFT, {26, 188}},     {Align::PARENT_TOP_CENTER, {150, 188}},
        {Align::PARENT_TOP_RIGHT, {272, 188}},   {Align::PARENT_LEFT_CENTER, {26, 100}},
        {Align::PARENT_CENTER, {150, 100}},      {Align::PARENT_RIGHT_CENTER, {272, 100}},
        {Align::PARENT_BOTTOM_LEFT, {26, 14}},   {Align::PARENT_BOTTOM_CENTER, {150, 14}},
        {Align::PARENT_BOTTOM_RIGHT, {272, 14}},
    };
    for (const Case& c : cases) {
        // A new box for each case, so no position is carried over from the one before.
        ui::RelativeBox* box = ui::RelativeBox::create(Size(300, 200));
        Widget* w = widget(box, Size(50, 20), Vec2(0.5f, 0.5f));
        relative(w)->setAlign(c.align);
        relative(w)->setMargin(ui::Margin(1, 2, 3, 4));
        box->forceDoLayout();
        EXPECT_EQ(w->getPosition(), c.expected) << static_cast<int>(c.align);
    }
}

}  // namespace
}  // namespace stage2d
