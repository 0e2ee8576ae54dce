#include "foundation/base/Ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/base/FreshProcess.h"
#include "engine/foundation/base/RefProbe.h"
#include "engine/foundation/script/RecordingScriptEngine.h"
#include "foundation/base/AutoreleasePool.h"

namespace stage2d {
namespace {

using test::InstalledEngine;
using test::RefProbe;

// Pools and the manager are process-wide: every test leaves none behind.
class RefTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::destroyInstance(); }
};

TEST(RefIds, FirstObjectsOfAProcessGetIds1And2) {
    if (test::inFreshProcess()) {
        RefProbe first;
        RefProbe second;
        std::exit(first._ID == 1 && second._ID == 2 && first._luaID == 0 ? 0 : 1);
    }
    EXPECT_EQ(test::runAloneInFreshProcess(), 0) << "ids of a fresh process are not 1, 2";
}

TEST_F(RefTest, IdsAreConsecutiveAndNeverReused) {
    auto* a = new RefProbe();
    unsigned int first = a->_ID;
    a->release();
    RefProbe b;
    RefProbe c;
    EXPECT_EQ(b._ID, first + 1);
    EXPECT_EQ(c._ID, first + 2);
    EXPECT_EQ(b._luaID, 0);
    EXPECT_EQ(b._scriptObject, nullptr);
    EXPECT_FALSE(b._rooted);
}

// Objects are also made off the main thread (images decoded by a loader
// thread); their ids must still be unique in the process.
TEST_F(RefTest, IdsStayUniqueWhenObjectsAreMadeOnSeveralThreads) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    std::vector<std::vector<unsigned int>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            ids[t].reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i) {
                RefProbe probe;
                ids[t].push_back(probe._ID);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<unsigned int> all;
    for (const auto& part : ids) all.insert(all.end(), part.begin(), part.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was handed out twice";
}

TEST_F(RefTest, ReleaseDeletesWhenTheLastReferenceGoes) {
    int deaths = 0;
    auto* probe = new RefProbe(&deaths);
    EXPECT_EQ(probe->getReferenceCount(), 1u);
    probe->retain();
    EXPECT_EQ(probe->getReferenceCount(), 2u);
    probe->release();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(probe->getReferenceCount(), 1u);
    probe->release();
    EXPECT_EQ(deaths, 1);
}

// Objects let go within a deletion delay live until the outermost delay ends;
// one taken again meanwhile lives on, and one let go twice dies once.
TEST_F(RefTest, DeletionDelayKeepsObjectsUntilItsOutermostScopeEnds) {
    int deaths = 0;
    auto* dropped = new RefProbe(&deaths);
    auto* retaken = new RefProbe(&deaths);
    auto* twice = new RefProbe(&deaths);
    {
        const Ref::DeletionDelay outer;
        {
            const Ref::DeletionDelay inner;
            dropped->release();
            retaken->release();
            twice->release();
            twice->retain();
            twice->release();
        }
        EXPECT_EQ(deaths, 0) << "the outer delay is still open";
        EXPECT_EQ(dropped->getReferenceCount(), 0u);
        retaken->retain();
    }
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(retaken->getReferenceCount(), 1u);
    retaken->release();
    EXPECT_EQ(deaths, 3);
}

// Objects let go within a delay may still be handed to each other before it
// ends (a script holds their proxies): one waiting object takes another that
// waits after it in the list. Deleting the first lets go of the second, which
// must then go once, after the first, and not be read again once freed.
TEST_F(RefTest, DelayedObjectsThatHoldEachOtherGoOnceWhenTheDelayEnds) {
    // A probe that lets go of what it holds when it goes.
    class Holder : public RefProbe {
    public:
        explicit Holder(int* deaths) : RefProbe(deaths) {}
        ~Holder() override {
            if (_held) _held->release();
        }
        void hold(Ref* other) {
            other->retain();
            _held = other;
        }

    private:
        Ref* _held = nullptr;
    };
    struct Case {
        const char* name;
        bool holderFirst;  // whether the holder is let go of before what it takes
    } cases[] = {{"holder listed first", true}, {"holder listed last", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int deaths = 0;
        auto* holder = new Holder(&deaths);
        auto* held = new Holder(&deaths);
        auto* last = new Holder(&deaths);
        {
            const Ref::DeletionDelay delay;
            if (c.holderFirst) holder->release();
            held->release();
            if (!c.holderFirst) holder->release();
            // Taken by the waiting holder, which also takes a third object
            // let go of after both: a chain the walk meets in any order.
            holder->hold(held);
            held->hold(last);
            last->release();
            EXPECT_EQ(deaths, 0);
        }
        EXPECT_EQ(deaths, 3);
    }
}

// A deletion at the delay's end runs handlers; one may queue a command for an
// object still waiting in the list, and the renderer then opens a delay of its
// own (no scope: it holds until the command is drawn). The objects after the
// one being deleted wait for that delay too, and go when it ends.
TEST_F(RefTest, ADelayOpenedWhileTheListGoesKeepsTheRestUntilItEnds) {
    // A probe whose deletion opens a delay held past it.
    class Opener : public RefProbe {
    public:
        explicit Opener(int* deaths) : RefProbe(deaths) {}
        ~Opener() override { Ref::openDeletionDelay(); }
    };
    int deaths = 0;
    auto* opener = new Opener(&deaths);
    auto* waiting = new RefProbe(&deaths);
    {
        const Ref::DeletionDelay delay;
        opener->release();
        waiting->release();
    }
    EXPECT_EQ(deaths, 1) << "the object listed after the one that opened a delay went under it";
    EXPECT_EQ(waiting->getReferenceCount(), 0u);
    Ref::closeDeletionDelay();
    EXPECT_EQ(deaths, 2);
}

TEST_F(RefTest, ClearingThePoolGivesUpOneReferencePerAutorelease) {
    struct Case {
        const char* name;
        int autoreleases;
        int extraRetains;
        int deathsAfterClear;
        unsigned int countAfterClear;  // when alive
    } cases[] = {
        {"nobody retained it", 1, 0, 1, 0},
        {"retained once", 1, 1, 0, 1},
        {"autoreleased twice", 2, 1, 1, 0},
        {"autoreleased twice, retained twice", 2, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int deaths = 0;
        auto* probe = new RefProbe(&deaths);
        for (int i = 0; i < c.extraRetains; ++i) probe->retain();
        for (int i = 0; i < c.autoreleases; ++i) {
            EXPECT_EQ(probe->autorelease(), probe);
        }
        EXPECT_EQ(probe->getReferenceCount(), 1u + c.extraRetains) << "autorelease must not retain";
        EXPECT_TRUE(PoolManager::getInstance()->isObjectInPools(probe));
        PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(deaths, c.deathsAfterClear);
        if (deaths == 0) {
            EXPECT_EQ(probe->getReferenceCount(), c.countAfterClear);
            EXPECT_FALSE(PoolManager::getInstance()->isObjectInPools(probe));
            while (deaths == 0) probe->release();
        }
    }
}

// An object whose destructor makes and autoreleases another one, as a node
// that builds a replacement would.
class SpawnsOnDeath : public Ref {
public:
    SpawnsOnDeath(int* deaths, RefProbe** spawned) : _deaths(deaths), _spawned(spawned) {}
    ~SpawnsOnDeath() override {
        *_spawned = new RefProbe(_deaths);
        (*_spawned)->autorelease();
    }

private:
    int* _deaths;
    RefProbe** _spawned;
};

TEST_F(RefTest, ObjectAutoreleasedDuringClearSurvivesUntilTheNextClear) {
    int deaths = 0;
    RefProbe* spawned = nullptr;
    (new SpawnsOnDeath(&deaths, &spawned))->autorelease();
    AutoreleasePool* pool = PoolManager::getInstance()->getCurrentPool();

    pool->clear();
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(deaths, 0);
    EXPECT_TRUE(pool->contains(spawned));
    EXPECT_EQ(pool->getObjectCount(), 1u);

    pool->clear();
    EXPECT_EQ(deaths, 1);
    pool->clear();  // an empty pool: nothing happens
    EXPECT_EQ(pool->getObjectCount(), 0u);
}

TEST_F(RefTest, NestedPoolCollectsAutoreleasesUntilDeleted) {
    AutoreleasePool* outer = PoolManager::getInstance()->getCurrentPool();
    int deaths = 0;
    auto* inOuter = new RefProbe(&deaths);
    inOuter->autorelease();
    {
        AutoreleasePool inner("inner");
        EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), &inner);
        auto* inInner = new RefProbe(&deaths);
        inInner->autorelease();
        EXPECT_TRUE(inner.contains(inInner));
        EXPECT_FALSE(outer->contains(inInner));
        EXPECT_TRUE(PoolManager::getInstance()->isObjectInPools(inOuter));
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), outer);
    outer->clear();
    EXPECT_EQ(deaths, 2);
}

