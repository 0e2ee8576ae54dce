#include "core/base/AsyncTaskPool.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "platform/FileUtils.h"
#include "scene/director/Director.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace stage2d {
namespace {

// The director installs the task pool as the file layer's worker; these tests
// run the asynchronous twins through it and tick its scheduler by hand.
class FileOperationsOffthreadTest : public testing::Test {
protected:
    void SetUp() override {
        director = Director::getInstance();
        files = FileUtils::getInstance();
        savedSearchPaths = files->getSearchPaths();
    }
    void TearDown() override {
        director->release();
        files->setSearchPaths(savedSearchPaths);
        files->purgeCachedEntries();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Ticks until `count` callbacks have run; the deadline only ends a failing
    // test, so it is far beyond what a loaded sanitizer build needs.
    bool tickUntil(const std::size_t& count, std::size_t wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (count < wanted) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            director->getScheduler()->update(0.0f);
        }
        return true;
    }

    // Holds the file worker until the returned promise is set.
    std::promise<void> blockFileWorker() {
        std::promise<void> release;
        std::promise<void> started;
        auto releaseFuture = release.get_future().share();
        AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr,
                                              [releaseFuture, &started] {
                                                  started.set_value();
                                                  releaseFuture.wait();
                                              });
        started.get_future().wait();
        return release;
    }

    Director* director = nullptr;
    FileUtils* files = nullptr;
    std::vector<std::string> savedSearchPaths;
    test::ScratchFolder scratch;
    std::vector<std::string> log;
    std::size_t called = 0;
};

TEST_F(FileOperationsOffthreadTest, ResultsArriveAtALaterTickOnTheEngineThread) {
    scratch.write("present.txt", "twelve bytes");
    files->addSearchPath(scratch.path().string(), true);
    const auto engineThread = std::this_thread::get_id();
    auto note = [&](const std::string& text) {
        EXPECT_EQ(std::this_thread::get_id(), engineThread);
        log.push_back(text);
        ++called;
    };
    files->getStringFromFile("present.txt", [&](std::string text) { note("string " + text); });
    files->getStringFromFile("missing.txt", [&](std::string text) { note("missing '" + text + "'"); });
    files->getFileSize("present.txt", [&](int64_t size) { note("size " + std::to_string(size)); });
    files->getFileSize("missing.txt", [&](int64_t size) { note("missing size " + std::to_string(size)); });
    files->getDataFromFile("present.txt", [&](Data data) { note("data " + std::to_string(data.getSize())); });
    files->isFileExist("present.txt", [&](bool exists) { note(exists ? "exists" : "absent"); });
    files->isDirectoryExist(scratch.path().string(), [&](bool exists) { note(exists ? "folder" : "no folder"); });
    EXPECT_EQ(called, 0u);  // never during the call that queued it
    ASSERT_TRUE(tickUntil(called, 7));
    EXPECT_EQ(log, (std::vector<std::string>{"string twelve bytes", "missing ''", "size 12", "missing size 0",
                                             "data 12", "exists", "folder"}));
}

TEST_F(FileOperationsOffthreadTest, WritesRunInOrderOnTheirOwnCopies) {
    const std::string path = scratch.file("out.txt");
    std::string text = "first";
    files->writeStringToFile(text, path, [&](bool ok) {
        log.push_back(ok ? "first ok" : "first failed");
        ++called;
    });
    text = "changed by the caller";
    files->writeStringToFile(std::string("second"), path, [&](bool ok) {
        log.push_back(ok ? "second ok" : "second failed");
        ++called;
    });
    // An empty callback: the write still happens.
    files->writeStringToFile(std::string("third"), scratch.file("quiet.txt"), nullptr);

    ValueMap map{{"kept", Value(1)}, {"none", Value()}};
    files->writeValueMapToFile(map, scratch.file("map.plist"), [&](bool ok) {
        log.push_back(ok ? "map ok" : "map failed");
        ++called;
    });
    ASSERT_TRUE(tickUntil(called, 3));
    EXPECT_EQ(log, (std::vector<std::string>{"first ok", "second ok", "map ok"}));
    EXPECT_EQ(test::readFile(path), "second");
    EXPECT_EQ(test::readFile(scratch.file("quiet.txt")), "third");
    EXPECT_EQ(map.count("none"), 1u);  // the compaction worked on the task's copy
    EXPECT_EQ(files->getValueMapFromFile(scratch.file("map.plist")).count("none"), 0u);
}

