#include "network/AssetsManagerEx.h"
#include "NetworkTestSupport.h"
#include "ZipWriter.h"
#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "foundation/base/Log.h"
#include "network/DiskSync.h"
#include "network/EventDispatchHook.h"
#include "network/EventListenerAssetsManagerEx.h"
#include "network/FolderRemoval.h"
#include "network/FolderSwap.h"
#include "platform/FileUtils.h"
#include "support/JoinedText.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace stage2d::extension {
namespace {

namespace fs = std::filesystem;
using Code = EventAssetsManagerEx::EventCode;
using test::LoopbackServer;
using test::ScratchFolder;

struct Recorded {
    Code code;
    std::string assetId;
    std::string message;
    int errorCode;
};

std::vector<std::string> folderNames(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until the task pool's file worker has done what it was given (the
// manager writes its record there).
void drainFileWorker() {
    std::promise<void> drained;
    AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr,
                                          [&drained] { drained.set_value(); });
    drained.get_future().wait();
}

class HotUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSearchPaths = FileUtils::getInstance()->getSearchPaths();
        setEngineThreadScheduler(&scheduler);
        network::setEventDispatchFunction([this](EventCustom* event) {
            auto* update = dynamic_cast<EventAssetsManagerEx*>(event);
            ASSERT_NE(update, nullptr);
            events.push_back(
                {update->getEventCode(), update->getAssetId(), update->getMessage(), update->getCURLECode()});
            for (EventListener* listener : listeners) {
                if (listener->getListenerID() == event->getEventName() && listener->checkAvailable()) {
                    listener->getOnEvent()(event);
                }
            }
            if (onEvent) {
                onEvent(update);
            }
        });
        server = std::make_unique<LoopbackServer>(serverRoot.path().string());
        storage = storageParent.path().string() + "/update/";
    }

    void TearDown() override {
        network::setEventDispatchFunction(nullptr);
        setEngineThreadScheduler(nullptr);
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    // The application's manifest: version 1.0 with a.txt and keep.txt.
    std::string writeAppManifest(const std::string& extra = "") {
        return app.write("project.manifest",
                         R"({"version": "1.0", "packageUrl": ")" + server->url("/files/v1") +
                             R"(", "remoteVersionUrl": ")" + server->url("/files/version.manifest") +
                             R"(", "remoteManifestUrl": ")" + server->url("/files/project.manifest") +
                             R"(", "assets": {"a.txt": {"md5": "a-1.0"}, "keep.txt": {"md5": "k"}})" + extra + "}");
    }

    void serveRemote(const std::string& version, const std::string& package, const std::string& assets,
                     const std::string& extra = "") {
        serverRoot.write("version.manifest", R"({"version": ")" + version + R"(", "remoteManifestUrl": ")" +
                                                 server->url("/files/project.manifest") + R"("})");
        serverRoot.write("project.manifest",
                         R"({"version": ")" + version + R"(", "remoteVersionUrl": ")" +
                             server->url("/files/version.manifest") + R"(", "remoteManifestUrl": ")" +
                             server->url("/files/project.manifest") + R"(", "packageUrl": ")" + server->url(package) +
                             R"(", "assets": {)" + assets + "}" + extra + "}");
    }

    bool waitForCode(Code code) {
        return test::pumpUntil(scheduler, [&] {
            return std::any_of(events.begin(), events.end(), [&](const Recorded& r) { return r.code == code; });
        });
    }
    bool has(Code code, const std::string& assetId = "*") const {
        return std::any_of(events.begin(), events.end(), [&](const Recorded& r) {
            return r.code == code && (assetId == "*" || r.assetId == assetId);
        });
    }
    // Ticks until the file worker has done what it was given and the engine
    // thread has nothing more queued after a tick: what the manager had set
    // going by then has reached the listeners. Transfers still running are not
    // waited for: settle where none should run (after the last event, or once
    // the manager has gone).
    void settle() {
        constexpr int kMaxTicks = 100000;  // a chain of work without end fails the test
        for (int tick = 0; tick < kMaxTicks; ++tick) {
            drainFileWorker();
            scheduler.update(0.001f);
            if (scheduler.pendingEngineThreadFunctionCount() == 0) return;
        }
        ADD_FAILURE() << "the engine thread never ran out of queued work";
    }
    std::vector<Code> codesWithoutProgress() const {
        std::vector<Code> codes;
        for (const auto& r : events) {
            if (r.code != Code::PROGRESS) {
                codes.push_back(r.code);
            }
        }
        return codes;
    }

    Scheduler scheduler;
    ScratchFolder app;
    ScratchFolder serverRoot;
    ScratchFolder storageParent;
    std::unique_ptr<LoopbackServer> server;
    std::string storage;
    std::vector<Recorded> events;
    std::vector<EventListener*> listeners;
    std::function<void(EventAssetsManagerEx*)> onEvent;
    std::vector<std::string> savedSearchPaths;
};

TEST_F(HotUpdateTest, UpdateDownloadsExtractsAndInstalls) {
    writeAppManifest();
    serverRoot.write("pkg/a.txt", "new a");
    serverRoot.write("pkg/dir/b.txt", "b");
    ASSERT_TRUE(test::writeZip(serverRoot.path().string() + "/pkg/pack.zip",
                               {{"res/", ""}, {"res/c.txt", "c"}, {"res/sub/d.txt", "d"}}));
    serveRemote("1.1", "/files/pkg",
                R"("a.txt": {"md5": "a-1.1"}, "keep.txt": {"md5": "k"}, "dir/b.txt": {"md5": "b-1.1"},
                   "pack.zip": {"compressed": true})",
                R"(, "searchPaths": ["res"])");

    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(waitForCode(Code::UPDATE_FINISHED)) << [&] {
        std::string text;
        for (const auto& r : events)
            text += std::to_string(static_cast<int>(r.code)) + " " + r.assetId + " " + r.message + "\n";
        return text;
    }();
    EXPECT_EQ(manager->getState(), AssetsManagerEx::State::UP_TO_DATE);
    const auto codes = codesWithoutProgress();
    ASSERT_GE(codes.size(), 5u);
    EXPECT_EQ(codes.front(), Code::NEW_VERSION_FOUND);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), Code::ASSET_UPDATED), 3);
    EXPECT_EQ(codes.back(), Code::UPDATE_FINISHED);
    EXPECT_TRUE(has(Code::PROGRESS, "@version"));
    EXPECT_TRUE(has(Code::ASSET_UPDATED, "pack.zip"));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Recorded& r) {
        return r.message == "Start to update 3 files from remote package.";
    }));

    EXPECT_EQ(test::readFile(storage + "a.txt"), "new a");
    EXPECT_EQ(test::readFile(storage + "dir/b.txt"), "b");
    EXPECT_EQ(test::readFile(storage + "res/c.txt"), "c");
    EXPECT_EQ(test::readFile(storage + "res/sub/d.txt"), "d");
    EXPECT_FALSE(test::pathExists(storage + "pack.zip"));
    EXPECT_FALSE(test::pathExists(storageParent.path().string() + "/update_temp"));
    EXPECT_TRUE(test::pathExists(storage + "project.manifest"));
    EXPECT_EQ(manager->getRemoteManifest(), nullptr);
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.1");
    EXPECT_EQ(manager->localPathOf("dir/b.txt"), storage + "dir/b.txt");
    const auto paths = FileUtils::getInstance()->getSearchPaths();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], storage + "res/");
    EXPECT_EQ(paths[1], storage);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), storage + "res/"), 1);
    manager->release();

    // The next start uses the installed set and finds nothing newer.
    events.clear();
    FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    auto* restarted = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "1.1");
    restarted->checkUpdate();
    ASSERT_TRUE(waitForCode(Code::ALREADY_UP_TO_DATE));
    restarted->checkUpdate();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Recorded& r) { return r.code == Code::ALREADY_UP_TO_DATE; }),
              2);
    restarted->release();

    // An application whose own manifest is as new wipes the installed set.
    writeAppManifest();
    app.write("project.manifest", test::readFile(app.path().string() + "/project.manifest").replace(13, 3, "1.1"));
    auto* upgraded = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    EXPECT_EQ(upgraded->getLocalManifest()->getRoot(), app.path().string() + "/");
    EXPECT_FALSE(test::pathExists(storage + "a.txt"));
    upgraded->release();
}

// The scheduler open when an archive's extraction starts may be replaced and
// freed before it ends (a script's setScheduler): the outcome reaches the one
// open then. The pool's worker is held at a gate until the first has gone;
// the verify callback runs in the same engine-thread call that starts the
// extraction.
TEST_F(HotUpdateTest, AnExtractionEndsOnTheSchedulerOpenWhenItFinishes) {
    writeAppManifest();
    serverRoot.makeFolder("pkg");
    ASSERT_TRUE(test::writeZip(serverRoot.path().string() + "/pkg/pack.zip", {{"c.txt", "c"}}));
    serveRemote("1.1", "/files/pkg", R"("pack.zip": {"compressed": true})");
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr,
                                          [opened] { opened.wait(); });
    auto* first = new Scheduler();
    setEngineThreadScheduler(first);
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    bool verified = false;
    manager->setVerifyCallback([&verified](const std::string&, Manifest::AssetEntry) { return verified = true; });
    manager->update();
    const bool extracting = test::pumpUntil(*first, [&] { return verified; });
    setEngineThreadScheduler(&scheduler);
    first->release();
    gate.set_value();
    ASSERT_TRUE(extracting);
    ASSERT_TRUE(waitForCode(Code::UPDATE_FINISHED));
    EXPECT_TRUE(has(Code::ASSET_UPDATED, "pack.zip"));
    EXPECT_EQ(test::readFile(storage + "c.txt"), "c");
    manager->release();
}

TEST_F(HotUpdateTest, EachFailureRaisesItsOwnEvent) {
    struct Case {
        const char* name;
        bool appManifest;
        std::string appExtra;  // replaces the URLs when set
        std::string remoteManifest;
        std::vector<Code> expected;
        AssetsManagerEx::State state;
    };
    const std::vector<Case> cases = {
        {"no local manifest", false, "", "", {Code::LOCAL_MANIFEST_MISSING}, AssetsManagerEx::State::IDLE},
        {"no manifest URL", true, "none", "", {Code::MANIFEST_DOWNLOAD_FAILED}, AssetsManagerEx::State::IDLE},
        {"manifest 404", true, "404", "", {Code::MANIFEST_DOWNLOAD_FAILED}, AssetsManagerEx::State::FAILED},
        {"unparsable manifest",
         true,
         "",
         "{\"version\": ",
         {Code::MANIFEST_PARSE_FAILED},
         AssetsManagerEx::State::IDLE},
        {"same version",
         true,
         "",
         "{\"version\": \"1.0\"}",
         {Code::ALREADY_UP_TO_DATE},
         AssetsManagerEx::State::UP_TO_DATE},
        {"newer version",
         true,
         "",
         "{\"version\": \"2.0\"}",
         {Code::NEW_VERSION_FOUND},
         AssetsManagerEx::State::UPDATE_AVAILABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        ScratchFolder appFolder;
        std::string manifestPath = appFolder.path().string() + "/project.manifest";
        if (c.appManifest) {
            std::string url = server->url("/files/project.manifest");
            if (c.appExtra == "404") {
                url = server->url("/status/404");
            }
            appFolder.write("project.manifest",
                            R"({"version": "1.0")" +
                                (c.appExtra == "none" ? std::string() : R"(, "remoteManifestUrl": ")" + url + "\"") +
                                "}");
        }
        serverRoot.write("project.manifest", c.remoteManifest);
        const std::string where = storageParent.path().string() + "/" + std::to_string(&c - cases.data()) + "/";
        auto* manager = new AssetsManagerEx(manifestPath, where);
        events.clear();  // what construction raised reaches no listener in practice
        manager->checkUpdate();
        test::pumpUntil(
            scheduler, [&] { return !codesWithoutProgress().empty(); }, 10);
        EXPECT_EQ(codesWithoutProgress(), c.expected);
        EXPECT_EQ(manager->getState(), c.state);
        if (c.appExtra == "404") {
            EXPECT_TRUE(has(Code::MANIFEST_DOWNLOAD_FAILED, "@manifest"));
            EXPECT_EQ(events.back().errorCode, network::DownloadTask::ERROR_BACK_END);
            // A failed state answers a check with the news, and nothing hangs.
            events.clear();
            manager->checkUpdate();
            EXPECT_EQ(codesWithoutProgress(), std::vector<Code>{Code::NEW_VERSION_FOUND});
        }
        manager->release();
    }
}

// A manifest's "md5" members are tags compared as text: they tell which
// assets changed, and nothing is computed from a downloaded file. Tags that
// are versions, or hex that matches no content, download and install; the
// verify callback, when set, alone judges what arrived, and sees each entry
// as the manifest gives it.
TEST_F(HotUpdateTest, DigestsAreTagsAndOnlyTheVerifyCallbackJudgesContent) {
    struct Case {
        const char* name;
        bool verify;  // a callback that refuses "refused.txt"
        Code end;
    };
    const Case cases[] = {
        {"no verify callback", false, Code::UPDATE_FINISHED},
        {"a callback refusing one asset", true, Code::UPDATE_FAILED},
    };
    const std::string unrelatedHex = "0123456789abcdef0123456789abcdef";
    std::string appAssets;
    std::string remoteAssets;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "tagged" + std::to_string(i) + ".txt";
        serverRoot.write("pkg/" + name, "content " + std::to_string(i));
        appAssets += "\"" + name + "\": {\"md5\": \"v1\"}, ";
        remoteAssets += "\"" + name + "\": {\"md5\": \"v2\"}, ";
    }
    serverRoot.write("pkg/refused.txt", "refused");
    remoteAssets += "\"refused.txt\": {\"md5\": \"" + unrelatedHex + "\"}";
    app.write("project.manifest", R"({"version": "1.0", "remoteManifestUrl": ")" +
                                      server->url("/files/project.manifest") + R"(", "assets": {)" +
                                      appAssets.substr(0, appAssets.size() - 2) + "}}");
    serveRemote("1.1", "/files/pkg", remoteAssets);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const std::string where = storageParent.path().string() + "/" + std::to_string(&c - cases) + "/";
        auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", where);
        std::map<std::string, std::string> seen;  // file name -> the md5 text the callback got
        if (c.verify) {
            manager->setVerifyCallback([&](const std::string& path, Manifest::AssetEntry asset) {
                seen[path.substr(path.find_last_of('/') + 1)] = asset.md5;
                return asset.path != "refused.txt";
            });
        }
        manager->update();
        ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
        EXPECT_TRUE(has(c.end));
        // Every tagged asset arrived whole: installed, or waiting in the
        // temporary folder when the batch failed.
        const std::string landed =
            c.verify ? storageParent.path().string() + "/" + std::to_string(&c - cases) + "_temp/" : where;
        int arrived = 0;
        for (int i = 0; i < 20; ++i) {
            const std::string name = "tagged" + std::to_string(i) + ".txt";
            arrived += test::readFile(landed + name) == "content " + std::to_string(i) ? 1 : 0;
        }
        EXPECT_EQ(arrived, 20);
        const auto failed =
            std::count_if(events.begin(), events.end(), [](const Recorded& r) { return r.code == Code::ASSET_FAILED; });
        if (!c.verify) {
            EXPECT_EQ(failed, 0);
            EXPECT_EQ(test::readFile(where + "refused.txt"), "refused");
        } else {
            EXPECT_EQ(failed, 1);
            EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Recorded& r) {
                return r.code == Code::ASSET_FAILED && r.assetId == "refused.txt" &&
                       r.message == "Asset file verification failed after downloaded";
            }));
            EXPECT_EQ(seen.size(), 21u);
            EXPECT_EQ(seen["tagged7.txt"], "v2");
            EXPECT_EQ(seen["refused.txt"], unrelatedHex);
            EXPECT_EQ(manager->getFailedJobs().count("refused.txt"), 1u);
        }
        manager->release();
    }
}

