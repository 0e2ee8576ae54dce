/*
 * Checks how the script engine manager owns its engine, passes events on to it and turns its
 * answers into return values. A RecordingScriptEngine is the receiver in these cases: the test
 * sets its result fields, calls a static function of the manager and compares both the return
 * value and what was recorded. The manager is shared by the whole process, so the fixture destroys
 * it after each of its tests and the next one starts with no engine. The last test needs no
 * manager and covers how event texts are stored.
 */
#include "foundation/script/ScriptEngineManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foundation/script/RecordingScriptEngine.h"

namespace stage2d {
namespace {

using test::InstalledEngine;
using test::RecordingScriptEngine;

class ScriptEngineManagerTest : public ::testing::Test {
protected:
    // Also runs after an InstalledEngine has already destroyed the manager, so destroying it twice
    // in a row has to work.
    void TearDown() override { ScriptEngineManager::destroyInstance(); }
};

TEST_F(ScriptEngineManagerTest, InstallingReplacesAndOwnsTheEngine) {
    int deaths = 0;
    ScriptEngineManager* manager = ScriptEngineManager::getInstance();
    EXPECT_EQ(manager->getScriptEngine(), nullptr);
    EXPECT_EQ(ScriptEngineManager::currentScriptType(), ScriptType::NONE);

    auto* first = new RecordingScriptEngine(ScriptType::LUA, &deaths);
    manager->setScriptEngine(first);
    // Treating this as a replacement would delete the engine being installed; the count of 0 below
    // shows it was kept.
    manager->setScriptEngine(first);  // the same engine: kept
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(ScriptEngineManager::currentScriptType(), ScriptType::LUA);

    // Each engine adds one to the shared counter when it dies: replacing the first gives 1,
    // removing the second gives 2, and destroying the manager with the third installed gives 3.
    manager->setScriptEngine(new RecordingScriptEngine(ScriptType::LUA, &deaths));
    EXPECT_EQ(deaths, 1);
    manager->removeScriptEngine();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(manager->getScriptEngine(), nullptr);

    manager->setScriptEngine(new RecordingScriptEngine(ScriptType::LUA, &deaths));
    ScriptEngineManager::destroyInstance();
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(ScriptEngineManager::installedScriptEngine(), nullptr);
}

TEST_F(ScriptEngineManagerTest, NodeAndActionEventsReachTheEngine) {
    InstalledEngine installed;
    RecordingScriptEngine* engine = installed.engine;

    ScriptEngineManager::sendNodeEventToLua(nullptr, kNodeOnExit);
    EXPECT_EQ(engine->nodeActions, std::vector<int>{kNodeOnExit});

    // An event counts as handled when the engine answers 1 and the call did not come from script.
    // The third row answers 1 with the flag set, and both forms still return false.
    struct Case {
        const char* name;
        bool calledFromScript;
        int result;
        bool expectedJS;
        bool expectedExtended;
        bool flagAfterJS;
    } cases[] = {
        {"handled", false, 1, true, true, false},
        {"not handled", false, 0, false, false, false},
        {"called from script", true, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->sendEventResult = c.result;
        engine->calledFromScript = c.calledFromScript;
        // The extended form has to go first: the plain form clears the flag, so in the third row
        // the reverse order would test the extended form with the flag already down.
        EXPECT_EQ(ScriptEngineManager::sendNodeEventToJSExtended(nullptr, kNodeOnEnter), c.expectedExtended);
        EXPECT_EQ(engine->calledFromScript, c.calledFromScript) << "the extended form keeps the flag";
        EXPECT_EQ(ScriptEngineManager::sendNodeEventToJS(nullptr, kNodeOnEnter), c.expectedJS);
        EXPECT_EQ(engine->calledFromScript, c.flagAfterJS) << "the plain form clears the flag";
    }

    // The loop's last plain call left the called-from-script flag cleared, so only the result
    // needs setting for the event to count as handled.
    engine->sendEventResult = 1;
    EXPECT_TRUE(ScriptEngineManager::sendActionEventToJS(nullptr, 3, nullptr));
    EXPECT_EQ(engine->actionEventTypes, std::vector<int>{3});
}

TEST_F(ScriptEngineManagerTest, AssertCompatibilityAsksTheEngine) {
    // With no engine to ask, the assertion is reported as not handled; the list at the end shows
    // that this message was not recorded.
    EXPECT_FALSE(cc_assert_script_compatible("no engine"));
    InstalledEngine installed;
    EXPECT_FALSE(cc_assert_script_compatible("not handled"));
    installed.engine->handleAssertResult = true;
    EXPECT_TRUE(cc_assert_script_compatible("handled"));
    EXPECT_EQ(installed.engine->asserts, (std::vector<std::string>{"not handled", "handled"}));
}

TEST(ScriptEvent, NamedEventTextsAreCutAndTerminated) {
    std::string longName(100, 'n');
    // The 100 characters are cut to 63 plus the terminator, and the null class name becomes an
    // empty string.
    NamedEventData data(5, longName.c_str(), nullptr, nullptr);
    EXPECT_EQ(data.handler, 5);
    EXPECT_EQ(std::strlen(data.eventName), 63u);
    EXPECT_STREQ(data.eventSourceClassName, "");
    NamedEventData shortOne(1, "touch", nullptr, "cc.Node");
    EXPECT_STREQ(shortOne.eventName, "touch");
    EXPECT_STREQ(shortOne.eventSourceClassName, "cc.Node");
}

}  // namespace
}  // namespace stage2d
