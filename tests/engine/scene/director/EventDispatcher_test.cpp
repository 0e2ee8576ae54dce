/*
 * Checks in what order the event dispatcher calls its listeners, which events it withholds, and
 * when it takes a listener on or lets it go. The fixture first makes a scene run, because a
 * listener bound to a node outside the running scene is not called. Helpers then build listeners
 * whose callbacks append a tag to one shared log, and a test dispatches an event and compares the
 * log with the expected list. That works because delivery has finished by the time the dispatch
 * returns. Where the log cannot show the outcome, tests read isRegistered, hasEventListener or the
 * reference count, which reveals whether the dispatcher holds a listener.
 */
#include "scene/director/EventDispatcher.h"

#include "core/base/Controller.h"
#include "core/base/EventController.h"
#include "core/base/EventCustom.h"
#include "core/base/EventKeyboard.h"
#include "core/base/EventListenerController.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/EventListenerKeyboard.h"
#include "core/base/EventListenerMouse.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/EventTouch.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/director/Director.h"
#include "scene/node/Node.h"
#include "scene/node/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stage2d {
namespace {

using Log = std::vector<std::string>;

// A running scene (the director's, after one switch) and its dispatcher.
class EventDispatcherTest : public testing::Test {
protected:
    // The scene switch is forced here by calling setNextScene by hand, with no main loop. The
    // assertion stops a test whose scene is not running, since its node-bound listeners would stay
    // silent. Enabling the dispatcher matters because one test turns it off.
    void SetUp() override {
        director = Director::getInstance();
        dispatcher = director->getEventDispatcher();
        dispatcher->setEnabled(true);
        scene = Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
        ASSERT_TRUE(scene->isRunning());
    }
    // Clearing the pool drops the references that create() left there for nodes and listeners, so
    // a test need release only what it retained or made with new.
    void TearDown() override {
        director->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // The caller gets a borrowed pointer: the parent and the pool hold the node, so it stays
    // usable after removeFromParent until the pool is cleared.
    Node* child(Node* parent, int localZ) {
        Node* node = Node::create();
        parent->addChild(node, localZ);
        return node;
    }

    // The tag is captured by value because the callback runs long after this call has returned.
    // Every call makes a new listener, so two with the same name are still separate registrations.
    EventListenerCustom* custom(const std::string& name, const std::string& tag) {
        return EventListenerCustom::create(name, [this, tag](EventCustom*) { log.push_back(tag); });
    }

    // `claims` is what touchBegan returns, and it decides whether the listener hears the later
    // moved and ended phases of that touch. `swallows` decides whether a claimed touch is kept
    // from the listeners after it. The touch's ID goes into the log, so an entry reads like "upper
    // began 1".
    EventListenerTouchOneByOne* single(const std::string& tag, bool claims, bool swallows) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallows);
        listener->touchBegan = [this, tag, claims](Touch* touch, Event*) {
            log.push_back(tag + " began " + std::to_string(touch->getID()));
            return claims;
        };
        listener->touchMoved = [this, tag](Touch* touch, Event*) {
            log.push_back(tag + " moved " + std::to_string(touch->getID()));
        };
        listener->touchEnded = [this, tag](Touch* touch, Event*) {
            log.push_back(tag + " ended " + std::to_string(touch->getID()));
        };
        return listener;
    }

    // The event lives on the stack and carries plain pointers, so the touches must outlive this
    // call. To play a whole gesture, pass the same Touch once per phase.
    void touch(EventTouch::EventCode code, const std::vector<Touch*>& touches) {
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(touches);
        dispatcher->dispatchEvent(&event);
    }

    Director* director = nullptr;
    EventDispatcher* dispatcher = nullptr;
    Scene* scene = nullptr;
    // Shared by all callbacks of a test and never emptied by the helpers, so a test clears it
    // before a second round of expectations.
    Log log;
};