TEST_F(HotUpdateTest, FailedAssetsAreRetriedByEitherRoute) {
    for (const bool viaUpdate : {false, true}) {
        SCOPED_TRACE(viaUpdate ? "update" : "downloadFailedAssets");
        events.clear();
        ScratchFolder appFolder;
        ScratchFolder served;
        LoopbackServer flakyServer(served.path().string());
        const std::string big(1 << 18, 'z');
        served.write("pkg/one.bin", big + "1");
        served.write("pkg/two.bin", big + "2");
        served.write("project.manifest",
                     R"({"version": "2", "packageUrl": ")" + flakyServer.url("/flaky/pkg") +
                         R"(", "assets": {"one.bin": {"md5": "one-2"}, "two.bin": {"size": 262145}}})");
        appFolder.write("project.manifest", R"({"version": "1", "remoteManifestUrl": ")" +
                                                flakyServer.url("/files/project.manifest") + "\"}");
        const std::string where = storageParent.path().string() + (viaUpdate ? "/b/" : "/a/");
        auto* manager = new AssetsManagerEx(appFolder.path().string() + "/project.manifest", where);
        manager->setMaxConcurrentTask(0);
        EXPECT_EQ(manager->getMaxConcurrentTask(), 1);
        manager->update();
        ASSERT_TRUE(waitForCode(Code::UPDATE_FAILED));
        EXPECT_EQ(manager->getState(), AssetsManagerEx::State::FAILED);
        EXPECT_EQ(manager->getFailedJobs().size(), 2u);
        EXPECT_TRUE(has(Code::ASSET_FAILED, "one.bin"));
        EXPECT_TRUE(has(Code::ASSET_FAILED, "two.bin"));
        EXPECT_FALSE(has(Code::UPDATE_FINISHED));

        events.clear();
        if (viaUpdate) {
            manager->update();
        } else {
            manager->downloadFailedAssets();
        }
        ASSERT_TRUE(waitForCode(Code::UPDATE_FINISHED));
        EXPECT_TRUE(has(Code::ASSET_UPDATED, "one.bin"));
        EXPECT_TRUE(has(Code::ASSET_UPDATED, "two.bin"));
        EXPECT_EQ(test::readFile(where + "one.bin"), big + "1");
        EXPECT_EQ(test::readFile(where + "two.bin"), big + "2");
        EXPECT_TRUE(manager->getFailedJobs().empty());

        // Nothing failed: nothing to retry and no second "finished". A retry
        // starts its batch at once; what it queued has run once the engine
        // thread has nothing more queued.
        events.clear();
        manager->downloadFailedAssets();
        EXPECT_EQ(manager->getState(), AssetsManagerEx::State::UP_TO_DATE);
        settle();
        EXPECT_TRUE(events.empty());
        manager->release();
    }
}

TEST_F(HotUpdateTest, HostileManifestsAndArchivesChangeNothingOutside) {
    writeAppManifest();
    serverRoot.write("pkg/ok.txt", "ok");
    serverRoot.write("pkg/notzip.zip", "this is not an archive");
    ASSERT_TRUE(test::writeZip(serverRoot.path().string() + "/pkg/evil.zip",
                               {{"fine.txt", "fine"}, {"../../escape.txt", "escaped"}}));
    ASSERT_TRUE(
        test::writeZip(serverRoot.path().string() + "/pkg/abs.zip", {{"/tmp/stage2d-absolute-escape.txt", "x"}}));
    serverRoot.write("escape.txt", "on the server");
    serveRemote("1.1", "/files/pkg",
                R"("../escape.txt": {}, "up": {"path": "../../escape.txt"}, "abs": {"path": "/tmp/x"},
                   "ok.txt": {},
                   "evil.zip": {"compressed": true}, "abs.zip": {"compressed": true},
                   "notzip.zip": {"compressed": true})",
                R"(, "searchPaths": ["../.."])");
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(waitForCode(Code::UPDATE_FAILED));
    // The three hostile names were dropped when the manifest was read.
    EXPECT_EQ(manager->getRemoteManifest()->getAssetTable().size(), 4u);
    EXPECT_TRUE(has(Code::ASSET_UPDATED, "ok.txt"));
    for (const char* zip : {"evil.zip", "abs.zip", "notzip.zip"}) {
        EXPECT_TRUE(has(Code::ASSET_FAILED, zip)) << zip;
    }
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Recorded& r) { return r.code == Code::DECOMPRESS_FAILED; }),
              3);
    EXPECT_EQ(folderNames(storageParent.path().string()), (std::vector<std::string>{"update", "update_temp"}));
    EXPECT_FALSE(test::pathExists(app.path().string() + "/escape.txt"));
    EXPECT_FALSE(test::pathExists("/tmp/stage2d-absolute-escape.txt"));
    // The batch failed: what did arrive waits in the temporary folder.
    EXPECT_EQ(test::readFile(storageParent.path().string() + "/update_temp/ok.txt"), "ok");
    EXPECT_FALSE(test::pathExists(storage + "ok.txt"));
    manager->release();
}

TEST_F(HotUpdateTest, ACompressedAssetOverTheExtractionBudgetFails) {
    // A few megabytes that inflate to 600 MiB; the manifest's size, which is
    // progress information only, claims a small asset.
    writeAppManifest();
    serverRoot.makeFolder("pkg");
    ASSERT_TRUE(test::writeZeroFilledZip(serverRoot.path().string() + "/pkg/bomb.zip",
                                         {{"bomb/a.bin", uint64_t{300} << 20}, {"bomb/b.bin", uint64_t{300} << 20}}));
    serveRemote("1.1", "/files/pkg", R"("bomb.zip": {"compressed": true, "size": 1000})");
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(waitForCode(Code::UPDATE_FAILED));
    EXPECT_TRUE(has(Code::DECOMPRESS_FAILED));
    EXPECT_TRUE(has(Code::ASSET_FAILED, "bomb.zip"));
    EXPECT_FALSE(has(Code::UPDATE_FINISHED));
    EXPECT_FALSE(test::pathExists(storageParent.path().string() + "/update_temp/bomb"));
    EXPECT_FALSE(test::pathExists(storage + "bomb"));
    manager->release();
}

TEST_F(HotUpdateTest, ListenersHearOnlyTheirManager) {
    writeAppManifest();
    serveRemote("1.0", "/files/pkg", "");
    auto* first = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    auto* second =
        new AssetsManagerEx(app.path().string() + "/project.manifest", storageParent.path().string() + "/other/");
    EXPECT_NE(first->getEventName(), second->getEventName());
    std::vector<AssetsManagerEx*> heard;
    int nullEvents = 0;
    auto* listener = EventListenerAssetsManagerEx::create(first, [&](EventAssetsManagerEx* event) {
        if (event == nullptr) {
            ++nullEvents;
        } else {
            heard.push_back(event->getAssetsManagerEx());
        }
    });
    ASSERT_NE(listener, nullptr);
    listener->retain();
    EXPECT_EQ(listener->getListenerID(), first->getEventName());
    EXPECT_TRUE(listener->checkAvailable());
    listeners.push_back(listener);
    second->checkUpdate();
    first->checkUpdate();
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return codesWithoutProgress().size() == 2; }));
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [&](AssetsManagerEx* m) { return m == first; }));

    // A plain custom event of the same name reaches the callback as null.
    EventCustom plain(first->getEventName());
    listener->getOnEvent()(&plain);
    EXPECT_EQ(nullEvents, 1);

    auto* empty = new EventListenerAssetsManagerEx();
    empty->init(first, nullptr);
    EXPECT_FALSE(empty->checkAvailable());
    empty->release();
    auto* orphan = new EventListenerAssetsManagerEx();
    orphan->init(nullptr, [](EventAssetsManagerEx*) {});
    EXPECT_FALSE(orphan->checkAvailable());
    orphan->release();

    listeners.clear();
    listener->release();
    first->release();
    second->release();
}

// A manager that says when it has gone.
class WatchedManager : public AssetsManagerEx {
public:
    using AssetsManagerEx::AssetsManagerEx;
    ~WatchedManager() override { *gone = true; }
    const std::shared_ptr<bool> gone = std::make_shared<bool>(false);
};

// A listener that drops the last reference to its manager, at any step of an
// update, ends it there: nothing after that event touches the freed manager
// or its downloader.
TEST_F(HotUpdateTest, AListenerMayReleaseTheManagerAtAnyEvent) {
    writeAppManifest();
    serverRoot.write("pkg/a.txt", "new a");
    serverRoot.write("pkg/b.txt", "b");
    serveRemote("1.1", "/files/pkg", R"("a.txt": {"md5": "a-1.1"}, "b.txt": {"md5": "b-1.1"})");
    const Code stops[] = {Code::PROGRESS, Code::NEW_VERSION_FOUND, Code::ASSET_UPDATED, Code::UPDATE_FINISHED};
    for (const Code stop : stops) {
        std::error_code ignored;
        std::filesystem::remove_all(storage, ignored);
        events.clear();
        auto* manager = new WatchedManager(app.path().string() + "/project.manifest", storage);
        const std::shared_ptr<bool> gone = manager->gone;
        bool released = false;
        onEvent = [&](EventAssetsManagerEx* event) {
            if (!released && event->getEventCode() == stop) {
                released = true;
                manager->release();
            }
        };
        manager->update();
        EXPECT_TRUE(test::pumpUntil(scheduler, [&] { return released; })) << static_cast<int>(stop);
        const size_t heard = events.size();
        // Every event the manager makes comes before it goes; what it left
        // queued has run once the engine thread has nothing more queued.
        EXPECT_TRUE(test::pumpUntil(scheduler, [&] { return *gone; })) << static_cast<int>(stop);
        settle();
        EXPECT_EQ(events.size(), heard) << static_cast<int>(stop);
        onEvent = nullptr;
        if (!released) {
            manager->release();
        }
    }
}

}  // namespace
}  // namespace stage2d::extension

namespace stage2d::extension {
namespace {

// Files whose size the server does not announce: progress stays a finite
// percentage and the update still finishes once.
TEST_F(HotUpdateTest, UnknownSizesNeitherDivideByZeroNorFinishEarly) {
    app.write("project.manifest",
              R"({"version": "1.0", "remoteManifestUrl": ")" + server->url("/nolength/project.manifest") + "\"}");
    serverRoot.write("pkg/a.txt", std::string(100000, 'a'));
    serverRoot.write("pkg/b.txt", std::string(100000, 'b'));
    serverRoot.write("project.manifest", R"({"version": "2.0", "packageUrl": ")" + server->url("/nolength/pkg") +
                                             R"(", "assets": {"a.txt": {}, "b.txt": {"size": 100000}}})");
    std::vector<float> percents;
    onEvent = [&](EventAssetsManagerEx* event) {
        percents.push_back(event->getPercent());
        percents.push_back(event->getPercentByFile());
    };
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(waitForCode(Code::UPDATE_FINISHED));
    // Finished with both files in place, so no transfer is left to finish it
    // again; what it queued has run once the engine thread has nothing more
    // queued.
    EXPECT_EQ(test::readFile(storage + "a.txt"), std::string(100000, 'a'));
    EXPECT_EQ(test::readFile(storage + "b.txt"), std::string(100000, 'b'));
    settle();
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(), [](const Recorded& r) { return r.code == Code::UPDATE_FINISHED; }),
        1);
    EXPECT_EQ(codesWithoutProgress().back(), Code::UPDATE_FINISHED);
    for (float percent : percents) {
        EXPECT_TRUE(std::isfinite(percent) && percent >= 0 && percent <= 100) << percent;
    }
    manager->release();
}

// Each byte report reaches the manager after two earlier ones for the same
// asset, as a download in steps sends them.
class SteppedReports : public AssetsManagerEx {
public:
    using AssetsManagerEx::AssetsManagerEx;

protected:
    void handleTaskProgress(double total, double downloaded, const std::string& url,
                            const std::string& customId) override {
        AssetsManagerEx::handleTaskProgress(total, downloaded / 4, url, customId);
        AssetsManagerEx::handleTaskProgress(total, downloaded / 2, url, customId);
        AssetsManagerEx::handleTaskProgress(total, downloaded, url, customId);
    }
};

// The byte percentage counts each asset's bytes once, however many reports
// it gets: fetched one at a time in the manifest's order, the k-th of four
// equal assets never shows more than (k + 1) quarters, and the last reaches
// the whole.
TEST_F(HotUpdateTest, BytePercentagesCountEachAssetsBytesOnce) {
    writeAppManifest();
    const std::vector<std::string> names{"q0.bin", "q1.bin", "q2.bin", "q3.bin"};
    std::string assets;
    for (const auto& name : names) {
        serverRoot.write("pkg/" + name, std::string(400000, name[1]));
        assets += (assets.empty() ? "\"" : ", \"") + name + "\": {\"size\": 400000}";
    }
    serveRemote("1.1", "/files/pkg", assets);
    std::vector<std::pair<std::string, float>> reports;
    onEvent = [&](EventAssetsManagerEx* event) {
        if (event->getEventCode() == Code::PROGRESS && !event->getAssetId().empty() && event->getAssetId()[0] != '@') {
            reports.emplace_back(event->getAssetId(), event->getPercent());
        }
    };
    auto* manager = new SteppedReports(app.path().string() + "/project.manifest", storage);
    manager->setMaxConcurrentTask(1);
    manager->update();
    ASSERT_TRUE(waitForCode(Code::UPDATE_FINISHED));
    ASSERT_GE(reports.size(), names.size());
    for (const auto& [id, percent] : reports) {
        const auto quarter = std::find(names.begin(), names.end(), id) - names.begin();
        EXPECT_LE(percent, 25.0f * static_cast<float>(quarter + 1) + 0.01f) << id;
    }
    EXPECT_EQ(reports.back().first, "q3.bin");
    EXPECT_FLOAT_EQ(reports.back().second, 100.0f);
    manager->release();
}

