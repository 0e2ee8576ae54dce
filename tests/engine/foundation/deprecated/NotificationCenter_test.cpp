/*
 * Checks how the notification centre matches, removes and calls its observers. Listener objects
 * serve both as observers and as senders: the centre calls onNote through kOnNote, which appends
 * the listener's name and the sender it was given to a log shared by the whole fixture. The tests
 * then compare that log with the expected calls, order included, so it is cleared before a post
 * whose result is measured. The centre is a process-wide instance, so the fixture destroys it
 * after each test to keep registrations from leaking into the next.
 */
#include "foundation/deprecated/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"

namespace {

using stage2d::__NotificationCenter;
using stage2d::Ref;
using stage2d::SEL_CallFuncO;

// Records every call as "<who>:<sender id>"; may remove an observer when called.
class Listener : public Ref {
public:
    Listener(std::string name, std::vector<std::string>* log) : _name(std::move(name)), _log(log) {}
    void onNote(Ref* sender) {
        _log->push_back(_name + ":" + (sender ? std::to_string(sender->_ID) : "none"));
        // The call is logged before the removal, so a listener that removes itself still leaves
        // its entry. The name is fixed to "note", so the hook has no effect on observers
        // registered under other names.
        if (_removeOnCall) __NotificationCenter::getInstance()->removeObserver(_removeOnCall, "note");
    }
    Ref* _removeOnCall = nullptr;

private:
    std::string _name;
    std::vector<std::string>* _log;
};

// The cast turns a Listener member pointer into the selector type the centre stores. Calling
// through it is valid only on objects that really are Listeners, so register it with no other kind
// of target.
const SEL_CallFuncO kOnNote = static_cast<SEL_CallFuncO>(&Listener::onNote);

class NotificationCenterTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the centre goes while the listeners
    // registered with it still exist.
    void TearDown() override { __NotificationCenter::destroyInstance(); }
    std::string id(Ref* r) { return std::to_string(r->_ID); }

    stage2d::AutoreleasePool pool;
    std::vector<std::string> log;
    Listener a{"a", &log}, b{"b", &log}, c{"c", &log};
    Listener s{"s", &log}, t{"t", &log};  // used as senders
};

TEST_F(NotificationCenterTest, PostingMatchesNameAndSender) {
    auto* centre = __NotificationCenter::getInstance();
    centre->addObserver(&a, kOnNote, "note", nullptr);
    centre->addObserver(&a, kOnNote, "note", nullptr);  // the same registration: ignored
    centre->addObserver(&b, kOnNote, "note", &s);
    centre->addObserver(&c, kOnNote, "other", nullptr);

    // An observer bound to a sender receives that sender even when the post names none, hence b
    // logs the id of s in the first case. The single entry for a also shows that its repeated
    // registration was dropped.
    struct Case {
        const char* what;
        Ref* sender;
        std::vector<std::string> calls;
    } cases[] = {
        {"no sender: every observer of the name, b gets its own sender", nullptr, {"a:none", "b:" + id(&s)}},
        {"sender s: the observers for s and for any sender", &s, {"a:" + id(&s), "b:" + id(&s)}},
        {"sender t: only the observers for any sender", &t, {"a:" + id(&t)}},
    };
    for (const auto& cs : cases) {
        log.clear();
        centre->postNotification("note", cs.sender);
        EXPECT_EQ(log, cs.calls) << cs.what;
    }
}

TEST_F(NotificationCenterTest, RemovalRules) {
    auto* centre = __NotificationCenter::getInstance();
    centre->addObserver(&a, kOnNote, "note", &s);
    centre->addObserver(&a, kOnNote, "note", &t);  // another sender: a second observer
    centre->removeObserver(&a, "note");            // only the first registered goes
    log.clear();
    centre->postNotification("note", &t);
    EXPECT_EQ(log, std::vector<std::string>{"a:" + id(&t)});
    log.clear();
    centre->postNotification("note", &s);
    EXPECT_TRUE(log.empty());

    centre->addObserver(&a, kOnNote, "x", nullptr);
    centre->addObserver(&b, kOnNote, "x", nullptr);
    // One observer is left from the "note" part, the one for t, and one was just added under "x",
    // which makes 2.
    EXPECT_EQ(centre->removeAllObservers(&a), 2);
    EXPECT_EQ(centre->removeAllObservers(&a), 0);

    centre->registerScriptObserver(&c, 11, "script");
    centre->registerScriptObserver(&c, 12, "script");  // exists already
    centre->addObserver(&c, kOnNote, "script", &s);
    centre->unregisterScriptObserver(&c, "script");  // both kinds, adjacent
    // The handler look-up shows that the script observer is gone, and the post below shows the
    // same for the selector observer; neither check covers both.
    EXPECT_EQ(centre->getObserverHandlerByName("script"), 0);
    log.clear();
    centre->postNotification("script", &s);
    EXPECT_TRUE(log.empty());
}

TEST_F(NotificationCenterTest, ScriptHandlersAreFoundByNameAndNeverCalledByPost) {
    auto* centre = __NotificationCenter::getInstance();
    centre->registerScriptObserver(&a, 7, "scripted");
    centre->registerScriptObserver(&b, 0, "zero");  // a script observer without handler
    centre->addObserver(&c, kOnNote, "mixed", nullptr);
    centre->registerScriptObserver(&a, 9, "mixed");
    // "mixed" yields 0 although handler 9 is registered under it, because c's selector observer
    // came first under that name.
    struct Case {
        const char* name;
        int handler;
    } cases[] = {{"scripted", 7}, {"mixed", 0}, {"", 0}, {"absent", 0}};
    for (const auto& cs : cases) EXPECT_EQ(centre->getObserverHandlerByName(cs.name), cs.handler) << cs.name;

    log.clear();
    centre->postNotification("scripted");
    centre->postNotification("zero");  // no selector: must not be called
    centre->postNotification("mixed");
    EXPECT_EQ(log, std::vector<std::string>{"c:none"});
}

TEST_F(NotificationCenterTest, ObserversMayRemoveThemselvesAndOthersWhilePosting) {
    auto* centre = __NotificationCenter::getInstance();
    a._removeOnCall = &a;  // removes itself
    b._removeOnCall = &c;  // removes a later observer, which is still called this time
    centre->addObserver(&a, kOnNote, "note", nullptr);
    centre->addObserver(&b, kOnNote, "note", nullptr);
    centre->addObserver(&c, kOnNote, "note", nullptr);
    log.clear();
    centre->postNotification("note");
    EXPECT_EQ(log, (std::vector<std::string>{"a:none", "b:none", "c:none"}));
    log.clear();
    b._removeOnCall = nullptr;
    // The second post proves that both removals took effect: a and c are gone and only b answers.
    centre->postNotification("note");
    EXPECT_EQ(log, std::vector<std::string>{"b:none"});
}

}  // namespace
