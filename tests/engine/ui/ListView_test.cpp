// List views: items and their layout, selection, finding items by position,
// jumping and scrolling to items, and magnetic snapping.
#include "ScrollTestSupport.h"

#include "renderer/core/Renderer.h"
#include "ui/button/Button.h"
#include "ui/layout/LayoutParameter.h"
#include "ui/list/ListView.h"

#include <cmath>
#include <functional>
#include <tuple>

namespace stage2d {
namespace {

using test::ScrollSceneTest;
using ui::ListView;
using ui::Widget;
using Direction = ui::ScrollView::Direction;

Widget* item(float width, float height, int tag = 0) {
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(width, height));
    widget->setTag(tag);
    return widget;
}

class ListViewTest : public ScrollSceneTest {
protected:
    // A vertical list of `width` x `height` at (100, 100), in the scene.
    ListView* makeList(float width, float height) {
        ListView* list = ListView::create();
        list->setContentSize(Size(width, height));
        list->setPosition(Vec2(100, 100));
        scene->addChild(list);
        return list;
    }
    static std::vector<int> tags(ListView* list) {
        std::vector<int> result;
        for (Widget* widget : list->getItems()) result.push_back(widget->getTag());
        return result;
    }
    // Centre of an item in the view's coordinates.
    static Vec2 centreInView(ListView* list, Widget* widget) {
        return list->getInnerContainerPosition() +
               Vec2(widget->getLeftBoundary() + widget->getContentSize().width / 2,
                    widget->getBottomBoundary() + widget->getContentSize().height / 2);
    }
};

TEST_F(ListViewTest, ItemsStackWithMarginsAndSizeTheContainer) {
    ListView* list = makeList(100, 100);
    EXPECT_EQ(list->getDirection(), Direction::VERTICAL);
    EXPECT_EQ(list->getLayoutType(), ui::Layout::Type::VERTICAL);
    EXPECT_EQ(list->getGravity(), ListView::Gravity::CENTER_VERTICAL);
    EXPECT_EQ(list->getMagneticType(), ListView::MagneticType::NONE);
    EXPECT_EQ(list->getCurSelectedIndex(), -1);
    list->setItemsMargin(10);
    for (float height : {40.0f, 50.0f, 60.0f}) list->pushBackCustomItem(item(30, height));
    list->doLayout();
    EXPECT_EQ(list->getInnerContainerSize(), Size(100, 170));
    const float expectedTops[] = {170, 120, 60};
    for (int i = 0; i < 3; ++i) {
        Widget* widget = list->getItem(i);
        auto* parameter = dynamic_cast<ui::LinearLayoutParameter*>(widget->getLayoutParameter());
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getMargin().top, i == 0 ? 0.0f : 10.0f) << i;
        EXPECT_EQ(widget->getLocalZOrder(), i);
        EXPECT_FLOAT_EQ(widget->getTopBoundary(), expectedTops[i]) << i;
        // The default gravity does not apply to a vertical list: the items stay left.
        EXPECT_FLOAT_EQ(widget->getLeftBoundary(), 0) << i;
    }
    list->setGravity(ListView::Gravity::CENTER_HORIZONTAL);
    list->doLayout();
    EXPECT_FLOAT_EQ(list->getItem(1)->getLeftBoundary(), 35);
    // The same margin asks for no layout.
    list->doLayout();
    list->getItem(0)->setContentSize(Size(30, 80));
    list->setItemsMargin(10);
    list->doLayout();
    EXPECT_EQ(list->getInnerContainerSize(), Size(100, 170));
}