// A batch fetches its assets in the order the manifest lists them (one at a
// time here, so the order of the updates is the order of the downloads).
TEST_F(HotUpdateTest, AssetsAreFetchedInTheManifestsOrder) {
    writeAppManifest();
    std::vector<std::string> listed;
    std::string assets;
    for (int i = 0; i < 12; ++i) {
        listed.push_back(stage2d::test::joined({"f", std::to_string((i * 5) % 12), ".txt"}));
        serverRoot.write("pkg/" + listed.back(), listed.back());
        assets += (i == 0 ? "\"" : ", \"") + listed.back() + "\": {}";
    }
    serveRemote("1.1", "/files/pkg", assets);
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->setMaxConcurrentTask(1);
    manager->update();
    ASSERT_TRUE(waitForCode(Code::UPDATE_FINISHED));
    std::vector<std::string> updated;
    for (const auto& r : events) {
        if (r.code == Code::ASSET_UPDATED) {
            updated.push_back(r.assetId);
        }
    }
    EXPECT_EQ(updated, listed);
    manager->release();
}

// `, "notes": [...]`, exactly `bytes` long: strings of a megabyte or so that
// the record keeps as they are, unlike whitespace, which it drops.
std::string notesOf(size_t bytes) {
    const std::string head = R"(, "notes": [)";
    const size_t count = bytes >> 20 > 0 ? bytes >> 20 : 1;
    // Quotes around each string, ", " between them and the closing bracket.
    const size_t letters = bytes - head.size() - 2 * count - 2 * (count - 1) - 1;
    std::string text = head;
    for (size_t i = 0; i < count; ++i) {
        const size_t length = i + 1 < count ? letters / count : letters - (count - 1) * (letters / count);
        text += (i == 0 ? "\"" : ", \"") + std::string(length, 'n') + "\"";
    }
    return text + "]";
}

// A manifest at the served bound gives a record (pretty-printed, a state for
// each asset) past that bound. The engine reads its own files at the size it
// writes them: an update stopped after its first asset resumes with the rest,
// and the installed manifest is the local one at the next start.
TEST_F(HotUpdateTest, AManifestAtTheServedBoundIsResumedInstalledAndUsedAtTheNextStart) {
    writeAppManifest();
    std::string assets;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "n" + std::to_string(i) + ".txt";
        serverRoot.write("pkg/" + name, "new " + name);
        assets += (i == 0 ? "\"" : ", \"") + name + R"(": {"md5": "1.1"})";
    }
    serveRemote("1.1", "/files/pkg", assets);
    const auto served = static_cast<size_t>(Manifest::kMaxManifestFileBytes) -
                        test::readFile(serverRoot.path() / "project.manifest").size();
    serveRemote("1.1", "/files/pkg", assets, notesOf(served));
    ASSERT_EQ(std::filesystem::file_size(serverRoot.path() / "project.manifest"),
              static_cast<uintmax_t>(Manifest::kMaxManifestFileBytes));
    const std::string record = storageParent.path().string() + "/update_temp/project.manifest.temp";
    const auto updated = [&] {
        std::vector<std::string> ids;
        for (const auto& r : events) {
            if (r.code == Code::ASSET_UPDATED) {
                ids.push_back(r.assetId);
            }
        }
        return ids;
    };

    // Stopped after the first asset, as a kill would stop it: the manager goes
    // and writes nothing more.
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->setMaxConcurrentTask(1);
    bool stopped = false;
    onEvent = [&](EventAssetsManagerEx* event) {
        if (!stopped && event->getEventCode() == Code::ASSET_UPDATED) {
            stopped = true;
            manager->release();
        }
    };
    manager->update();
    ASSERT_TRUE(test::pumpUntil(
        scheduler, [&] { return stopped; }, 120));
    onEvent = nullptr;
    drainFileWorker();  // the record's write asked for before the stop
    ASSERT_EQ(updated(), std::vector<std::string>{"n0.txt"});
    ASSERT_GT(std::filesystem::file_size(record), static_cast<uintmax_t>(Manifest::kMaxManifestFileBytes));

    events.clear();
    manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(test::pumpUntil(
        scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }, 120));
    EXPECT_TRUE(has(Code::UPDATE_FINISHED));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Recorded& r) {
        return r.message.rfind("Resuming from previous unfinished update", 0) == 0;
    }));
    // The rest, fetched side by side: in any order.
    auto rest = updated();
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"n1.txt", "n2.txt", "n3.txt"}));
    for (int i = 0; i < 4; ++i) {
        const std::string name = "n" + std::to_string(i) + ".txt";
        EXPECT_EQ(test::readFile(storage + name), "new " + name);
    }
    EXPECT_GT(std::filesystem::file_size(storage + "project.manifest"),
              static_cast<uintmax_t>(Manifest::kMaxManifestFileBytes));
    manager->release();

    // The next start runs the installed version, which the server's is not newer than.
    events.clear();
    FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.1");
    EXPECT_EQ(manager->getLocalManifest()->getRoot(), storage);
    EXPECT_EQ(manager->localPathOf("n3.txt"), storage + "n3.txt");
    manager->checkUpdate();
    ASSERT_TRUE(test::pumpUntil(
        scheduler, [&] { return !codesWithoutProgress().empty(); }, 120));
    EXPECT_EQ(codesWithoutProgress(), std::vector<Code>{Code::ALREADY_UP_TO_DATE});
    EXPECT_TRUE(test::pathExists(storage + "project.manifest"));
    manager->release();
}

// A link planted in the temporary folder where an asset's folder goes is
// refused and removed: the next try fetches the asset rather than refusing it
// again at every start.
TEST_F(HotUpdateTest, ALinkPlantedWhereAnAssetsFolderGoesIsRefusedOnce) {
    writeAppManifest();
    serverRoot.write("pkg/dir/b.txt", "b");
    serveRemote("1.1", "/files/pkg", R"("dir/b.txt": {"md5": "b-1.1"})");
    // A record of this version: the update resumes into the planted folder.
    storageParent.write("update_temp/project.manifest.temp", test::readFile(serverRoot.path() / "project.manifest"));
    ScratchFolder outside;
    std::filesystem::create_directory_symlink(outside.path(), storageParent.path() / "update_temp" / "dir");
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(waitForCode(Code::UPDATE_FAILED));
    EXPECT_TRUE(has(Code::ASSET_FAILED, "dir/b.txt"));
    EXPECT_FALSE(test::pathExists(storageParent.path().string() + "/update_temp/dir"));
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));

    events.clear();
    manager->update();
    ASSERT_TRUE(waitForCode(Code::UPDATE_FINISHED));
    EXPECT_EQ(test::readFile(storage + "dir/b.txt"), "b");
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    manager->release();
}

// The application's manifest is looked up by name through the search paths,
// which an installed update's folder heads once a manager has used it, or
// when the game puts it first to read updated files. Read from there, the
// installed manifest compared equal to itself and the update was wiped.
TEST_F(HotUpdateTest, TheApplicationsManifestIsNeverReadFromAnUpdatesFolder) {
    struct Case {
        const char* name;
        std::function<void(const std::string& storage)> setSearchPaths;
    };
    const std::string appFolder = app.path().string() + "/";
    const Case cases[] = {
        {"a later manager of the same process", [](const std::string&) {}},
        {"a new process whose game puts the storage first",
         [&](const std::string& where) {
             FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
             FileUtils::getInstance()->addSearchPath(appFolder);
             FileUtils::getInstance()->addSearchPath(where, true);
         }},
        {"a new process whose game puts the storage first, spelt otherwise",
         [&](const std::string& where) {
             FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
             FileUtils::getInstance()->addSearchPath(appFolder);
             FileUtils::getInstance()->addSearchPath(where + "./", true);
         }},
    };
    writeAppManifest();
    serverRoot.write("pkg/a.txt", "new a");
    serveRemote("1.1", "/files/pkg", R"("a.txt": {"md5": "a-1.1"}, "keep.txt": {"md5": "k"})");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string where = storageParent.path().string() + "/" + std::to_string(index++) + "/update/";
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        FileUtils::getInstance()->addSearchPath(appFolder);
        events.clear();
        auto* installer = new AssetsManagerEx("project.manifest", where);
        ASSERT_EQ(installer->getLocalManifest()->getVersion(), "1.0");
        installer->update();
        ASSERT_TRUE(waitForCode(Code::UPDATE_FINISHED));
        installer->release();

        c.setSearchPaths(where);
        for (const char* start : {"the next manager", "the one after"}) {
            SCOPED_TRACE(start);
            auto* manager = new AssetsManagerEx("project.manifest", where);
            ASSERT_TRUE(manager->getLocalManifest()->isLoaded());
            EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.1");
            EXPECT_EQ(manager->getLocalManifest()->getRoot(), where);
            EXPECT_EQ(test::readFile(where + "a.txt"), "new a");
            EXPECT_TRUE(test::pathExists(where + "project.manifest"));
            manager->release();
        }
    }
}

// A manager on another folder reads the application's manifest, not the
// manifest another manager installed and put first among the search paths.
TEST_F(HotUpdateTest, AManagerOnAnotherFolderReadsTheApplicationsOwnManifest) {
    writeAppManifest();
    serverRoot.write("pkg/a.txt", "new a");
    serveRemote("1.1", "/files/pkg", R"("a.txt": {"md5": "a-1.1"}, "keep.txt": {"md5": "k"})");
    FileUtils::getInstance()->addSearchPath(app.path().string() + "/");
    auto* first = new AssetsManagerEx("project.manifest", storage);
    first->update();
    ASSERT_TRUE(waitForCode(Code::UPDATE_FINISHED));
    ASSERT_EQ(FileUtils::getInstance()->getSearchPaths().front(), storage);

    const std::string other = storageParent.path().string() + "/other/";
    auto* second = new AssetsManagerEx("project.manifest", other);
    ASSERT_TRUE(second->getLocalManifest()->isLoaded());
    EXPECT_EQ(second->getLocalManifest()->getVersion(), "1.0");
    EXPECT_EQ(second->getLocalManifest()->getRoot(), app.path().string() + "/");
    EXPECT_EQ(test::readFile(storage + "a.txt"), "new a");
    second->release();
    first->release();
}

// An asset is installed where its manifest says, or refused when its
// manifest is read: never reported installed while the install leaves it out
// (a name beginning with "." is a work file to the install) or puts the
// update's own file in its place (the installed manifest, the record, the
// fetched manifest and version file share the folders' top with the assets).
TEST_F(HotUpdateTest, AnAssetIsInstalledWhereItsManifestSaysOrRefused) {
    struct Case {
        const char* path;
        bool installable;
        const char* reason;  // what the refusal's event says, in part
    };
    const char* const dot = "begins with \".\"";
    const char* const own = "keeps for itself";
    const char* const work = "a download's work file";
    const char* const folder = "names a folder";
    const Case cases[] = {
        {"plain.txt", true, nullptr},
        {"./dotted/./c.txt", true, nullptr},
        {"double//slash.txt", true, nullptr},
        {"dir/..hidden-looking", false, dot},
        {".hidden", false, dot},
        {"dir/.hidden", false, dot},
        {".dir/c.txt", false, dot},
        {"project.manifest", false, own},
        {"project.manifest.temp", false, own},
        {"./project.manifest.fetched", false, own},
        {"version.manifest", false, own},
        {"dir/project.manifest", true, nullptr},
        {"lone.tmp", false, work},
        {"dir/lone.tmp.validator", false, work},
        {"dir/tmp", true, nullptr},
        {"template.tmpl", true, nullptr},
        {"folder/.", false, folder},
        {".", false, folder},
    };
    writeAppManifest();
    std::string assets = R"("a.txt": {"md5": "a-1.0"}, "keep.txt": {"md5": "k"})";
    int index = 0;
    for (const Case& c : cases) {
        const std::string id = "asset" + std::to_string(index++);
        if (std::string(c.path).back() != '.') {  // "." names a folder, which the server has
            serverRoot.write(std::string("pkg/") + c.path, std::string("content of ") + c.path);
        }
        assets += ", \"" + id + R"(": {"md5": "1.1", "path": ")" + c.path + "\"}";
    }
    serveRemote("1.1", "/files/pkg", assets);
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
    EXPECT_TRUE(has(Code::UPDATE_FINISHED));
    ASSERT_EQ(manager->getLocalManifest()->getVersion(), "1.1");
    const Manifest::AssetTable& installed = manager->getLocalManifest()->getAssetTable();
    const std::string installedText = test::readFile(storage + "project.manifest");
    index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string id = "asset" + std::to_string(index++);
        const bool listed = installed.find(id) != installed.end();
        EXPECT_EQ(listed, c.installable);
        // Whatever the installed manifest lists is there, as served; what it
        // cannot install it does not list, on disk either.
        if (listed) {
            EXPECT_EQ(test::readFile(manager->localPathOf(id)), std::string("content of ") + c.path);
        }
        EXPECT_EQ(installedText.find("\"" + id + "\"") != std::string::npos, c.installable);
        // The game hears of each refusal, with its reason.
        const auto failed = std::find_if(events.begin(), events.end(), [&](const Recorded& r) {
            return r.code == Code::ASSET_FAILED && r.assetId == id;
        });
        ASSERT_EQ(failed != events.end(), !c.installable);
        if (failed != events.end()) {
            EXPECT_NE(failed->message.find(c.reason), std::string::npos) << failed->message;
            EXPECT_NE(failed->message.find(c.path), std::string::npos) << failed->message;
        }
    }
    // The installed manifest is the update's, and the next start reads it.
    manager->release();
    FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    auto* restarted = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "1.1");
    restarted->release();
}

