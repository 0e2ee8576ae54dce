// The keyboard focus: focus events, d-pad navigation through layouts.
#include "UiTestSupport.h"

#include "core/base/EventFocus.h"
#include "core/base/EventKeyboard.h"
#include "core/base/EventListenerFocus.h"
#include "ui/layout/Boxes.h"
#include "ui/list/ListView.h"
#include "ui/scroll/ScrollView.h"
#include "support/JoinedText.h"

namespace stage2d {
namespace {

using ui::Widget;
using Key = EventKeyboard::KeyCode;

class FocusTest : public test::UiSceneTest {
protected:
    void SetUp() override {
        UiSceneTest::SetUp();
        // The focused widget is process-wide: start every test from none.
        if (Widget* focused = Widget::getCurrentFocusedWidget()) focused->setFocused(false);
        Widget::enableDpadNavigation(true);
    }

    // A vertical box of three buttons.
    ui::VBox* column() {
        ui::VBox* box = ui::VBox::create(Size(100, 300));
        scene->addChild(box);
        for (int i = 0; i < 3; ++i) {
            Widget* button = Widget::create();
            button->setName("button " + std::to_string(i));
            button->setContentSize(Size(100, 100));
            box->addChild(button);
            buttons.push_back(button);
        }
        box->forceDoLayout();
        return box;
    }

    void release(Key key) {
        EventKeyboard event(key, false);
        director->getEventDispatcher()->dispatchEvent(&event);
    }
    void press(Key key) {
        EventKeyboard event(key, true);
        director->getEventDispatcher()->dispatchEvent(&event);
    }

    std::vector<Widget*> buttons;
};

TEST_F(FocusTest, DownFromTheLastButtonStaysOrWraps) {
    ui::VBox* box = column();
    buttons[2]->requestFocus();
    release(Key::KEY_DPAD_DOWN);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), buttons[2]);

    box->setLoopFocus(true);
    release(Key::KEY_DPAD_DOWN);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), buttons[0]);
    EXPECT_TRUE(buttons[0]->isFocused());
    EXPECT_FALSE(buttons[2]->isFocused());

    release(Key::KEY_DPAD_UP);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), buttons[2]);
}

TEST_F(FocusTest, AFocusDisabledButtonIsSkipped) {
    column();
    buttons[1]->setFocusEnabled(false);
    buttons[0]->requestFocus();
    release(Key::KEY_DPAD_DOWN);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), buttons[2]);
}

TEST_F(FocusTest, OnlyReleasesOfTheDpadKeysMoveTheFocus) {
    column();
    buttons[0]->requestFocus();
    press(Key::KEY_DPAD_DOWN);
    release(Key::KEY_DOWN_ARROW);
    release(Key::KEY_DPAD_CENTER);
    release(Key::KEY_S);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), buttons[0]);
    release(Key::KEY_DPAD_DOWN);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), buttons[1]);

    Widget::enableDpadNavigation(false);
    release(Key::KEY_DPAD_DOWN);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), buttons[1]);
}

TEST_F(FocusTest, TheEventNamesTheWidgetThatReallyLosesFocus) {
    column();
    std::vector<std::pair<Widget*, Widget*>> heard;
    auto* listener = EventListenerFocus::create();
    listener->focusChanged = [&heard](Widget* lost, Widget* gained) { heard.emplace_back(lost, gained); };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    Widget* a = buttons[0];
    Widget* b = buttons[1];
    Widget* d = buttons[2];
    d->requestFocus();
    heard.clear();
    d->dispatchFocusEvent(a, b);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, d);
    EXPECT_EQ(heard[0].second, b);
    EXPECT_TRUE(b->isFocused());
    EXPECT_FALSE(d->isFocused());

    heard.clear();
    b->requestFocus();  // already focused
    EXPECT_TRUE(heard.empty());
}

