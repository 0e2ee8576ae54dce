#include "network/AssetsManager.h"
#include "NetworkTestSupport.h"
#include "ZipWriter.h"
#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "foundation/base/Log.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace stage2d::extension {
namespace {

using test::LoopbackServer;
using test::ScratchFolder;

class PackageUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSearchPaths = FileUtils::getInstance()->getSearchPaths();
        setEngineThreadScheduler(&scheduler);
        server = std::make_unique<LoopbackServer>(served.path().string());
        storage = storageParent.path().string() + "/pkg";
    }
    void TearDown() override {
        setEngineThreadScheduler(nullptr);
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    AssetsManager* make(const std::string& package, const std::string& version) {
        return AssetsManager::create(
            server->url(package).c_str(), server->url(version).c_str(), storage.c_str(),
            [this](int code) { errors.push_back(code); }, [this](int percent) { progress.push_back(percent); },
            [this] { ++successes; });
    }

    bool settle(size_t outcomes) {
        return test::pumpUntil(scheduler, [&] { return errors.size() + successes == outcomes; });
    }

    Scheduler scheduler;
    ScratchFolder served;
    ScratchFolder storageParent;
    std::unique_ptr<LoopbackServer> server;
    std::string storage;
    std::vector<int> errors;
    std::vector<int> progress;
    int successes = 0;
    std::vector<std::string> savedSearchPaths;
};

TEST_F(PackageUpdaterTest, DownloadsExtractsRecordsAndSkipsAnUnchangedVersion) {
    served.write("version.txt", "2\n");
    ASSERT_TRUE(
        test::writeZip(served.path().string() + "/package.ZIP", {{"sub/deep/x.txt", std::string(200000, 'x')}}));
    AssetsManager* updater = make("/files/package.ZIP", "/files/version.txt");
    updater->retain();
    updater->deleteVersion();
    EXPECT_EQ(updater->getStoragePath(), storage + "/");
    ASSERT_TRUE(updater->checkUpdate());
    EXPECT_FALSE(updater->checkUpdate());
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(updater->getVersion(), "2\n");
    EXPECT_EQ(test::readFile(storage + "/sub/deep/x.txt"), std::string(200000, 'x'));
    EXPECT_FALSE(test::pathExists(storage + "/" + AssetsManager::TEMP_PACKAGE_FILE_NAME));
    EXPECT_FALSE(test::pathExists(storage + "/" + AssetsManager::STAGING_FOLDER_NAME));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths().front(), storage + "/");

    // The same version again: no download, the folder goes first once more.
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return updater->checkUpdate(); }));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(errors, std::vector<int>{static_cast<int>(AssetsManager::ErrorCode::NO_NEW_VERSION)});
    const auto paths = FileUtils::getInstance()->getSearchPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), storage + "/"), 2);

    // After deleteVersion the package comes again.
    updater->deleteVersion();
    ASSERT_TRUE(updater->checkUpdate());
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(successes, 2);
    updater->release();
}

// The version is kept in the preferences, which are rewritten whole at each
// flush: a body past the bound is no version and stores nothing.
TEST_F(PackageUpdaterTest, AVersionPastTheBoundIsRefusedAndStoresNothing) {
    static std::mutex mutex;
    static int refusals = 0;
    setLogRelay([](const char* line) {
        std::lock_guard<std::mutex> lock(mutex);
        refusals += std::string(line).find("is refused") != std::string::npos;
    });
    ASSERT_TRUE(test::writeZip(served.path().string() + "/package.zip", {{"x.txt", "x"}}));
    struct Case {
        std::size_t length;
        bool accepted;
    };
    for (const Case c : {Case{AssetsManager::kMaxVersionBytes + 1, false}, Case{AssetsManager::kMaxVersionBytes, true},
                         Case{64 << 10, false}}) {
        SCOPED_TRACE(c.length);
        errors.clear();
        successes = 0;
        const std::string version(c.length, 'v');
        served.write("long-version.txt", version);
        AssetsManager* updater = make("/files/package.zip", "/files/long-version.txt");
        updater->retain();
        updater->deleteVersion();
        const int refusedBefore = refusals;
        ASSERT_TRUE(updater->checkUpdate());
        ASSERT_TRUE(settle(1));
        if (c.accepted) {
            EXPECT_EQ(successes, 1);
            EXPECT_EQ(updater->getVersion(), version);
            EXPECT_EQ(refusals, refusedBefore);
        } else {
            EXPECT_EQ(errors, std::vector<int>{static_cast<int>(AssetsManager::ErrorCode::NETWORK_ERROR)});
            EXPECT_EQ(updater->getVersion(), "");
            EXPECT_EQ(refusals, refusedBefore + 1);
            // The run is over: another check may start at once.
            EXPECT_TRUE(updater->checkUpdate());
            ASSERT_TRUE(settle(2));
        }
        updater->deleteVersion();
        updater->release();
    }
    setLogRelay(nullptr);
}