// A storage path as a game may write it names one folder: "update//" or
// "x/../update/./" is "update/", whose work folders are its siblings (with
// the path as written, "update//" built the next set inside itself until
// names grew too long). A storage folder that is a symbolic link keeps the
// link, and the folder it leads to holds the installed set.
TEST_F(HotUpdateTest, AStoragePathAsAGameWritesItInstallsBesideTheFolderItNames) {
    writeAppManifest();
    serverRoot.write("pkg/a.txt", "new a");
    serveRemote("1.1", "/files/pkg", R"("a.txt": {"md5": "a-1.1"}, "keep.txt": {"md5": "k"})");
    const std::string parent = storageParent.path().string();
    struct Case {
        const char* name;
        std::string written;
        std::string folder;  // where the set is, once installed
        bool link;
    };
    const Case cases[] = {
        {"a doubled slash", parent + "/doubled//", parent + "/doubled/", false},
        {"dots", parent + "/x/.././dotted/.", parent + "/dotted/", false},
        {"a link", parent + "/linked/", parent + "/target/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        fs::create_directories(parent + "/x");
        if (c.link) {
            fs::create_directories(c.folder);
            fs::create_directory_symlink("target", parent + "/linked");
        }
        auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", c.written);
        EXPECT_EQ(manager->getStoragePath(), c.folder);
        manager->update();
        ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
        EXPECT_TRUE(has(Code::UPDATE_FINISHED));
        manager->release();
        drainFileWorker();
        EXPECT_EQ(test::readFile(c.folder + "a.txt"), "new a");
        EXPECT_EQ(test::readFile(c.written + "/a.txt"), "new a");
        EXPECT_EQ(folderNames(c.folder), (std::vector<std::string>{".made-by-update", "a.txt", "project.manifest"}));
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(parent + "/linked"));
        }
    }
}

// Folders named like the update's work folders that the update did not make
// (a game's own "update_next" or "update_previous") are neither removed nor
// taken for a set, whether the manager answers up to date or installs: an
// install with such a folder in the way of its next set fails with the
// reason, and one whose old set would go where a game's folder is keeps the
// installed set.
TEST_F(HotUpdateTest, FoldersTheUpdateDidNotMakeAreLeftAlone) {
    writeAppManifest();
    serverRoot.write("pkg/a.txt", "new a");
    const std::string next = storageParent.path().string() + "/update_next/";
    const std::string previous = storageParent.path().string() + "/update_previous/";
    // The game's "update_previous" looks like a set, and there is no S.
    storageParent.write("update_previous/project.manifest", R"({"version": "9.9", "assets": {}})");
    storageParent.write("update_next/game.txt", "the game's");
    serveRemote("1.0", "/files/pkg", R"("a.txt": {"md5": "a-1.0"}, "keep.txt": {"md5": "k"})");
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0");
    manager->update();
    ASSERT_TRUE(waitForCode(Code::ALREADY_UP_TO_DATE));
    manager->release();
    drainFileWorker();
    EXPECT_EQ(test::readFile(previous + "project.manifest"), R"({"version": "9.9", "assets": {}})");
    EXPECT_EQ(test::readFile(next + "game.txt"), "the game's");

    events.clear();
    serveRemote("1.1", "/files/pkg", R"("a.txt": {"md5": "a-1.1"}, "keep.txt": {"md5": "k"})");
    manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
    ASSERT_TRUE(has(Code::UPDATE_FAILED));
    const auto failed =
        std::find_if(events.begin(), events.end(), [](const Recorded& r) { return r.code == Code::UPDATE_FAILED; });
    EXPECT_NE(failed->message.find(next + " is in the way"), std::string::npos) << failed->message;
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0");
    manager->release();
    drainFileWorker();
    EXPECT_EQ(test::readFile(next + "game.txt"), "the game's");

    // With the game's "update_next" gone, the update installs; without the
    // exchange of names the game's "update_previous" keeps the installed set
    // in place.
    fs::remove_all(next);
    for (const bool exchange : {false, true}) {
        SCOPED_TRACE(exchange ? "exchange" : "two renames");
        events.clear();
        network::setFolderExchangeAvailable(exchange);
        manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
        manager->update();
        ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
        EXPECT_EQ(has(Code::UPDATE_FINISHED), exchange);
        EXPECT_EQ(manager->getLocalManifest()->getVersion(), exchange ? "1.1" : "1.0");
        manager->release();
        drainFileWorker();
        network::setFolderExchangeAvailable(true);
        EXPECT_EQ(test::readFile(storage + "a.txt"), exchange ? "new a" : "");
        EXPECT_EQ(test::readFile(previous + "project.manifest"), R"({"version": "9.9", "assets": {}})");
    }
}

// One manager's install exchanges its folders whole, so two live managers on
// nested folders would undo each other's sets: the second one is refused at
// its making, touches no folder and fails every request with the reason.
// Once the first has gone, the same folder is taken.
TEST_F(HotUpdateTest, AManagerInsideAnotherLiveManagersFolderIsRefused) {
    writeAppManifest();
    serverRoot.write("pkg/a.txt", "new a");
    serveRemote("1.1", "/files/pkg", R"("a.txt": {"md5": "a-1.1"}, "keep.txt": {"md5": "k"})");
    auto* outer = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    for (const std::string& nested :
         {storage + "extra/", storageParent.path().string() + "/", storageParent.path().string() + "/update_next/x/"}) {
        SCOPED_TRACE(nested);
        events.clear();
        const bool existed = test::pathExists(nested);
        auto* inner = new AssetsManagerEx(app.path().string() + "/project.manifest", nested);
        inner->update();
        settle();
        EXPECT_EQ(codesWithoutProgress(), std::vector<Code>{Code::UPDATE_FAILED});
        ASSERT_FALSE(events.empty());
        EXPECT_NE(events.back().message.find(storage), std::string::npos) << events.back().message;
        EXPECT_EQ(test::pathExists(nested), existed);
        inner->release();
    }
    events.clear();
    outer->update();
    ASSERT_TRUE(waitForCode(Code::UPDATE_FINISHED));
    outer->release();

    events.clear();
    auto* later = new AssetsManagerEx(app.path().string() + "/project.manifest", storage + "extra/");
    EXPECT_TRUE(later->getLocalManifest()->isLoaded());
    EXPECT_TRUE(test::pathExists(storage + "extra/"));
    later->release();
}

// A download is written beside its place, under its name with ".tmp" (and
// ".tmp.validator" beside that), so an asset of such a name is the work file
// of another's download: "b.txt" truncated and took "b.txt.tmp",
// fetched first, as its own partial file, and moved it onto itself. Such
// names are refused when the manifest is read. The gates let "b.txt.tmp"
// arrive whole before "b.txt" starts.
TEST_F(HotUpdateTest, AnAssetNamedAfterAnotherDownloadsWorkFileIsRefused) {
    writeAppManifest();
    serveRemote("1.1", "/gate?id=",
                R"("a.txt": {"md5": "a-1.0"}, "keep.txt": {"md5": "k"}, "b.txt": {"md5": "1.1"},
                   "b.txt.tmp": {"md5": "1.1"})");
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return manager->getState() == AssetsManagerEx::State::UPDATING; }));
    // A gate is opened from another thread: the engine thread starts the
    // transfers it holds, so it keeps ticking meanwhile.
    const auto open = [&](const std::string& name, const std::function<bool()>& until) {
        std::future<std::string> opened =
            std::async(std::launch::async, [&] { return test::fetchNow(*server, "/open?id=/" + name); });
        EXPECT_TRUE(test::pumpUntil(scheduler, until));
        opened.get();
    };
    if (manager->getRemoteManifest()->getAssetTable().count("b.txt.tmp") != 0) {
        open("b.txt.tmp", [&] { return has(Code::ASSET_UPDATED, "b.txt.tmp"); });
    }
    open("b.txt", [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); });
    EXPECT_TRUE(has(Code::UPDATE_FINISHED));
    // Whatever the installed manifest lists is there, as served.
    for (const auto& [key, entry] : manager->getLocalManifest()->getAssetTable()) {
        if (key == "b.txt" || key.rfind("b.txt.", 0) == 0) {
            EXPECT_EQ(test::readFile(manager->localPathOf(key)), "gate /" + key) << key;
        }
    }
    EXPECT_EQ(test::readFile(storage + "b.txt"), "gate /b.txt");
    manager->release();
}

// An archive's entries land in the update folder as downloads do, so the same
// names are refused: an archive holding one fails as its asset, rather than
// being reported extracted while the install puts the update's own file in
// its place or another download takes it for its work file.
TEST_F(HotUpdateTest, AnArchiveEntryTheInstallCannotKeepFailsItsAsset) {
    struct Case {
        const char* archive;
        const char* entry;
        bool installable;
    };
    const Case cases[] = {
        {"top-manifest.zip", "project.manifest", false},       {"top-record.zip", "project.manifest.temp", false},
        {"top-version.zip", "./version.manifest", false},      {"dir/partial.zip", "res/x.tmp", false},
        {"dir/nested-manifest.zip", "project.manifest", true}, {"plain.zip", "res/plain.txt", true},
    };
    writeAppManifest();
    serverRoot.makeFolder("pkg");
    serverRoot.makeFolder("pkg/dir");
    std::string assets = R"("keep.txt": {"md5": "k"})";
    for (const Case& c : cases) {
        ASSERT_TRUE(test::writeZip(serverRoot.path().string() + "/pkg/" + c.archive,
                                   {{"fine.txt", "fine"}, {c.entry, std::string("content of ") + c.entry}}));
        assets += std::string(", \"") + c.archive + R"(": {"md5": "1.1", "compressed": true})";
    }
    serveRemote("1.1", "/files/pkg", assets);
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
    EXPECT_TRUE(has(Code::UPDATE_FAILED));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        EXPECT_EQ(has(Code::ASSET_UPDATED, c.archive), c.installable);
        EXPECT_EQ(has(Code::ASSET_FAILED, c.archive), !c.installable);
    }
    // Nothing was installed; the record the update keeps is its own.
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0");
    const std::string temp = storageParent.path().string() + "/update_temp/";
    EXPECT_EQ(test::readFile(temp + "dir/project.manifest"), "content of project.manifest");
    EXPECT_NE(test::readFile(temp + "project.manifest.temp"), "content of project.manifest.temp");
    manager->release();
}

// Archives made with a desktop's file manager carry entries the install
// would leave out anyway (".DS_Store", "__MACOSX/" and its "._x" files, a
// ".gitkeep" in an empty folder, any name along the path that begins with
// "."): they are left out with a log line each, and the rest installs.
TEST_F(HotUpdateTest, AnArchiveMadeOnADesktopInstallsWithoutItsClutter) {
    static std::mutex mutex;
    static std::vector<std::string> lines;
    setLogRelay([](const char* line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
    });
    const std::vector<std::string> clutter = {
        ".DS_Store",         "__MACOSX/", "__MACOSX/res/._plain.txt", "res/empty/.gitkeep",
        "res/.hidden/x.txt", "./.hidden", "dir/sub/.DS_Store",
    };
    std::vector<std::pair<std::string, std::string>> entries = {{"res/plain.txt", "plain"},
                                                                {"dir/sub/kept.txt", "kept"}};
    for (const std::string& entry : clutter) {
        entries.emplace_back(entry, entry.back() == '/' ? "" : "clutter");
    }
    writeAppManifest();
    serverRoot.makeFolder("pkg");
    ASSERT_TRUE(test::writeZip(serverRoot.path().string() + "/pkg/desktop.zip", entries));
    serveRemote("1.1", "/files/pkg", R"("keep.txt": {"md5": "k"}, "desktop.zip": {"md5": "1.1", "compressed": true})");
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
    setLogRelay(nullptr);
    EXPECT_TRUE(has(Code::UPDATE_FINISHED));
    EXPECT_FALSE(has(Code::DECOMPRESS_FAILED));
    EXPECT_EQ(test::readFile(storage + "res/plain.txt"), "plain");
    EXPECT_EQ(test::readFile(storage + "dir/sub/kept.txt"), "kept");
    EXPECT_FALSE(test::pathExists(storage + "__MACOSX"));
    EXPECT_FALSE(test::pathExists(storage + ".DS_Store"));
    EXPECT_FALSE(test::pathExists(storage + "res/empty/.gitkeep"));
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& entry : clutter) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.find("AssetsManagerEx: " + entry + " of ") != std::string::npos &&
                                           line.find("left out") != std::string::npos;
                                }),
                  1)
            << entry;
    }
    manager->release();
}

}  // namespace
}  // namespace stage2d::extension

namespace stage2d::extension {
namespace {

namespace fs = std::filesystem;

// A manager a test stops at an exact step, as a kill would stop the game
// there: at the end of a chosen write of the progress record, or when the
// served manifest has been fetched and before it is read. `stopped` copies
// the storage as it is at that moment; the test then drops the manager and
// puts the copy back, so that what the manager did after the step is undone.
class StoppedManager : public AssetsManagerEx {
public:
    using AssetsManagerEx::AssetsManagerEx;
    using AssetsManagerEx::InstallStep;
    std::function<bool()> stopAtRecordWrite;
    bool stopWhenTheManifestArrives = false;
    std::function<bool(InstallStep)> stopAtInstallStep;
    std::function<void()> stopped;
    bool hasStopped = false;
    // Each slice does one step of its work, however fast the machine.
    bool oneStepASlice = false;
    std::function<void(InstallStep)> onInstallStep;

protected:
    bool sliceTimeLeft() const override { return !oneStepASlice && AssetsManagerEx::sliceTimeLeft(); }
    void installStepEnded(InstallStep step) override {
        AssetsManagerEx::installStepEnded(step);
        if (onInstallStep) {
            onInstallStep(step);
        }
        if (!hasStopped && stopAtInstallStep && stopAtInstallStep(step)) {
            stop();
        }
    }
    void progressRecordWritten(bool written) override {
        AssetsManagerEx::progressRecordWritten(written);
        if (!hasStopped && stopAtRecordWrite && stopAtRecordWrite()) {
            stop();
        }
    }
    void handleTaskSuccess(const std::string& url, const std::string& path, const std::string& id) override {
        if (!hasStopped && stopWhenTheManifestArrives && id == MANIFEST_ID) {
            stop();
        }
        AssetsManagerEx::handleTaskSuccess(url, path, id);
    }

private:
    void stop() {
        hasStopped = true;
        stopped();
    }
};

class InterruptedUpdateTest : public HotUpdateTest {
protected:
    static constexpr int kAssets = 20;
    static constexpr int kEntries = 30;

