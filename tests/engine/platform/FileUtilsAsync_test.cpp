#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlatformTestSupport.h"
#include "platform/FileUtils.h"
#include "platform/FileUtilsLinux.h"

namespace stage2d {
namespace {

using test::readFile;
using test::TempFolder;

// A file-operations worker of the test's own, installed as the runner while it
// lives: one thread runs the queued work in order and keeps the completions,
// which the test runs on its own thread when it chooses.
class TestWorker {
public:
    TestWorker() {
        FileUtils::setOffthreadRunner([this](FileUtils::OffthreadWork work) {
            std::lock_guard<std::mutex> lock(_mutex);
            _queue.push_back(std::move(work));
            _wake.notify_one();
            return true;
        });
    }
    ~TestWorker() {
        FileUtils::setOffthreadRunner(nullptr);
        finish();
    }

    // Lets the thread run what is queued, then joins it.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _closing = true;
        }
        _wake.notify_one();
        if (_thread.joinable()) _thread.join();
    }

    // Runs the completions kept so far on the calling thread.
    void runCompletions() {
        std::vector<std::function<void()>> ready;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ready.swap(_completions);
        }
        for (auto& completion : ready) completion();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return _closing || !_queue.empty(); });
            if (_queue.empty()) return;
            FileUtils::OffthreadWork work = std::move(_queue.front());
            _queue.pop_front();
            lock.unlock();
            std::function<void()> completion = work();
            work = nullptr;  // the task's copies go on the worker, as the pool's do
            lock.lock();
            if (completion) _completions.push_back(std::move(completion));
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<FileUtils::OffthreadWork> _queue;
    std::vector<std::function<void()>> _completions;
    bool _closing = false;
    std::thread _thread{[this] { run(); }};
};

// What the test and its held instance share: the instance is gone before the
// test looks at the outcome.
struct HoldProbe {
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> endedWhole{false};
};

// Holds its folder creation on the worker until the test lets it go, and notes
// whether the instance was still whole when the operation ended.
class HeldFileUtils : public FileUtilsLinux {
public:
    explicit HeldFileUtils(HoldProbe& probe) : _probe(probe), _release(probe.release.get_future()) { init(); }
    ~HeldFileUtils() override { _probe.destroyed = true; }

    using FileUtilsLinux::createDirectory;  // the asynchronous form stays visible

    // Only the first call is held: a later one may still find this instance
    // shared when it starts, before the test ends it.
    bool createDirectory(const std::string& dirPath) override {
        if (_heldOnce) return FileUtilsLinux::createDirectory(dirPath);
        _heldOnce = true;
        _probe.started.set_value();
        _release.wait();
        const bool made = FileUtilsLinux::createDirectory(dirPath);
        _probe.endedWhole = !_probe.destroyed && isDirectoryExist(dirPath);
        return made;
    }

private:
    HoldProbe& _probe;
    std::future<void> _release;
    bool _heldOnce = false;  // the worker's alone
};

// A script may destroy the file layer while its asynchronous operations are
// queued or running: the running one finishes on the whole instance, the
// queued ones run on the next one, and the completions that arrive afterwards
// touch no instance.
TEST(FileUtilsAsync, EndingTheInstanceWaitsForItsRunningOperationAndTheQueuedOnesRunOnTheNext) {
    const std::vector<std::pair<const char*, std::function<void()>>> endings = {
        {"destroyInstance", [] { FileUtils::destroyInstance(); }},
        {"replaceInstance", [] { FileUtils::replaceInstance(new FileUtilsLinux); }},
    };
    for (const auto& [ending, endInstance] : endings) {
        SCOPED_TRACE(ending);
        TempFolder dir;
        const std::string large = dir.writeFile("large.txt", std::string(1 << 20, 'x'));
        TestWorker worker;
        HoldProbe probe;
        auto* held = new HeldFileUtils(probe);
        FileUtils::replaceInstance(held);

        std::vector<std::string> log;
        auto note = [&log](const std::string& what) {
            return [&log, what](bool ok) { log.push_back(what + (ok ? " ok" : " failed")); };
        };
        held->createDirectory(dir.path() + "/made", note("create"));
        probe.started.get_future().wait();  // running on the worker; the rest queue behind it
        held->getStringFromFile(large,
                                [&log](std::string text) { log.push_back("read " + std::to_string(text.size())); });
        held->writeStringToFile(std::string("late"), dir.path() + "/late.txt", note("write"));
        held->createDirectory(dir.path() + "/queued", note("create queued"));
        held->isFileExist(large, note("exists"));

        probe.release.set_value();
        endInstance();
        EXPECT_TRUE(probe.destroyed);
        EXPECT_TRUE(probe.endedWhole);
        worker.finish();
        worker.runCompletions();

        EXPECT_EQ(log,
                  (std::vector<std::string>{"create ok", "read 1048576", "write ok", "create queued ok", "exists ok"}));
        EXPECT_TRUE(test::exists(dir.path() + "/made"));
        EXPECT_EQ(readFile(dir.path() + "/late.txt"), "late");
        EXPECT_TRUE(test::exists(dir.path() + "/queued"));
        FileUtils::destroyInstance();
    }
}

// The next instance queues and completes operations of its own.
TEST(FileUtilsAsync, TheNextInstanceServesAfterADestroy) {
    TempFolder dir;
    const std::string path = dir.writeFile("text.txt", "after");
    TestWorker worker;
    FileUtils::getInstance()->createDirectory(dir.path() + "/first", nullptr);
    FileUtils::destroyInstance();
    std::string read;
    FileUtils::getInstance()->getStringFromFile(path, [&read](std::string text) { read = std::move(text); });
    worker.finish();
    worker.runCompletions();
    EXPECT_EQ(read, "after");
    FileUtils::destroyInstance();
}

}  // namespace
}  // namespace stage2d