TEST_F(EventDispatcherTest, FixedBelowZeroThenSceneGraphTopmostFirstThenFixedAboveZero) {
    Node* a = child(scene, 1);
    Node* b = child(scene, 2);
    Node* parent = child(scene, 3);
    Node* under = child(parent, -1);  // drawn before its parent
    // The priorities are added out of order, so the expected list can only come from sorting, not
    // from the order of adding.
    for (int priority : {-5, 3, -1, 7}) {
        dispatcher->addEventListenerWithFixedPriority(custom("order", std::to_string(priority)), priority);
    }
    dispatcher->addEventListenerWithSceneGraphPriority(custom("order", "A"), a);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("order", "B"), b);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("order", "under"), under);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("order", "parent"), parent);
    // This ties with the earlier listener at 3; equal fixed priorities are heard in the order they
    // were added.
    dispatcher->addEventListenerWithFixedPriority(custom("order", "3 again"), 3);

    dispatcher->dispatchCustomEvent("order");
    // Node listeners run in reverse drawing order: parent (z 3) comes first, then its child under
    // (z -1, drawn just before it), then B (z 2) and A (z 1). They sit as one block between the
    // negative and the positive fixed priorities.
    EXPECT_EQ(log, (Log{"-5", "-1", "parent", "under", "B", "A", "3", "3 again", "7"}));

    // A global Z order beats the tree.
    log.clear();
    // A has the lowest local order of the scene's children, yet now leads the node block. The
    // fixed listeners on both sides do not move, and the change takes effect without registering
    // anything again.
    a->setGlobalZOrder(5);
    dispatcher->dispatchCustomEvent("order");
    EXPECT_EQ(log, (Log{"-5", "-1", "A", "parent", "under", "B", "3", "3 again", "7"}));

    // Another name reaches none of them.
    log.clear();
    dispatcher->dispatchCustomEvent("order.other");
    EXPECT_TRUE(log.empty());
}

TEST_F(EventDispatcherTest, TouchesAreClaimedSwallowedAndFollowedToTheirEnd) {
    struct Case {
        const char* name;
        bool upperSwallows;
        bool lowerClaims;
        Log expected;
    };
    // The upper listener claims the touch in all three cases. If it swallows, lower never sees the
    // touch begin and so gets no later phase. Without swallowing, each phase visits both listeners
    // before the next phase starts. A lower listener that declines is asked once, at began, and
    // then left out.
    const Case cases[] = {
        {"swallowing upper", true, true, {"upper began 1", "upper moved 1", "upper ended 1"}},
        {"both claim",
         false,
         true,
         {"upper began 1", "lower began 1", "upper moved 1", "lower moved 1", "upper ended 1", "lower ended 1"}},
        {"lower declines", false, false, {"upper began 1", "lower began 1", "upper moved 1", "upper ended 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Node* lower = child(scene, 1);
        Node* upper = child(scene, 2);
        // The lower listener is added first, so hearing upper first proves that the node order
        // decides.
        dispatcher->addEventListenerWithSceneGraphPriority(single("lower", c.lowerClaims, false), lower);
        dispatcher->addEventListenerWithSceneGraphPriority(single("upper", true, c.upperSwallows), upper);
        Touch t;
        t.setTouchInfo(1, 10, 10);
        for (auto code : {EventTouch::EventCode::BEGAN, EventTouch::EventCode::MOVED, EventTouch::EventCode::ENDED}) {
            touch(code, {&t});
        }
        EXPECT_EQ(log, c.expected);
        // Each pass adds a fresh pair to the same dispatcher and expects only that pair in the
        // log, so the old listeners and their nodes are taken out first.
        dispatcher->removeEventListenersForType(1);
        lower->removeFromParent();
        upper->removeFromParent();
    }
}

TEST_F(EventDispatcherTest, AllAtOnceListenersGetOnlyTheTouchesNobodySwallowed) {
    auto* swallower = EventListenerTouchOneByOne::create();
    swallower->setSwallowTouches(true);
    // Claims touch 1 alone. Swallowing applies to claimed touches, so 2 and 3 pass on.
    swallower->touchBegan = [](Touch* t, Event*) { return t->getID() == 1; };
    dispatcher->addEventListenerWithFixedPriority(swallower, -1);
    // Holds one inner list per call, so the comparison checks how often the callback ran as well
    // as what it received.
    std::vector<std::vector<int>> seen;
    auto* all = EventListenerTouchAllAtOnce::create();
    all->touchesBegan = [&](const std::vector<Touch*>& touches, Event*) {
        seen.emplace_back();
        for (Touch* t : touches) seen.back().push_back(t->getID());
    };
    dispatcher->addEventListenerWithFixedPriority(all, 1);

    Touch t1, t2, t3;
    t1.setTouchInfo(1, 0, 0);
    t2.setTouchInfo(2, 0, 0);
    t3.setTouchInfo(3, 0, 0);
    touch(EventTouch::EventCode::BEGAN, {&t1, &t2, &t3});
    touch(EventTouch::EventCode::BEGAN, {&t1});  // everything swallowed: not called
    // The first event carried 1, 2 and 3 and arrived as {2, 3} in a single call. The second would
    // have added another inner list, even an empty one, had the callback been called.
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{2, 3}}));
}

