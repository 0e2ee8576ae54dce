// hot_update_path_bench [ASSETS...]
//
// A player's whole hot update of 2,000, 30,000 and 150,000 assets (or the
// counts given), every asset changed, then a second update over the installed
// set that changes half of them, as the game runs them: the manager made from
// the application's manifest, `update`, the version file and the manifest
// fetched from a server on 127.0.0.1, the comparison, the progress record,
// the downloads, the record's save points with the flush before each, and the
// install (the next set linked beside the storage folder, flushed and swapped
// in). The main thread ticks the engine scheduler as fast as it can; each tick
// is a frame. Prints, per update, the main thread's time per frame (the worst
// in wall time and in processor time, how many passed 16 and 100 ms) and in
// all, the wall time and the constructor's read of the manifests (before the
// first frame); HOT_UPDATE_TRACE=1 lists the frames over 30 ms. Then the time
// the manager's constructor takes to read a progress record of about 34 MB,
// as a kill leaves it during an update. Last, per count, what the flush before
// a record write costs for the files one save point marks downloaded (a tenth
// of the assets): one flush of the file system against a flush of each file
// and each of its folders.
//
// The server (BenchFileServer.h) keeps its connections alive and its files
// live in /dev/shm when there is one; the storage folder is below the
// system's temporary folder, on a disk as the player's writable folder is, so
// the record's writes, the flushes and the install pay what they pay in the
// game.
#include "BenchFileServer.h"
#include "BenchFolder.h"
#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "network/AssetsManagerEx.h"
#include "network/DiskSync.h"
#include "network/EventAssetsManagerEx.h"
#include "network/EventDispatchHook.h"
#include "network/Manifest.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace stage2d;
using extension::AssetsManagerEx;
using extension::EventAssetsManagerEx;
using extension::Manifest;
using Clock = std::chrono::steady_clock;
using Code = EventAssetsManagerEx::EventCode;