TEST_F(FileOperationsOffthreadTest, FolderRenameAndRemoveTwins) {
    const std::string folder = scratch.file("made");
    scratch.write("old.txt", "x");
    scratch.write("searched/only-here.txt", "y");
    files->addSearchPath(scratch.file("searched"), true);
    auto note = [&](const std::string& what) {
        return [&, what](bool ok) {
            log.push_back(what + (ok ? " ok" : " failed"));
            ++called;
        };
    };
    files->createDirectory(folder, note("create"));
    files->renameFile(scratch.path().string() + "/", "old.txt", "new.txt", note("rename in folder"));
    files->renameFile(scratch.file("new.txt"), scratch.file("newer.txt"), note("rename"));
    files->removeDirectory(folder + "/", note("remove folder"));
    // The synchronous removeFile takes the name as a path; the twin looks it up.
    EXPECT_FALSE(files->removeFile("only-here.txt"));
    files->removeFile("only-here.txt", note("remove searched"));
    ASSERT_TRUE(tickUntil(called, 5));
    EXPECT_EQ(log, (std::vector<std::string>{"create ok", "rename in folder ok", "rename ok", "remove folder ok",
                                             "remove searched ok"}));
    EXPECT_TRUE(std::filesystem::exists(scratch.file("newer.txt")));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("searched/only-here.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(FileOperationsOffthreadTest, StoppedFileQueueDropsWaitingOperations) {
    std::promise<void> release = blockFileWorker();
    files->writeStringToFile(std::string("dropped"), scratch.file("dropped.txt"), [&](bool) {
        log.push_back("dropped");
        ++called;
    });
    AsyncTaskPool::getInstance()->stopTasks(AsyncTaskPool::TaskType::TASK_IO);
    files->writeStringToFile(std::string("kept"), scratch.file("kept.txt"), [&](bool) {
        log.push_back("kept");
        ++called;
    });
    release.set_value();
    ASSERT_TRUE(tickUntil(called, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("dropped.txt")));
}

TEST_F(FileOperationsOffthreadTest, ReleasingTheDirectorWaitsForTheRunningOperation) {
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> runningFinished{false};
    std::promise<void> started;
    AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr,
                                          [releaseFuture, &started, &runningFinished] {
                                              started.set_value();
                                              // Bounded only so that a release that never drops the
                                              // write fails the test instead of hanging it.
                                              releaseFuture.wait_for(std::chrono::seconds(20));
                                              runningFinished = true;
                                          });
    started.get_future().wait();
    // The running operation is let go only when the queued write's last copy is
    // destroyed, which is the release emptying the queue: no clock decides
    // whether the worker could pick the write up first.
    std::shared_ptr<void> releasedWhenDropped(nullptr, [&release](void*) { release.set_value(); });
    files->writeStringToFile(std::string("queued"), scratch.file("queued.txt"),
                             [&, releasedWhenDropped](bool) { ++called; });
    releasedWhenDropped.reset();
    director->release();           // stops the pool: the queued write never runs
    EXPECT_TRUE(runningFinished);  // the release joined the worker after its running operation
    EXPECT_FALSE(std::filesystem::exists(scratch.file("queued.txt")));
    // Without a director no worker is installed: nothing runs, nothing calls back.
    files->writeStringToFile(std::string("none"), scratch.file("none.txt"), [&](bool) { ++called; });
    EXPECT_EQ(called, 0u);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("none.txt")));
    director = Director::getInstance();  // for TearDown
}

}  // namespace
}  // namespace stage2d