// The first focus listener removes both widgets from the scene, their last
// owner: the next listener is still handed live widgets, whether the event
// was made by hand (as a script makes one) or by a focus request.
TEST_F(FocusTest, ListenersAfterOneThatRemovesTheWidgetsStillGetLiveWidgets) {
    struct Case {
        const char* name;
        void (*send)(Widget* lose, Widget* gain);
    };
    const Case cases[] = {
        {"an event made by hand",
         [](Widget* lose, Widget* gain) {
             auto* event = new EventFocus(lose, gain);
             Director::getInstance()->getEventDispatcher()->dispatchEvent(event);
             event->release();
         }},
        {"a focus request", [](Widget*, Widget* gain) { gain->requestFocus(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget* lose = Widget::create();
        Widget* gain = Widget::create();
        lose->setName("lose");
        gain->setName("gain");
        scene->addChild(lose);
        scene->addChild(gain);
        lose->requestFocus();
        std::vector<std::string> heard;
        auto* remover = EventListenerFocus::create();
        remover->focusChanged = [](Widget* lost, Widget* gained) {
            lost->removeFromParent();
            gained->removeFromParent();
        };
        auto* reader = EventListenerFocus::create();
        reader->focusChanged = [&heard](Widget* lost, Widget* gained) {
            heard.push_back(lost->getName() + " " + gained->getName());
        };
        EventDispatcher* dispatcher = director->getEventDispatcher();
        dispatcher->addEventListenerWithFixedPriority(remover, 1);
        dispatcher->addEventListenerWithFixedPriority(reader, 2);
        PoolManager::getInstance()->getCurrentPool()->clear();  // the scene holds the widgets alone
        c.send(lose, gain);
        EXPECT_EQ(heard, std::vector<std::string>{"lose gain"});
        dispatcher->removeEventListener(remover);
        dispatcher->removeEventListener(reader);
    }
}

TEST_F(FocusTest, AClickMovesTheFocus) {
    column();
    buttons[0]->requestFocus();
    buttons[1]->setTouchEnabled(true);
    const Vec2 centre = buttons[1]->getWorldPosition();
    tap(centre.x, centre.y);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), buttons[1]);
}

TEST_F(FocusTest, ANavigationStartThatGoesAwayIsForgotten) {
    // A column that keeps the focus search to itself: moving down into its
    // empty focusable layout hands the search back to the column, which answers
    // itself. The navigation then starts from the column while the button keeps
    // the focus.
    ui::VBox* column = ui::VBox::create(Size(100, 300));
    column->setPassFocusToChild(false);
    scene->addChild(column);
    Widget* button = Widget::create();
    button->setContentSize(Size(100, 100));
    column->addChild(button);
    ui::Layout* empty = ui::Layout::create();
    empty->setContentSize(Size(100, 100));
    column->addChild(empty);
    column->forceDoLayout();
    button->requestFocus();
    release(Key::KEY_DPAD_DOWN);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), button);

    // The button moves out, the column is freed.
    button->retain();
    column->removeChild(button);
    scene->addChild(button);
    button->release();
    scene->removeChild(column);
    PoolManager::getInstance()->getCurrentPool()->clear();
    release(Key::KEY_DPAD_DOWN);  // used the freed column before
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), button);
}

