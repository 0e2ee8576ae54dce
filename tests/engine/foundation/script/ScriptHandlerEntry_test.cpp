/*
 * Checks that script handler entries of both classes draw their ids from one counter, and that a
 * dying entry tells the script engine to drop its handler. Entries come from `create` already in
 * the autorelease pool, so clearing or destroying the pools is what ends them here. The counter
 * lasts as long as the process, which is why exact ids are tested in a process of their own and
 * the other test compares ids with each other.
 */
#include "foundation/script/ScriptHandlerEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/foundation/base/FreshProcess.h"
#include "engine/foundation/script/RecordingScriptEngine.h"
#include "foundation/base/AutoreleasePool.h"

namespace stage2d {
namespace {

using test::InstalledEngine;

class ScriptHandlerEntryTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::destroyInstance(); }
};

TEST(ScriptHandlerEntryIds, FirstEntriesOfAProcessGet1To3WhateverTheirClass) {
    // The same test body runs in both processes: the fresh one takes this branch and reports
    // through its exit code, while the original one skips it, starts the fresh one and expects 0.
    if (test::inFreshProcess()) {
        ScriptHandlerEntry* first = ScriptHandlerEntry::create(0);
        TouchScriptHandlerEntry* second = TouchScriptHandlerEntry::create(0, false, 0, false);
        ScriptHandlerEntry* third = ScriptHandlerEntry::create(0);
        bool ok = first->getEntryId() == 1 && second->getEntryId() == 2 && third->getEntryId() == 3;
        PoolManager::destroyInstance();
        std::exit(ok ? 0 : 1);
    }
    EXPECT_EQ(test::runAloneInFreshProcess(), 0);
}

TEST_F(ScriptHandlerEntryTest, EntryIdsComeFromOneCounterForAllKinds) {
    ScriptHandlerEntry* first = ScriptHandlerEntry::create(0);
    TouchScriptHandlerEntry* second = TouchScriptHandlerEntry::create(0, true, -3, false);
    ScriptHandlerEntry* third = ScriptHandlerEntry::create(0);
    // Relative ids keep this independent of how many entries earlier tests in the process made.
    EXPECT_EQ(second->getEntryId(), first->getEntryId() + 1);
    EXPECT_EQ(third->getEntryId(), first->getEntryId() + 2);
    EXPECT_TRUE(second->isMultiTouches());
    EXPECT_EQ(second->getPriority(), -3);
    EXPECT_FALSE(second->getSwallowsTouches());
    EXPECT_TRUE(PoolManager::getInstance()->isObjectInPools(first));
}

TEST_F(ScriptHandlerEntryTest, DestructionGivesTheHandlerBack) {
    InstalledEngine installed;
    ScriptHandlerEntry::create(42);
    TouchScriptHandlerEntry::create(43, false, 0, true);
    ScriptHandlerEntry::create(0);  // no handler: nothing to tell
    // The pool holds the last references, so clearing it destroys the entries. It must happen
    // while `installed` is alive, or there would be no engine to record handlers 42 and 43.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(installed.engine->removedHandlers, (std::vector<int>{42, 43}));
}

}  // namespace
}  // namespace stage2d
