/*
 * Runs transfers against a loopback HTTP server and checks what the downloader reports and what it
 * leaves on disk. The fixture installs its own scheduler as the engine thread's, and results of
 * transfers reach the test while that scheduler is pumped; argument errors arrive before the
 * create call returns. Callbacks record into a map keyed by task identifier, so a test creates its
 * tasks, waits for an identifier, then reads the recorded result. Identifiers must differ within a
 * test, since a result already recorded ends the wait at once.
 */
#include "network/Downloader.h"
#include "NetworkTestSupport.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "platform/PlatformFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace stage2d::network {
namespace {

using test::LoopbackServer;
using test::ScratchFolder;

// What the callbacks recorded for one identifier. A code of 1 and a firstReceived of -1 mark what
// has not happened yet, so both starting values must differ from anything a task reports.
struct Result {
    int code = 1;  // 1: no result yet
    int internalCode = 0;
    std::string message;
    std::string data;
    int64_t firstReceived = -1;
    int64_t lastReceived = 0;
    int64_t lastExpected = 0;
    int progressCalls = 0;
    bool progressWentBack = false;
};

// Gives the same bytes for the same seed, since the standard fixes the sequence of mt19937; tests
// pass different seeds where two contents must differ. Each byte is the low 8 bits of one draw.
std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(generator());
    }
    return bytes;
}

// Downloaders are locals of the test bodies, so they are gone before TearDown clears the scheduler
// pointer, and that happens before the scheduler member is destroyed. The callbacks capture this
// fixture and must not outlive it.
class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override { setEngineThreadScheduler(&scheduler); }
    void TearDown() override { setEngineThreadScheduler(nullptr); }

    // A downloader whose callbacks record into `results` by identifier.
    std::unique_ptr<Downloader> makeDownloader(const DownloaderHints& hints = {}) {
        auto downloader = std::make_unique<Downloader>(hints);
        downloader->onDataTaskSuccess = [this](const DownloadTask& task, std::vector<unsigned char>& data) {
            results[task.identifier].code = 0;
            results[task.identifier].data.assign(data.begin(), data.end());
            finished.push_back(task.identifier);
        };
        downloader->onFileTaskSuccess = [this](const DownloadTask& task) {
            results[task.identifier].code = 0;
            finished.push_back(task.identifier);
        };
        downloader->onTaskError = [this](const DownloadTask& task, int code, int internal, const std::string& text) {
            results[task.identifier].code = code;
            results[task.identifier].internalCode = internal;
            results[task.identifier].message = text;
            finished.push_back(task.identifier);
        };
        downloader->onTaskProgress = [this](const DownloadTask& task, int64_t, int64_t received, int64_t expected) {
            Result& r = results[task.identifier];
            // The comparison has to come before lastReceived is updated. Once set, the flag stays
            // set, so a single drop, such as 500 after 800, is still seen at the end.
            r.progressWentBack = r.progressWentBack || received < r.lastReceived;
            if (r.firstReceived < 0) {
                r.firstReceived = received;
            }
            r.lastReceived = received;
            r.lastExpected = expected;
            ++r.progressCalls;
        };
        return downloader;
    }

    // Pumps the scheduler until a callback has changed the code from 1. Looking the identifier up
    // inserts a fresh Result if there is none, so this works before anything has been reported.
    bool waitFor(const std::string& id) {
        return test::pumpUntil(scheduler, [&] { return results[id].code != 1; });
    }

    Scheduler scheduler;
    ScratchFolder root;
    ScratchFolder out;
    std::map<std::string, Result> results;
    std::vector<std::string> finished;
};