TEST_F(ListViewTest, TheSelectionFollowsInsertionsAndRemovals) {
    struct Case {
        const char* name;
        std::function<void(ListView*)> change;
        ssize_t selection;
        std::vector<int> tags;
    };
    Widget* stranger = item(10, 10, 99);
    scene->addChild(stranger);
    const std::vector<Case> cases = {
        {"insert at the selection", [](ListView* l) { l->insertCustomItem(item(10, 10, 9), 2); }, 3, {0, 1, 9, 2, 3}},
        {"insert after it", [](ListView* l) { l->insertCustomItem(item(10, 10, 9), 3); }, 2, {0, 1, 2, 9, 3}},
        {"insert at the end", [](ListView* l) { l->insertCustomItem(item(10, 10, 9), 4); }, 2, {0, 1, 2, 3, 9}},
        {"insert past the end is refused",
         [](ListView* l) { l->insertCustomItem(item(10, 10, 9), 5); },
         2,
         {0, 1, 2, 3}},
        {"insert before the start is refused",
         [](ListView* l) { l->insertCustomItem(item(10, 10, 9), -1); },
         2,
         {0, 1, 2, 3}},
        {"remove before it", [](ListView* l) { l->removeItem(0); }, 1, {1, 2, 3}},
        {"remove it", [](ListView* l) { l->removeItem(2); }, -1, {0, 1, 3}},
        {"remove after it", [](ListView* l) { l->removeItem(3); }, 2, {0, 1, 2}},
        {"remove a widget that is no item", [stranger](ListView* l) { l->removeChild(stranger); }, 2, {0, 1, 2, 3}},
        // However an item leaves the container, it leaves the items.
        {"an item before it takes itself out", [](ListView* l) { l->getItem(0)->removeFromParent(); }, 1, {1, 2, 3}},
        {"it takes itself out", [](ListView* l) { l->getItem(2)->removeFromParent(); }, -1, {0, 1, 3}},
        {"the container lets go of it",
         [](ListView* l) { l->getInnerContainer()->removeChild(l->getItem(2)); },
         -1,
         {0, 1, 3}},
        {"the container lets go of all", [](ListView* l) { l->getInnerContainer()->removeAllChildren(); }, -1, {}},
        // A widget that has a parent is no item.
        {"push a widget shown elsewhere",
         [stranger](ListView* l) { l->pushBackCustomItem(stranger); },
         2,
         {0, 1, 2, 3}},
        {"insert a widget shown elsewhere",
         [stranger](ListView* l) { l->insertCustomItem(stranger, 0); },
         2,
         {0, 1, 2, 3}},
        {"remove all", [](ListView* l) { l->removeAllItems(); }, -1, {}},
        {"remove beyond the list", [](ListView* l) { l->removeItem(4); }, 2, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        ListView* list = makeList(100, 100);
        for (int i = 0; i < 4; ++i) list->pushBackCustomItem(item(10, 10, i));
        list->setCurSelectedIndex(2);
        c.change(list);
        EXPECT_EQ(list->getCurSelectedIndex(), c.selection) << c.name;
        EXPECT_EQ(tags(list), c.tags) << c.name;
        list->removeFromParent();
    }
    // An empty list: nothing to remove, nothing to select.
    ListView* list = makeList(100, 100);
    list->removeLastItem();
    list->setCurSelectedIndex(0);
    EXPECT_EQ(list->getCurSelectedIndex(), -1);
}

TEST_F(ListViewTest, DefaultItemsAreClonesOfTheModel) {
    ListView* list = makeList(100, 100);
    list->pushBackDefaultItem();
    list->insertDefaultItem(0);
    EXPECT_TRUE(list->getItems().empty());
    list->setItemModel(item(20, 30, 5));
    list->pushBackDefaultItem();
    list->insertDefaultItem(0);
    list->insertDefaultItem(7);  // refused
    ASSERT_EQ(list->getItems().size(), 2u);
    EXPECT_NE(list->getItem(0), list->getItem(1));
    EXPECT_EQ(list->getItem(0)->getContentSize(), Size(20, 30));
}

TEST_F(ListViewTest, FindingItemsByPosition) {
    ListView* list = makeList(100, 250);
    EXPECT_EQ(list->getClosestItemToPosition(Vec2::ZERO, Vec2::ZERO), nullptr);
    for (int i = 0; i < 10; ++i) list->pushBackCustomItem(item(100, 100, i));
    list->doLayout();
    // The container is 1000 high with its top at the view's top: items 0 to 2 show.
    EXPECT_EQ(list->getTopmostItemInCurrentView()->getTag(), 0);
    EXPECT_EQ(list->getCenterItemInCurrentView()->getTag(), 1);
    EXPECT_EQ(list->getBottommostItemInCurrentView()->getTag(), 2);
    EXPECT_EQ(list->getLeftmostItemInCurrentView(), nullptr);
    EXPECT_EQ(list->getRightmostItemInCurrentView(), nullptr);
    // Nearer the centre of item 4 (y 550) than of item 5 (y 450) or any other.
    EXPECT_EQ(list->getClosestItemToPosition(Vec2(50, 510), Vec2(0.5f, 0.5f))->getTag(), 4);
    EXPECT_EQ(list->getClosestItemToPosition(Vec2(50, -500), Vec2(0.5f, 0.5f))->getTag(), 9);
    list->setDirection(Direction::HORIZONTAL);
    EXPECT_EQ(list->getTopmostItemInCurrentView(), nullptr);
}

TEST_F(ListViewTest, JumpingAndScrollingToItems) {
    ListView* list = makeList(100, 250);
    for (int i = 0; i < 10; ++i) list->pushBackCustomItem(item(60, 100, i));
    list->jumpToItem(0, Vec2(0, 1), Vec2(0, 1));  // lays the items out first
    Widget* first = list->getItem(0);
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y + first->getTopBoundary(), 250);
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().x + first->getLeftBoundary(), 0);
    // The middle of item 5 to the middle of the view.
    list->jumpToItem(5, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(centreInView(list, list->getItem(5)).y, 125);
    // Without bounce a jump stops at the edges.
    list->jumpToItem(9, Vec2(0.5f, 1), Vec2(0.5f, 1));
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, 0);
    // Scrolling: over the list's scroll time unless told.
    list->scrollToItem(3, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    step(0.5f);
    EXPECT_TRUE(list->isAutoScrolling());
    step(0.5f);
    EXPECT_FALSE(list->isAutoScrolling());
    EXPECT_FLOAT_EQ(centreInView(list, list->getItem(3)).y, 125);
    list->scrollToItem(6, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f), 0.2f);
    step(0.2f);
    EXPECT_FALSE(list->isAutoScrolling());
    EXPECT_FLOAT_EQ(centreInView(list, list->getItem(6)).y, 125);
    list->scrollToItem(10, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    EXPECT_FALSE(list->isAutoScrolling());
    list->setScrollDuration(-1);
    EXPECT_EQ(list->getScrollDuration(), 1.0f);
}