TEST_F(PackageUpdaterTest, ErrorsAreReportedByKind) {
    struct Case {
        const char* name;
        const char* package;
        const char* version;
        AssetsManager::ErrorCode code;
    };
    served.write("v.txt", "3");
    served.write("broken.zip", "not an archive");
    ASSERT_TRUE(test::writeZip(served.path().string() + "/evil.zip", {{"ok.txt", "ok"}, {"../escape.txt", "bad"}}));
    // A few megabytes that inflate to 600 MiB, past the extraction budget.
    ASSERT_TRUE(test::writeZeroFilledZip(served.path().string() + "/bomb.zip",
                                         {{"a.bin", uint64_t{300} << 20}, {"b.bin", uint64_t{300} << 20}}));
    const Case cases[] = {
        {"missing version file", "/files/p.zip", "/status/404", AssetsManager::ErrorCode::NETWORK_ERROR},
        {"missing package", "/files/none.zip", "/files/v.txt", AssetsManager::ErrorCode::NETWORK_ERROR},
        {"not an archive", "/files/broken.zip", "/files/v.txt", AssetsManager::ErrorCode::EXTRACT_ERROR},
        {"entry climbing out", "/files/evil.zip", "/files/v.txt", AssetsManager::ErrorCode::EXTRACT_ERROR},
        {"over the extraction budget", "/files/bomb.zip", "/files/v.txt", AssetsManager::ErrorCode::EXTRACT_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        AssetsManager* updater = make(c.package, c.version);
        updater->retain();
        updater->deleteVersion();
        ASSERT_TRUE(updater->checkUpdate());
        ASSERT_TRUE(settle(1));
        EXPECT_EQ(errors, std::vector<int>{static_cast<int>(c.code)});
        EXPECT_EQ(updater->getVersion(), "");
        if (c.code == AssetsManager::ErrorCode::EXTRACT_ERROR) {
            EXPECT_TRUE(test::pathExists(storage + "/" + AssetsManager::TEMP_PACKAGE_FILE_NAME));
        }
        updater->release();
    }
    EXPECT_FALSE(test::pathExists(storageParent.path().string() + "/escape.txt"));
    EXPECT_FALSE(test::pathExists(storage + "/a.bin"));
    // A package URL that is no ZIP ends the run silently.
    errors.clear();
    AssetsManager* silent = make("/files/v.txt", "/files/v.txt");
    silent->retain();
    silent->deleteVersion();
    ASSERT_TRUE(silent->checkUpdate());
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return silent->checkUpdate(); }));
    silent->release();
}

TEST_F(PackageUpdaterTest, ARefusedOrBrokenPackageLeavesTheInstalledFilesAsTheyWere) {
    ScratchFolder made;
    auto package = [&](const std::vector<std::pair<std::string, std::string>>& entries) {
        const std::string path = made.path().string() + "/package.zip";
        EXPECT_TRUE(test::writeZip(path, entries));
        return test::readFile(path);
    };
    const std::string installed = package({{"keep.txt", "v1"}, {"sub/x.txt", "v1"}});
    // Entries that would replace both files, before one that is refused.
    const std::string refused =
        package({{"keep.txt", "v2"}, {"sub/x.txt", "v2"}, {"new.txt", "v2"}, {"../escape.txt", "v2"}});
    // The same, but the last entry's data is damaged.
    std::string broken = package(
        {{"keep.txt", "v2"}, {"sub/x.txt", "v2"}, {"new.txt", "v2"}, {"last.bin", std::string(3000, 'a') + "0123"}});
    const auto last = broken.find("last.bin");
    ASSERT_NE(last, std::string::npos);
    broken[last + 8 + 4] ^= 0x55;  // inside the deflated data after the local header
    // A file of the package stands where an installed folder is.
    const std::string clash = package({{"keep.txt", "v2"}, {"new.txt", "v2"}, {"sub", "a file"}});

    served.write("package.zip", installed);
    served.write("v.txt", "1");
    AssetsManager* updater = make("/files/package.zip", "/files/v.txt");
    updater->retain();
    updater->deleteVersion();
    ASSERT_TRUE(updater->checkUpdate());
    ASSERT_TRUE(settle(1));
    ASSERT_EQ(successes, 1);

    served.write("v.txt", "2");
    const std::pair<const char*, const std::string*> cases[] = {
        {"refused", &refused}, {"broken", &broken}, {"clash", &clash}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        errors.clear();
        served.write("package.zip", *bytes);
        ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return updater->checkUpdate(); }));
        ASSERT_TRUE(settle(2));
        EXPECT_EQ(errors, std::vector<int>{static_cast<int>(AssetsManager::ErrorCode::EXTRACT_ERROR)});
        EXPECT_EQ(updater->getVersion(), "1");
        EXPECT_EQ(test::readFile(storage + "/keep.txt"), "v1");
        EXPECT_EQ(test::readFile(storage + "/sub/x.txt"), "v1");
        EXPECT_FALSE(test::pathExists(storage + "/new.txt"));
        EXPECT_FALSE(test::pathExists(storage + "/" + AssetsManager::STAGING_FOLDER_NAME));
    }
    EXPECT_FALSE(test::pathExists(storageParent.path().string() + "/escape.txt"));
    updater->release();
}