TEST_F(EventDispatcherTest, ChangesDuringADispatchWaitForItsEnd) {
    EventListenerCustom* added = custom("tick", "added");
    // Our own reference lets the count be read after the dispatcher has given up its share.
    added->retain();
    EventListenerCustom* self = nullptr;
    // `self` is captured by reference because it is still null when the lambda is made; the
    // pointer is assigned only once create returns.
    self = EventListenerCustom::create("tick", [&](EventCustom*) {
        log.push_back("self");
        dispatcher->removeEventListener(self);  // itself, from its own callback
        dispatcher->addEventListenerWithFixedPriority(added, 5);
        dispatcher->removeEventListener(self);  // twice is harmless
    });
    self->retain();
    dispatcher->addEventListenerWithFixedPriority(self, 1);
    EXPECT_EQ(self->getReferenceCount(), 3u);  // ours, the pool's, the dispatcher's

    dispatcher->dispatchCustomEvent("tick");
    EXPECT_EQ(log, (Log{"self"}));  // the new listener does not hear the current event
    EXPECT_FALSE(self->isRegistered());
    // Two removals gave back exactly one reference: the count went from 3 to 2, leaving ours and
    // the pool's.
    EXPECT_EQ(self->getReferenceCount(), 2u);

    log.clear();
    dispatcher->dispatchCustomEvent("tick");
    EXPECT_EQ(log, (Log{"added"}));
    self->release();
    dispatcher->removeEventListener(added);
    EXPECT_EQ(added->getReferenceCount(), 2u);
    added->release();
}

TEST_F(EventDispatcherTest, PausedNodesAndDisabledDispatchersDeliverNothing) {
    Node* outside = Node::create();  // never added to the running scene
    outside->retain();
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "outside"), outside);
    Node* inside = child(scene, 0);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("e", "inside"), inside);
    dispatcher->dispatchCustomEvent("e");
    // The listener on `outside` was accepted but stays paused while its node is not in the running
    // scene.
    EXPECT_EQ(log, (Log{"inside"}));

    log.clear();
    scene->addChild(outside);  // entering a running scene resumes its listeners
    dispatcher->dispatchCustomEvent("e");
    // Only the number of calls is checked, not which of the two siblings is heard first.
    EXPECT_EQ(log.size(), 2u);

    log.clear();
    dispatcher->setEnabled(false);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_TRUE(log.empty());
    outside->release();
}

TEST_F(EventDispatcherTest, RefusalsAndBulkRemovals) {
    auto* unavailable = EventListenerTouchOneByOne::create();  // no touchBegan
    dispatcher->addEventListenerWithFixedPriority(unavailable, 1);
    // The one reference is the pool's, so the refused listener was not retained.
    EXPECT_EQ(unavailable->getReferenceCount(), 1u);
    EXPECT_FALSE(dispatcher->hasEventListener(EventListenerTouchOneByOne::LISTENER_ID));
    EventListenerCustom* zero = custom("zero", "zero");
    // Fixed priorities must be below or above zero; the place between them belongs to the node
    // listeners, so 0 is refused.
    dispatcher->addEventListenerWithFixedPriority(zero, 0);
    EXPECT_FALSE(zero->isRegistered());

    dispatcher->addEventListenerWithFixedPriority(custom("event_come_to_background", "kept"), 1);
    dispatcher->addEventListenerWithFixedPriority(custom("gone", "gone"), 1);
    dispatcher->removeEventListenersForType(8);  // custom listeners are not a removable type
    EXPECT_TRUE(dispatcher->hasEventListener("gone"));
    dispatcher->removeAllEventListeners();
    EXPECT_FALSE(dispatcher->hasEventListener("gone"));
    // removeAllEventListeners spares the listener for this event name while it removes "gone",
    // registered at the same priority.
    dispatcher->dispatchCustomEvent("event_come_to_background");
    EXPECT_EQ(log, (Log{"kept"}));
}