TEST_F(ListViewTest, CentreSnappingCentresTheNearestItemInOneSecondAfterASlowRelease) {
    ListView* list = makeList(100, 250);
    for (int i = 0; i < 10; ++i) list->pushBackCustomItem(item(100, 100, i));
    list->setMagneticType(ListView::MagneticType::CENTER);
    list->doLayout();
    list->jumpToTop();
    // The first item can be centred: the container may sink by (250 - 100) / 2.
    list->setInnerContainerPosition(list->getInnerContainerPosition() - Vec2(0, 75));
    EXPECT_FALSE(list->isOutOfBoundary());
    list->setInnerContainerPosition(list->getInnerContainerPosition() - Vec2(0, 1));
    EXPECT_TRUE(list->isOutOfBoundary());
    list->jumpToItem(0, Vec2(0.5f, 1), Vec2(0.5f, 1));
    // A slow drag (no inertia: the clock stands still) by 190 points.
    touchBegin(150, 150);
    touchMove(150, 260);
    touchMove(150, 340);
    touchEnd(150, 340);
    Widget* nearest = list->getCenterItemInCurrentView();
    ASSERT_TRUE(list->isAutoScrolling());
    step(0.5f);
    EXPECT_TRUE(list->isAutoScrolling());
    EXPECT_GT(std::fabs(centreInView(list, nearest).y - 125), 0.5f);
    step(0.5f);
    EXPECT_FALSE(list->isAutoScrolling());
    EXPECT_NEAR(centreInView(list, nearest).y, 125, 0.01f);
}