TEST_F(PackageUpdaterTest, AVersionFileOverTheDataTaskLimitIsANetworkError) {
    // An answer without a length that goes one byte past the limit that data
    // tasks keep in memory (an endless one is stopped at the same point).
    ASSERT_TRUE(test::writeZip(served.path().string() + "/package.zip", {{"a.txt", "a"}}));
    AssetsManager* updater = make("/files/package.zip", "/zeros?bytes=" + std::to_string((64 << 20) + 1));
    updater->retain();
    updater->deleteVersion();
    ASSERT_TRUE(updater->checkUpdate());
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(errors, std::vector<int>{static_cast<int>(AssetsManager::ErrorCode::NETWORK_ERROR)});
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(test::pathExists(storage + "/a.txt"));
    updater->release();
}

// The version is fetched within its own bound rather than the data tasks'
// 64 MiB: an endless answer stops there, with one log line that names it.
TEST_F(PackageUpdaterTest, AnEndlessVersionStopsAtTheVersionsBound) {
    static std::mutex mutex;
    static std::vector<std::string> lines;
    setLogRelay([](const char* line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
    });
    AssetsManager* updater = make("/files/package.zip", "/zeros");
    updater->retain();
    updater->deleteVersion();
    ASSERT_TRUE(updater->checkUpdate());
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(errors, std::vector<int>{static_cast<int>(AssetsManager::ErrorCode::NETWORK_ERROR)});
    setLogRelay(nullptr);
    const std::string bound = "limit of " + std::to_string(AssetsManager::kMaxVersionBytes) + " bytes";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(bound) != std::string::npos; }),
              1);
    updater->release();
}

// The updater deletes only the delegate create made; a delegate set from
// outside stays its owner's, and destroying the updater while its extraction
// runs is safe.
TEST_F(PackageUpdaterTest, ForeignDelegatesAreNotDeletedAndDestructionMidExtractionIsSafe) {
    struct Recording : AssetsManagerDelegateProtocol {
        int calls = 0;
        void onError(int) override { ++calls; }
        void onSuccess() override { ++calls; }
    } foreign;
    std::string big;
    for (int i = 0; i < 40; ++i) {
        big += std::to_string(i * 7919) + std::string(50000, static_cast<char>('a' + i % 26));
    }
    storageParent.write("pkg/placeholder", "");
    ASSERT_TRUE(test::writeZip(storage + "/" + AssetsManager::TEMP_PACKAGE_FILE_NAME, {{"big.txt", big}}));
    {
        auto* updater = new AssetsManager(server->url("/files/p.zip").c_str(), "", storage.c_str());
        updater->setDelegate(&foreign);
        updater->downloadAndUncompress();
        updater->release();
    }
    // The extraction has ended once the pool's worker has run what comes after
    // it, and its outcome has been delivered (or dropped) once the engine
    // thread has nothing more queued after a tick.
    std::promise<void> extracted;
    AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr,
                                          [&extracted] { extracted.set_value(); });
    extracted.get_future().wait();
    do {
        scheduler.update(0.001f);
    } while (scheduler.pendingEngineThreadFunctionCount() > 0);
    EXPECT_EQ(foreign.calls, 0);
    AssetsManager* owned = make("/files/p.zip", "/files/v.txt");
    owned->setDelegate(&foreign);
    owned->retain();
    owned->release();
}

