// The network library follows the director's scheduler (made, swapped and
// gone) through the engine-thread queue, which the director keeps itself; the
// connection carries hot-update events to its dispatcher.

#include <gtest/gtest.h>

#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "network/DirectorConnection.h"
#include "network/EventDispatchHook.h"
#include "scene/director/Director.h"

namespace stage2d::network {
namespace {

TEST(DirectorConnection, TheEngineSchedulerIsTheDirectorsWhateverItUses) {
    // A director an earlier test of this program made on the way (an updater
    // asks for one) goes first: the queue follows a director made from here.
    if (Director::hasInstance()) {
        Director::getInstance()->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    connectToDirector();
    EXPECT_TRUE(getEventDispatchFunction());
    Director* director = Director::getInstance();
    EXPECT_EQ(getEngineThreadScheduler(), director->getScheduler());

    auto* other = new Scheduler();
    director->setScheduler(other);
    other->release();
    EXPECT_EQ(getEngineThreadScheduler(), other);

    director->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(getEngineThreadScheduler(), nullptr);

    disconnectFromDirector();
    EXPECT_FALSE(getEventDispatchFunction());
    // Results still follow a director made now: the queue is the engine's.
    director = Director::getInstance();
    EXPECT_EQ(getEngineThreadScheduler(), director->getScheduler());
    director->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(getEngineThreadScheduler(), nullptr);
}

}  // namespace
}  // namespace stage2d::network