// Snapping set while the list is built, before its first layout, must behave
// as snapping set once it shows: the real loop (the layout happens while the
// scene is drawn) and a slow drag of 25 points through the touch path.
TEST_F(ListViewTest, CentreSnappingSetBeforeTheFirstLayoutActsAsSetAfterTheFirstFrame) {
    const auto frame = [this] {
        advanceClock(16);
        director->mainLoop();
    };
    struct Outcome {
        float beforeDrag;
        std::vector<float> dragged;  // the container's moves, one per finger step
        float settled;
        int centred;
    };
    const auto run = [&](bool whileBuilt) {
        ListView* list = ListView::create();
        list->setContentSize(Size(100, 250));
        list->setPosition(Vec2(100, 100));
        for (int i = 0; i < 10; ++i) list->pushBackCustomItem(item(100, 100, i));
        if (whileBuilt) list->setMagneticType(ListView::MagneticType::CENTER);
        scene->addChild(list);
        frame();
        if (!whileBuilt) list->setMagneticType(ListView::MagneticType::CENTER);
        for (int i = 0; i < 90 && list->isAutoScrolling(); ++i) frame();
        Outcome outcome{list->getInnerContainerPosition().y, {}, 0, -1};
        // Five steps of 5 points, 200 ms apart: too slow for inertia.
        touchBegin(150, 150);
        float y = outcome.beforeDrag;
        for (int step = 1; step <= 5; ++step) {
            advanceClock(200);
            touchMove(150, 150 + 5.0f * step);
            outcome.dragged.push_back(list->getInnerContainerPosition().y - y);
            y = list->getInnerContainerPosition().y;
        }
        advanceClock(200);
        touchEnd(150, 175);
        for (int i = 0; i < 90 && list->isAutoScrolling(); ++i) frame();
        EXPECT_FALSE(list->isAutoScrolling());
        outcome.settled = list->getInnerContainerPosition().y;
        outcome.centred = list->getCenterItemInCurrentView()->getTag();
        EXPECT_NEAR(centreInView(list, list->getItem(outcome.centred)).y, 125, 0.01f);
        list->removeFromParent();
        return outcome;
    };
    const Outcome shown = run(false);
    const Outcome built = run(true);
    // Ten 100-point items in a 250-point view: the container's top rests at
    // the view's top (y -750); snapping centres item 1 (y -725), the drag
    // lifts it by about 25 and the release brings item 1 back to the middle.
    for (const Outcome& o : {shown, built}) {
        EXPECT_FLOAT_EQ(o.beforeDrag, -725);
        ASSERT_EQ(o.dragged.size(), 5u);
        for (float d : o.dragged) EXPECT_NEAR(d, 5, 0.1f);
        EXPECT_FLOAT_EQ(o.settled, -725);
        EXPECT_EQ(o.centred, 1);
    }
}

TEST_F(ListViewTest, SnappingToTheEndsWithAndWithoutRoomPastTheEdge) {
    struct Case {
        const char* name;
        ListView::MagneticType type;
        bool allowOvershoot;
        float expectedContainerY;  // after snapping towards the last item
    };
    // Ten 100-point items in a 250-point view: the container's bottom edge
    // normally rests at 0; TOP snapping may lift it until the last item's top
    // meets the view's top (y 150).
    const std::vector<Case> cases = {
        {"top, with room", ListView::MagneticType::TOP, true, 150},
        {"top, without room", ListView::MagneticType::TOP, false, 0},
    };
    for (const Case& c : cases) {
        ListView* list = makeList(100, 250);
        for (int i = 0; i < 10; ++i) list->pushBackCustomItem(item(100, 100, i));
        list->setMagneticAllowedOutOfBoundary(c.allowOvershoot);
        list->setMagneticType(c.type);
        list->doLayout();
        list->scrollToItem(9, Vec2(0.5f, 1), Vec2(0.5f, 1));
        steps(11, 0.1f);
        EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, c.expectedContainerY) << c.name;
        list->removeFromParent();
    }
}

TEST_F(ListViewTest, BothEndsSnappingAlignsTheEdgeTheFlingHeadsFrom) {
    ListView* list = makeList(250, 100);
    list->setDirection(Direction::HORIZONTAL);
    for (int i = 0; i < 20; ++i) list->pushBackCustomItem(item(100, 100, i));
    list->setMagneticType(ListView::MagneticType::BOTH_ENDS);
    list->doLayout();
    list->jumpToPercentHorizontal(50);
    struct Case {
        const char* name;
        float fingerDx;  // over 0.05 s: a fling
        float edgeX;     // where the aligned item edge must end, in the view
        bool leftEdge;
    };
    for (const Case& c : {Case{"towards larger x", 20, 0, true}, Case{"towards smaller x", -20, 250, false}}) {
        list->jumpToPercentHorizontal(50);
        touchBegin(225, 150);
        advanceClock(50);
        touchMove(225 + c.fingerDx, 150);
        touchEnd(225 + c.fingerDx, 150);
        ASSERT_TRUE(list->isAutoScrolling()) << c.name;
        steps(60, 0.1f);
        ASSERT_FALSE(list->isAutoScrolling()) << c.name;
        const float x = list->getInnerContainerPosition().x;
        bool aligned = false;
        for (Widget* widget : list->getItems()) {
            const float edge = x + (c.leftEdge ? widget->getLeftBoundary() : widget->getRightBoundary());
            if (std::fabs(edge - c.edgeX) < 0.01f) aligned = true;
        }
        EXPECT_TRUE(aligned) << c.name << " at " << x;
    }
}