// The scheduler open when the extraction starts may be replaced and freed
// before it ends (a script's setScheduler): the outcome reaches the one open
// then. The pool's worker is held at a gate until the first has gone.
TEST_F(PackageUpdaterTest, AnExtractionEndsOnTheSchedulerOpenWhenItFinishes) {
    storageParent.write("pkg/placeholder", "");
    ASSERT_TRUE(test::writeZip(storage + "/" + AssetsManager::TEMP_PACKAGE_FILE_NAME, {{"a.txt", "extracted"}}));
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr,
                                          [opened] { opened.wait(); });
    auto* first = new Scheduler();
    setEngineThreadScheduler(first);
    AssetsManager* updater = make("/files/p.zip", "/files/v.txt");
    updater->retain();
    updater->downloadAndUncompress();
    setEngineThreadScheduler(&scheduler);
    first->release();
    gate.set_value();
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(test::readFile(storage + "/a.txt"), "extracted");
    updater->release();
}

// A delegate that lets go of the updater's last reference from its handler,
// as a script handler does that takes the updater out of the scene: the
// updater's callback goes on with nothing freed under it, and the delegate
// hears nothing more.
TEST_F(PackageUpdaterTest, ADelegateMayLetGoOfTheUpdaterFromAnyReport) {
    enum class Report { ERROR, PROGRESS, SUCCESS };
    struct LettingGo : AssetsManagerDelegateProtocol {
        Report releasesOn = Report::ERROR;
        AssetsManager* updater = nullptr;
        std::vector<int> errors;
        int reportsAfter = 0;
        void letGoOn(Report report) {
            if (updater == nullptr) {
                ++reportsAfter;
            } else if (report == releasesOn) {
                AssetsManager* last = updater;
                updater = nullptr;
                last->release();
            }
        }
        void onError(int code) override {
            errors.push_back(code);
            letGoOn(Report::ERROR);
        }
        void onProgress(int) override { letGoOn(Report::PROGRESS); }
        void onSuccess() override { letGoOn(Report::SUCCESS); }
    };
    struct Case {
        const char* name;
        const char* package;
        const char* version;
        Report releasesOn;
        std::vector<int> errors;
    };
    served.write("version.txt", "2\n");
    served.write("broken.zip", "not an archive");
    ASSERT_TRUE(test::writeZip(served.path().string() + "/package.zip", {{"x.txt", std::string(300000, 'x')}}));
    const int noNewVersion = static_cast<int>(AssetsManager::ErrorCode::NO_NEW_VERSION);
    const int network = static_cast<int>(AssetsManager::ErrorCode::NETWORK_ERROR);
    const int extract = static_cast<int>(AssetsManager::ErrorCode::EXTRACT_ERROR);
    // In order: the installation leaves the version that the next case finds.
    const Case cases[] = {
        {"progress", "/files/package.zip", "/files/version.txt", Report::PROGRESS, {}},
        {"installed", "/files/package.zip", "/files/version.txt", Report::SUCCESS, {}},
        {"no new version", "/files/package.zip", "/files/version.txt", Report::ERROR, {noNewVersion}},
        {"missing version file", "/files/package.zip", "/status/404", Report::ERROR, {network}},
        {"not an archive", "/files/broken.zip", "/files/version.txt", Report::ERROR, {extract}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LettingGo delegate;
        delegate.releasesOn = c.releasesOn;
        delegate.updater =
            new AssetsManager(server->url(c.package).c_str(), server->url(c.version).c_str(), storage.c_str());
        delegate.updater->setDelegate(&delegate);
        if (c.releasesOn != Report::ERROR || c.errors != std::vector<int>{noNewVersion}) {
            delegate.updater->deleteVersion();
        }
        ASSERT_TRUE(delegate.updater->checkUpdate());
        ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return delegate.updater == nullptr; }));
        EXPECT_EQ(delegate.errors, c.errors);
        EXPECT_EQ(delegate.reportsAfter, 0);
    }
}

// A delegate kept as the updater's user object (as script delegates are)
// stops being called once that user object is replaced and freed.
TEST_F(PackageUpdaterTest, ADelegateHeldAsTheUserObjectIsDroppedWithIt) {
    struct RefDelegate : Ref, AssetsManagerDelegateProtocol {};
    auto* updater = new AssetsManager(nullptr, nullptr, storage.c_str());
    auto* held = new RefDelegate();
    updater->setUserObject(held);
    updater->setDelegate(held);
    held->release();
    RefDelegate plain;
    updater->setUserObject(Node::create());  // the holder is released
    EXPECT_EQ(updater->getDelegate(), nullptr);

    // A delegate owned elsewhere is not the user object and stays.
    updater->setDelegate(&plain);
    updater->setUserObject(nullptr);
    EXPECT_EQ(updater->getDelegate(), &plain);
    updater->release();
}

}  // namespace
}  // namespace stage2d::extension