TEST_F(DownloaderTest, DataAndFileTasksSucceedAndErrorStatusesFail) {
    const std::string body = randomBytes(300000, 1);
    root.write("asset.bin", body);
    LoopbackServer server(root.path().string());
    auto downloader = makeDownloader();
    downloader->createDownloadDataTask(server.url("/files/asset.bin"), "data");
    // The sub folder does not exist yet, so the task has to create it.
    downloader->createDownloadFileTask(server.url("/files/asset.bin"), out.path().string() + "/sub/asset.bin", "file");
    downloader->createDownloadDataTask(server.url("/status/404"), "data404");
    downloader->createDownloadFileTask(server.url("/status/404"), out.path().string() + "/missing.bin", "file404");
    for (const char* id : {"data", "file", "data404", "file404"}) {
        ASSERT_TRUE(waitFor(id)) << id;
    }
    EXPECT_EQ(results["data"].code, 0);
    EXPECT_EQ(results["data"].data, body);
    EXPECT_EQ(results["file"].code, 0);
    EXPECT_EQ(test::readFile(out.path().string() + "/sub/asset.bin"), body);
    EXPECT_FALSE(test::pathExists(out.path().string() + "/sub/asset.bin.tmp"));
    EXPECT_EQ(results["file"].lastReceived, static_cast<int64_t>(body.size()));
    EXPECT_EQ(results["file"].lastExpected, static_cast<int64_t>(body.size()));
    EXPECT_FALSE(results["file"].progressWentBack);
    EXPECT_GT(results["file"].progressCalls, 0);

    // An error page is neither a body nor a file.
    for (const char* id : {"data404", "file404"}) {
        EXPECT_EQ(results[id].code, DownloadTask::ERROR_BACK_END) << id;
        EXPECT_EQ(results[id].internalCode, 0) << id;
        EXPECT_EQ(results[id].message,
                  "Downloader: Failed to download " + server.url("/status/404") + " with status code (404)");
        EXPECT_TRUE(results[id].data.empty());
    }
    EXPECT_FALSE(test::pathExists(out.path().string() + "/missing.bin"));
    EXPECT_FALSE(test::pathExists(out.path().string() + "/missing.bin.tmp"));
}

// The scheduler is not pumped here, so a result can only be there if onTaskError ran inside the
// create call. The last part clears the handler and expects the same null return with nothing
// recorded.
TEST_F(DownloaderTest, InvalidArgumentsAreReportedBeforeCreateReturns) {
    auto downloader = makeDownloader();
    struct Case {
        const char* id;
        const char* url;
        const char* storage;  // null: a data task
        const char* message;
    };
    const Case cases[] = {
        {"emptyDataUrl", "", nullptr, "URL or is empty."},
        {"emptyFileUrl", "", "/tmp/x", "URL or storage path is empty."},
        {"emptyStorage", "http://127.0.0.1:1/x", "", "URL or storage path is empty."},
    };
    for (const auto& c : cases) {
        const auto task = c.storage == nullptr ? downloader->createDownloadDataTask(c.url, c.id)
                                               : downloader->createDownloadFileTask(c.url, c.storage, c.id);
        EXPECT_EQ(task, nullptr) << c.id;
        EXPECT_EQ(results[c.id].code, DownloadTask::ERROR_INVALID_ARGUMENTS) << c.id;
        EXPECT_EQ(results[c.id].internalCode, 0) << c.id;
        EXPECT_EQ(results[c.id].message, c.message) << c.id;
    }
    downloader->onTaskError = nullptr;
    EXPECT_EQ(downloader->createDownloadDataTask("", "silent"), nullptr);
    // Uses count because results["silent"] would insert the very entry whose absence is checked.
    EXPECT_EQ(results.count("silent"), 0u);
}

TEST_F(DownloaderTest, TransferErrorsAreBackEndErrorsWithTheLibraryCode) {
    // The second hint is the time limit, set to 1 here, so the answer that takes 3000 ms has to
    // fail; the first is the number of tasks that may run at once.
    auto downloader = makeDownloader(DownloaderHints{6, 1, ".tmp"});
    LoopbackServer server(root.path().string());
    downloader->createDownloadDataTask(server.url("/slow?ms=3000"), "timeout");
    downloader->createDownloadDataTask("http://127.0.0.1:1/nothing", "refused");
    downloader->createDownloadFileTask("ftp://127.0.0.1/x", out.path().string() + "/ftp.bin", "scheme");
    for (const char* id : {"timeout", "refused", "scheme"}) {
        ASSERT_TRUE(waitFor(id)) << id;
        EXPECT_EQ(results[id].code, DownloadTask::ERROR_BACK_END) << id;
        // A nonzero library code tells a failed transfer from an error status such as 404, where
        // the transfer itself worked and the code is 0.
        EXPECT_NE(results[id].internalCode, 0) << id;
        EXPECT_FALSE(results[id].message.empty()) << id;
    }
}