    // Version 1.0 ships twenty assets and an archive; 1.1 changes all of them
    // and the archive holds thirty files.
    void SetUp() override {
        HotUpdateTest::SetUp();
        std::string local;
        std::string remote;
        for (int i = 0; i < kAssets; ++i) {
            const std::string name = stage2d::test::joined({"a", std::to_string(i), ".txt"});
            local += "\"" + name + R"(": {"md5": "1.0"}, )";
            remote += "\"" + name + R"(": {"md5": "1.1"}, )";
            serverRoot.write("pkg/" + name, "new " + name);
        }
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < kEntries; ++i) {
            entries.emplace_back("z/" + std::to_string(i) + ".txt", "entry " + std::to_string(i));
        }
        ASSERT_TRUE(test::writeZip(serverRoot.path().string() + "/pkg/pack.zip", entries));
        app.write("project.manifest", R"({"version": "1.0", "remoteManifestUrl": ")" +
                                          server->url("/files/project.manifest") + R"(", "assets": {)" + local +
                                          R"("pack.zip": {"md5": "1.0"}}})");
        serveRemote("1.1", "/files/pkg", remote + R"("pack.zip": {"md5": "1.1", "compressed": true})");
        record = storageParent.path().string() + "/update_temp/project.manifest.temp";
    }

    std::string appManifest() const { return app.path().string() + "/project.manifest"; }

    // The storage folders as they are now, copied aside.
    void copyStorage() {
        fs::remove_all(copied.path() / "storage");
        fs::copy(storageParent.path(), copied.path() / "storage", fs::copy_options::recursive);
    }

    // Drops the stopped manager, lets the pool's worker finish what it was
    // given, and puts the storage back as it was at the stop.
    void endAsAKillWould(AssetsManagerEx* manager) {
        manager->release();
        // Extractions run on the other worker.
        drainFileWorker();
        std::promise<void> drained;
        AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr,
                                              [&drained] { drained.set_value(); });
        drained.get_future().wait();
        for (const auto& entry : fs::directory_iterator(storageParent.path())) {
            fs::remove_all(entry.path());
        }
        fs::copy(copied.path() / "storage", storageParent.path(), fs::copy_options::recursive);
        events.clear();
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    // Runs a stopped manager to its stop and ends it there.
    void runUntilStopped(StoppedManager* manager) {
        manager->stopped = [this] { copyStorage(); };
        manager->update();
        ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return manager->hasStopped; }));
        endAsAKillWould(manager);
    }

    // The states the record on disk gives, by asset.
    std::map<std::string, int> recordedStates() const {
        std::map<std::string, int> states;
        auto* read = new Manifest();
        read->loadManifestFile(record, Manifest::Origin::ENGINE);
        for (const auto& [key, entry] : read->getAssetTable()) {
            states[key] = entry.state;
        }
        read->release();
        return states;
    }

    std::vector<std::string> updatedAssets() const {
        std::vector<std::string> ids;
        for (const auto& r : events) {
            if (r.code == Code::ASSET_UPDATED) {
                ids.push_back(r.assetId);
            }
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // A start that runs the update to its end; every file of 1.1 is installed.
    void finishAndExpectEveryFile(const std::vector<std::string>& downloaded) {
        auto* manager = new AssetsManagerEx(appManifest(), storage);
        manager->update();
        ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
        EXPECT_TRUE(has(Code::UPDATE_FINISHED));
        EXPECT_EQ(updatedAssets(), downloaded);
        for (int i = 0; i < kAssets; ++i) {
            const std::string name = stage2d::test::joined({"a", std::to_string(i), ".txt"});
            EXPECT_EQ(test::readFile(storage + name), "new " + name);
        }
        for (int i = 0; i < kEntries; ++i) {
            EXPECT_EQ(test::readFile(storage + "z/" + std::to_string(i) + ".txt"), "entry " + std::to_string(i));
        }
        EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.1");
        manager->release();
        // The folder the install set aside is removed on the file worker: a
        // copy of the storage taken next must not have files go under it.
        drainFileWorker();
    }

    std::vector<std::string> everyAsset() const {
        std::vector<std::string> ids{"pack.zip"};
        for (int i = 0; i < kAssets; ++i) {
            ids.push_back(stage2d::test::joined({"a", std::to_string(i), ".txt"}));
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    ScratchFolder copied;
    std::string record;
};

// The record is on disk, states and all, before anything is downloaded: a
// game stopped right after its first write starts again with every asset to
// fetch, where a record without states had it install the update with none.
TEST_F(InterruptedUpdateTest, AnUpdateStoppedAtItsFirstRecordWriteIsResumedWithEveryFile) {
    auto* manager = new StoppedManager(appManifest(), storage);
    manager->stopAtRecordWrite = [] { return true; };
    runUntilStopped(manager);
    const auto states = recordedStates();
    ASSERT_EQ(states.size(), everyAsset().size());
    for (const auto& [key, state] : states) {
        EXPECT_EQ(state, static_cast<int>(Manifest::AssetState::NOT_STARTED)) << key;
    }

    finishAndExpectEveryFile(everyAsset());
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Recorded& r) {
        return r.message == "Resuming from previous unfinished update, 21 files remains to be finished.";
    }));
}

// The served manifest is fetched beside the record, never onto it: a start
// stopped when the manifest has arrived keeps the record's states, and the
// next one fetches only what the record does not mark downloaded.
TEST_F(InterruptedUpdateTest, AStartStoppedWhenTheManifestArrivesKeepsTheRecord) {
    auto* first = new StoppedManager(appManifest(), storage);
    first->setMaxConcurrentTask(1);
    first->stopAtRecordWrite = [this] { return updatedAssets().size() >= 6; };
    runUntilStopped(first);
    const auto before = recordedStates();
    std::vector<std::string> unfinished;
    for (const auto& [key, state] : before) {
        if (state != static_cast<int>(Manifest::AssetState::DOWNLOADED)) {
            unfinished.push_back(key);
        }
    }
    ASSERT_GT(unfinished.size(), 0u);
    ASSERT_LT(unfinished.size(), everyAsset().size());

    auto* second = new StoppedManager(appManifest(), storage);
    second->stopWhenTheManifestArrives = true;
    runUntilStopped(second);
    EXPECT_EQ(recordedStates(), before);

    finishAndExpectEveryFile(unfinished);
}

// A record that lacks states (as an older engine left it, or any that says
// less than it should) still has every changed asset fetched: the jobs come
// from the two manifests, and only a recorded "downloaded" skips one.
TEST_F(InterruptedUpdateTest, ARecordWithoutStatesStillFetchesEveryChangedAsset) {
    storageParent.write("update_temp/project.manifest.temp", test::readFile(serverRoot.path() / "project.manifest"));
    storageParent.write("update_temp/a0.txt", "left by the stopped run, recorded nowhere");
    finishAndExpectEveryFile(everyAsset());
}

// A game stopped while the install links the next set resumes the install:
// the record stays in the temporary folder until the swap, every asset
// marked downloaded, and nothing is fetched again.
TEST_F(InterruptedUpdateTest, AStartAfterAnInterruptedInstallFinishesIt) {
    auto* manager = new StoppedManager(appManifest(), storage);
    manager->oneStepASlice = true;
    // A few slices in: part of the next set linked.
    int slices = 0;
    manager->stopAtInstallStep = [&slices](StoppedManager::InstallStep step) {
        return step == StoppedManager::InstallStep::LINKED_SOME && ++slices == 3;
    };
    runUntilStopped(manager);
    for (const auto& [key, state] : recordedStates()) {
        EXPECT_EQ(state, static_cast<int>(Manifest::AssetState::DOWNLOADED)) << key;
    }
    const std::string temp = storageParent.path().string() + "/update_temp/";
    const std::string next = storageParent.path().string() + "/update_next/";
    ASSERT_TRUE(test::pathExists(next));
    EXPECT_FALSE(test::pathExists(storage + "project.manifest"));
    finishAndExpectEveryFile({});
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Recorded& r) {
        return r.message == "Resuming from previous unfinished update, 0 files remains to be finished.";
    }));
    drainFileWorker();
    EXPECT_FALSE(test::pathExists(temp));
    EXPECT_FALSE(test::pathExists(next));
}

// The record never vouches for bytes a power loss could take: each write
// that marks files downloaded comes after a flush of the file system that
// holds them, made while the record on disk still marked fewer. The next set
// is flushed before it takes S's place, and the folder that holds S after.
TEST_F(InterruptedUpdateTest, EveryRecordWriteAndTheSwapComeAfterTheirFlushes) {
    struct Flush {
        network::SyncKind kind;
        std::string folder;
        std::string record;     // T's record as it was on disk
        std::string installed;  // S's manifest as it was on disk
    };
    std::mutex mutex;
    std::vector<Flush> flushes;
    const std::string installedManifest = storage + "project.manifest";
    network::setSyncObserver([&](network::SyncKind kind, const std::string& folder) {
        Flush flush{kind, folder, test::readFile(record), test::readFile(installedManifest)};
        std::lock_guard<std::mutex> lock(mutex);
        flushes.push_back(std::move(flush));
    });
    // The record is written pretty-printed: "downloadState": 2 and no other digit.
    const auto downloadedIn = [](const std::string& text) {
        const std::string downloaded = "\"downloadState\": 2";
        std::ptrdiff_t count = 0;
        for (size_t at = text.find(downloaded); at != std::string::npos; at = text.find(downloaded, at + 1)) {
            const size_t after = at + downloaded.size();
            count += after == text.size() || std::isdigit(static_cast<unsigned char>(text[after])) == 0 ? 1 : 0;
        }
        return count;
    };
    const std::string temp = storageParent.path().string() + "/update_temp/";
    const std::string next = storageParent.path().string() + "/update_next/";
    auto* manager = new StoppedManager(appManifest(), storage);
    manager->setMaxConcurrentTask(2);
    size_t flushesSeen = 0;
    std::ptrdiff_t markedBefore = 0;
    int writesThatMarkedMore = 0;
    // Called at the end of each record write; never stops the update.
    manager->stopAtRecordWrite = [&] {
        const std::ptrdiff_t marked = downloadedIn(test::readFile(record));
        std::lock_guard<std::mutex> lock(mutex);
        if (marked > markedBefore) {
            ++writesThatMarkedMore;
            EXPECT_TRUE(std::any_of(flushes.begin() + static_cast<std::ptrdiff_t>(flushesSeen), flushes.end(),
                                    [&](const Flush& flush) {
                                        return flush.kind == network::SyncKind::FILE_SYSTEM && flush.folder == temp &&
                                               downloadedIn(flush.record) == markedBefore;
                                    }))
                << marked << " marked after " << markedBefore;
        }
        flushesSeen = flushes.size();
        markedBefore = marked;
        return false;
    };
    manager->update();
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
    EXPECT_TRUE(has(Code::UPDATE_FINISHED));
    manager->release();
    drainFileWorker();
    network::setSyncObserver(nullptr);
    EXPECT_GE(writesThatMarkedMore, 2);
    const auto stagedFlush = std::find_if(flushes.begin(), flushes.end(), [&](const Flush& flush) {
        return flush.kind == network::SyncKind::FILE_SYSTEM && flush.folder == next;
    });
    ASSERT_NE(stagedFlush, flushes.end());
    EXPECT_EQ(stagedFlush->installed, "");  // before the swap: nothing installed yet
    const auto swapFlush = std::find_if(stagedFlush, flushes.end(), [&](const Flush& flush) {
        return flush.kind == network::SyncKind::FOLDER_ENTRIES && flush.folder == storageParent.path().string() + "/";
    });
    ASSERT_NE(swapFlush, flushes.end());
    EXPECT_NE(swapFlush->installed.find("\"1.1\""), std::string::npos);
}

// Version 1.1 of InterruptedUpdateTest installed, and 1.2 served: it changes
// half the assets (a0 to a9) and keeps the rest and the archive.
class SecondUpdateTest : public InterruptedUpdateTest {
protected:
    static constexpr int kChanged = kAssets / 2;

    void SetUp() override {
        InterruptedUpdateTest::SetUp();
        finishAndExpectEveryFile(everyAsset());
        ASSERT_FALSE(HasFatalFailure());
        events.clear();
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        std::string remote;
        for (int i = 0; i < kAssets; ++i) {
            const std::string name = stage2d::test::joined({"a", std::to_string(i), ".txt"});
            remote += "\"" + name + R"(": {"md5": ")" + (i < kChanged ? "1.2" : "1.1") + "\"}, ";
            serverRoot.write("pkg2/" + name, i < kChanged ? "newer " + name : "fetched again: " + name);
        }
        ASSERT_TRUE(test::writeZip(serverRoot.path().string() + "/pkg2/pack.zip", {{"z/0.txt", "fetched again"}}));
        remoteAssets = remote + R"("pack.zip": {"md5": "1.1", "compressed": true})";
        serveRemote("1.2", "/files/pkg2", remoteAssets);
    }

    std::string remoteAssets;

    // What a file of the set of `version` holds.
    static std::string contentOf(const std::string& version, int i) {
        return stage2d::test::joined({version == "1.2" && i < kChanged ? "newer " : "new ", "a", std::to_string(i), ".txt"});
    }

    // The version whose set the files in S make up, or "a mix".
    std::string versionOfTheFiles() const {
        for (const char* version : {"1.1", "1.2"}) {
            bool whole = true;
            for (int i = 0; i < kAssets && whole; ++i) {
                whole = test::readFile(stage2d::test::joined({storage, "a", std::to_string(i), ".txt"})) == contentOf(version, i);
            }
            for (int i = 0; i < kEntries && whole; ++i) {
                whole = test::readFile(storage + "z/" + std::to_string(i) + ".txt") == "entry " + std::to_string(i);
            }
            if (whole) {
                return version;
            }
        }
        return "a mix";
    }

    std::string folderBeside(const char* suffix) const { return storageParent.path().string() + "/update" + suffix; }
};

// The game reads the files of the installed set through the search paths at
// every frame of the install, each slice one step: it sees 1.1 whole until
// 1.2 is complete, then 1.2 whole, never a mix or a missing file.
TEST_F(SecondUpdateTest, TheGameReadsOneWholeSetAtEveryFrameOfTheInstall) {
    // 1.2 also adds a file the application ships, which the game has looked
    // up (and the lookup remembered) before the install.
    app.write("added.txt", "shipped");
    serverRoot.write("pkg2/added.txt", "added in 1.2");
    serveRemote("1.2", "/files/pkg2", remoteAssets + R"(, "added.txt": {"md5": "1.2"})");
    auto* manager = new StoppedManager(appManifest(), storage);
    FileUtils::getInstance()->addSearchPath(app.path().string() + "/");
    manager->oneStepASlice = true;
    int linkingFrames = 0;
    manager->onInstallStep = [&](StoppedManager::InstallStep step) {
        linkingFrames += step == StoppedManager::InstallStep::LINKED_SOME ? 1 : 0;
    };
    std::vector<std::string> seen;
    const auto readAsTheGame = [&] {
        FileUtils* files = FileUtils::getInstance();
        std::string version = "a mix";
        for (const char* candidate : {"1.1", "1.2"}) {
            bool whole = files->getStringFromFile(files->fullPathForFilename("added.txt")) ==
                         (std::string(candidate) == "1.2" ? "added in 1.2" : "shipped");
            for (int i = 0; i < kAssets && whole; ++i) {
                const std::string name = stage2d::test::joined({"a", std::to_string(i), ".txt"});
                whole = files->getStringFromFile(files->fullPathForFilename(name)) == contentOf(candidate, i);
            }
            if (whole) {
                version = candidate;
            }
        }
        if (seen.empty() || seen.back() != version) {
            seen.push_back(version);
        }
    };
    manager->update();
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] {
        readAsTheGame();
        return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED);
    }));
    readAsTheGame();
    EXPECT_TRUE(has(Code::UPDATE_FINISHED));
    EXPECT_EQ(seen, (std::vector<std::string>{"1.1", "1.2"}));
    EXPECT_GE(linkingFrames, 4);  // the install spanned frames
    EXPECT_EQ(versionOfTheFiles(), "1.2");
    EXPECT_EQ(updatedAssets().size(), static_cast<size_t>(kChanged) + 1);
    manager->release();
}

