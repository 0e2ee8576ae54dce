/*
 * Checks how a menu turns touches into selecting and activating its items, and how it lays those
 * items out. The touch tests put three journaling items in a menu in front of a node with its own
 * listener, so a touch the menu does not claim appears as "behind began" in the same journal. The
 * layout tests build a menu from a list of items, align it and compare the children's positions.
 * The fixture is rebuilt for each test, but the cases inside one test share it, so a loop has to
 * undo or replace what an earlier case left.
 */
#include "menu/Menu.h"

#include <functional>
#include <utility>

#include "MenuTestSupport.h"
#include "scene/node/Camera.h"

namespace stage2d {
namespace {

using test::Journal;
using test::JournalItem;
using Code = EventTouch::EventCode;

// The menu sits at the window centre (480, 320); A and C overlap at x 470..530.
const Vec2 kOnA(450, 320);
// B is centred 100 above the menu's centre and covers y 400 to 440, clear of A and C, which end at
// y 340.
const Vec2 kOnB(480, 420);
// x 500 lies both in A's 430..530 and in C's 470..570.
const Vec2 kOnBoth(500, 320);
const Vec2 kOutside(100, 100);

class MenuTouchTest : public test::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        behind = Node::create();
        scene->addChild(behind, 0);
        auto* listener = EventListenerTouchOneByOne::create();
        // There is no hit test here: the listener claims any touch that gets as far as it,
        // wherever the point is.
        listener->touchBegan = [this](Touch*, Event*) {
            journal.push_back("behind began");
            return true;
        };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, behind);
        holder = Node::create();
        // Order 1 puts the holder in front of "behind", so the menu is offered a touch first and
        // "behind" hears of it only when the menu declines.
        scene->addChild(holder, 1);
        a = JournalItem::create(&journal, "A", Size(100, 40));
        b = JournalItem::create(&journal, "B", Size(100, 40));
        c = JournalItem::create(&journal, "C", Size(100, 40));
        b->setPosition(Vec2(0, 100));
        c->setPosition(Vec2(40, 0));
        // The null ends the argument list. A comes before C among the children, which is what the
        // overlap case relies on.
        menu = Menu::create(a, b, c, nullptr);
        holder->addChild(menu);
    }

public:
    // Public because the case lambdas reach these through a MenuTouchTest reference, which
    // protected access from a derived test class would not allow.
    Node* behind = nullptr;
    Node* holder = nullptr;
    Menu* menu = nullptr;
    JournalItem* a = nullptr;
    JournalItem* b = nullptr;
    JournalItem* c = nullptr;
};