TEST_F(DownloaderTest, AtMostTheLimitRunsAndNoTaskOvertakes) {
    LoopbackServer server(root.path().string());
    auto downloader = makeDownloader(DownloaderHints{2, 45, ".tmp"});
    for (int i = 1; i <= 4; ++i) {
        downloader->createDownloadDataTask(server.url("/slow?ms=400&id=" + std::to_string(i)), std::to_string(i));
    }
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return !finished.empty(); }));
    // Two tasks still wait or run; a new one must queue behind them.
    downloader->createDownloadDataTask(server.url("/slow?ms=400&id=5"), "5");
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return finished.size() == 5; }));

    // The log is fetched through a second downloader after all five tasks have ended, so the
    // request for it cannot take a slot from the tasks being measured.
    auto log = makeDownloader();
    log->createDownloadDataTask(server.url("/log"), "log");
    ASSERT_TRUE(waitFor("log"));
    const std::string& text = results["log"].data;
    EXPECT_NE(text.find("max-active 2\n"), std::string::npos) << text;
    // Arrival order: tasks that start together may arrive either way round,
    // but none arrives before a task created earlier has started.
    std::vector<int> arrivals;
    // Each search moves one past the last match. The number begins 3 characters after the match,
    // and atoi stops at the first character that is not a digit.
    for (size_t at = text.find("id="); at != std::string::npos; at = text.find("id=", at + 1)) {
        arrivals.push_back(std::atoi(text.c_str() + at + 3));
    }
    // Has to stop the test on a mismatch, since the lines below reach up to arrivals[4].
    ASSERT_EQ(arrivals.size(), 5u) << text;
    // Sets drop the order within a pair: arrivals of 2, 1, 4, 3, 5 pass, while 1, 3, 2, 4, 5 fail.
    EXPECT_EQ(std::set<int>(arrivals.begin(), arrivals.begin() + 2), (std::set<int>{1, 2})) << text;
    EXPECT_EQ(std::set<int>(arrivals.begin() + 2, arrivals.begin() + 4), (std::set<int>{3, 4})) << text;
    EXPECT_EQ(arrivals[4], 5) << text;
}

TEST_F(DownloaderTest, AnInterruptedFileTaskResumesWithRange) {
    const std::string body = randomBytes(2 << 20, 2);
    root.write("big.bin", body);
    LoopbackServer server(root.path().string());
    auto downloader = makeDownloader();
    const std::string storage = out.path().string() + "/big.bin";
    downloader->createDownloadFileTask(server.url("/flaky/big.bin"), storage, "first");
    ASSERT_TRUE(waitFor("first"));
    EXPECT_EQ(results["first"].code, DownloadTask::ERROR_BACK_END);
    EXPECT_FALSE(test::pathExists(storage));
    const std::string partial = test::readFile(storage + ".tmp");
    // The body is 2097152 bytes, so the break leaves the first 1048576 in the partial file, and
    // that file has to survive the failure for the next attempt.
    ASSERT_EQ(partial.size(), body.size() / 2);
    EXPECT_EQ(partial, body.substr(0, partial.size()));

    downloader->createDownloadFileTask(server.url("/flaky/big.bin"), storage, "second");
    ASSERT_TRUE(waitFor("second"));
    EXPECT_EQ(results["second"].code, 0) << results["second"].message;
    // It went on from the partial file rather than starting over.
    EXPECT_GT(results["second"].firstReceived, static_cast<int64_t>(partial.size()));
    EXPECT_EQ(test::readFile(storage), body);
    EXPECT_FALSE(test::pathExists(storage + ".tmp"));
    // The count includes the bytes the first attempt left: a resumed transfer carries only the
    // second half, yet its last report has to equal the full 2097152.
    EXPECT_EQ(results["second"].lastReceived, static_cast<int64_t>(body.size()));

    // A partial file longer than the resource makes the server refuse the
    // range: the task starts over.
    test::ScratchFolder other;
    // Four bytes too many: a range that goes on from this file would start at 2097156 in a
    // resource of 2097152 bytes.
    other.write("big.bin.tmp", body + "tail");
    downloader->createDownloadFileTask(server.url("/files/big.bin"), other.path().string() + "/big.bin", "stale");
    ASSERT_TRUE(waitFor("stale"));
    EXPECT_EQ(results["stale"].code, 0) << results["stale"].message;
    EXPECT_EQ(test::readFile(other.path().string() + "/big.bin"), body);
}

