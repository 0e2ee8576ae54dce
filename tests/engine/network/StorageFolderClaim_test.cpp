#include "network/StorageFolderClaim.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace stage2d::network {
namespace {

class StorageFolderClaimTest : public ::testing::Test {
protected:
    void SetUp() override { setEngineThreadScheduler(&scheduler); }
    void TearDown() override { setEngineThreadScheduler(nullptr); }

    // A folder no other test claims.
    std::string folder() const {
        return std::string("/claims/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    }

    Scheduler scheduler;
};

// One holder at a time; the others are woken in the order they were refused,
// at a tick after the claim goes (never inside the holder's own work), and
// ask again; who held the folder last tells each whether it must read it
// afresh.
TEST_F(StorageFolderClaimTest, OneHolderAtATimeAndTheRefusedAreWokenInTurn) {
    bool others = false;
    auto first = StorageFolderClaim::take(folder(), 1, &others);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(others);  // never claimed by 1 before
    EXPECT_TRUE(StorageFolderClaim::isTaken(folder()));

    std::vector<int> woken;
    std::shared_ptr<StorageFolderClaim> second;
    bool secondOthers = false;
    EXPECT_EQ(StorageFolderClaim::take(folder(), 2, &others,
                                       [&] {
                                           woken.push_back(2);
                                           second = StorageFolderClaim::take(folder(), 2, &secondOthers);
                                       }),
              nullptr);
    EXPECT_EQ(StorageFolderClaim::take(folder(), 3, &others, [&] { woken.push_back(3); }), nullptr);
    EXPECT_EQ(StorageFolderClaim::take(folder(), 1, &others), nullptr);  // a holder's second ask is refused too

    first.reset();
    EXPECT_TRUE(woken.empty());
    EXPECT_FALSE(StorageFolderClaim::isTaken(folder()));
    scheduler.update(0.001f);
    EXPECT_EQ(woken, (std::vector<int>{2, 3}));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(secondOthers);  // 1 held it last

    second.reset();
    auto again = StorageFolderClaim::take(folder(), 2, &others);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(others);  // nobody since 2's own claim
    again.reset();
    scheduler.update(0.001f);
    EXPECT_EQ(woken, (std::vector<int>{2, 3}));  // each refusal wakes once
}

// A claim let go on a worker (the last work that held it ends there) wakes
// the refused on the engine thread.
TEST_F(StorageFolderClaimTest, AClaimLetGoOnAWorkerWakesTheRefusedOnTheEngineThread) {
    bool others = false;
    auto held = StorageFolderClaim::take(folder(), 1, &others);
    ASSERT_NE(held, nullptr);
    const std::thread::id engine = std::this_thread::get_id();
    std::thread::id wokenOn;
    EXPECT_EQ(StorageFolderClaim::take(folder(), 2, &others, [&] { wokenOn = std::this_thread::get_id(); }), nullptr);
    std::thread worker([claim = std::move(held)]() mutable { claim.reset(); });
    worker.join();
    EXPECT_EQ(wokenOn, std::thread::id());
    scheduler.update(0.001f);
    EXPECT_EQ(wokenOn, engine);
}

}  // namespace
}  // namespace stage2d::network
