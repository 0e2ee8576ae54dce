/*
 * Exercises the one shared dispatcher that hands the input method from delegate to delegate. A
 * delegate is registered from construction to destruction unless it is removed by hand. Attaching
 * first asks the current holder to let go, then asks the newcomer, and only then tells both; text
 * and keys go to the holder alone, keyboard notices to the registered delegates. The probes write
 * what they are asked and told into one shared log, so the tests can compare order across
 * delegates. The dispatcher outlives each test, so no test may end with a delegate attached.
 */
#include "core/base/IMEDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace stage2d {
namespace {

// One log for all probes, because the order of calls between two delegates is part of what is
// checked. Tests also clear it midway, so that an expectation covers only the step before it.
std::vector<std::string> g_calls;

// A delegate whose answers the test sets, and which records what it is told.
class Probe : public IMEDelegate {
public:
    Probe(std::string name, bool canAttach, bool canDetach)
        : name(std::move(name)), canAttach(canAttach), canDetach(canDetach) {}

    std::string name;
    bool canAttach;
    bool canDetach;
    std::string text;
    // Reads the member name, which is set by then because it is declared earlier. Moved above
    // name, this would read a string that is not constructed yet.
    std::string content = "content of " + name;

protected:
    bool canAttachWithIME() override {
        g_calls.push_back(name + ".canAttach");
        return canAttach;
    }
    void didAttachWithIME() override { g_calls.push_back(name + ".didAttach"); }
    bool canDetachWithIME() override {
        g_calls.push_back(name + ".canDetach");
        return canDetach;
    }
    void didDetachWithIME() override { g_calls.push_back(name + ".didDetach"); }
    // Takes exactly len bytes and leaves no entry in g_calls, so inserted text is checked through
    // the text member.
    void insertText(const char* t, std::size_t len) override { text.append(t, len); }
    void deleteBackward() override { g_calls.push_back(name + ".deleteBackward"); }
    void controlKey(EventKeyboard::KeyCode code) override {
        g_calls.push_back(name + ".control" + std::to_string(static_cast<int>(code)));
    }
    const std::string& getContentText() override { return content; }
    void keyboardWillShow(IMEKeyboardNotificationInfo&) override { g_calls.push_back(name + ".willShow"); }
    void keyboardDidHide(IMEKeyboardNotificationInfo&) override { g_calls.push_back(name + ".didHide"); }
};

// A delegate that keeps every default: it can never be attached.
class Bare : public IMEDelegate {};

class IMEDispatcherTest : public testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    IMEDispatcher* ime = IMEDispatcher::sharedDispatcher();
};

TEST_F(IMEDispatcherTest, AttachingNeedsTheHolderToLetGoBeforeTheNewcomerIsAsked) {
    Probe a("A", true, false);
    Probe b("B", true, true);
    EXPECT_TRUE(a.attachWithIME());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.canAttach", "A.didAttach"}));

    g_calls.clear();
    EXPECT_FALSE(b.attachWithIME());  // A refuses to detach: B is not asked
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.canDetach"}));
    ime->dispatchInsertText("x", 1);
    EXPECT_EQ(a.text, "x");

    g_calls.clear();
    EXPECT_TRUE(a.attachWithIME());  // already attached: nothing asked
    EXPECT_TRUE(g_calls.empty());

    a.canDetach = true;
    EXPECT_TRUE(b.attachWithIME());
    // Both questions come before either notice, so a refusal at any point leaves the holder as it
    // was.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.canDetach", "B.canAttach", "A.didDetach", "B.didAttach"}));
    ime->dispatchInsertText("yz", 2);
    EXPECT_EQ(a.text, "x");
    EXPECT_EQ(b.text, "yz");
    EXPECT_EQ(ime->getContentText(), "content of B");

    g_calls.clear();
    EXPECT_FALSE(a.detachWithIME());  // not attached
    EXPECT_TRUE(b.detachWithIME());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B.canDetach", "B.didDetach"}));
    EXPECT_EQ(ime->getContentText(), "");
}