TEST_F(ListViewTest, PressingAButtonInAnItemSelectsThatItem) {
    ListView* list = makeList(200, 200);
    std::vector<int> reports;
    list->addEventListener([&reports](Ref*, ListView::EventType type) { reports.push_back(static_cast<int>(type)); });
    for (int i = 0; i < 4; ++i) {
        Widget* row = item(200, 100, i);
        ui::Button* button = ui::Button::create();
        button->ignoreContentAdaptWithSize(false);
        button->setContentSize(Size(200, 100));
        button->setPosition(Vec2(100, 50));
        row->addChild(button);
        list->pushBackCustomItem(row);
    }
    list->doLayout();
    // Item 1 lies from y 0 to 100 in the view, so from 100 to 200 on the screen.
    tap(200, 150);
    EXPECT_EQ(list->getCurSelectedIndex(), 1);
    EXPECT_EQ(reports, (std::vector<int>{0, 1}));
    // A drag that un-highlights the button reports no end.
    reports.clear();
    touchBegin(200, 150);
    touchMove(200, 200);
    touchMove(200, 250);
    touchEnd(200, 250);
    EXPECT_EQ(list->getCurSelectedIndex(), 1);
    EXPECT_EQ(reports, std::vector<int>{0});
}

TEST_F(ListViewTest, ItemsOutsideTheWindowIssueNoDrawCommands) {
    // Commands a visit of the list queues: one per shown coloured row, plus the clipping's own.
    auto commandsOfList = [this](int rows, float percent) {
        ListView* list = makeList(100, 100);
        for (int i = 0; i < rows; ++i) {
            ui::Layout* row = ui::Layout::create();
            row->setContentSize(Size(100, 20));
            row->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
            list->pushBackCustomItem(row);
        }
        list->jumpToPercentVertical(percent);
        Renderer* renderer = director->getRenderer();
        renderer->clean();
        list->visit(renderer, Mat4::IDENTITY, 0);
        ssize_t count = 0;
        for (std::size_t q = 0; q < renderer->getRenderQueueCount(); ++q) {
            count += renderer->getRenderQueue(static_cast<int>(q)).size();
        }
        renderer->clean();
        list->removeFromParent();
        return count;
    };
    const ssize_t few = commandsOfList(10, 0);
    EXPECT_EQ(commandsOfList(2000, 0), few);
    EXPECT_EQ(commandsOfList(2000, 50), few);
    // Without clipping every row could show, so every row is visited.
    ListView* list = makeList(100, 100);
    list->setClippingEnabled(false);
    for (int i = 0; i < 50; ++i) {
        ui::Layout* row = ui::Layout::create();
        row->setContentSize(Size(100, 20));
        row->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
        list->pushBackCustomItem(row);
    }
    list->doLayout();
    Renderer* renderer = director->getRenderer();
    renderer->clean();
    list->visit(renderer, Mat4::IDENTITY, 0);
    EXPECT_GE(renderer->getRenderQueue(0).size(), 50);
    renderer->clean();
}