TEST_F(DownloaderTest, AResumeNeverJoinsPartsOfTwoVersions) {
    // The first attempt breaks off halfway; the file then changes on the
    // server, and the second attempt goes to a route that honours If-Range
    // (the server answers with the whole new file) or to one that ignores it
    // (the part that comes back names another version: the task starts over).
    for (const char* route : {"/files/", "/noifrange/"}) {
        // Drops both slashes of the route: "/files/" has 7 characters, and 5 are taken from the
        // second on, giving files.bin; the other route gives noifrange.bin. The names must differ
        // because both passes share the root and out folders.
        const std::string name = std::string(route + 1, std::strlen(route) - 2) + ".bin";
        // Both versions are 1048576 bytes long, so the length cannot show that the file changed; a
        // wrong join would have the right size and fail only the content check.
        const std::string before = randomBytes(1 << 20, 4);
        const std::string after = randomBytes(1 << 20, 5);
        root.write(name, before);
        LoopbackServer server(root.path().string());
        auto downloader = makeDownloader();
        const std::string storage = out.path().string() + "/" + name;
        downloader->createDownloadFileTask(server.url("/flaky/" + name), storage, name + "1");
        ASSERT_TRUE(waitFor(name + "1"));
        ASSERT_EQ(results[name + "1"].code, DownloadTask::ERROR_BACK_END) << route;
        ASSERT_EQ(test::readFile(storage + ".tmp"), before.substr(0, before.size() / 2)) << route;

        root.write(name, after);
        downloader->createDownloadFileTask(server.url(route + name), storage, name + "2");
        ASSERT_TRUE(waitFor(name + "2"));
        EXPECT_EQ(results[name + "2"].code, 0) << route << results[name + "2"].message;
        EXPECT_TRUE(test::readFile(storage) == after) << route << ": the file is not the new version";
        // Half of the old version was already on disk, and giving it up must not show as a drop in
        // the reported progress.
        EXPECT_FALSE(results[name + "2"].progressWentBack) << route;
        EXPECT_FALSE(test::pathExists(storage + ".tmp")) << route;
        EXPECT_FALSE(test::pathExists(storage + ".tmp.validator")) << route;
    }
}

