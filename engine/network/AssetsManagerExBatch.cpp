// The batch of asset downloads of AssetsManagerEx: from the start of an update
// to its installation or failure.
#include "network/AssetsManagerEx.h"

#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "foundation/base/Log.h"
#include "foundation/base/StringUtils.h"
#include "network/ConfinedPath.h"
#include "network/ConfinedUnzip.h"
#include "network/FolderRemoval.h"
#include "network/StorageFolderClaim.h"
#include "platform/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace stage2d::extension {

namespace {

// Asset comparisons between two looks at the slice's time.
constexpr size_t kComparedPerStep = 256;

// Removes the first symbolic link on the way from `root` down to `folder`
// (below it), the one that leads the way out: planted there, it would refuse
// the asset at every later try.
void removeLinkOnTheWay(const std::string& root, const std::string& folder) {
    for (size_t slash = folder.find('/', root.size()); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string step = folder.substr(0, slash);
        struct stat status {};
        if (::lstat(step.c_str(), &status) != 0) {
            return;
        }
        if (S_ISLNK(status.st_mode)) {
            ::unlink(step.c_str());
            return;
        }
    }
}

// An archive entry the install would leave out that desktops' archivers
// add: a name along it begins with "." (".DS_Store", ".gitkeep", the "._x"
// files of another system's file attributes), or it lies in "__MACOSX".
bool isDesktopClutter(const std::string& entry) {
    bool first = true;
    for (size_t start = 0; start < entry.size();) {
        const size_t end = std::min(entry.find('/', start), entry.size());
        const std::string_view name(entry.data() + start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        if (name.front() == '.' || (first && name == "__MACOSX")) {
            return true;
        }
        first = false;
    }
    return false;
}

}  // namespace

void AssetsManagerEx::forgetReceivedBytes() {
    _receivedAt.clear();
    _receivedBytes.clear();
    _receivedSum = 0;
}

// Resumes when the record is of the remote version, else starts afresh with
// the remote manifest as the record. Either way the jobs come from comparing
// the local and remote manifests (compareSlice), never from the record alone:
// a record that lacks a state says nothing about what is left to do.
void AssetsManagerEx::beginUpdate() {
    if (_state != State::UPDATE_AVAILABLE) {
        return;
    }
    _state = State::UPDATING;
    _failedJobs.clear();
    _jobs.clear();
    _queue.clear();
    _confinedFolders.clear();
    _totalJobs = _jobsWaiting = 0;
    _nextSavePoint = 0;
    _percent = _percentByFile = 0;
    _sizedJobs = 0;
    _totalSize = 0;
    forgetReceivedBytes();
    _totalSizeKnown = false;

    // The record of this run's own failed batch is the remote manifest itself.
    _resuming = _tempManifest != nullptr && _tempManifest->isLoaded() && _tempManifest->hasSameVersion(_remoteManifest);
    if (!_resuming) {
        network::removeFolderInBackground(_tempStoragePath);
        if (_tempManifest != nullptr && _tempManifest != _remoteManifest) {
            _tempManifest->release();
        }
        makeOwnFolder(_tempStoragePath);
        _tempManifest = _remoteManifest;
    }
    // The game hears of each asset the manifest lists that the update
    // cannot install, and why; the rest is installed without them.
    for (const Manifest::DroppedAsset& dropped : _remoteManifest->getDroppedAssets()) {
        dispatchStatus(EventCode::ASSET_FAILED, dropped.key, dropped.reason);
    }
    _jobs.reserve(_remoteManifest->getAssetTable().size());
    _comparedUpTo = 0;
    runSlicesFrom(Slices::COMPARE);
}

// Every asset the remote manifest adds or changes (by digest text) and the
// record does not mark downloaded becomes a job, in the remote manifest's
// order, and is marked not started in the record. Assets the remote manifest
// drops are left alone, on disk too; unchanged ones stay untracked.
void AssetsManagerEx::compareSlice() {
    const Manifest::AssetTable& theirs = _remoteManifest->getAssetTable();
    const Manifest::AssetTable& ours = _localManifest->getAssetTable();
    const Manifest::AssetTable& recorded = _tempManifest->getAssetTable();
    for (size_t end = 0; _comparedUpTo < theirs.size(); ++_comparedUpTo) {
        if (_comparedUpTo >= end) {
            if (end != 0 && !sliceTimeLeft()) {
                break;
            }
            end = _comparedUpTo + kComparedPerStep;
        }
        const auto& [key, their] = theirs[_comparedUpTo];
        const auto local = ours.find(key);
        if (local != ours.end() && local->second.md5 == their.md5) {
            continue;
        }
        if (_resuming) {
            const auto record = recorded.find(key);
            if (record != recorded.end() &&
                record->second.state == static_cast<int>(Manifest::AssetState::DOWNLOADED)) {
                continue;
            }
        }
        _jobs.emplace(
            key, DownloadJob{_remoteManifest->assetUrl(their.path), _tempStoragePath + their.path, key, their.size});
        _queue.push_back(key);
        _totalSize += their.size;
        if (their.size > 0) {
            ++_sizedJobs;
        }
        _tempManifest->setAssetState(key, Manifest::AssetState::NOT_STARTED);
    }
    if (_comparedUpTo < theirs.size()) {
        return;
    }
    _slices = Slices::NONE;
    _totalJobs = _jobsWaiting = static_cast<int>(_jobs.size());
    _totalSizeKnown = _sizedJobs == _totalJobs;
    // The record goes to disk, states and all, before the first download.
    saveProgressRecord(AfterRecordWrite::START_BATCH);
}

void AssetsManagerEx::startBatch() {
    dispatchStatus(EventCode::PROGRESS, "",
                   _resuming
                       ? StringUtils::format(
                             "Resuming from previous unfinished update, %d files remains to be finished.", _totalJobs)
                       : StringUtils::format("Start to update %d files from remote package.", _totalJobs));
    pumpQueue();
}

void AssetsManagerEx::pumpQueue() {
    if (_jobsWaiting <= 0) {
        endBatch();
        return;
    }
    while (_currentConcurrentTask < _maxConcurrentJobs && !_queue.empty()) {
        const std::string id = std::move(_queue.front());
        _queue.pop_front();
        ++_currentConcurrentTask;
        const DownloadJob& job = _jobs[id];
        // Paths were checked when the manifest was read; a link planted in the
        // temporary folder could still lead outside it. Settled once a folder
        // a batch: the file itself is renamed into place, which replaces a
        // link rather than following it.
        const std::string folder = job.storagePath.substr(0, job.storagePath.find_last_of('/') + 1);
        if (_confinedFolders.count(folder) == 0) {
            if (!network::staysInsideFolder(_tempStoragePath, folder)) {
                removeLinkOnTheWay(_tempStoragePath, folder);
                jobFailed(id, "Asset path leaves the temporary folder", 0, 0);
                continue;
            }
            _fileUtils->createDirectory(folder);
            _confinedFolders.insert(folder);
        }
        _downloader->createDownloadFileTask(job.srcUrl, job.storagePath, job.customId);
        _tempManifest->setAssetState(id, Manifest::AssetState::DOWNLOADING);
    }
    if (_percentByFile / 100 > _nextSavePoint) {
        saveProgressRecord();
        _nextSavePoint += 0.1f;
    }
}

void AssetsManagerEx::jobSucceeded(const std::string& customId) {
    _tempManifest->setAssetState(customId, Manifest::AssetState::DOWNLOADED);
    _downloadedSinceRecordWrite = true;
    _failedJobs.erase(customId);
    if (_jobs.count(customId) != 0) {
        --_jobsWaiting;
        _percentByFile = _totalJobs > 0 ? 100.0f * static_cast<float>(_totalJobs - _jobsWaiting) / _totalJobs : 100.0f;
        dispatchStatus(EventCode::PROGRESS);
    }
    dispatchStatus(EventCode::ASSET_UPDATED, customId);
    _currentConcurrentTask = std::max(0, _currentConcurrentTask - 1);
    pumpQueue();
}

void AssetsManagerEx::jobFailed(const std::string& customId, const std::string& message, int code, int internalCode) {
    const auto job = _jobs.find(customId);
    if (job != _jobs.end()) {
        --_jobsWaiting;
        _failedJobs.emplace(customId, job->second);
    }
    dispatchStatus(EventCode::ASSET_FAILED, customId, message, code, internalCode);
    _tempManifest->setAssetState(customId, Manifest::AssetState::NOT_STARTED);
    _currentConcurrentTask = std::max(0, _currentConcurrentTask - 1);
    pumpQueue();
}

void AssetsManagerEx::endBatch() {
    if (!_failedJobs.empty()) {
        saveProgressRecord();
        _state = State::FAILED;
        dispatchStatus(EventCode::UPDATE_FAILED);
    } else if (_state == State::UPDATING) {
        // Every asset marked downloaded before the moves: a run stopped while
        // they go resumes the install rather than the downloads.
        saveProgressRecord(AfterRecordWrite::INSTALL);
    }
}

void AssetsManagerEx::downloadFailedAssets() {
    const Hold hold(this);
    if (!_initialised) {
        dispatchStatus(EventCode::LOCAL_MANIFEST_MISSING);
        return;
    }
    // With nothing failed there is nothing to retry; going on would install
    // the remote manifest as if a batch had finished.
    if (_failedJobs.empty() || _state == State::UPDATING || _remoteManifest == nullptr || !_localManifest->isLoaded() ||
        !_remoteManifest->isLoaded()) {
        return;
    }
    if (_claim == nullptr) {
        bool othersSince = false;
        _claim = network::StorageFolderClaim::take(_folderKey, _claimant, &othersSince);
        if (_claim == nullptr) {
            log("AssetsManagerEx: no retry: another manager's update of %s runs", _storagePath.c_str());
            return;
        }
        if (othersSince) {
            // What failed belongs to a batch another manager has replaced or
            // finished since; update() starts from what the folder holds now.
            readFolderAfresh();
            return;
        }
    }
    downloadJobs(DownloadJobs(_failedJobs));
}

void AssetsManagerEx::downloadJobs(const DownloadJobs& jobs) {
    _state = State::UPDATING;
    _jobs.clear();
    _confinedFolders.clear();
    forgetReceivedBytes();
    _totalSize = 0;
    _sizedJobs = 0;
    _percent = _percentByFile = 0;
    _totalJobs = _jobsWaiting = static_cast<int>(jobs.size());
    _nextSavePoint = 0;
    _totalSizeKnown = false;
    if (jobs.empty()) {
        endBatch();
        return;
    }
    _jobs = jobs;
    // In the record's order, so that the batch's state changes and byte counts
    // walk the record's table and document in sequence.
    std::vector<std::pair<size_t, const std::string*>> order;
    order.reserve(_jobs.size());
    for (const auto& [id, job] : _jobs) {
        _totalSize += job.size;
        if (job.size > 0) {
            ++_sizedJobs;
        }
        order.emplace_back(
            _tempManifest != nullptr ? _tempManifest->getAssetTable().positionOf(id) : Manifest::AssetTable::npos, &id);
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    });
    _queue.clear();
    for (const auto& entry : order) {
        _queue.push_back(*entry.second);
    }
    _totalSizeKnown = _sizedJobs == _totalJobs;
    pumpQueue();
}