TEST_F(IMEDispatcherTest, ADelegateWithTheDefaultsIsNeverAttached) {
    Probe a("A", true, true);
    Bare bare;
    ASSERT_TRUE(a.attachWithIME());
    // A would let go, but the newcomer refuses. The "q" that still reaches A shows that its
    // agreement alone did not detach it.
    EXPECT_FALSE(bare.attachWithIME());
    ime->dispatchInsertText("q", 1);
    EXPECT_EQ(a.text, "q");
    EXPECT_FALSE(bare.detachWithIME());
    EXPECT_TRUE(a.detachWithIME());
    EXPECT_FALSE(bare.attachWithIME());  // refuses with nothing attached too
}

TEST_F(IMEDispatcherTest, InputReachesOnlyTheAttachedDelegateAndIsDroppedWithoutOne) {
    Probe a("A", true, true);
    Probe b("B", true, true);
    ime->dispatchInsertText("lost", 4);
    ime->dispatchDeleteBackward();
    ime->dispatchControlKey(EventKeyboard::KeyCode::KEY_HOME);
    EXPECT_TRUE(g_calls.empty());

    ASSERT_TRUE(b.attachWithIME());
    g_calls.clear();
    // Null text and a zero length are both dropped. The three-byte character after them arrives
    // whole, so it is all that b.text holds.
    ime->dispatchInsertText(nullptr, 3);
    ime->dispatchInsertText("abc", 0);
    ime->dispatchInsertText("\xe4\xb8\xad", 3);
    ime->dispatchDeleteBackward();
    ime->dispatchControlKey(EventKeyboard::KeyCode::KEY_HOME);
    EXPECT_EQ(b.text, "\xe4\xb8\xad");
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B.deleteBackward", "B.control21"}));
    EXPECT_TRUE(b.detachWithIME());
}

TEST_F(IMEDispatcherTest, ADestroyedAttachedDelegateLeavesNothingAttached) {
    Probe survivor("S", true, true);
    {
        auto doomed = std::make_unique<Probe>("D", true, true);
        ASSERT_TRUE(doomed->attachWithIME());
        // Cleared after attaching, so that anything logged from here on comes from the
        // destruction.
        g_calls.clear();
    }
    EXPECT_TRUE(g_calls.empty());  // no didDetach for a delegate being destroyed
    ime->dispatchInsertText("dropped", 7);
    EXPECT_EQ(survivor.text, "");
    EXPECT_EQ(ime->getContentText(), "");
    // Nothing holds the input method: the next delegate attaches without a detach.
    EXPECT_TRUE(survivor.attachWithIME());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"S.canAttach", "S.didAttach"}));
    EXPECT_TRUE(survivor.detachWithIME());
}

TEST_F(IMEDispatcherTest, KeyboardNotificationsReachEveryDelegateNewestFirst) {
    Probe a("A", true, true);
    Probe b("B", true, true);
    Probe c("C", true, true);
    ime->addDelegate(&b);  // already registered: stays one entry
    IMEKeyboardNotificationInfo info;
    ime->dispatchKeyboardWillShow(info);
    ime->dispatchKeyboardDidHide(info);
    // Registration order is A, B, C. Adding B again neither doubles it nor moves it to the front,
    // so it stays second in both rounds.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C.willShow", "B.willShow", "A.willShow", "C.didHide", "B.didHide",
                                                 "A.didHide"}));
}

TEST_F(IMEDispatcherTest, UnregisteredAndNullDelegatesAreRefused) {
    Probe a("A", true, true);
    // Without registration the attach fails before canAttachWithIME is asked, which is why the log
    // stays empty. Adding the delegate again restores it fully.
    ime->removeDelegate(&a);
    EXPECT_FALSE(a.attachWithIME());
    EXPECT_FALSE(ime->attachDelegateWithIME(nullptr));
    EXPECT_FALSE(ime->detachDelegateWithIME(nullptr));
    EXPECT_TRUE(g_calls.empty());
    ime->addDelegate(&a);
    EXPECT_TRUE(a.attachWithIME());
    EXPECT_TRUE(a.detachWithIME());
}

}  // namespace
}  // namespace stage2d