// A listener is filed once: added again, with either priority, it keeps its
// first registration, is heard once, and its node's death takes exactly that
// registration away.
TEST_F(EventDispatcherTest, AListenerAlreadyRegisteredKeepsItsFirstRegistration) {
    Node* node = child(scene, 0);
    EventListenerCustom* bound = custom("ping", "bound");
    dispatcher->addEventListenerWithSceneGraphPriority(bound, node);
    dispatcher->addEventListenerWithFixedPriority(bound, 1);
    EventListenerCustom* fixed = custom("ping", "fixed");
    dispatcher->addEventListenerWithFixedPriority(fixed, 1);
    // Were this second registration accepted, `fixed` would also be tied to the node, and the
    // removal by target below would take it away.
    dispatcher->addEventListenerWithSceneGraphPriority(fixed, node);
    dispatcher->addEventListenerWithFixedPriority(fixed, 2);
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(log, (Log{"bound", "fixed"}));

    log.clear();
    // Stands in for the node going away. Only the binding that was accepted counts: `bound` goes,
    // although a fixed priority was also tried for it, and `fixed` stays.
    dispatcher->removeEventListenersForTarget(node);
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(log, (Log{"fixed"}));
    EXPECT_FALSE(bound->isRegistered());
    EXPECT_TRUE(fixed->isRegistered());
}

// A node takes its listeners out of its own dispatcher when it goes; one that
// reports to no dispatcher, or to another, gets no listener here, which would
// otherwise be left bound to it after it went.
TEST_F(EventDispatcherTest, ANodeReportingElsewhereGetsNoSceneGraphListenerHere) {
    EventDispatcher* other = new EventDispatcher();
    // The cast gives both entries of the braced list the same type; a plain nullptr beside a
    // pointer would not compile here.
    for (EventDispatcher* elsewhere : {static_cast<EventDispatcher*>(nullptr), other}) {
        SCOPED_TRACE(elsewhere ? "another dispatcher" : "no dispatcher");
        log.clear();
        Node* node = child(scene, 0);
        node->setEventDispatcher(elsewhere);
        EventListenerTouchOneByOne* touches = single("touch", true, false);
        dispatcher->addEventListenerWithSceneGraphPriority(touches, node);
        EXPECT_FALSE(touches->isRegistered());
        node->removeFromParent();
        // Drops the pool's references to the node and the refused listener, so neither pointer may
        // be used after this. The touches sent next would reveal a registration that had outlived
        // its node.
        PoolManager::getInstance()->getCurrentPool()->clear();

        Touch finger;
        finger.setTouchInfo(1, 10, 10);
        touch(EventTouch::EventCode::BEGAN, {&finger});
        touch(EventTouch::EventCode::ENDED, {&finger});
        EXPECT_TRUE(log.empty());
    }
    other->release();
}

