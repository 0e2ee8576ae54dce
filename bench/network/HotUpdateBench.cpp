// hot_update_bench [ASSETS...]
//
// The main thread's share of a hot update of 1,000, 10,000 and 100,000 assets
// (or the counts given), every asset changed: reading the remote manifest,
// comparing it with the local one, the state changes and progress-record saves
// that the batch makes (each asset set not started, downloading and
// downloaded, in the order the comparison lists them, which the batch
// follows; the record written at the start, at every tenth of the assets and
// at the end), and the manager's handling of two byte-progress reports per
// asset, its record listing every asset as during a batch. The downloads
// themselves run on the downloader's threads and are left out.
// Prints the time per asset of each step and of the whole, and the ratio of
// the largest to the smallest time per asset (flat within 1.5x is the goal).
// The files live in /dev/shm when there is one: a batch writes its record
// about a dozen times whatever its size, each write flushed to disk, and on a
// shared disk that flush alone varies by tens of milliseconds.
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "network/AssetsManagerEx.h"
#include "network/Manifest.h"
#include "BenchFolder.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace stage2d;
using extension::AssetsManagerEx;
using extension::Manifest;
using Clock = std::chrono::steady_clock;

namespace {

// A manifest of `count` assets whose digests all start with `digestHead`.
std::string manifestText(int count, const std::string& version, char digestHead) {
    std::string text = "{\"version\": \"" + version + "\", \"packageUrl\": \"http://127.0.0.1/pkg\", \"assets\": {";
    char entry[160];
    for (int i = 0; i < count; ++i) {
        std::snprintf(entry, sizeof entry, "%s\"res/asset_%06d.png\": {\"md5\": \"%c%031d\", \"size\": %d}",
                      i == 0 ? "" : ", ", i, digestHead, i, 1000 + i);
        text += entry;
    }
    return text + "}}";
}

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Byte-progress reports as the downloader delivers them.
class ProgressDriver : public AssetsManagerEx {
public:
    using AssetsManagerEx::AssetsManagerEx;
    void report(double total, double received, const std::string& id) { handleTaskProgress(total, received, "", id); }
};

struct Figures {
    int assets = 0;
    double progress = 0;
    double load = 0;
    double diff = 0;
    double states = 0;
    double saves = 0;
    double total() const { return load + diff + states + saves + progress; }
};

Figures measure(int count) {
    const bench::BenchFolder folder(bench::BenchFolder::Where::MEMORY, "hot-update-bench");
    const std::string localPath = folder.path() + "/local.manifest";
    const std::string remotePath = folder.path() + "/remote.manifest";
    const std::string recordPath = folder.path() + "/project.manifest.temp";
    write(localPath, manifestText(count, "1.0", 'a'));
    write(remotePath, manifestText(count, "1.1", 'b'));
    auto* local = new Manifest(localPath);

    Figures figures;
    figures.assets = count;
    auto start = Clock::now();
    auto* remote = new Manifest();
    remote->loadManifestFile(remotePath, Manifest::Origin::SERVER);
    figures.load = secondsSince(start);
    if (!remote->isLoaded() || static_cast<int>(remote->getAssetTable().size()) != count) {
        throw std::runtime_error("the remote manifest did not load");
    }

    start = Clock::now();
    const auto changes = local->diffAgainst(remote);
    figures.diff = secondsSince(start);
    std::vector<std::string> keys;
    keys.reserve(changes.size());
    for (const auto& change : changes) {
        keys.push_back(change.key);
    }

    double saving = 0;
    const auto save = [&] {
        const auto begin = Clock::now();
        remote->saveDocument(recordPath);
        saving += secondsSince(begin);
    };
    start = Clock::now();
    save();
    for (const auto& key : keys) {
        remote->setAssetState(key, Manifest::AssetState::NOT_STARTED);
    }
    const std::size_t tenth = std::max<std::size_t>(1, keys.size() / 10);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        remote->setAssetState(keys[i], Manifest::AssetState::DOWNLOADING);
        remote->setAssetState(keys[i], Manifest::AssetState::DOWNLOADED);
        if ((i + 1) % tenth == 0) {
            save();
        }
    }
    save();
    figures.saves = saving;
    figures.states = secondsSince(start) - saving;

    // During a batch the manager's record lists every asset being fetched.
    std::filesystem::create_directories(folder.path() + "/storage_temp");
    remote->saveDocument(folder.path() + "/storage_temp/project.manifest.temp");
    auto* manager = new ProgressDriver(localPath, folder.path() + "/storage/");
    start = Clock::now();
    for (const auto& key : keys) {
        manager->report(2000, 1000, key);
        manager->report(2000, 2000, key);
    }
    figures.progress = secondsSince(start);
    manager->release();
    remote->release();
    local->release();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    Scheduler scheduler;  // the manager's downloader wants one; nothing is downloaded
    setEngineThreadScheduler(&scheduler);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {1000, 10000, 100000};
    }
    // One run unmeasured: the first one in a process also pays for the heap
    // it grows and the code it pages in.
    measure(counts.front());
    std::vector<Figures> rows;
    for (int count : counts) {
        // The best of three runs, to keep a loaded machine's noise out.
        Figures best;
        for (int run = 0; run < 3; ++run) {
            const Figures figures = measure(count);
            if (run == 0 || figures.total() < best.total()) {
                best = figures;
            }
        }
        rows.push_back(best);
    }
    std::printf("%8s %11s %11s %11s %11s %11s %11s %10s\n", "assets", "read ns/a", "diff ns/a", "states ns/a",
                "saves ns/a", "bytes ns/a", "total ns/a", "total ms");
    double lowest = 0;
    double highest = 0;
    for (const Figures& f : rows) {
        const double perAsset = 1e9 / f.assets;
        const double total = f.total() * perAsset;
        std::printf("%8d %11.0f %11.0f %11.0f %11.0f %11.0f %11.0f %10.1f\n", f.assets, f.load * perAsset,
                    f.diff * perAsset, f.states * perAsset, f.saves * perAsset, f.progress * perAsset, total,
                    f.total() * 1e3);
        lowest = lowest == 0 ? total : std::min(lowest, total);
        highest = std::max(highest, total);
    }
    std::printf("largest / smallest time per asset: %.2fx\n", highest / lowest);
    setEngineThreadScheduler(nullptr);
    return 0;
}