// A game killed at any step of the install of 1.2 starts with one whole set
// (1.1 until the swap, 1.2 from it), and with the server there it installs
// 1.2 without fetching anything again: the changed assets are in the record,
// the unchanged ones in the installed manifest. So with the folder exchange
// and without it (the two renames), and when the game makes the storage
// folder before the manager (an empty one where a kill between the renames
// left none).
TEST_F(SecondUpdateTest, AKillAtAnyStepOfTheInstallKeepsAWholeSetAndFetchesNothingAgain) {
    using Step = StoppedManager::InstallStep;
    struct Case {
        const char* name;
        std::function<void(StoppedManager*)> stopAt;
        bool onlyWithoutExchange;
        const char* versionAfter;
    };
    const auto everyAssetMarked = [this] {
        const auto states = recordedStates();
        return std::count_if(states.begin(), states.end(), [](const auto& entry) {
                   return entry.second == static_cast<int>(Manifest::AssetState::DOWNLOADED);
               }) == kChanged;
    };
    const Case cases[] = {
        {"the record's last write", [&](StoppedManager* m) { m->stopAtRecordWrite = everyAssetMarked; }, false, "1.1"},
        {"the first slice of links",
         [](StoppedManager* m) { m->stopAtInstallStep = [](Step step) { return step == Step::LINKED_SOME; }; }, false,
         "1.1"},
        {"the next set staged",
         [](StoppedManager* m) { m->stopAtInstallStep = [](Step step) { return step == Step::STAGED; }; }, false,
         "1.1"},
        {"between the two renames of a swap without exchange",
         [this](StoppedManager* m) {
             network::setBetweenTheRenamesObserver([this, m] {
                 copyStorage();
                 m->hasStopped = true;
             });
         },
         true, "1.2"},
        {"the swap", [](StoppedManager* m) { m->stopAtInstallStep = [](Step step) { return step == Step::SWAPPED; }; },
         false, "1.2"},
    };
    copyStorage();
    ScratchFolder installed;
    fs::copy(copied.path() / "storage", installed.path() / "storage", fs::copy_options::recursive);
    for (const bool exchange : {true, false}) {
        for (const bool gameMakesTheFolder : {false, true}) {
            for (const Case& c : cases) {
                if (c.onlyWithoutExchange && exchange) {
                    continue;
                }
                SCOPED_TRACE(std::string(c.name) + (exchange ? ", exchange" : ", two renames") +
                             (gameMakesTheFolder ? ", the game makes the folder" : ""));
                for (const auto& entry : fs::directory_iterator(storageParent.path())) {
                    fs::remove_all(entry.path());
                }
                fs::copy(installed.path() / "storage", storageParent.path(), fs::copy_options::recursive);
                events.clear();
                network::setFolderExchangeAvailable(exchange);
                auto* manager = new StoppedManager(appManifest(), storage);
                manager->oneStepASlice = true;
                c.stopAt(manager);
                runUntilStopped(manager);
                network::setBetweenTheRenamesObserver(nullptr);
                if (gameMakesTheFolder) {
                    fs::create_directories(storage);
                }

                auto* restarted = new AssetsManagerEx(appManifest(), storage);
                EXPECT_EQ(restarted->getLocalManifest()->getVersion(), c.versionAfter);
                EXPECT_EQ(restarted->getLocalManifest()->getRoot(), storage);
                EXPECT_EQ(versionOfTheFiles(), c.versionAfter);
                restarted->update();
                ASSERT_TRUE(test::pumpUntil(scheduler, [&] {
                    return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED) || has(Code::ALREADY_UP_TO_DATE);
                }));
                EXPECT_FALSE(has(Code::UPDATE_FAILED));
                EXPECT_EQ(updatedAssets(), std::vector<std::string>{});
                EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "1.2");
                EXPECT_EQ(versionOfTheFiles(), "1.2");
                restarted->release();
                drainFileWorker();
                network::setFolderExchangeAvailable(true);
                EXPECT_EQ(folderNames(storageParent.path().string()), std::vector<std::string>{"update"});
            }
        }
    }
}

// When the application itself is updated past the installed set, that set
// goes in one step: a game killed at any point of the wipe starts with the
// installed set whole (and wipes it again) or gone, never with some of its
// files left under no manifest, where the next update would take them into
// its set. Version 2.0 of the application ships every asset; 2.1 changes a0.
TEST_F(SecondUpdateTest, AKillWhileAnObsoleteSetIsWipedLeavesItWholeOrGone) {
    std::string local;
    std::string remote;
    for (int i = 0; i < kAssets; ++i) {
        const std::string name = stage2d::test::joined({"a", std::to_string(i), ".txt"});
        local += "\"" + name + R"(": {"md5": "2.0"}, )";
        remote += "\"" + name + R"(": {"md5": ")" + (i == 0 ? "2.1" : "2.0") + "\"}, ";
    }
    serverRoot.write("pkg3/a0.txt", "2.1 a0.txt");
    app.write("project.manifest", R"({"version": "2.0", "remoteManifestUrl": ")" +
                                      server->url("/files/project.manifest") + R"(", "assets": {)" + local +
                                      R"("pack.zip": {"md5": "2.0"}}})");
    serveRemote("2.1", "/files/pkg3", remote + R"("pack.zip": {"md5": "2.0", "compressed": true})");
    copyStorage();
    ScratchFolder installed;
    fs::copy(copied.path() / "storage", installed.path() / "storage", fs::copy_options::recursive);
    const std::string storageFolder = storage.substr(0, storage.size() - 1);
    // Kill point k stops the start at the k-th folder moved aside; 0 lets it run.
    int killPointsInTheWipe = 0;
    for (int killAt = 0;; ++killAt) {
        SCOPED_TRACE("kill point " + std::to_string(killAt));
        for (const auto& entry : fs::directory_iterator(storageParent.path())) {
            fs::remove_all(entry.path());
        }
        fs::copy(installed.path() / "storage", storageParent.path(), fs::copy_options::recursive);
        events.clear();
        int movedAside = 0;
        bool stopped = false;
        network::setMovedAsideObserver([&](const std::string& folder) {
            if (++movedAside == killAt) {
                copyStorage();
                stopped = true;
                killPointsInTheWipe += folder == storageFolder ? 1 : 0;
            }
        });
        auto* wiping = new AssetsManagerEx(appManifest(), storage);
        network::setMovedAsideObserver(nullptr);
        if (killAt > 0 && !stopped) {
            wiping->release();
            break;
        }
        EXPECT_EQ(wiping->getLocalManifest()->getVersion(), "2.0");
        if (stopped) {
            endAsAKillWould(wiping);
        } else {
            wiping->release();
            drainFileWorker();
        }

        auto* restarted = new AssetsManagerEx(appManifest(), storage);
        EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "2.0");
        restarted->update();
        ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
        EXPECT_TRUE(has(Code::UPDATE_FINISHED));
        EXPECT_EQ(updatedAssets(), std::vector<std::string>{"a0.txt"});
        EXPECT_EQ(test::readFile(storage + "a0.txt"), "2.1 a0.txt");
        // Nothing of 1.1 is left to shadow the application's own files.
        for (int i = 1; i < kAssets; ++i) {
            EXPECT_FALSE(test::pathExists(storage + "a" + std::to_string(i) + ".txt")) << i;
        }
        EXPECT_FALSE(test::pathExists(storage + "z"));
        restarted->release();
        drainFileWorker();
        EXPECT_EQ(folderNames(storageParent.path().string()), std::vector<std::string>{"update"});
    }
    EXPECT_GE(killPointsInTheWipe, 1);
}

// A link planted in the temporary folder is refused at the install, which
// keeps the installed set, and what was refused goes: the next start fetches
// the update again and installs it, rather than refusing it at every start.
TEST_F(SecondUpdateTest, ARefusedInstallKeepsTheInstalledSetAndTheNextStartFetchesTheUpdateAgain) {
    ScratchFolder outside;
    outside.write("secret", "outside");
    auto* manager = new StoppedManager(appManifest(), storage);
    manager->stopAtRecordWrite = [this] { return updatedAssets().size() == static_cast<size_t>(kChanged); };
    manager->stopped = [&] { fs::create_symlink(outside.path() / "secret", folderBeside("_temp") + "/planted"); };
    manager->update();
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
    ASSERT_TRUE(manager->hasStopped);
    EXPECT_TRUE(has(Code::UPDATE_FAILED));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.1");
    manager->release();
    drainFileWorker();
    EXPECT_EQ(versionOfTheFiles(), "1.1");
    EXPECT_EQ(test::readFile(outside.path() / "secret"), "outside");
    EXPECT_FALSE(test::pathExists(storage + "planted"));

    events.clear();
    auto* restarted = new AssetsManagerEx(appManifest(), storage);
    EXPECT_EQ(restarted->getLocalManifest()->getVersion(), "1.1");
    restarted->update();
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return has(Code::UPDATE_FINISHED) || has(Code::UPDATE_FAILED); }));
    EXPECT_TRUE(has(Code::UPDATE_FINISHED));
    EXPECT_EQ(updatedAssets().size(), static_cast<size_t>(kChanged));
    EXPECT_EQ(versionOfTheFiles(), "1.2");
    EXPECT_FALSE(test::pathExists(storage + "planted"));
    restarted->release();
}

// The version file and the manifest are fetched within the bounds they are
// read to: an endless answer stops there with one log line, and leaves no
// file (the download folder holds its mark only); a manifest refused when
// read goes at once too.
TEST_F(HotUpdateTest, FetchedManifestsStopAtTheirBoundsAndRefusedOnesGo) {
    static std::mutex mutex;
    static std::vector<std::string> lines;
    setLogRelay([](const char* line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
    });
    const auto linesWith = [](const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    const std::string temp = storageParent.path().string() + "/update_temp";
    app.write("project.manifest", R"({"version": "1.0", "remoteVersionUrl": ")" + server->url("/zeros") +
                                      R"(", "remoteManifestUrl": ")" + server->url("/zeros?x=manifest") + "\"}");
    auto* manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    ASSERT_TRUE(waitForCode(Code::MANIFEST_DOWNLOAD_FAILED));
    EXPECT_EQ(linesWith("limit of " + std::to_string(Manifest::kMaxVersionFileBytes) + " bytes"), 1);
    EXPECT_EQ(linesWith("limit of " + std::to_string(Manifest::kMaxManifestFileBytes) + " bytes"), 1);
    const auto failed = std::find_if(events.begin(), events.end(),
                                     [](const Recorded& r) { return r.code == Code::MANIFEST_DOWNLOAD_FAILED; });
    EXPECT_NE(failed->message.find(std::to_string(Manifest::kMaxManifestFileBytes)), std::string::npos);
    EXPECT_EQ(folderNames(temp), std::vector<std::string>{network::kMadeByUpdateMark});
    manager->release();

    // Within the served bound, but its record would pass the engine's.
    std::string nested = R"({"version": "3", "packageUrl": "http://nested/", "assets": {"a": {}}, "pad": )";
    nested += std::string(199, '[');
    for (int i = 0; i < 200000; ++i) {
        nested += i == 0 ? "0" : ",0";
    }
    serverRoot.write("project.manifest", nested + std::string(199, ']') + "}");
    app.write("project.manifest",
              R"({"version": "1.0", "remoteManifestUrl": ")" + server->url("/files/project.manifest") + "\"}");
    events.clear();
    manager = new AssetsManagerEx(app.path().string() + "/project.manifest", storage);
    manager->update();
    // Its record is serialised up to the bound before it is refused: a while
    // on a checked build.
    ASSERT_TRUE(test::pumpUntil(
        scheduler, [&] { return has(Code::MANIFEST_PARSE_FAILED); }, 120));
    EXPECT_EQ(folderNames(temp), std::vector<std::string>{network::kMadeByUpdateMark});
    manager->release();
    setLogRelay(nullptr);
}

}  // namespace
}  // namespace stage2d::extension

namespace stage2d::extension {
namespace {

namespace fs = std::filesystem;

// A manager whose chosen downloads reach it only when the test hands them
// over, as a slow file would: the transfer has ended, the manager hears of it
// later.
class SlowFileManager : public StoppedManager {
public:
    using StoppedManager::StoppedManager;
    std::function<bool(const std::string& id)> holdsBack;