// A focus listener run by a d-pad key removes widgets the search is using
// (their last owner is the scene) or ends d-pad navigation, whose controller
// is handling the key: the key ends on live memory, and the next one does
// what the state left by the listener says.
TEST_F(FocusTest, AFocusListenerMayRemoveTheWidgetsOrEndNavigationDuringAKey) {
    struct Case {
        const char* name;
        void (*react)(Widget* lost, Widget* gained);
        bool focusAfterTheFrame;  // the widget that got focus still has it once the pool is emptied
    };
    const Case cases[] = {
        {"removes the widget getting focus", [](Widget*, Widget* gained) { gained->removeFromParent(); }, false},
        {"removes both widgets",
         [](Widget* lost, Widget* gained) {
             lost->removeFromParent();
             gained->removeFromParent();
         },
         false},
        {"ends d-pad navigation", [](Widget*, Widget*) { Widget::enableDpadNavigation(false); }, true},
        {"ends and restarts d-pad navigation",
         [](Widget*, Widget*) {
             Widget::enableDpadNavigation(false);
             Widget::enableDpadNavigation(true);
         },
         true},
        {"removes the widget getting focus and ends d-pad navigation",
         [](Widget*, Widget* gained) {
             gained->removeFromParent();
             Widget::enableDpadNavigation(false);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buttons.clear();
        scene->removeAllChildren();
        Widget::enableDpadNavigation(true);
        column();
        buttons[0]->requestFocus();
        Widget* gaining = buttons[1];
        int calls = 0;
        auto* listener = EventListenerFocus::create();
        listener->focusChanged = [&](Widget* lost, Widget* gained) {
            if (calls++ == 0) c.react(lost, gained);
        };
        EventDispatcher* dispatcher = director->getEventDispatcher();
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
        PoolManager::getInstance()->getCurrentPool()->clear();  // the scene holds the widgets alone
        release(Key::KEY_DPAD_DOWN);
        EXPECT_EQ(calls, 1);
        PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(Widget::getCurrentFocusedWidget(), c.focusAfterTheFrame ? gaining : nullptr);
        release(Key::KEY_DPAD_DOWN);  // from wherever navigation stands now
        dispatcher->removeEventListener(listener);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

TEST_F(FocusTest, AFocusedWidgetThatGoesAwayTakesTheFocusAndTheControllerWithIt) {
    Widget* lone = Widget::create();
    scene->addChild(lone);
    lone->requestFocus();
    scene->removeChild(lone);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), nullptr);
    release(Key::KEY_DPAD_DOWN);
}

// Layouts that hand the question to each other with no widget to settle on
// (a layout whose only child is a layout with nothing focusable) end the
// search: the focus stays where it was.
TEST_F(FocusTest, LayoutsThatHandTheSearchToEachOtherEndIt) {
    ui::VBox* outer = ui::VBox::create(Size(100, 300));
    scene->addChild(outer);
    ui::VBox* inner = ui::VBox::create(Size(100, 100));
    outer->addChild(inner);
    Widget* unfocusable = Widget::create();
    unfocusable->setFocusEnabled(false);
    inner->addChild(unfocusable);
    outer->forceDoLayout();
    outer->requestFocus();
    for (Key key : {Key::KEY_DPAD_DOWN, Key::KEY_DPAD_UP, Key::KEY_DPAD_LEFT, Key::KEY_DPAD_RIGHT}) {
        release(key);
        Widget* focused = Widget::getCurrentFocusedWidget();
        EXPECT_TRUE(focused == outer || focused == inner) << "the focus went to an unexpected widget";
    }
}

// A scroll view of absolute layout with no layout above it, focused, handed
// the question to itself, which asked it again: the stack overflowed. The
// search ends there, and the focus stays on the view; a view that lays its
// children out in a column still hands the focus to its first child.
TEST_F(FocusTest, AScrollViewWithNoLayoutAboveItEndsASearchThatComesBackToIt) {
    struct Case {
        const char* name;
        ui::Layout::Type type;
        bool withChild;
    };
    const Case cases[] = {
        {"absolute, empty", ui::Layout::Type::ABSOLUTE, false},
        {"absolute, with a child", ui::Layout::Type::ABSOLUTE, true},
        {"vertical, with a child", ui::Layout::Type::VERTICAL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScrollView* view = ui::ScrollView::create();
        view->setContentSize(Size(100, 100));
        view->setLayoutType(c.type);
        scene->addChild(view);
        Widget* child = nullptr;
        if (c.withChild) {
            child = Widget::create();
            child->setContentSize(Size(50, 50));
            view->addChild(child);
        }
        for (Key key : {Key::KEY_DPAD_DOWN, Key::KEY_DPAD_UP, Key::KEY_DPAD_LEFT, Key::KEY_DPAD_RIGHT}) {
            view->requestFocus();
            release(key);
            Widget* expected = c.type == ui::Layout::Type::VERTICAL && key == Key::KEY_DPAD_DOWN ? child : view;
            EXPECT_EQ(Widget::getCurrentFocusedWidget(), expected);
        }
        EXPECT_EQ(view->findNextFocusedWidget(Widget::FocusDirection::LEFT, view), view);
        view->removeFromParent();
    }
}

// A list view among other widgets of a column: the d-pad walks into the list,
// through its items and out again, both ways. Leaving it, the list asked its
// own items again: down at the last item stayed there and the next down
// jumped to the first; up at the first stayed for good.
TEST_F(FocusTest, TheFocusWalksIntoAListViewThroughItAndOutOfItBothWays) {
    ui::VBox* box = ui::VBox::create(Size(100, 500));
    scene->addChild(box);
    const auto makeWidget = [](const std::string& name) {
        Widget* widget = Widget::create();
        widget->setName(name);
        widget->setContentSize(Size(100, 100));
        return widget;
    };
    Widget* above = makeWidget("A");
    box->addChild(above);
    ui::ListView* list = ui::ListView::create();
    list->setContentSize(Size(100, 300));
    for (const char* name : {"L1", "L2", "L3"}) list->pushBackCustomItem(makeWidget(name));
    box->addChild(list);
    box->addChild(makeWidget("B"));
    list->forceDoLayout();
    box->forceDoLayout();

    above->requestFocus();
    std::string walk;
    for (Key key : {Key::KEY_DPAD_DOWN, Key::KEY_DPAD_DOWN, Key::KEY_DPAD_DOWN, Key::KEY_DPAD_DOWN, Key::KEY_DPAD_UP,
                    Key::KEY_DPAD_UP, Key::KEY_DPAD_UP, Key::KEY_DPAD_UP}) {
        release(key);
        Widget* focused = Widget::getCurrentFocusedWidget();
        walk += (focused ? focused->getName() : std::string("none")) + " ";
    }
    EXPECT_EQ(walk, "L1 L2 L3 B L3 L2 L1 A ");
}

// Inside a list view the d-pad moves as inside a plain layout of the same
// type and items, whatever stands around the list, and the list's loop focus
// wraps it. A move refused at the list's end handed the search up to the
// view, which answered with itself: the next keys started from the view and
// never moved the focus again (alone), or lost one key (up at the first item,
// then down); and the walk over the items never read the view's loop focus.
TEST_F(FocusTest, InsideAListViewTheFocusMovesAsInsideAPlainLayout) {
    using Type = ui::Layout::Type;
    enum class Around { NOTHING, A_COLUMN, A_ROW };
    struct Case {
        const char* name;
        Type type;
        Around around;
        bool loop;
        int start;  // the item focused first
        std::vector<Key> keys;
        std::string walk;  // the focused item's name after each key
    };
    const Key up = Key::KEY_DPAD_UP, down = Key::KEY_DPAD_DOWN, left = Key::KEY_DPAD_LEFT, right = Key::KEY_DPAD_RIGHT;
    const Case cases[] = {
        {"vertical, alone, past the last", Type::VERTICAL, Around::NOTHING, false, 2, {down, up, up}, "V3 V2 V1"},
        {"vertical, alone, past the first", Type::VERTICAL, Around::NOTHING, false, 0, {up, down, down}, "V1 V2 V3"},
        {"vertical, across", Type::VERTICAL, Around::NOTHING, false, 1, {left, right, down}, "V2 V2 V3"},
        {"horizontal, alone", Type::HORIZONTAL, Around::NOTHING, false, 2, {right, left, left}, "V3 V2 V1"},
        {"horizontal, in a column", Type::HORIZONTAL, Around::A_COLUMN, false, 2, {right, left, left}, "V3 V2 V1"},
        {"horizontal, in a row, past the first",
         Type::HORIZONTAL,
         Around::A_ROW,
         false,
         0,
         {left, right, right},
         "V1 V2 V3"},
        {"vertical, in a row", Type::VERTICAL, Around::A_ROW, false, 2, {down, up, up}, "V3 V2 V1"},
        {"vertical, looping", Type::VERTICAL, Around::NOTHING, true, 2, {down, up, up}, "V1 V3 V2"},
        {"horizontal, looping, in a column", Type::HORIZONTAL, Around::A_COLUMN, true, 0, {left, right}, "V3 V1"},
    };
    const auto makeItem = [](const std::string& name) {
        Widget* widget = Widget::create();
        widget->setName(name);
        widget->setContentSize(Size(100, 100));
        return widget;
    };
    // Walks the keys from the start item of `list`; the list stands in `around`.
    const auto walk = [&](const Case& c, ui::Layout* list, Widget** items) {
        Node* holder = scene;
        if (c.around != Around::NOTHING) {
            ui::Layout* box = c.around == Around::A_COLUMN ? static_cast<ui::Layout*>(ui::VBox::create(Size(300, 300)))
                                                           : ui::HBox::create(Size(300, 300));
            scene->addChild(box);
            holder = box;
        }
        list->setContentSize(Size(300, 300));
        list->setLoopFocus(c.loop);
        holder->addChild(list);
        list->forceDoLayout();
        if (holder != scene) static_cast<ui::Layout*>(holder)->forceDoLayout();
        Widget::enableDpadNavigation(true);
        items[c.start]->requestFocus();
        std::string names;
        for (Key key : c.keys) {
            release(key);
            Widget* focused = Widget::getCurrentFocusedWidget();
            names += (names.empty() ? "" : " ") + (focused ? focused->getName() : std::string("none"));
        }
        if (holder != scene) holder->removeFromParent();
        list->removeFromParent();
        return names;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ListView* list = ui::ListView::create();
        list->setDirection(c.type == Type::VERTICAL ? ui::ScrollView::Direction::VERTICAL
                                                    : ui::ScrollView::Direction::HORIZONTAL);
        Widget* listItems[3];
        for (int i = 0; i < 3; ++i) {
            listItems[i] = makeItem(stage2d::test::joined({"V", std::to_string(i + 1)}));
            list->pushBackCustomItem(listItems[i]);
        }
        ASSERT_EQ(list->getLayoutType(), c.type);
        ui::Layout* plain = ui::Layout::create();
        plain->setLayoutType(c.type);
        Widget* plainItems[3];
        for (int i = 0; i < 3; ++i) {
            plainItems[i] = makeItem(stage2d::test::joined({"V", std::to_string(i + 1)}));
            plain->addChild(plainItems[i]);
        }
        EXPECT_EQ(walk(c, plain, plainItems), c.walk) << "the plain layout";
        EXPECT_EQ(walk(c, list, listItems), c.walk) << "the list view";
    }
}

}  // namespace
}  // namespace stage2d