TEST_F(DownloaderTest, AnAnswerLongerThanTheTaskLimitFails) {
    DownloaderHints hints;
    hints.maxDataTaskBytes = 100000;
    hints.maxFileTaskBytes = 200000;
    auto downloader = makeDownloader(hints);
    LoopbackServer server(root.path().string());
    struct Case {
        const char* id;
        const char* path;
        bool fileTask;
        int64_t succeedsWithBytes;  // -1: fails over the limit
        uint64_t ownBound = 0;      // the task's own, below the hints' (0: none)
    };
    // The cases around a bound show that it is inclusive: 100000 bytes succeed and 100001 fail,
    // whether the size is announced or not. The endless cases can end only if the task is cut off
    // while data is still arriving.
    const Case cases[] = {
        {"dataEndless", "/zeros", false, -1},
        {"dataAnnounced", "/zeros?bytes=100001&announce=1", false, -1},
        {"dataUnannounced", "/zeros?bytes=100001", false, -1},
        {"dataAtLimit", "/zeros?bytes=100000", false, 100000},
        {"fileEndless", "/zeros", true, -1},
        {"fileEndlessErrorPage", "/zeros?status=500", true, -1},
        {"fileAnnounced", "/zeros?bytes=300000&announce=1", true, -1},
        {"fileAtLimit", "/zeros?bytes=200000&announce=1", true, 200000},
        {"dataOwnBound", "/zeros", false, -1, 5000},
        {"dataAtOwnBound", "/zeros?bytes=5000", false, 5000, 5000},
        {"fileOwnBound", "/zeros", true, -1, 5000},
        {"fileOwnBoundAnnounced", "/zeros?bytes=5001&announce=1", true, -1, 5000},
        {"fileAtOwnBound", "/zeros?bytes=5000&announce=1", true, 5000, 5000},
        {"fileOwnBoundAboveTheHints", "/zeros", true, -1, uint64_t{1} << 40},
    };
    for (const auto& c : cases) {
        const std::string storage = out.path().string() + "/" + c.id;
        if (c.fileTask) {
            downloader->createDownloadFileTask(server.url(c.path), storage, c.id, c.ownBound);
        } else {
            downloader->createDownloadDataTask(server.url(c.path), c.id, c.ownBound);
        }
    }
    for (const auto& c : cases) {
        ASSERT_TRUE(waitFor(c.id)) << c.id;
        const Result& result = results[c.id];
        const std::string storage = out.path().string() + "/" + c.id;
        if (c.succeedsWithBytes >= 0) {
            EXPECT_EQ(result.code, 0) << c.id << result.message;
            const size_t size = c.fileTask ? test::readFile(storage).size() : result.data.size();
            EXPECT_EQ(size, static_cast<size_t>(c.succeedsWithBytes)) << c.id;
            continue;
        }
        const uint64_t hinted = c.fileTask ? hints.maxFileTaskBytes : hints.maxDataTaskBytes;
        // A task's own bound can lower the hinted limit but not raise it: 5000 against 200000
        // gives 5000, while 1 << 40 against 200000 gives 200000.
        const uint64_t limit = c.ownBound != 0 ? std::min(c.ownBound, hinted) : hinted;
        // This holds for the endless error page too: the limit is reported, not the status 500.
        EXPECT_EQ(result.code, DownloadTask::ERROR_BACK_END) << c.id;
        EXPECT_EQ(result.internalCode, 63) << c.id;  // the library's "file size exceeded"
        EXPECT_EQ(result.message, "Downloader: the answer of " + server.url(c.path) +
                                      " is refused: larger than the limit of " + std::to_string(limit) + " bytes")
            << c.id;
        EXPECT_TRUE(result.data.empty()) << c.id;
        EXPECT_FALSE(test::pathExists(storage)) << c.id;
        // Unlike after a broken connection, the partial file is not kept when the limit ends the
        // task.
        EXPECT_FALSE(test::pathExists(storage + ".tmp")) << c.id;
    }
    // The defaults: a data task holds as much as a script request's answer.
    EXPECT_EQ(DownloaderHints{}.maxDataTaskBytes, uint64_t{64} << 20);
    EXPECT_EQ(DownloaderHints{}.maxFileTaskBytes, uint64_t{1} << 30);
}

TEST_F(DownloaderTest, DestroyingCancelsKeepsThePartialFileAndReportsNothing) {
    const std::string body = randomBytes(1 << 20, 3);
    root.write("big.bin", body);
    LoopbackServer server(root.path().string());
    const std::string storage = out.path().string() + "/big.bin";
    {
        // The block destroys the downloader while the 1500 ms task is expected to be still
        // running; waiting for the flaky one first makes sure that a partial file exists by then.
        auto downloader = makeDownloader();
        downloader->createDownloadFileTask(server.url("/slow?ms=1500"), out.path().string() + "/slow.bin", "slow");
        downloader->createDownloadFileTask(server.url("/flaky/big.bin"), storage, "flaky");
        ASSERT_TRUE(waitFor("flaky"));
    }
    // Pumping on gives a callback queued before or during the destruction the chance to run; a
    // code that is still 1 shows that none did.
    test::pumpFor(scheduler, 0.3);
    EXPECT_EQ(results["slow"].code, 1);
    EXPECT_FALSE(test::pathExists(out.path().string() + "/slow.bin"));
    EXPECT_TRUE(test::pathExists(storage + ".tmp"));
    auto downloader = makeDownloader();
    // The kept file holds the first half of the same body, 524288 bytes, and a new downloader must
    // be able to finish from that state.
    downloader->createDownloadFileTask(server.url("/files/big.bin"), storage, "again");
    ASSERT_TRUE(waitFor("again"));
    EXPECT_EQ(test::readFile(storage), body);
}