    size_t heldBackCount() const { return _heldBack.size(); }
    // Hands over the arrival at `index` of those held back.
    void deliver(size_t index) {
        const Arrival arrival = _heldBack.at(index);
        _heldBack.erase(_heldBack.begin() + static_cast<std::ptrdiff_t>(index));
        retain();
        StoppedManager::handleTaskSuccess(arrival.url, arrival.path, arrival.id);
        release();
    }

protected:
    void handleTaskSuccess(const std::string& url, const std::string& path, const std::string& id) override {
        if (holdsBack && id != VERSION_ID && id != MANIFEST_ID && holdsBack(id)) {
            _heldBack.push_back({url, path, id});
            return;
        }
        StoppedManager::handleTaskSuccess(url, path, id);
    }

private:
    struct Arrival {
        std::string url;
        std::string path;
        std::string id;
    };
    std::vector<Arrival> _heldBack;
};

// 1.1 installed and 1.2 served by SecondUpdateTest; 1.3, when the server
// moves on, changes a10 to a14 too.
class SharedFolderTest : public SecondUpdateTest {
protected:
    static constexpr int kChangedIn13 = 5;

    void SetUp() override {
        SecondUpdateTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        for (int i = 0; i < kAssets; ++i) {
            serverRoot.write(stage2d::test::joined({"pkg3/a", std::to_string(i), ".txt"}), expectedContent("1.3", i));
        }
        ASSERT_TRUE(test::writeZip(serverRoot.path().string() + "/pkg3/pack.zip", {{"z/0.txt", "fetched again"}}));
        onEvent = [this](EventAssetsManagerEx* event) { heard(event); };
    }

    void TearDown() override {
        onEvent = nullptr;
        SecondUpdateTest::TearDown();
    }

    void serveVersion13() {
        std::string remote;
        for (int i = 0; i < kAssets; ++i) {
            const char* tag = i < kChanged ? "1.2" : i < kChanged + kChangedIn13 ? "1.3" : "1.1";
            remote += "\"a" + std::to_string(i) + R"(.txt": {"md5": ")" + tag + "\"}, ";
        }
        serveRemote("1.3", "/files/pkg3", remote + R"("pack.zip": {"md5": "1.1", "compressed": true})");
        served = "1.3";
    }

    static std::string expectedContent(const std::string& version, int i) {
        if (version == "1.3" && i >= kChanged && i < kChanged + kChangedIn13) {
            return stage2d::test::joined({"1.3 a", std::to_string(i), ".txt"});
        }
        return contentOf(version == "1.3" ? "1.2" : version, i);
    }

    // The version whose whole set the files in S and its manifest make up,
    // or "a mix".
    std::string installedVersion() const {
        auto* installed = new Manifest();
        installed->loadManifestFile(storage + "project.manifest", Manifest::Origin::ENGINE);
        const std::string version = installed->isLoaded() ? installed->getVersion() : "none";
        installed->release();
        for (int i = 0; i < kAssets; ++i) {
            if (test::readFile(stage2d::test::joined({storage, "a", std::to_string(i), ".txt"})) != expectedContent(version, i)) {
                return "a mix";
            }
        }
        for (int i = 0; i < kEntries; ++i) {
            if (test::readFile(storage + "z/" + std::to_string(i) + ".txt") != "entry " + std::to_string(i)) {
                return "a mix";
            }
        }
        return version;
    }

    // Every event, checked as it comes: a manager that reports the folder up
    // to date or updated has it whole at its version, and no asset of a
    // version is fetched twice.
    void heard(EventAssetsManagerEx* event) {
        AssetsManagerEx* manager = event->getAssetsManagerEx();
        const Code code = event->getEventCode();
        if (code == Code::ASSET_UPDATED) {
            const std::string version = manager->getRemoteManifest()->getVersion();
            EXPECT_TRUE(fetched.insert({version, event->getAssetId()}).second)
                << event->getAssetId() << " of " << version << " fetched again";
            std::vector<std::string>& ids = fetchedBy[manager];
            ids.insert(std::upper_bound(ids.begin(), ids.end(), event->getAssetId()), event->getAssetId());
        } else if (code == Code::UPDATE_FINISHED || code == Code::ALREADY_UP_TO_DATE) {
            EXPECT_EQ(installedVersion(), manager->getLocalManifest()->getVersion())
                << "reported " << static_cast<int>(code);
            ended[manager].push_back(code);
            answers[manager].push_back(code);
        } else if (code == Code::NEW_VERSION_FOUND) {
            answers[manager].push_back(code);
        } else if (code != Code::PROGRESS) {
            ADD_FAILURE() << "event " << static_cast<int>(code) << " " << event->getMessage();
            ended[manager].push_back(code);
            answers[manager].push_back(code);
        }
    }

    bool hasEnded(AssetsManagerEx* manager, size_t requests) { return ended[manager].size() >= requests; }

    void forgetManagers() {
        fetched.clear();
        fetchedBy.clear();
        ended.clear();
        answers.clear();
    }

    // A start after the game ended: the manager finds one whole set, and an
    // update installs what is served without fetching what it has.
    void expectALaterStartFindsAWholeSet(const std::string& wholeAtStart) {
        SCOPED_TRACE("a later start");
        forgetManagers();
        auto* later = new AssetsManagerEx(appManifest(), storage);
        EXPECT_EQ(later->getLocalManifest()->getVersion(), wholeAtStart);
        EXPECT_EQ(installedVersion(), wholeAtStart);
        later->update();
        ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return hasEnded(later, 1); }));
        EXPECT_EQ(installedVersion(), served);
        const std::vector<std::string> expected = wholeAtStart == served ? std::vector<std::string>{} : changedIn13();
        EXPECT_EQ(fetchedBy[later], expected);
        later->release();
        drainFileWorker();
    }

    static std::vector<std::string> changedIn13() {
        std::vector<std::string> ids;
        for (int i = kChanged; i < kChanged + kChangedIn13; ++i) {
            ids.push_back(stage2d::test::joined({"a", std::to_string(i), ".txt"}));
        }
        return ids;
    }

    std::string served = "1.2";
    std::set<std::pair<std::string, std::string>> fetched;
    std::map<AssetsManagerEx*, std::vector<std::string>> fetchedBy;
    std::map<AssetsManagerEx*, std::vector<Code>> ended;
    // Ends, and NEW_VERSION_FOUND (where a check ends).
    std::map<AssetsManagerEx*, std::vector<Code>> answers;
};

// Two managers on one storage folder share it as one update: whatever the
// second does while the first updates 1.1 to 1.2 (the first holding its last
// file back, as a slow one), the first installs 1.2 whole and says so, the
// second acts on what the folder holds once the first has finished, and no
// file is fetched twice. The game may end at the first's UPDATE_FINISHED, as
// games do to restart into the update: that start, and one after the second
// has finished too, find one whole set.
TEST_F(SharedFolderTest, TwoManagersOnOneFolderUpdateItAsOne) {
    enum class When { FIRST_STARTS, FIRST_HOLDS_ITS_LAST_FILE, FIRST_INSTALLS, FIRST_HAS_FINISHED };
    enum class Act { MAKE, UPDATE, CHECK, REMOVE_STORAGE };
    struct Case {
        const char* name;
        When when;
        Act act;
        bool serverMoves;
    };
    const Case cases[] = {
        {"the second updates once the first has every file but one", When::FIRST_HOLDS_ITS_LAST_FILE, Act::UPDATE,
         false},
        {"the server moves to 1.3 and the second updates", When::FIRST_HOLDS_ITS_LAST_FILE, Act::UPDATE, true},
        {"the second updates in the frame the first starts", When::FIRST_STARTS, Act::UPDATE, false},
        {"the second checks in the frame the first starts", When::FIRST_STARTS, Act::CHECK, false},
        {"the server moves to 1.3 and the second checks", When::FIRST_HOLDS_ITS_LAST_FILE, Act::CHECK, true},
        {"the second is made during the first's install", When::FIRST_INSTALLS, Act::MAKE, false},
        {"the second is made while the first waits for a file", When::FIRST_HOLDS_ITS_LAST_FILE, Act::MAKE, true},
        {"the second removes the storage while the first waits for a file", When::FIRST_HOLDS_ITS_LAST_FILE,
         Act::REMOVE_STORAGE, false},
        {"the server moves to 1.3 once the first has finished, and the second updates", When::FIRST_HAS_FINISHED,
         Act::UPDATE, true},
    };
    copyStorage();
    ScratchFolder installed;
    fs::copy(copied.path() / "storage", installed.path() / "storage", fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs to its end or its first fatal failure.
        [&] {
            onEvent = [this](EventAssetsManagerEx* event) { heard(event); };
            for (const auto& entry : fs::directory_iterator(storageParent.path())) {
                fs::remove_all(entry.path());
            }
            fs::copy(installed.path() / "storage", storageParent.path(), fs::copy_options::recursive);
            serveRemote("1.2", "/files/pkg2", remoteAssets);
            served = "1.2";
            events.clear();
            forgetManagers();
            FileUtils::getInstance()->setSearchPaths(savedSearchPaths);

            AssetsManagerEx* second = c.act == Act::MAKE ? nullptr : new AssetsManagerEx(appManifest(), storage);
            auto* first = new SlowFileManager(appManifest(), storage);
            // An install of many frames, for the second to be made in one.
            first->oneStepASlice = c.when == When::FIRST_INSTALLS;
            const std::string lastFile = "a" + std::to_string(kChanged - 1) + ".txt";
            first->holdsBack = [&](const std::string& id) { return id == lastFile; };
            const auto act = [&] {
                if (c.serverMoves) {
                    serveVersion13();
                }
                switch (c.act) {
                    case Act::MAKE:
                        second = new AssetsManagerEx(appManifest(), storage);
                        break;
                    case Act::UPDATE:
                        second->update();
                        break;
                    case Act::CHECK:
                        second->checkUpdate();
                        break;
                    case Act::REMOVE_STORAGE:
                        second->removeStorage();
                        break;
                }
            };
            bool acted = false;
            first->onInstallStep = [&](StoppedManager::InstallStep) {
                if (c.when == When::FIRST_INSTALLS && !acted) {
                    acted = true;
                    act();
                }
            };
            // The game ends at the first's UPDATE_FINISHED: what is on disk then.
            std::string wholeAtTheFirstsFinish;
            onEvent = [&](EventAssetsManagerEx* event) {
                heard(event);
                if (event->getAssetsManagerEx() == first && event->getEventCode() == Code::UPDATE_FINISHED) {
                    drainFileWorker();
                    copyStorage();
                    wholeAtTheFirstsFinish = installedVersion();
                }
            };
            first->update();
            if (c.when == When::FIRST_STARTS) {
                acted = true;
                act();
            }
            // Every file but the last has arrived.
            ASSERT_TRUE(test::pumpUntil(scheduler, [&] {
                return (first->heldBackCount() == 1 && fetchedBy[first].size() == static_cast<size_t>(kChanged) - 1) ||
                       hasEnded(first, 1);
            }));
            if (c.when == When::FIRST_HOLDS_ITS_LAST_FILE) {
                acted = true;
                act();
            }
            ASSERT_EQ(first->heldBackCount(), 1u);
            settle();
            first->deliver(0);
            ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return hasEnded(first, 1); }));
            EXPECT_EQ(ended[first], std::vector<Code>{Code::UPDATE_FINISHED});
            EXPECT_EQ(wholeAtTheFirstsFinish, "1.2");
            if (c.when == When::FIRST_HAS_FINISHED) {
                acted = true;
                act();
            }
            ASSERT_TRUE(acted);
            ASSERT_NE(second, nullptr);
            ASSERT_TRUE(test::pumpUntil(scheduler, [&] {
                return c.act == Act::UPDATE ? hasEnded(second, 1) : c.act != Act::CHECK || !answers[second].empty();
            }));
            // The second's later update acts on the set the first installed.
            if (second->getState() != AssetsManagerEx::State::UP_TO_DATE) {
                const size_t before = ended[second].size();
                second->update();
                ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return hasEnded(second, before + 1); }));
            }
            EXPECT_EQ(second->getLocalManifest()->getVersion(), served);
            const std::vector<std::string> expected = served == "1.3" ? changedIn13() : std::vector<std::string>{};
            EXPECT_EQ(fetchedBy[second], expected);
            onEvent = [this](EventAssetsManagerEx* event) { heard(event); };
            first->release();
            second->release();
            settle();
            expectALaterStartFindsAWholeSet(served);

            // A start where the game ended at the first's UPDATE_FINISHED.
            for (const auto& entry : fs::directory_iterator(storageParent.path())) {
                fs::remove_all(entry.path());
            }
            fs::copy(copied.path() / "storage", storageParent.path(), fs::copy_options::recursive);
            FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
            expectALaterStartFindsAWholeSet(wholeAtTheFirstsFinish);
        }();
    }
}

}  // namespace
}  // namespace stage2d::extension

namespace stage2d::extension {
namespace {

namespace fs = std::filesystem;

// Copies a folder as it is at this moment, passing over what goes while it is
// copied (a removal or a transfer running on another thread).
void copyFolderAsItIs(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to, error);
    for (fs::recursive_directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        const fs::path target = to / fs::relative(it->path(), from, error);
        std::error_code ignored;
        if (it->is_directory(ignored)) {
            fs::create_directories(target, ignored);
        } else {
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ignored);
        }
    }
}

void drainWorkers() {
    drainFileWorker();
    std::promise<void> drained;
    AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr,
                                          [&drained] { drained.set_value(); });
    drained.get_future().wait();
}

// A seeded campaign of two or three managers on one storage folder, each
// made, updating, checking and released at random frames, the server moving
// from 1.1 to 1.2 at one of them, files arriving in any order (some held back
// for frames, as slow ones), and the game killed at random frames and at the
// steps where a kill can stop it (a record written, an install's step, a
// folder moved aside, between the two renames of a swap without exchange).
// At every frame the storage folder holds one whole set; whenever a manager
// says the folder is up to date or updated, it holds that manager's version
// whole; every start finds one whole set; and no file is fetched that the
// disk already vouched for (installed, or marked downloaded by the record).
// STAGE2D_UPDATE_CAMPAIGN_SEEDS sets how many seeds run (a few by default),
// STAGE2D_UPDATE_CAMPAIGN_FIRST_SEED the first.
class SharedFolderCampaign : public HotUpdateTest {
protected:
    static constexpr int kFiles = 6;
    static constexpr int kEntries = 3;
    static constexpr int kSteps = 70;

    // The version an asset last changed in: 1.1 changes c0 to c3 and the
    // archive, 1.2 changes c2 to c5.
    static std::string tagOf(const std::string& version, int i) {
        if (version == "1.1") {
            return i < 4 ? "1.1" : "1.0";
        }
        if (version == "1.2") {
            return i >= 2 ? "1.2" : "1.1";
        }
        return "1.0";
    }
    static std::string archiveTagOf(const std::string& version) { return version == "1.0" ? "1.0" : "1.1"; }
    static std::string fileName(int i) { return stage2d::test::joined({"c", std::to_string(i), ".txt"}); }
    static std::string entryName(int e) { return stage2d::test::joined({"z/", std::to_string(e), ".txt"}); }
    static std::string fileContent(const std::string& version, int i) { return tagOf(version, i) + " " + fileName(i); }
    static std::string entryContent(const std::string& version, int e) {
        return archiveTagOf(version) + " " + entryName(e);
    }