TEST_F(ListViewTest, ACloneHoldsClonesOfTheItemsInOrder) {
    ListView* list = makeList(100, 100);
    list->setItemsMargin(4);
    list->setGravity(ListView::Gravity::RIGHT);
    for (int i = 0; i < 3; ++i) list->pushBackCustomItem(item(10, 10, i + 1));
    auto* copy = dynamic_cast<ListView*>(list->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(tags(copy), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(copy->getItem(0), list->getItem(0));
    EXPECT_EQ(copy->getItemsMargin(), 4);
    EXPECT_EQ(copy->getGravity(), ListView::Gravity::RIGHT);
}

// A list never lists itself, an ancestor or a widget it does not hold: the
// container refuses them, and so do the items. Cloning and emptying such a
// list then end.
TEST_F(ListViewTest, TheItemsAreOnlyWidgetsTheContainerHolds) {
    // `lone` has no parent, so only the cycle refuses it; `list` sits in `outer`.
    ListView* lone = ListView::create();
    lone->pushBackCustomItem(item(10, 10, 1));
    ui::Layout* outer = ui::Layout::create();
    outer->retain();
    ListView* list = ListView::create();
    outer->addChild(list);
    list->pushBackCustomItem(item(10, 10, 1));
    const std::tuple<const char*, ListView*, std::function<void()>> refused[] = {
        {"itself as a child", lone, [lone] { lone->addChild(lone); }},
        {"itself with a tag", lone, [lone] { lone->addChild(lone, 0, 7); }},
        {"itself pushed", lone, [lone] { lone->pushBackCustomItem(lone); }},
        {"itself inserted", lone, [lone] { lone->insertCustomItem(lone, 1); }},
        {"an ancestor as a child", list, [list, outer] { list->addChild(outer); }},
        {"an ancestor inserted", list, [list, outer] { list->insertCustomItem(outer, 0); }},
        {"a widget with a parent", list, [list, lone] { list->addChild(lone->getItem(0)); }},
    };
    for (const auto& [name, target, attempt] : refused) {
        attempt();
        EXPECT_EQ(tags(target), std::vector<int>{1}) << name;
    }
    auto* copy = dynamic_cast<ListView*>(lone->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(tags(copy), std::vector<int>{1});

    // A list that was an item of another and left it is not held by it: the
    // two can no longer list each other.
    ListView* other = makeList(100, 100);
    other->pushBackCustomItem(list->clone());
    other->getItem(0)->removeFromParent();
    EXPECT_TRUE(other->getItems().empty());

    lone->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    lone->removeAllChildren();
    EXPECT_TRUE(lone->getItems().empty());
    lone->release();
    outer->release();
}

// An item pushed while every item goes stays an item; the items that went
// leave the list, whichever way they were taken out. The list forgot every
// item once the container had emptied, the newcomer included (which the
// container had taken out too).
TEST_F(ListViewTest, AnItemPushedWhileEveryItemGoesStaysListed) {
    for (const bool throughTheContainer : {false, true}) {
        SCOPED_TRACE(throughTheContainer ? "the inner container emptied" : "the list emptied");
        ListView* list = makeList(100, 100);
        Widget* first = item(10, 10, 1);
        list->pushBackCustomItem(first);
        list->pushBackCustomItem(item(10, 10, 2));
        list->pushBackCustomItem(item(10, 10, 3));
        list->setCurSelectedIndex(2);
        first->setOnExitCallback([list] { list->pushBackCustomItem(item(10, 10, 9)); });
        if (throughTheContainer) {
            list->getInnerContainer()->removeAllChildren();
        } else {
            list->removeAllChildren();
        }
        EXPECT_EQ(tags(list), std::vector<int>{9});
        EXPECT_EQ(list->getInnerContainer()->getChildrenCount(), 1);
        EXPECT_EQ(list->getCurSelectedIndex(), -1);
        list->removeFromParent();
    }
}

// The item model is held by the list: a model that holds the list (the list
// itself, an ancestor, a node whose stencil leads to it) made a cycle of
// references that was never freed, and so did a list added later under its
// own model. Both are refused; the model stays the one set before.
TEST_F(ListViewTest, AnItemModelThatWouldHoldTheListIsRefused) {
    ui::Layout* outer = ui::Layout::create();
    scene->addChild(outer);
    ListView* list = ListView::create();
    outer->addChild(list);
    Widget* model = item(20, 30, 5);
    list->setItemModel(model);
    const std::tuple<const char*, Widget*> refused[] = {{"itself", list}, {"its parent", outer}};
    for (const auto& [name, candidate] : refused) {
        list->setItemModel(candidate);
        EXPECT_EQ(list->getItemModel(), model) << name;
    }
    // Under its own model, the list would hold itself.
    list->retain();
    list->removeFromParent();
    model->addChild(list);
    EXPECT_EQ(list->getParent(), nullptr);
    // Another model lets the first one go, which may then take the list.
    list->setItemModel(item(10, 10, 6));
    model->retain();
    model->addChild(list);
    EXPECT_EQ(list->getParent(), model);
    model->release();
    list->release();
    list->pushBackDefaultItem();
    ASSERT_EQ(list->getItems().size(), 1u);
    EXPECT_EQ(list->getItem(0)->getTag(), 6);
}

}  // namespace
}  // namespace stage2d