// A transfer counts as unfinished until its finish is queued for the main
// thread (before any tick delivers it), or until its downloader cancels it,
// running or still waiting for a slot.
TEST_F(DownloaderTest, TransfersCountAsUnfinishedUntilTheirFinishIsQueuedOrTheyAreCancelled) {
    root.write("asset.bin", randomBytes(20000, 4));
    LoopbackServer server(root.path().string());
    // Waits without pumping the scheduler, which lets the checks below see finishes that are
    // queued but not delivered. The 30-second deadline keeps a transfer that never ends from
    // hanging the test.
    const auto settled = [] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Downloader::unfinishedTransfers() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return Downloader::unfinishedTransfers() == 0;
    };
    // The count is static and not tied to one downloader, so a transfer left running by an earlier
    // test would spoil the numbers below.
    ASSERT_EQ(Downloader::unfinishedTransfers(), 0);
    auto downloader = makeDownloader();
    downloader->createDownloadDataTask(server.url("/files/asset.bin"), "data");
    downloader->createDownloadFileTask(server.url("/slow?ms=100"), out.path().string() + "/slow.bin", "file");
    EXPECT_EQ(Downloader::unfinishedTransfers(), 2);
    ASSERT_TRUE(settled());
    // One finish for each of the two tasks; the check is a lower bound because progress reports
    // may be queued as well.
    EXPECT_GE(scheduler.pendingEngineThreadFunctionCount(), 2u);
    EXPECT_TRUE(finished.empty());
    ASSERT_TRUE(waitFor("data"));
    ASSERT_TRUE(waitFor("file"));

    DownloaderHints oneAtATime;
    // With one slot, the first task holds it for 1500 ms and the second has to wait, so the count
    // of 2 below covers one running and one waiting transfer.
    oneAtATime.countOfMaxProcessingTasks = 1;
    auto cancelled = makeDownloader(oneAtATime);
    cancelled->createDownloadFileTask(server.url("/slow?ms=1500"), out.path().string() + "/a.bin", "running");
    cancelled->createDownloadDataTask(server.url("/files/asset.bin"), "waiting");
    EXPECT_EQ(Downloader::unfinishedTransfers(), 2);
    // The count is read right after the reset, so the destruction itself has to take both
    // transfers off it, without any pumping.
    cancelled.reset();
    EXPECT_EQ(Downloader::unfinishedTransfers(), 0);
}

TEST_F(DownloaderTest, RelativeStoragePathsLandInTheDocumentsFolder) {
    root.write("small.txt", "hello");
    LoopbackServer server(root.path().string());
    auto downloader = makeDownloader();
    downloader->createDownloadFileTask(server.url("/files/small.txt"), "downloads/small.txt", "relative");
    downloader->createDownloadFileTask(server.url("/files/small.txt"), "file:///tmp/small.txt", "fileUrl");
    ASSERT_TRUE(waitFor("relative"));
    ASSERT_TRUE(waitFor("fileUrl"));
    EXPECT_EQ(results["relative"].code, 0);
    std::string documents = PlatformFolders::getDocumentsFolder();
    // Adds the separator only if the folder lacks it. Calling back() needs a string that is not
    // empty, so this relies on a documents folder having been found.
    if (documents.back() != '/') {
        documents += '/';
    }
    EXPECT_EQ(test::readFile(documents + "downloads/small.txt"), "hello");
    EXPECT_EQ(results["fileUrl"].code, DownloadTask::ERROR_FILE_OPERATION);
}

}  // namespace
}  // namespace stage2d::network