TEST_F(RefTest, DestroyingTheManagerDrainsPoolsAndAutoreleaseStartsAfresh) {
    int deaths = 0;
    (new RefProbe(&deaths))->autorelease();
    new AutoreleasePool("second");  // owned by the manager from now on
    (new RefProbe(&deaths))->autorelease();
    EXPECT_EQ(PoolManager::getInstance()->getPoolCount(), 2u);

    PoolManager::destroyInstance();
    EXPECT_EQ(deaths, 2);

    auto* probe = new RefProbe(&deaths);
    probe->autorelease();
    PoolManager* manager = PoolManager::getInstance();
    EXPECT_EQ(manager->getPoolCount(), 1u);
    EXPECT_EQ(manager->getCurrentPool()->getName(), "stage2d autorelease pool");
    EXPECT_TRUE(manager->getCurrentPool()->contains(probe));
    PoolManager::destroyInstance();
    EXPECT_EQ(deaths, 3);
}

TEST_F(RefTest, DestructionTellsTheScriptEngineOnlyWhenItKnowsTheObject) {
    struct Case {
        const char* name;
        bool engineInstalled;
        ScriptType type;
        int luaID;
        bool toldRemoveObject;
        bool toldRemoveProxy;
    } cases[] = {
        {"no engine, script id set", false, ScriptType::NONE, 7, false, false},
        {"Lua engine, never pushed", true, ScriptType::LUA, 0, false, false},
        {"Lua engine, pushed", true, ScriptType::LUA, 7, true, false},
        {"proxy engine, never pushed", true, ScriptType::PROXY, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Ref*> removed;
        std::vector<Ref*> proxies;
        auto* probe = new RefProbe();
        probe->_luaID = c.luaID;
        if (c.engineInstalled) {
            InstalledEngine installed(c.type);
            probe->release();
            removed = installed.engine->removedObjects;
            proxies = installed.engine->proxiesRemoved;
        } else {
            probe->release();
        }
        EXPECT_EQ(removed, c.toldRemoveObject ? std::vector<Ref*>{probe} : std::vector<Ref*>{});
        EXPECT_EQ(proxies, c.toldRemoveProxy ? std::vector<Ref*>{probe} : std::vector<Ref*>{});
    }
}

}  // namespace
}  // namespace stage2d
