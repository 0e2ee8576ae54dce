// A folder the update removes is moved aside at once and removed a step at a
// time on the file worker: quitting waits for the step under way at most, and
// the rest, its mark kept to the last, goes at the next start. Only leftovers
// carrying the mark are removed.

#include "network/FolderRemoval.h"
#include "NetworkTestSupport.h"
#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace stage2d::network {
namespace {

namespace fs = std::filesystem;

// Queues an empty task behind the file work already waiting and blocks until it has run, which
// relies on the IO tasks being run in turn. The task refers to a promise on this stack, so the
// wait must come before the return.
void drainFileWorker() {
    std::promise<void> drained;
    AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr,
                                          [&drained] { drained.set_value(); });
    drained.get_future().wait();
}

// Alternates between the file worker and the engine thread, since work on one may queue more on
// the other. Both must be found empty in the same round; the tick limit only turns endless work
// into a failure.
void drainUntilIdle(Scheduler& scheduler) {
    constexpr int kMaxTicks = 100000;
    for (int tick = 0; tick < kMaxTicks; ++tick) {
        drainFileWorker();
        scheduler.update(0.001f);
        if (scheduler.pendingEngineThreadFunctionCount() == 0 && AsyncTaskPool::getInstance()->unfinishedTasks() == 0) {
            return;
        }
    }
    ADD_FAILURE() << "the engine thread never ran out of queued work";
}

// Finds siblings whose name starts with the folder's name and ".removing-", as update.removing-1-1
// does for update. The folder must come without a trailing slash, or filename() would be empty.
// rfind from position 0 can match only at the start.
std::vector<fs::path> leftoversOf(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder.parent_path())) {
        if (entry.path().filename().string().rfind(folder.filename().string() + ".removing-", 0) == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

size_t filesBelow(const fs::path& folder) {
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        count += entry.is_regular_file() ? 1 : 0;
    }
    return count;
}

// Uses 2000 files so that the removal takes more than one step and can be caught half done.
TEST(FolderRemoval, QuittingLeavesTheRestOfABigRemovalForTheNextStart) {
    constexpr int kFolders = 20;
    constexpr int kFilesPerFolder = 100;
    test::ScratchFolder root;
    const fs::path set = root.path() / "update";
    root.write(std::string("update/") + kMadeByUpdateMark, "");
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file < kFilesPerFolder; ++file) {
            root.write("update/" + std::to_string(folder) + "/" + std::to_string(file) + ".txt", "x");
        }
    }
    Scheduler scheduler;
    setEngineThreadScheduler(&scheduler);
    removeFolderInBackground(set.string() + "/");
    EXPECT_FALSE(test::pathExists(set.string()));
    // Lets the worker finish what is queued but does not tick the scheduler. A tick here could let
    // the removal run on to its end, and nothing would be left to check.
    drainFileWorker();

    // The game quits: the pool's workers stop and what the engine thread had
    // queued never runs.
    AsyncTaskPool::destroyInstance();
    setEngineThreadScheduler(nullptr);
    const auto leftovers = leftoversOf(set);
    ASSERT_EQ(leftovers.size(), 1u) << "the removal ran to its end before the pool stopped";
    EXPECT_TRUE(test::pathExists((leftovers[0] / kMadeByUpdateMark).string()));
    const size_t left = filesBelow(leftovers[0]);
    // The mark itself is one file, so more than one means that content is left too. The set began
    // with 20 * 100 + 1 = 2001 files, so fewer than that means a step did remove some.
    EXPECT_GT(left, 1u);
    EXPECT_LT(left, size_t{kFolders * kFilesPerFolder + 1});

    // The next start removes it.
    Scheduler next;
    setEngineThreadScheduler(&next);
    removeLeftoversBeside(set.string());
    drainUntilIdle(next);
    EXPECT_TRUE(leftoversOf(set).empty());
    setEngineThreadScheduler(nullptr);
}

TEST(FolderRemoval, OnlyLeftoversCarryingTheMarkAreRemoved) {
    struct Case {
        const char* name;
        bool marked;
    };
    // update.removing-x appears with and without the mark, which shows that the mark decides and
    // not the form of the suffix.
    const Case cases[] = {
        {"update.removing-1-1", true}, {"update.removing-x", true}, {"update.removing-2-7", false},
        {"update.removing-x", false},  {"update.removing-", false},
    };
    Scheduler scheduler;
    setEngineThreadScheduler(&scheduler);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.marked ? " marked" : " unmarked"));
        test::ScratchFolder root;
        const std::string file = root.write(std::string(c.name) + "/sub/file.txt", "x");
        if (c.marked) {
            root.write(std::string(c.name) + "/" + kMadeByUpdateMark, "");
        }
        // The trailing slash is deliberate: the test above passes the same kind of path without
        // one, and both must find the leftovers.
        removeLeftoversBeside((root.path() / "update").string() + "/");
        drainUntilIdle(scheduler);
        EXPECT_EQ(test::pathExists(file), !c.marked);
        EXPECT_EQ(test::pathExists((root.path() / c.name).string()), !c.marked);
    }
    setEngineThreadScheduler(nullptr);
}

}  // namespace
}  // namespace stage2d::network