TEST_F(EventDispatcherTest, ARegisteredListenerRefusesToBeInitialisedAgain) {
    // A script may call a listener's init at any time; once the dispatcher
    // lists the listener (under a node or a priority), a fresh start would
    // make it read as unregistered and be let go while still listed.
    struct Case {
        const char* name;
        bool onNode;
    };
    const Case cases[] = {{"under a node", true}, {"at a fixed priority", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Node* node = child(scene, 0);
        EventListenerTouchOneByOne* touches = single("touch", true, false);
        EventListenerCustom* pings = custom("ping", "ping");
        if (c.onNode) {
            dispatcher->addEventListenerWithSceneGraphPriority(touches, node);
            dispatcher->addEventListenerWithSceneGraphPriority(pings, node);
        } else {
            dispatcher->addEventListenerWithFixedPriority(touches, 1);
            dispatcher->addEventListenerWithFixedPriority(pings, 1);
        }
        EXPECT_FALSE(touches->init());
        // A refused init must also leave the old name and callback in place: "ping" is still heard
        // below, and "pong" reaches nobody.
        EXPECT_FALSE(pings->init("pong", [this](EventCustom*) { log.push_back("pong"); }));
        EXPECT_TRUE(touches->isRegistered());
        EXPECT_TRUE(pings->isRegistered());

        Touch finger;
        finger.setTouchInfo(1, 10, 10);
        // The node's local order changes after each pass, so the second pass checks that both
        // listeners are still delivered to after a reordering.
        for (int pass = 0; pass < 2; ++pass) {
            touch(EventTouch::EventCode::BEGAN, {&finger});
            touch(EventTouch::EventCode::ENDED, {&finger});
            dispatcher->dispatchCustomEvent("ping");
            dispatcher->dispatchCustomEvent("pong");
            node->setLocalZOrder(pass + 1);
        }
        EXPECT_EQ(log, (Log{"touch began 1", "touch ended 1", "ping", "touch began 1", "touch ended 1", "ping"}));
        dispatcher->removeEventListener(touches);
        dispatcher->removeEventListener(pings);
        node->removeFromParent();
    }
}

TEST_F(EventDispatcherTest, TheEmptyNameIsACustomEventNameButAListenerNeverInitialisedIsRefused) {
    dispatcher->addEventListenerWithFixedPriority(custom("", "fixed"), 1);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("", "node"), child(scene, 0));
    // Heard after the listener at fixed priority 1, which was added earlier. The name is read from
    // the event, to show what the callback receives.
    dispatcher->addCustomEventListener("",
                                       [this](EventCustom* event) { log.push_back("added " + event->getEventName()); });
    dispatcher->dispatchCustomEvent("");
    dispatcher->dispatchCustomEvent("other");
    // One entry per listener, all from the first dispatch: names must match exactly, so "other"
    // adds nothing.
    EXPECT_EQ(log, (Log{"node", "fixed", "added "}));

    // A mouse listener is always available, even before its init gave it a kind and an id.
    auto* uninitialised = new EventListenerMouse();
    dispatcher->addEventListenerWithFixedPriority(uninitialised, 1);
    dispatcher->addEventListenerWithSceneGraphPriority(uninitialised, child(scene, 0));
    EXPECT_FALSE(uninitialised->isRegistered());
    // Made with new and so not in the pool: the single reference is ours, and both ways of adding
    // left it untouched. The release below destroys the listener.
    EXPECT_EQ(uninitialised->getReferenceCount(), 1u);
    uninitialised->release();
}

TEST_F(EventDispatcherTest, ControllerEventsReachControllerListenersOnly) {
    auto* pad = EventListenerController::create();
    pad->axisEvent = [this](Controller*, int code, Event*) { log.push_back("axis " + std::to_string(code)); };
    dispatcher->addEventListenerWithSceneGraphPriority(pad, child(scene, 0));
    // A custom listener must not receive a controller event, whatever name it was given.
    dispatcher->addEventListenerWithFixedPriority(custom("__cc_controller", "custom"), 1);
    Controller controller;
    EventController event(EventController::ControllerEventType::AXIS_STATUS_CHANGED, &controller, 2);
    dispatcher->dispatchEvent(&event);
    // A bare event claiming the controller kind has no controller record: not dispatched.
    Event bare(Event::Type::GAME_CONTROLLER);
    dispatcher->dispatchEvent(&bare);
    // The 2 is the code given to the event, passed through to axisEvent. The single entry also
    // shows that the bare event reached no callback.
    EXPECT_EQ(log, (Log{"axis 2"}));
    dispatcher->removeEventListenersForType(7);  // like custom listeners, not a removable type
    EXPECT_TRUE(dispatcher->hasEventListener(EventListenerController::LISTENER_ID));
}

TEST_F(EventDispatcherTest, CamerasFilterTouchesButNotKeys) {
    Node* hidden = child(scene, 0);
    hidden->setCameraMask(2, false);
    dispatcher->addEventListenerWithSceneGraphPriority(single("hidden", true, false), hidden);
    auto* keys = EventListenerKeyboard::create();
    keys->keyPressed = [this](EventKeyboard::KeyCode, Event*) { log.push_back("key"); };
    // Both listeners hang on the same node, so the kind of event is the only difference between
    // them. The touch listener would claim any touch offered to it, yet only the key press is
    // logged.
    dispatcher->addEventListenerWithSceneGraphPriority(keys, hidden);
    Touch t;
    t.setTouchInfo(1, 0, 0);
    touch(EventTouch::EventCode::BEGAN, {&t});
    EventKeyboard key(EventKeyboard::KeyCode::KEY_A, true);
    dispatcher->dispatchEvent(&key);
    EXPECT_EQ(log, (Log{"key"}));
}

}  // namespace
}  // namespace stage2d