namespace {

// Assets in folders of 1,000, each name `stem` + its number.
std::string assetPath(int i, const std::string& stem) {
    char path[96];
    std::snprintf(path, sizeof path, "res/d%03d/%s%06d.png", i / 1000, stem.c_str(), i);
    return path;
}

// Assets from `changedFrom` on take `digestHead`, the others `keptHead`.
std::string manifestText(int count, const std::string& version, char digestHead, const std::string& urls,
                         const std::string& stem = "asset_", int changedFrom = 0, char keptHead = ' ') {
    std::string text = "{\"version\": \"" + version + "\", " + urls + "\"assets\": {";
    char entry[200];
    for (int i = 0; i < count; ++i) {
        std::snprintf(entry, sizeof entry, "%s\"%s\": {\"md5\": \"%c%031d\", \"size\": 16}", i == 0 ? "" : ", ",
                      assetPath(i, stem).c_str(), i >= changedFrom ? digestHead : keptHead, i);
        text += entry;
    }
    return text + "}}";
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The main thread's processor time: on a loaded machine a frame's wall time
// also holds the time the thread waited for a processor.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Figures {
    const char* update = "";
    int assets = 0;
    int changed = 0;
    int frames = 0;
    int over16 = 0;
    int over100 = 0;
    double worst = 0;
    double worstProcessor = 0;
    double processor = 0;
    double constructor = 0;  // reading the application's manifest, before the first frame
    double mainThread = 0;
    double wall = 0;
    bool finished = false;
};

// Runs one update to its end, each scheduler tick a frame.
Figures runOneUpdate(Scheduler& scheduler, const std::string& appManifest, const std::string& storage,
                     const std::string& lastAsset) {
    std::vector<Code> codes;
    std::vector<std::pair<Code, std::string>> failures;
    size_t events = 0;
    network::setEventDispatchFunction([&codes, &failures, &events](EventCustom* event) {
        ++events;
        if (auto* update = dynamic_cast<EventAssetsManagerEx*>(event)) {
            if (update->getEventCode() != Code::PROGRESS && update->getEventCode() != Code::ASSET_UPDATED) {
                codes.push_back(update->getEventCode());
                failures.emplace_back(update->getEventCode(), update->getAssetId() + " " + update->getMessage());
            }
        }
    });
    const auto ended = [&codes] {
        return std::any_of(codes.begin(), codes.end(), [](Code code) {
            return code == Code::UPDATE_FINISHED || code == Code::UPDATE_FAILED || code == Code::ASSET_FAILED ||
                   code == Code::MANIFEST_DOWNLOAD_FAILED || code == Code::MANIFEST_PARSE_FAILED ||
                   code == Code::ALREADY_UP_TO_DATE;
        });
    };

    Figures figures;
    const auto start = Clock::now();
    auto frame = Clock::now();
    auto* manager = new AssetsManagerEx(appManifest, storage);
    figures.constructor = since(frame);
    frame = Clock::now();
    double processorAtFrame = threadSeconds();
    manager->update();
    const auto account = [&figures](double seconds, double processor) {
        figures.worstProcessor = std::max(figures.worstProcessor, processor);
        figures.processor += processor;
        ++figures.frames;
        figures.mainThread += seconds;
        figures.worst = std::max(figures.worst, seconds);
        figures.over16 += seconds > 0.016 ? 1 : 0;
        figures.over100 += seconds > 0.1 ? 1 : 0;
    };
    account(since(frame), threadSeconds() - processorAtFrame);  // `update` is the first frame
    const bool trace = std::getenv("HOT_UPDATE_TRACE") != nullptr;
    while (!ended() && since(start) < 1800) {
        frame = Clock::now();
        processorAtFrame = threadSeconds();
        const auto stateBefore = manager->getState();
        const size_t eventsBefore = events;
        scheduler.update(1.0f / 60);
        const double processor = threadSeconds() - processorAtFrame;
        account(since(frame), processor);
        if (trace && since(frame) > 0.03) {
            std::printf("frame %d: %.1f ms (processor %.1f ms), state %d -> %d, %zu events\n", figures.frames,
                        since(frame) * 1e3, processor * 1e3, static_cast<int>(stateBefore),
                        static_cast<int>(manager->getState()), events - eventsBefore);
        }
        // An idle frame gives the other threads the core, as a frame's wait
        // for the display would.
        ::usleep(200);
    }
    figures.wall = since(start);
    figures.finished = std::find(codes.begin(), codes.end(), Code::UPDATE_FINISHED) != codes.end() &&
                       std::filesystem::exists(storage + lastAsset);
    if (!figures.finished) {
        for (const auto& [code, message] : failures) {
            std::printf("event %d: %s\n", static_cast<int>(code), message.c_str());
        }
    }
    manager->release();
    network::setEventDispatchFunction(nullptr);
    return figures;
}

// The first update (every asset changed, nothing installed yet), then a
// second over the installed set that changes half the assets.
std::vector<Figures> runUpdates(Scheduler& scheduler, int count) {
    const bench::BenchFolder served(bench::BenchFolder::Where::MEMORY, "hot-update-path-bench");
    const bench::BenchFolder storage(bench::BenchFolder::Where::DISK, "hot-update-path-bench");
    bench::BenchFileServer server(served.path());
    const std::string urls = "\"packageUrl\": \"" + server.url("/files/pkg") + "\", \"remoteVersionUrl\": \"" +
                             server.url("/files/version.manifest") + "\", \"remoteManifestUrl\": \"" +
                             server.url("/files/project.manifest") + "\", ";
    for (int i = 0; i < count; ++i) {
        served.write("pkg/" + assetPath(i, "asset_"), "sixteen bytes..\n");
    }
    storage.write("app/project.manifest", manifestText(count, "1.0", 'a', urls));
    const std::string appManifest = storage.path() + "/app/project.manifest";
    const std::string installed = storage.path() + "/update/";
    const std::string lastAsset = assetPath(count - 1, "asset_");
    std::vector<Figures> figures;
    const struct {
        const char* update;
        const char* version;
        char digestHead;
        int changedFrom;
    } updates[] = {{"first", "1.1", 'b', 0}, {"second", "1.2", 'c', count / 2}};
    for (const auto& update : updates) {
        served.write("version.manifest", std::string("{\"version\": \"") + update.version +
                                             "\", \"remoteManifestUrl\": \"" + server.url("/files/project.manifest") +
                                             "\"}");
        served.write("project.manifest",
                     manifestText(count, update.version, update.digestHead, urls, "asset_", update.changedFrom, 'b'));
        figures.push_back(runOneUpdate(scheduler, appManifest, installed, lastAsset));
        figures.back().update = update.update;
        figures.back().assets = count;
        figures.back().changed = count - update.changedFrom;
    }
    return figures;
}

// What the flush before a record write costs for `files` files written as
// the downloader writes them (a temporary name renamed into place), in
// folders of 1,000: one flush of the file system, or each file and folder
// flushed on its own. Best of `runs`.
void measureFlush(int files, int runs) {
    double whole = 0;
    double each = 0;
    for (int run = 0; run < runs; ++run) {
        for (const bool fileSystem : {true, false}) {
            const bench::BenchFolder folder(bench::BenchFolder::Where::DISK, "hot-update-path-bench");
            std::vector<std::string> paths;
            std::set<std::string> folders;
            for (int i = 0; i < files; ++i) {
                const std::string path = folder.path() + "/" + assetPath(i, "asset_");
                folder.write(assetPath(i, "asset_") + ".tmp", "sixteen bytes..\n");
                std::rename((path + ".tmp").c_str(), path.c_str());
                paths.push_back(path);
                folders.insert(path.substr(0, path.rfind('/')));
            }
            const auto start = Clock::now();
            if (fileSystem) {
                network::syncFileSystemHolding(folder.path());
            } else {
                for (const std::string& path : paths) {
                    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    ::fsync(descriptor);
                    ::close(descriptor);
                }
                for (const std::string& path : folders) {
                    network::syncFolderEntries(path);
                }
            }
            const double took = since(start);
            double& best = fileSystem ? whole : each;
            best = run == 0 ? took : std::min(best, took);
        }
    }
    std::printf(
        "flush before a record write, %d files: the file system %.0f ms, each file and folder %.0f ms "
        "(best of %d)\n",
        files, whole * 1e3, each * 1e3, runs);
}

// The constructor's read of a progress record of about `bytes` bytes: the
// record a kill left during an update, every asset with a state.
void measureRecordRead(double bytes) {
    const bench::BenchFolder storage(bench::BenchFolder::Where::DISK, "hot-update-path-bench");
    const std::string urls = "\"packageUrl\": \"http://127.0.0.1:9/pkg\", ";
    // Long names as a game's folders give them: about 186 bytes of record an asset.
    const std::string stem = "characters/portraits/expression_";
    const int count = static_cast<int>(bytes / 186);
    storage.write("app/project.manifest", manifestText(count, "1.0", 'a', urls, stem));
    storage.write("served.manifest", manifestText(count, "1.1", 'b', urls, stem));
    auto* record = new Manifest();
    record->loadManifestFile(storage.path() + "/served.manifest", Manifest::Origin::SERVER);
    for (const auto& [key, entry] : record->getAssetTable()) {
        record->setAssetState(key, (entry.size > 0 && key.back() == '2') ? Manifest::AssetState::DOWNLOADED
                                                                         : Manifest::AssetState::NOT_STARTED);
    }
    std::filesystem::create_directories(storage.path() + "/update_temp");
    const std::string recordPath = storage.path() + "/update_temp/project.manifest.temp";
    record->saveDocument(recordPath);
    record->release();
    const auto size = std::filesystem::file_size(recordPath);
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        auto* manager = new AssetsManagerEx(storage.path() + "/app/project.manifest", storage.path() + "/update/");
        const double took = since(start);
        manager->release();
        best = run == 0 ? took : std::min(best, took);
    }
    std::printf("constructor with a record of %.1f MB (%d assets): %.0f ms (best of three)\n",
                static_cast<double>(size) / 1e6, count, best * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    Scheduler scheduler;
    setEngineThreadScheduler(&scheduler);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {2000, 30000, 150000};
    }
    std::printf("%7s %8s %8s %8s %10s %10s %8s %8s %10s %10s %10s %8s %8s\n", "update", "assets", "changed", "frames",
                "worst ms", "worst cpu", ">16 ms", ">100 ms", "main ms", "main cpu", "cpu us/a", "wall s", "ctor ms");
    for (int count : counts) {
        for (const Figures& f : runUpdates(scheduler, count)) {
            std::printf("%7s %8d %8d %8d %10.1f %10.1f %8d %8d %10.0f %10.0f %10.1f %8.1f %8.0f%s\n", f.update,
                        f.assets, f.changed, f.frames, f.worst * 1e3, f.worstProcessor * 1e3, f.over16, f.over100,
                        f.mainThread * 1e3, f.processor * 1e3, f.processor * 1e6 / f.changed, f.wall,
                        f.constructor * 1e3, f.finished ? "" : "  (did not finish)");
            std::fflush(stdout);
        }
    }
    measureRecordRead(34e6);
    for (int count : counts) {
        measureFlush(count / 10, 3);
    }
    AsyncTaskPool::destroyInstance();
    setEngineThreadScheduler(nullptr);
    return 0;
}
