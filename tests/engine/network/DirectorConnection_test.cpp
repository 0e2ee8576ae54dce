// The network library follows the director's scheduler once connected: made,
// swapped and gone.

#include <gtest/gtest.h>

#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "network/DirectorConnection.h"
#include "network/EngineScheduler.h"
#include "network/EventDispatchHook.h"
#include "scene/director/Director.h"

namespace stage2d::network {
namespace {

TEST(DirectorConnection, TheEngineSchedulerIsTheDirectorsWhateverItUses) {
    connectToDirector();
    EXPECT_TRUE(getEventDispatchFunction());
    Director* director = Director::getInstance();
    EXPECT_EQ(getEngineScheduler(), director->getScheduler());

    auto* other = new Scheduler();
    director->setScheduler(other);
    other->release();
    EXPECT_EQ(getEngineScheduler(), other);

    director->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(getEngineScheduler(), nullptr);

    disconnectFromDirector();
    EXPECT_FALSE(getEventDispatchFunction());
    // A director made now no longer reaches this library.
    director = Director::getInstance();
    EXPECT_EQ(getEngineScheduler(), nullptr);
    director->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

}  // namespace
}  // namespace stage2d::network