void AssetsManagerEx::decompressDownloadedZip(const std::string& customId, const std::string& zipPath) {
    const auto slash = zipPath.find_last_of("/\\");
    if (getEngineThreadScheduler() == nullptr || slash == std::string::npos) {
        const std::string message = "Unable to decompress file " + zipPath;
        std::remove(zipPath.c_str());
        dispatchStatus(EventCode::DECOMPRESS_FAILED, "", message);
        jobFailed(customId, message, 0, 0);
        return;
    }
    const std::string root = zipPath.substr(0, slash + 1);
    // An entry lands in T as a download does. What a desktop's archiver adds
    // and the install would leave out anyway (a name along the entry's path
    // that begins with ".", such as ".DS_Store", ".gitkeep" or "._x", and the
    // "__MACOSX" folder) is left out with a log line; an entry that would put
    // the update's own file over or that no install keeps is refused like an
    // asset of that path, rather than reported extracted and never installed.
    const std::string below = root.compare(0, _tempStoragePath.size(), _tempStoragePath) == 0
                                  ? root.substr(_tempStoragePath.size())
                                  : std::string();
    // The archive is read from a name no entry can take (the extraction
    // leaves out names that begin with "."), so an entry named like the
    // archive itself is not removed with it.
    const std::string archive = root + ".extracting-" + zipPath.substr(slash + 1);
    std::weak_ptr<bool> alive = _alive;
    // Extraction runs on a worker of the task pool; the result comes back
    // through the engine-thread queue and reaches the manager only if it
    // still exists. The worker keeps no scheduler: the one open now may be
    // replaced and freed (a script's setScheduler) before the extraction ends.
    AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr,
        [alive, this, customId, zipPath, archive, root, below, claim = _claim] {
            std::string reason;
            const std::string read = std::rename(zipPath.c_str(), archive.c_str()) == 0 ? archive : zipPath;
            const bool succeeded = network::extractZipConfined(
                read, root, &reason, network::kMaxExtractedEntryBytes, network::kMaxExtractedBytes,
                [&below, &zipPath](const std::string& entry) {
                    if (isDesktopClutter(entry)) {
                        log("AssetsManagerEx: %s of %s left out: no install keeps it", entry.c_str(), zipPath.c_str());
                        return network::EntryVerdict::LEAVE_OUT;
                    }
                    return Manifest::isInstallablePath(below + entry) ? network::EntryVerdict::EXTRACT
                                                                      : network::EntryVerdict::REFUSE;
                });
            std::remove(read.c_str());
            postToEngineThread([alive, this, customId, zipPath, succeeded, reason] {
                const auto token = alive.lock();
                if (!token || !*token) {
                    return;
                }
                const Hold hold(this);
                if (succeeded) {
                    jobSucceeded(customId);
                    return;
                }
                const std::string message = "Unable to decompress file " + zipPath + ": " + reason;
                dispatchStatus(EventCode::DECOMPRESS_FAILED, "", message);
                jobFailed(customId, message, 0, 0);
            });
        });
}

}  // namespace stage2d::extension