    void SetUp() override {
        HotUpdateTest::SetUp();
        std::string local;
        for (int i = 0; i < kFiles; ++i) {
            local += "\"" + fileName(i) + R"(": {"md5": "1.0"}, )";
            app.write(fileName(i), fileContent("1.0", i));
        }
        for (int e = 0; e < kEntries; ++e) {
            app.write(entryName(e), entryContent("1.0", e));
        }
        app.write("project.manifest", R"({"version": "1.0", "remoteVersionUrl": ")" +
                                          server->url("/files/version.manifest") + R"(", "remoteManifestUrl": ")" +
                                          server->url("/files/project.manifest") + R"(", "assets": {)" + local +
                                          R"("pack.zip": {"md5": "1.0"}}})");
        for (const std::string version : {"1.1", "1.2"}) {
            const std::string package = "pkg" + version + "/";
            for (int i = 0; i < kFiles; ++i) {
                serverRoot.write(package + fileName(i), fileContent(version, i));
            }
            std::vector<std::pair<std::string, std::string>> entries;
            for (int e = 0; e < kEntries; ++e) {
                entries.emplace_back(entryName(e), entryContent(version, e));
            }
            ASSERT_TRUE(test::writeZip(serverRoot.path().string() + "/" + package + "pack.zip", entries));
        }
        network::setMovedAsideObserver([this](const std::string&) { seam(); });
        network::setBetweenTheRenamesObserver([this] { seam(); });
        onEvent = [this](EventAssetsManagerEx* event) { heard(event); };
    }

    void TearDown() override {
        onEvent = nullptr;
        network::setMovedAsideObserver(nullptr);
        network::setBetweenTheRenamesObserver(nullptr);
        network::setFolderExchangeAvailable(true);
        HotUpdateTest::TearDown();
    }

    // The server's files change by renames: a reader never sees half of one.
    void serve(const std::string& version) {
        std::string assets;
        for (int i = 0; i < kFiles; ++i) {
            assets += stage2d::test::joined({"\"", fileName(i), R"(": {"md5": ")", tagOf(version, i), "\"}, "});
        }
        assets += R"("pack.zip": {"md5": ")" + archiveTagOf(version) + R"(", "compressed": true})";
        const std::string manifest = R"({"version": ")" + version + R"(", "remoteVersionUrl": ")" +
                                     server->url("/files/version.manifest") + R"(", "remoteManifestUrl": ")" +
                                     server->url("/files/project.manifest") + R"(", "packageUrl": ")" +
                                     server->url("/files/pkg" + version + "/") + R"(", "assets": {)" + assets + "}}";
        fs::rename(serverRoot.write("project.manifest.next", manifest), serverRoot.file("project.manifest"));
        fs::rename(
            serverRoot.write("version.manifest.next", R"({"version": ")" + version + R"(", "remoteManifestUrl": ")" +
                                                          server->url("/files/project.manifest") + "\"}"),
            serverRoot.file("version.manifest"));
        served = version;
    }

    std::string installedManifestVersion() const {
        auto* installed = new Manifest();
        installed->loadManifestFile(storage + "project.manifest", Manifest::Origin::ENGINE);
        const std::string version = installed->isLoaded() ? installed->getVersion() : "1.0";
        installed->release();
        return version;
    }

    // The version whose whole set the game reads (the storage folder's files
    // first, the application's where it has none), or "a mix".
    std::string wholeVersion() const {
        const std::string version = installedManifestVersion();
        const auto read = [this](const std::string& name) {
            return test::pathExists(storage + name) ? test::readFile(storage + name)
                                                    : test::readFile(app.path() / name);
        };
        for (int i = 0; i < kFiles; ++i) {
            if (read(fileName(i)) != fileContent(version, i)) {
                return "a mix (" + fileName(i) + " under " + version + ")";
            }
        }
        for (int e = 0; e < kEntries; ++e) {
            if (read(entryName(e)) != entryContent(version, e)) {
                return "a mix (" + entryName(e) + " under " + version + ")";
            }
        }
        return version;
    }

    // What the disk vouches for now: each asset of a served version that
    // the installed manifest (or the application's) lists with its tag, and
    // each the record marks downloaded. None of them is fetched again.
    void noteWhatTheDiskHas() {
        auto* installed = new Manifest();
        installed->loadManifestFile(storage + "project.manifest", Manifest::Origin::ENGINE);
        if (!installed->isLoaded()) {
            installed->loadManifestFile(app.path().string() + "/project.manifest");
        }
        for (const std::string version : {"1.1", "1.2"}) {
            for (const auto& [key, entry] : installed->getAssetTable()) {
                const int i = key == "pack.zip" ? -1 : key[1] - '0';
                if (entry.md5 == (i < 0 ? archiveTagOf(version) : tagOf(version, i))) {
                    onDisk.insert({version, key});
                }
            }
        }
        installed->release();
        auto* record = new Manifest();
        record->loadManifestFile(storageParent.path().string() + "/update_temp/project.manifest.temp",
                                 Manifest::Origin::ENGINE);
        if (record->isLoaded()) {
            for (const auto& [key, entry] : record->getAssetTable()) {
                if (entry.state == static_cast<int>(Manifest::AssetState::DOWNLOADED)) {
                    onDisk.insert({record->getVersion(), key});
                }
            }
        }
        record->release();
    }

    void heard(EventAssetsManagerEx* event) {
        if (killed) {
            return;  // the process has ended: nothing it did after counts
        }
        AssetsManagerEx* manager = event->getAssetsManagerEx();
        const Code code = event->getEventCode();
        if (code == Code::ASSET_UPDATED) {
            const std::string version = manager->getRemoteManifest()->getVersion();
            EXPECT_EQ(onDisk.count({version, event->getAssetId()}), 0u)
                << event->getAssetId() << " of " << version << " fetched again";
        } else if (code == Code::UPDATE_FINISHED || code == Code::ALREADY_UP_TO_DATE) {
            EXPECT_EQ(wholeVersion(), manager->getLocalManifest()->getVersion())
                << "as the manager reports " << static_cast<int>(code);
            finishes += code == Code::UPDATE_FINISHED ? 1 : 0;
        } else if (code != Code::PROGRESS && code != Code::NEW_VERSION_FOUND) {
            ADD_FAILURE() << "event " << static_cast<int>(code) << ": " << event->getMessage();
        }
        const auto armed = std::find(releasedAtTheirNextEvent.begin(), releasedAtTheirNextEvent.end(), manager);
        if (armed != releasedAtTheirNextEvent.end()) {
            releasedAtTheirNextEvent.erase(armed);
            forget(manager);
            manager->release();
        }
    }

    // Where a kill may stop the game: the armed kill counts these down.
    void seam() {
        if (!killed && killAtSeam > 0 && --killAtSeam == 0) {
            kill();
        }
    }

    void kill() {
        drainWorkers();
        fs::remove_all(atTheKill.path() / "storage");
        copyFolderAsItIs(storageParent.path(), atTheKill.path() / "storage");
        killed = true;
        ++kills;
    }

    void forget(AssetsManagerEx* manager) {
        managers.erase(std::remove(managers.begin(), managers.end(), manager), managers.end());
        releasedAtTheirNextEvent.erase(
            std::remove(releasedAtTheirNextEvent.begin(), releasedAtTheirNextEvent.end(), manager),
            releasedAtTheirNextEvent.end());
    }

    void releaseEveryManager() {
        const std::vector<SlowFileManager*> alive = managers;
        managers.clear();
        releasedAtTheirNextEvent.clear();
        for (SlowFileManager* manager : alive) {
            manager->release();
        }
        drainWorkers();
    }

    // A start of the game: its manager finds one whole set.
    SlowFileManager* start() {
        auto* manager = new SlowFileManager(app.path().string() + "/project.manifest", storage);
        manager->oneStepASlice = true;
        manager->stopAtRecordWrite = [this] {
            seam();
            return false;
        };
        manager->stopAtInstallStep = [this](StoppedManager::InstallStep) {
            seam();
            return false;
        };
        manager->holdsBack = [this](const std::string&) { return std::bernoulli_distribution(0.4)(arrivals); };
        managers.push_back(manager);
        return manager;
    }

    // After a kill: the disk as it was then, and a new start.
    void restartAfterTheKill() {
        killed = false;
        killAtSeam = 0;
        releaseEveryManager();
        for (const auto& entry : fs::directory_iterator(storageParent.path())) {
            fs::remove_all(entry.path());
        }
        copyFolderAsItIs(atTheKill.path() / "storage", storageParent.path());
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        SlowFileManager* started = start();
        EXPECT_EQ(wholeVersion(), started->getLocalManifest()->getVersion()) << "a start after a kill";
    }

    SlowFileManager* anyManager() {
        return managers[std::uniform_int_distribution<size_t>(0, managers.size() - 1)(random)];
    }

    void runSeed(unsigned seed) {
        for (const auto& entry : fs::directory_iterator(storageParent.path())) {
            fs::remove_all(entry.path());
        }
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        random.seed(seed);
        arrivals.seed(seed);
        serve("1.1");
        onDisk.clear();
        const size_t mostManagers = seed % 2 == 0 ? 2 : 3;
        network::setFolderExchangeAvailable(seed % 4 < 2);
        enum Op {
            MAKE,
            UPDATE,
            CHECK,
            DELIVER,
            RELEASE,
            RELEASE_AT_ITS_NEXT_EVENT,
            SERVER_MOVES,
            KILL,
            ARM_KILL,
            FRAME
        };
        std::discrete_distribution<int> pick({8, 14, 6, 22, 3, 2, 2, 1, 2, 20});
        start();
        noteWhatTheDiskHas();
        for (int step = 0; step < kSteps; ++step) {
            const int op = pick(random);
            if (managers.empty() && op != SERVER_MOVES) {
                start();
            } else if (op == MAKE && managers.size() < mostManagers) {
                start();
            } else if (op == UPDATE && !managers.empty()) {
                anyManager()->update();
            } else if (op == CHECK && !managers.empty()) {
                anyManager()->checkUpdate();
            } else if (op == DELIVER) {
                std::vector<SlowFileManager*> waiting;
                std::copy_if(managers.begin(), managers.end(), std::back_inserter(waiting),
                             [](SlowFileManager* m) { return m->heldBackCount() > 0; });
                if (!waiting.empty()) {
                    SlowFileManager* manager =
                        waiting[std::uniform_int_distribution<size_t>(0, waiting.size() - 1)(random)];
                    manager->deliver(std::uniform_int_distribution<size_t>(0, manager->heldBackCount() - 1)(random));
                }
            } else if (op == RELEASE && !managers.empty()) {
                SlowFileManager* manager = anyManager();
                forget(manager);
                manager->release();
            } else if (op == RELEASE_AT_ITS_NEXT_EVENT && !managers.empty()) {
                releasedAtTheirNextEvent.push_back(anyManager());
            } else if (op == SERVER_MOVES && served == "1.1") {
                serve("1.2");
            } else if (op == KILL && kills < 3) {
                kill();
            } else if (op == ARM_KILL && kills < 3 && killAtSeam == 0) {
                killAtSeam = std::uniform_int_distribution<int>(1, 6)(random);
            }
            if (step == kSteps / 2 && kills == 0 && !killed) {
                kill();  // every run has one
            }
            if (!killed) {
                scheduler.update(0.001f);
            }
            if (killed) {
                restartAfterTheKill();
            }
            const std::string whole = wholeVersion();
            EXPECT_EQ(whole.find("a mix"), std::string::npos) << "at step " << step << ": " << whole;
            noteWhatTheDiskHas();
            if (HasFailure()) {
                return;
            }
        }
        // The game quits, and starts again with the server there.
        killAtSeam = 0;
        releaseEveryManager();
        noteWhatTheDiskHas();
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        SlowFileManager* last = start();
        last->holdsBack = nullptr;
        EXPECT_EQ(wholeVersion(), last->getLocalManifest()->getVersion()) << "the last start";
        bool ended = false;
        onEvent = [&](EventAssetsManagerEx* event) {
            heard(event);
            const Code code = event->getEventCode();
            ended = ended || (code != Code::PROGRESS && code != Code::ASSET_UPDATED && code != Code::NEW_VERSION_FOUND);
        };
        last->update();
        EXPECT_TRUE(test::pumpUntil(scheduler, [&] { return ended; }));
        onEvent = [this](EventAssetsManagerEx* event) { heard(event); };
        EXPECT_EQ(wholeVersion(), served);
        EXPECT_EQ(last->getLocalManifest()->getVersion(), served);
        releaseEveryManager();
    }

    // The operations' choices, and which files are held back (drawn as the
    // files arrive, so apart from the operations').
    std::mt19937 random;
    std::mt19937 arrivals;
    std::string served;
    std::set<std::pair<std::string, std::string>> onDisk;
    std::vector<SlowFileManager*> managers;
    std::vector<AssetsManagerEx*> releasedAtTheirNextEvent;
    ScratchFolder atTheKill;
    int killAtSeam = 0;
    bool killed = false;
    int kills = 0;
    int finishes = 0;
};

TEST_F(SharedFolderCampaign, ManagersOnOneFolderKeepItWholeWhateverTheyDoAndWhereverTheGameIsKilled) {
    const char* count = std::getenv("STAGE2D_UPDATE_CAMPAIGN_SEEDS");
    const char* first = std::getenv("STAGE2D_UPDATE_CAMPAIGN_FIRST_SEED");
    const unsigned seeds = count != nullptr ? static_cast<unsigned>(std::stoul(count)) : 6;
    const unsigned firstSeed = first != nullptr ? static_cast<unsigned>(std::stoul(first)) : 1;
    int totalKills = 0;
    int totalFinishes = 0;
    for (unsigned seed = firstSeed; seed < firstSeed + seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        kills = 0;
        finishes = 0;
        runSeed(seed);
        totalKills += kills;
        totalFinishes += finishes;
        if (HasFailure()) {
            break;
        }
    }
    // The campaign reached what it is for: installs, and kills.
    EXPECT_GT(totalFinishes, 0);
    EXPECT_GT(totalKills, 0);
}

}  // namespace
}  // namespace stage2d::extension
