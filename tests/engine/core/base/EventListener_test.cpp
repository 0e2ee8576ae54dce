/*
 * Checks the event listeners by calling the functions they hold, with no dispatcher in between. A
 * test creates a listener, sets some callbacks, builds an event on the stack and passes its
 * address to the generic callback from getOnEvent, which picks the kind's own callback; what ran
 * is recorded in locals captured by reference. Touch callbacks are instead called directly as
 * members. Listeners from create and clone belong to the current autorelease pool, so a test
 * retains and releases one only where it must outlive a clearing of the pool.
 */
#include "core/base/Controller.h"
#include "core/base/EventController.h"
#include "core/base/EventFocus.h"
#include "core/base/EventListenerAcceleration.h"
#include "core/base/EventListenerController.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/EventListenerFocus.h"
#include "core/base/EventListenerKeyboard.h"
#include "core/base/EventListenerMouse.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/EventTouch.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace stage2d {
namespace {

class EventListenerTest : public testing::Test {
protected:
    // Listeners built by a test hold lambdas that refer to that test's locals, which are already
    // gone here. Clearing the pool drops those listeners now, so none is left over for the next
    // test.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

// Type numbers and id strings are written out as literals, so a reordered enum or a renamed id
// fails here. Mouse, acceleration and controller listeners count as available with no callback at
// all; the others do not.
TEST_F(EventListenerTest, EachKindHasItsTypeIdAndAvailabilityRule) {
    struct Case {
        EventListener* listener;
        int type;
        std::string id;
        bool availableBare;  // before any callback is set
    };
    auto* custom = EventListenerCustom::create("game_over", nullptr);
    const Case cases[] = {
        {EventListenerTouchOneByOne::create(), 1, "__cc_touch_one_by_one", false},
        {EventListenerTouchAllAtOnce::create(), 2, "__cc_touch_all_at_once", false},
        {EventListenerKeyboard::create(), 3, "__cc_keyboard", false},
        {EventListenerMouse::create(), 4, "__cc_mouse", true},
        {EventListenerAcceleration::create(nullptr), 5, "__cc_acceleration", true},
        {EventListenerFocus::create(), 6, "__cc_focus_event", false},
        {EventListenerController::create(), 7, "__cc_controller", true},
        {custom, 8, "game_over", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(c.listener, nullptr);
        EXPECT_EQ(static_cast<int>(c.listener->getType()), c.type);
        EXPECT_EQ(c.listener->getListenerID(), c.id);
        EXPECT_EQ(c.listener->checkAvailable(), c.availableBare);
        // Fresh from create: unregistered, paused, enabled, autoreleased.
        EXPECT_FALSE(c.listener->isRegistered());
        EXPECT_TRUE(c.listener->isPaused());
        EXPECT_TRUE(c.listener->isEnabled());
        // One reference together with membership in the pool means the pool holds the only one:
        // clearing the pool destroys the listener unless someone retains it first.
        EXPECT_EQ(c.listener->getReferenceCount(), 1u);
        EXPECT_TRUE(PoolManager::getInstance()->getCurrentPool()->contains(c.listener));
    }
}

TEST_F(EventListenerTest, SettingTheKindsCallbacksMakesThemAvailable) {
    auto* oneByOne = EventListenerTouchOneByOne::create();
    oneByOne->touchMoved = [](Touch*, Event*) {};
    EXPECT_FALSE(oneByOne->checkAvailable());  // only touchBegan counts
    oneByOne->touchBegan = [](Touch*, Event*) { return true; };
    EXPECT_TRUE(oneByOne->checkAvailable());

    // Unlike the one-by-one kind, a callback other than the began one is enough here.
    auto* allAtOnce = EventListenerTouchAllAtOnce::create();
    allAtOnce->touchesCancelled = [](const std::vector<Touch*>&, Event*) {};
    EXPECT_TRUE(allAtOnce->checkAvailable());

    auto* keyboard = EventListenerKeyboard::create();
    keyboard->keyReleased = [](EventKeyboard::KeyCode, Event*) {};
    EXPECT_TRUE(keyboard->checkAvailable());

    auto* focus = EventListenerFocus::create();
    focus->focusChanged = [](ui::Widget*, ui::Widget*) {};
    EXPECT_TRUE(focus->checkAvailable());

    auto* custom = EventListenerCustom::create("x", [](EventCustom*) {});
    EXPECT_TRUE(custom->checkAvailable());
}

TEST_F(EventListenerTest, AKeyboardListenerWithOnlyKeyReleasedIgnoresPresses) {
    auto* listener = EventListenerKeyboard::create();
    std::vector<int> released;
    listener->keyReleased = [&](EventKeyboard::KeyCode code, Event*) { released.push_back(static_cast<int>(code)); };
    EventKeyboard press(EventKeyboard::KeyCode::KEY_A, true);
    EventKeyboard release(EventKeyboard::KeyCode::KEY_A, false);
    // The press has no callback to go to. It must be dropped without calling the empty one and
    // without reaching keyReleased, so the list is still empty after this line.
    listener->getOnEvent()(&press);
    listener->getOnEvent()(&release);
    EXPECT_EQ(released, (std::vector<int>{124}));
}

TEST_F(EventListenerTest, AMouseListenerFansOutByEventKind) {
    auto* listener = EventListenerMouse::create();
    std::vector<std::string> calls;
    // No callbacks set: every kind is ignored without harm.
    for (int kind = 0; kind <= 4; ++kind) {
        EventMouse event(static_cast<EventMouse::MouseEventType>(kind));
        listener->getOnEvent()(&event);
    }
    listener->mouseDown = [&](EventMouse*) { calls.push_back("down"); };
    listener->mouseUp = [&](EventMouse*) { calls.push_back("up"); };
    listener->mouseMove = [&](EventMouse*) { calls.push_back("move"); };
    listener->mouseScroll = [&](EventMouse*) { calls.push_back("scroll"); };
    for (int kind = 0; kind <= 4; ++kind) {
        EventMouse event(static_cast<EventMouse::MouseEventType>(kind));
        listener->getOnEvent()(&event);
    }
    // Five events went in, kinds 0 to 4, but four calls come out: 0 calls nothing, and 1, 2, 3 and
    // 4 map to down, up, move and scroll in that order.
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up", "move", "scroll"}));
}

TEST_F(EventListenerTest, AControllerListenerCallsTheCallbackOfTheEventsKindAndKeyChange) {
    using Kind = EventController::ControllerEventType;
    auto* listener = EventListenerController::create();
    Controller pad;
    std::vector<std::string> calls;
    // Taking the event by value gives the temporary passed in a name, so its address can be handed
    // to the generic callback; it lives until that call returns.
    auto deliver = [&](EventController event) { listener->getOnEvent()(&event); };
    // No callbacks set: every kind is ignored without harm.
    deliver(EventController(Kind::CONNECTION, &pad, true));
    // The third argument depends on the kind: a connected flag for CONNECTION, a key or axis code
    // for the two others.
    deliver(EventController(Kind::BUTTON_STATUS_CHANGED, &pad, 3));
    deliver(EventController(Kind::AXIS_STATUS_CHANGED, &pad, 1));
    // This kind cannot be copied: clone answers null, so a caller must check before use. The clone
    // test at the end accordingly has no controller row.
    EXPECT_EQ(listener->clone(), nullptr);

    listener->connected = [&](Controller* c, Event*) { calls.push_back(c == &pad ? "connected" : "?"); };
    listener->disconnected = [&](Controller*, Event*) { calls.push_back("disconnected"); };
    listener->keyDown = [&](Controller*, int code, Event*) { calls.push_back("down " + std::to_string(code)); };
    listener->keyUp = [&](Controller*, int code, Event*) { calls.push_back("up " + std::to_string(code)); };
    listener->keyRepeat = [&](Controller*, int code, Event*) { calls.push_back("repeat " + std::to_string(code)); };
    listener->axisEvent = [&](Controller*, int code, Event*) { calls.push_back("axis " + std::to_string(code)); };
    deliver(EventController(Kind::CONNECTION, &pad, true));
    deliver(EventController(Kind::CONNECTION, &pad, false));
    deliver(EventController(Kind::AXIS_STATUS_CHANGED, &pad, 4));
    EXPECT_EQ(calls, (std::vector<std::string>{"connected", "disconnected", "axis 4"}));

    // One row per pairing of the key's earlier and present state: up to down is a press, down to
    // up a release, down in both a repeat, up in both nothing.
    struct KeyCase {
        bool before, now;
        std::string expected;  // empty: no call
    };
    const KeyCase keys[] = {
        {false, true, "down 7"}, {true, false, "up 7"}, {true, true, "repeat 7"}, {false, false, ""}};
    for (const KeyCase& key : keys) {
        SCOPED_TRACE(key.expected);
        calls.clear();
        // The event is given just the code 7; the pressed states come from the controller, so both
        // must be written before the event is built and delivered.
        pad.previousKeyStatus(7).isPressed = key.before;
        pad.keyStatus(7).isPressed = key.now;
        deliver(EventController(Kind::BUTTON_STATUS_CHANGED, &pad, 7));
        // An empty expected string stands for an empty list, not for a list holding one empty
        // string, so the row with no call needs its own branch.
        EXPECT_EQ(calls, key.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{key.expected});
    }
    // A code never seen counts as not pressed, now and before.
    calls.clear();
    deliver(EventController(Kind::BUTTON_STATUS_CHANGED, &pad, 99));
    EXPECT_TRUE(calls.empty());

    // An empty callback for the case at hand calls nothing else: a key held
    // down with no repeat callback does not count as pressed.
    listener->keyRepeat = nullptr;
    listener->disconnected = nullptr;
    deliver(EventController(Kind::BUTTON_STATUS_CHANGED, &pad, 7));  // still up before and now
    pad.previousKeyStatus(7).isPressed = true;
    pad.keyStatus(7).isPressed = true;
    // keyDown and keyUp are still set. If the held key fell through to the press branch, "down 7"
    // would be recorded and the list below would not be empty.
    deliver(EventController(Kind::BUTTON_STATUS_CHANGED, &pad, 7));
    deliver(EventController(Kind::CONNECTION, &pad, false));
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventListenerTest, FocusAndAccelerationListenersPassTheEventsData) {
    auto* focus = EventListenerFocus::create();
    ui::Widget* seenLose = nullptr;
    ui::Widget* seenGain = nullptr;
    focus->focusChanged = [&](ui::Widget* lose, ui::Widget* gain) {
        seenLose = lose;
        seenGain = gain;
    };
    // Made-up addresses, used only for comparing. Nothing may read through them, so the listener
    // has to pass the pointers on untouched.
    auto* a = reinterpret_cast<ui::Widget*>(0x100);
    auto* b = reinterpret_cast<ui::Widget*>(0x200);
    EventFocus event(a, nullptr, b, nullptr);  // stand-ins: nothing to hold
    focus->getOnEvent()(&event);
    EXPECT_EQ(seenLose, a);
    EXPECT_EQ(seenGain, b);

    double seenZ = 0;
    auto* acceleration = EventListenerAcceleration::create([&](Acceleration* acc, Event*) { seenZ = acc->z; });
    EventAcceleration sample(Acceleration{0, 0, -9.8, 1});
    acceleration->getOnEvent()(&sample);
    // seenZ began at 0, so this value can only have come from the callback. The exact comparison
    // holds as long as the number is passed along without arithmetic or narrowing.
    EXPECT_EQ(seenZ, -9.8);

    // An empty acceleration callback is skipped rather than called.
    auto* empty = EventListenerAcceleration::create(nullptr);
    empty->getOnEvent()(&sample);
}

TEST_F(EventListenerTest, ACustomListenerDeliversItsEventsAndNothingElse) {
    std::vector<std::string> names;
    // The custom name is the same id that keyboard listeners use, so the id cannot tell the two
    // kinds apart and the event's own type has to.
    auto* listener =
        EventListenerCustom::create("__cc_keyboard", [&](EventCustom* e) { names.push_back(e->getEventName()); });
    EventCustom custom("__cc_keyboard");
    listener->getOnEvent()(&custom);
    EXPECT_EQ(names, (std::vector<std::string>{"__cc_keyboard"}));

    // Records of other kinds filed under the same id are not read as custom
    // events, nor custom events as keyboard ones.
    EventKeyboard key(EventKeyboard::KeyCode::KEY_A, true);
    listener->getOnEvent()(&key);
    EXPECT_EQ(names.size(), 1u);

    auto* keyboard = EventListenerKeyboard::create();
    int keys = 0;
    keyboard->keyPressed = [&](EventKeyboard::KeyCode, Event*) { ++keys; };
    // Both key callbacks are set, so a custom event misread as a press or as a release would be
    // counted either way.
    keyboard->keyReleased = [&](EventKeyboard::KeyCode, Event*) { ++keys; };
    keyboard->getOnEvent()(&custom);
    EXPECT_EQ(keys, 0);

    // Cleared after creation: no longer available, and the generic callback
    // does nothing.
    listener->customEvent = nullptr;
    EXPECT_FALSE(listener->checkAvailable());
    listener->getOnEvent()(&custom);
    // The count stays at 1: the generic callback looks at customEvent when it is called and does
    // not fall back on the function given to create.
    EXPECT_EQ(names.size(), 1u);
}

TEST_F(EventListenerTest, ClonesCopyTheKindsMembersWithoutRegistering) {
    Touch t1, t2;
    auto* oneByOne = EventListenerTouchOneByOne::create();
    int began = 0;
    oneByOne->touchBegan = [&](Touch*, Event*) { return ++began > 0; };
    oneByOne->setSwallowTouches(true);
    oneByOne->_claimedTouches = {&t1, &t2};
    // create leaves a listener unregistered and paused. Both flags are turned round here, so a
    // clone that copied them would differ from the fresh state expected below.
    oneByOne->setRegistered(true);
    oneByOne->setPaused(false);

    auto* copy = oneByOne->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, oneByOne);
    EXPECT_TRUE(copy->isSwallowTouches());
    EXPECT_EQ(copy->_claimedTouches, (std::vector<Touch*>{&t1, &t2}));
    EXPECT_FALSE(copy->isRegistered());
    EXPECT_TRUE(copy->isPaused());
    EXPECT_TRUE(copy->touchBegan(&t1, nullptr));
    EXPECT_EQ(began, 1);

    std::string seen;
    auto* custom = EventListenerCustom::create("round_end", [&](EventCustom* e) { seen = e->getEventName(); });
    auto* customCopy = custom->clone();
    ASSERT_NE(customCopy, nullptr);
    EXPECT_EQ(customCopy->getListenerID(), "round_end");
    EventCustom event("round_end");
    customCopy->getOnEvent()(&event);
    EXPECT_EQ(seen, "round_end");

    // A copied keyboard listener calls the copied callbacks through its own
    // generic callback.
    auto* keyboard = EventListenerKeyboard::create();
    int pressed = 0;
    keyboard->keyPressed = [&](EventKeyboard::KeyCode, Event*) { ++pressed; };
    auto* keyboardCopy = keyboard->clone();
    EventKeyboard key(EventKeyboard::KeyCode::KEY_SPACE, true);
    keyboardCopy->getOnEvent()(&key);
    EXPECT_EQ(pressed, 1);
    // clone hands out an autoreleased object just as create does; a caller that keeps one past the
    // pool's clearing must retain it.
    EXPECT_TRUE(PoolManager::getInstance()->getCurrentPool()->contains(keyboardCopy));

    auto* accelerationCopy = EventListenerAcceleration::create(nullptr)->clone();
    ASSERT_NE(accelerationCopy, nullptr);
    EXPECT_EQ(accelerationCopy->getListenerID(), "__cc_acceleration");
}

// Each kind's clone carries every callback of the original and calls them
// through its own generic callback, so it keeps working after the original
// is gone.
TEST_F(EventListenerTest, EveryKindsCloneKeepsEveryCallbackAndOutlivesTheOriginal) {
    std::vector<std::string> calls;
    // The callbacks below run after the function that made them has returned. They reach this
    // lambda by reference, which works because it is a local of the test itself; capturing a local
    // of make that way would leave a dangling reference.
    auto note = [&calls](const char* what) { calls.push_back(what); };
    Touch touch;
    const std::vector<Touch*> touches{&touch};
    EventTouch touchEvent;
    EventKeyboard press(EventKeyboard::KeyCode::KEY_A, true);
    EventKeyboard release(EventKeyboard::KeyCode::KEY_A, false);
    EventAcceleration sample(Acceleration{});
    EventFocus focusEvent(nullptr, nullptr, nullptr, nullptr);
    EventCustom customEvent("round_end");

    struct Case {
        const char* kind;
        std::function<EventListener*()> make;
        std::function<void(EventListener*)> exercise;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one by one",
         [&] {
             auto* l = EventListenerTouchOneByOne::create();
             l->touchBegan = [&](Touch*, Event*) {
                 note("began");
                 return true;
             };
             l->touchMoved = [&](Touch*, Event*) { note("moved"); };
             l->touchEnded = [&](Touch*, Event*) { note("ended"); };
             l->touchCancelled = [&](Touch*, Event*) { note("cancelled"); };
             return l;
         },
         [&](EventListener* copy) {
             // The cast is valid because each row pairs its exercise with a make of the same kind.
             // The callbacks are members of the derived class, so a base pointer does not reach
             // them.
             auto* l = static_cast<EventListenerTouchOneByOne*>(copy);
             // Testing each callback first turns one that clone left out into a missing note, for
             // example "moved" absent from the list, instead of a call to an empty function.
             if (l->touchBegan) l->touchBegan(&touch, &touchEvent);
             if (l->touchMoved) l->touchMoved(&touch, &touchEvent);
             if (l->touchEnded) l->touchEnded(&touch, &touchEvent);
             if (l->touchCancelled) l->touchCancelled(&touch, &touchEvent);
         },
         {"began", "moved", "ended", "cancelled"}},
        {"all at once",
         [&] {
             auto* l = EventListenerTouchAllAtOnce::create();
             l->touchesBegan = [&](const std::vector<Touch*>&, Event*) { note("began"); };
             l->touchesMoved = [&](const std::vector<Touch*>&, Event*) { note("moved"); };
             l->touchesEnded = [&](const std::vector<Touch*>&, Event*) { note("ended"); };
             l->touchesCancelled = [&](const std::vector<Touch*>&, Event*) { note("cancelled"); };
             return l;
         },
         [&](EventListener* copy) {
             auto* l = static_cast<EventListenerTouchAllAtOnce*>(copy);
             if (l->touchesBegan) l->touchesBegan(touches, &touchEvent);
             if (l->touchesMoved) l->touchesMoved(touches, &touchEvent);
             if (l->touchesEnded) l->touchesEnded(touches, &touchEvent);
             if (l->touchesCancelled) l->touchesCancelled(touches, &touchEvent);
         },
         {"began", "moved", "ended", "cancelled"}},
        {"keyboard",
         [&] {
             auto* l = EventListenerKeyboard::create();
             l->keyPressed = [&](EventKeyboard::KeyCode, Event*) { note("pressed"); };
             l->keyReleased = [&](EventKeyboard::KeyCode, Event*) { note("released"); };
             return l;
         },
         [&](EventListener* copy) {
             copy->getOnEvent()(&press);
             copy->getOnEvent()(&release);
         },
         {"pressed", "released"}},
        {"mouse",
         [&] {
             auto* l = EventListenerMouse::create();
             l->mouseDown = [&](EventMouse*) { note("down"); };
             l->mouseUp = [&](EventMouse*) { note("up"); };
             l->mouseMove = [&](EventMouse*) { note("move"); };
             l->mouseScroll = [&](EventMouse*) { note("scroll"); };
             return l;
         },
         [&](EventListener* copy) {
             // Starts at 1 since kind 0 reaches no callback; 1 to 4 give the four notes in order.
             for (int kind = 1; kind <= 4; ++kind) {
                 EventMouse event(static_cast<EventMouse::MouseEventType>(kind));
                 copy->getOnEvent()(&event);
             }
         },
         {"down", "up", "move", "scroll"}},
        {"acceleration",
         [&] { return EventListenerAcceleration::create([&](Acceleration*, Event*) { note("sample"); }); },
         [&](EventListener* copy) { copy->getOnEvent()(&sample); },
         {"sample"}},
        {"focus",
         [&] {
             auto* l = EventListenerFocus::create();
             l->focusChanged = [&](ui::Widget*, ui::Widget*) { note("focus"); };
             return l;
         },
         [&](EventListener* copy) { copy->getOnEvent()(&focusEvent); },
         {"focus"}},
        {"custom",
         [&] { return EventListenerCustom::create("round_end", [&](EventCustom*) { note("custom"); }); },
         [&](EventListener* copy) { copy->getOnEvent()(&customEvent); },
         {"custom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Both pointers are borrowed from the pool, with one reference each. Every check that
        // reads the original must stand before the pool is cleared below.
        EventListener* original = c.make();
        EventListener* copy = original->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->getType(), original->getType());
        EXPECT_EQ(copy->getListenerID(), original->getListenerID());
        EXPECT_TRUE(copy->checkAvailable());

        // Raises the copy from one reference to two. Clearing the pool then takes one from each:
        // the copy stays at one, while the original drops to zero and is destroyed.
        copy->retain();
        PoolManager::getInstance()->getCurrentPool()->clear();  // the original goes
        calls.clear();
        // A copy whose generic callback still pointed into the original would use freed memory
        // here, so this call is what shows that the copy stands on its own.
        c.exercise(copy);
        EXPECT_EQ(calls, c.expected);
        // Gives back the reference taken by retain; it was the last one, so the copy must not be
        // used after this.
        copy->release();
    }
}

}  // namespace
}  // namespace stage2d