// The whole journal is compared, so an extra call or a changed order fails as well as a missing
// one. An item is unselected before its callback runs, and sliding from A to B unselects A before
// B is selected.
TEST_F(MenuTouchTest, TouchesSelectFollowAndActivateTheItemUnderTheFinger) {
    using Path = std::vector<std::pair<Code, Vec2>>;
    struct Case {
        const char* name;
        std::function<void(MenuTouchTest&)> arrange;
        Path path;
        Journal expected;
    };
    const auto none = [](MenuTouchTest&) {};
    const Case cases[] = {
        {"outside every item", none, {{Code::BEGAN, kOutside}, {Code::ENDED, kOutside}}, {"behind began"}},
        {"on an item", none, {{Code::BEGAN, kOnA}, {Code::ENDED, kOnA}}, {"A selected", "A unselected", "A activated"}},
        {"leaves and ends outside",
         none,
         {{Code::BEGAN, kOnA}, {Code::MOVED, kOutside}, {Code::ENDED, kOutside}},
         {"A selected", "A unselected"}},
        {"begins on A, ends on B",
         none,
         {{Code::BEGAN, kOnA}, {Code::MOVED, kOnB}, {Code::ENDED, kOnB}},
         {"A selected", "A unselected", "B selected", "B unselected", "B activated"}},
        {"disabled menu",
         [](MenuTouchTest& t) { t.menu->setEnabled(false); },
         {{Code::BEGAN, kOnA}, {Code::ENDED, kOnA}},
         {"behind began"}},
        {"invisible menu",
         [](MenuTouchTest& t) { t.menu->setVisible(false); },
         {{Code::BEGAN, kOnA}, {Code::ENDED, kOnA}},
         {"behind began"}},
        {"invisible ancestor",
         [](MenuTouchTest& t) { t.holder->setVisible(false); },
         {{Code::BEGAN, kOnA}, {Code::ENDED, kOnA}},
         {"behind began"}},
        {"overlapping items: the first child wins",
         none,
         {{Code::BEGAN, kOnBoth}, {Code::ENDED, kOnBoth}},
         {"A selected", "A unselected", "A activated"}},
        {"disabled item", [](MenuTouchTest& t) { t.a->setEnabled(false); }, {{Code::BEGAN, kOnA}}, {"behind began"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what an earlier case arranged; without this the disabled menu would stay disabled
        // and the later cases would hear only "behind began".
        menu->setEnabled(true);
        menu->setVisible(true);
        holder->setVisible(true);
        a->setEnabled(true);
        journal.clear();
        c.arrange(*this);
        for (const auto& [code, point] : c.path) touch(code, point);
        EXPECT_EQ(journal, c.expected);
        // This holds for the last case too, although its path has no end: the menu did not claim
        // that touch, so it has nothing to track.
        EXPECT_EQ(menu->getState(), Menu::TouchState::IDLE);
    }
}

// An item of scale X 0 (a card flip's midpoint) is a line at most: a touch
// anywhere leaves it alone. Its lookup ran the touch through the forward
// transform, which put every point of a band across the window inside it (the
// holder moves the item to where that band meets the window).
TEST_F(MenuTouchTest, AnItemWhoseTransformHasNoInverseIsTouchedNowhere) {
    // Moves A's centre from (480, 320) to (30, 20). At full scale A would cover x -20..80 and y
    // 0..40, so both points below share its height range but lie far to its right.
    holder->setPosition(Vec2(-450, -300));
    a->setScaleX(0);
    for (const Vec2& point : {Vec2(500, 20), Vec2(300, 35)}) {
        SCOPED_TRACE(::testing::Message() << point.x << ", " << point.y);
        journal.clear();
        touch(Code::BEGAN, point);
        touch(Code::ENDED, point);
        EXPECT_EQ(journal, (Journal{"behind began"}));
        EXPECT_EQ(menu->getState(), Menu::TouchState::IDLE);
    }
    // A tiny scale is still a transform with an inverse: the item keeps its dot.
    a->setScale(1e-4f);
    // (50, 20) is the middle of A's 100 x 40 box, so the touch lands on the centre of an item that
    // is now only 0.01 wide.
    const Vec2 dot = a->convertToWorldSpace(Vec2(50, 20));
    journal.clear();
    touch(Code::BEGAN, dot);
    touch(Code::ENDED, dot);
    EXPECT_EQ(journal, (Journal{"A selected", "A unselected", "A activated"}));
}

TEST_F(MenuTouchTest, ASecondTouchWhileTrackingIsNotClaimedAndCancelUnselects) {
    touch(Code::BEGAN, kOnA);
    EXPECT_EQ(menu->getState(), Menu::TouchState::TRACKING);
    // Called directly to see the return value. The refusal must leave the first touch tracked, or
    // the cancel below would have no item to unselect.
    EXPECT_FALSE(menu->touchBegan(&touchPoint, nullptr));
    touch(Code::CANCELLED, kOnA);
    EXPECT_EQ(journal, (Journal{"A selected", "A unselected"}));
    EXPECT_EQ(menu->getState(), Menu::TouchState::IDLE);
}

// The menu must forget its tracked item as the child leaves, whichever call removes it, because
// the later move and end would otherwise reach a freed object. The end lands where A was, and the
// journal still has to stop at "A selected": a removed item is not even unselected.
TEST_F(MenuTouchTest, ItemsRemovedWhileTrackedAreNeitherActivatedNorReadAfterTheyAreFreed) {
    struct Case {
        const char* name;
        std::function<void(MenuTouchTest&)> remove;
    };
    const Case cases[] = {
        {"removeChild", [](MenuTouchTest& t) { t.menu->removeChild(t.a); }},
        {"removeAllChildren", [](MenuTouchTest& t) { t.menu->removeAllChildren(); }},
        {"removeFromParent of the item", [](MenuTouchTest& t) { t.a->removeFromParent(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh items each round: the removal frees them (the pool holds none).
        journal.clear();
        a = JournalItem::create(&journal, "A", Size(100, 40));
        // B and C go with the first round, so the fixture's pointers to them must not be used once
        // the pool has been cleared.
        menu->removeAllChildren();
        menu->addChild(a);
        PoolManager::getInstance()->getCurrentPool()->clear();
        touch(Code::BEGAN, kOnA);
        c.remove(*this);
        touch(Code::MOVED, kOutside);
        touch(Code::ENDED, kOnA);
        EXPECT_EQ(journal, Journal{"A selected"});
        EXPECT_EQ(menu->getState(), Menu::TouchState::IDLE);
    }
}

// The menu needs the camera under which the touch began to place the later points, so it has to
// keep that camera alive itself until the touch ends.
TEST_F(MenuTouchTest, ACameraRemovedMidTouchStaysUsableUntilTheTouchEnds) {
    Camera* camera = Camera::create();
    camera->setCameraFlag(CameraFlag::USER1);
    scene->addChild(camera);
    // The mask names USER1 alone, so the new camera is the one that shows the menu and the one the
    // touch is tracked with.
    menu->setCameraMask(static_cast<unsigned short>(CameraFlag::USER1));
    PoolManager::getInstance()->getCurrentPool()->clear();
    touch(Code::BEGAN, kOnA);
    ASSERT_EQ(menu->getState(), Menu::TouchState::TRACKING);
    camera->removeFromParent();  // the scene held the only other reference
    // No camera of the scene shows the menu now, so the dispatcher delivers
    // nothing more; a listener still holding the touch calls these.
    const Vec2 onB = director->convertToUI(kOnB);
    // These calls bypass touch(), so the point has to be put into UI space here.
    touchPoint.setTouchInfo(1, onB.x, onB.y);
    menu->touchMoved(&touchPoint, nullptr);
    menu->touchEnded(&touchPoint, nullptr);
    EXPECT_EQ(journal, (Journal{"A selected", "A unselected", "B selected", "B unselected", "B activated"}));
}

// The callback runs while the menu is still handling the end of the touch, so the menu leaves the
// scene in the middle of its own call. A was already unselected by then, and leaving must not
// journal that a second time.
TEST_F(MenuTouchTest, AnItemCallbackThatRemovesTheMenuEndsTheTouchCleanly) {
    // Replaces the journaling callback that create() installed, which is why "A activated" is not
    // expected.
    a->setCallback([this](Ref*) {
        journal.push_back("A removes the menu");
        menu->removeFromParent();
    });
    touch(Code::BEGAN, kOnA);
    touch(Code::ENDED, kOnA);
    EXPECT_EQ(journal, (Journal{"A selected", "A unselected", "A removes the menu"}));
}

TEST_F(MenuTouchTest, LeavingTheSceneWhileTrackingUnselectsAndGoesIdle) {
    touch(Code::BEGAN, kOnA);
    // The autorelease pool has not been cleared yet, so the menu survives its removal and can
    // still be asked for its state.
    holder->removeChild(menu, false);
    EXPECT_EQ(journal, (Journal{"A selected", "A unselected"}));
    EXPECT_EQ(menu->getState(), Menu::TouchState::IDLE);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
}

class MenuLayoutTest : public test::MenuTest {
protected:
    Menu* menuOf(int count, const Size& size) {
        Vector<MenuItem*> items;
        for (int i = 0; i < count; ++i) items.pushBack(JournalItem::create(&journal, "item", size));
        // The menus made here are not added to the scene; the autorelease pool keeps them until
        // TearDown clears it.
        return Menu::createWithArray(items);
    }
    static std::vector<Vec2> positions(Menu* menu) {
        std::vector<Vec2> result;
        for (Node* child : menu->getChildren()) result.push_back(child->getPosition());
        return result;
    }
};

TEST_F(MenuLayoutTest, AMenuFillsTheWindowAboutItsCentreAndDescribesItself) {
    Menu* menu = Menu::create();
    EXPECT_EQ(menu->getContentSize(), Size(960, 640));
    EXPECT_EQ(menu->getPosition(), Vec2(480, 320));
    EXPECT_TRUE(menu->isIgnoreAnchorPointForPosition());
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_FALSE(menu->isTouchEnabled());  // its own listener, not the layer's
    menu->setTag(3);
    EXPECT_EQ(menu->getDescription(), "<Menu | Tag = 3>");
    // The two descriptions differ in the case of "Tag" and "tag", and both are compared exactly.
    EXPECT_EQ(MenuItem::create()->getDescription(), "<MenuItem | tag = -1>");
}

// Three items 20 high with gaps of 5 take 70, so the vertical centres start at 35 - 10 = 25 and
// step down by 25. Two items 30 wide with a gap of 10 also take 70, so the horizontal centres are
// -35 + 15 = -20 and, 40 further on, 20.
TEST_F(MenuLayoutTest, AlignmentsPlaceItemsInColumnsRowsAndGrids) {
    struct Case {
        const char* name;
        int count;
        Size size;
        std::function<void(Menu*)> align;
        std::vector<Vec2> expected;
    };
    const Case cases[] = {
        {"vertically",
         3,
         Size(10, 20),
         [](Menu* m) { m->alignItemsVertically(); },
         {Vec2(0, 25), Vec2(0, 0), Vec2(0, -25)}},
        {"horizontally with padding 10",
         2,
         Size(30, 20),
         [](Menu* m) { m->alignItemsHorizontallyWithPadding(10); },
         {Vec2(-20, 0), Vec2(20, 0)}},
        {"columns 2, 1 in a menu 480 wide",
         3,
         Size(10, 30),
         [](Menu* m) {
             // Set before aligning, because the columns divide the menu's own width. Two items in
             // a row stand at thirds, 160 - 240 = -80 and 320 - 240 = 80, and a single one at 240
             // - 240 = 0. Two rows of 30 with a gap of 5 make 65; with half of that taken as 32,
             // the centres are 32 - 15 = 17 and, 35 lower, -18.
             m->setContentSize(Size(480, 320));
             // The counts are items per row, and the 0 ends the list.
             m->alignItemsInColumns(2, 1, 0);
         },
         {Vec2(-80, 17), Vec2(80, 17), Vec2(0, -18)}},
        // width -10 + 2 * (20 + 10) = 50, x from -25; heights -5 + 2 * 25 = 45 and 20.
        {"rows 2, 1",
         3,
         Size(20, 20),
         [](Menu* m) { m->alignItemsInRows(2, 1, 0); },
         {Vec2(-15, 45 - 320), Vec2(-15, 15 - 320), Vec2(10, 20 - 320)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Menu* menu = menuOf(c.count, c.size);
        c.align(menu);
        EXPECT_EQ(positions(menu), c.expected);
    }
}

// The counts {2, 0, 1} and {4, -1} both add up to the three items, so comparing the sum alone
// would let them through; each count has to be positive as well.
TEST_F(MenuLayoutTest, GridCountsThatDoNotPlaceEveryItemLeaveThePositionsAndLogWhy) {
    struct Case {
        const char* name;
        ValueVector counts;
        bool columns;
    };
    const Case cases[] = {
        {"columns: fewer counts than items", {Value(2)}, true},
        {"columns: a zero count", {Value(2), Value(0), Value(1)}, true},
        {"columns: a negative count", {Value(4), Value(-1)}, true},
        {"columns: a surplus", {Value(2), Value(5)}, true},
        {"columns: no counts", {}, true},
        {"rows: fewer counts than items", {Value(1), Value(1)}, false},
        {"rows: a zero count", {Value(0), Value(3)}, false},
        {"rows: a surplus", {Value(5), Value(1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message logged by an earlier case would satisfy the check at the end of
        // the loop.
        test::menuLogLines().clear();
        Menu* menu = menuOf(3, Size(10, 30));
        int i = 0;
        // Gives each child a place of its own, (7, 0), (7, 1) and (7, 2), so moving a single item
        // or swapping two of them shows up.
        for (Node* child : menu->getChildren()) child->setPosition(Vec2(7, static_cast<float>(i++)));
        const std::vector<Vec2> before = positions(menu);
        if (c.columns) {
            menu->alignItemsInColumnsWithArray(c.counts);
        } else {
            menu->alignItemsInRowsWithArray(c.counts);
        }
        EXPECT_EQ(positions(menu), before);
        EXPECT_TRUE(logged("the items stay where they are"));
    }
}

}  // namespace
}  // namespace stage2d
