// The batch of asset downloads of AssetsManagerEx: from the start of an update
// to its installation or failure.
#include "network/AssetsManagerEx.h"

#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "foundation/base/StringUtils.h"
#include "network/ConfinedPath.h"
#include "network/ConfinedUnzip.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace stage2d::extension {

void AssetsManagerEx::saveProgressRecord() {
    if (_tempManifest != nullptr) {
        _tempManifest->saveDocument(_tempManifestPath);
    }
}

void AssetsManagerEx::forgetReceivedBytes() {
    _receivedAt.clear();
    _receivedBytes.clear();
    _receivedSum = 0;
}

void AssetsManagerEx::beginUpdate() {
    if (_state != State::UPDATE_AVAILABLE) {
        return;
    }
    _state = State::UPDATING;
    _failedJobs.clear();
    _jobs.clear();
    _totalJobs = _jobsWaiting = 0;
    _nextSavePoint = 0;
    _percent = _percentByFile = 0;
    _sizedJobs = 0;
    _totalSize = 0;
    forgetReceivedBytes();
    _totalSizeKnown = false;

    if (_tempManifest != nullptr && _tempManifest != _remoteManifest && _tempManifest->isLoaded() &&
        _tempManifest->hasSameVersion(_remoteManifest)) {
        saveProgressRecord();
        _tempManifest->collectUnfinished(&_jobs);
        _totalJobs = _jobsWaiting = static_cast<int>(_jobs.size());
        startBatch();
        dispatchStatus(EventCode::PROGRESS, "",
                       StringUtils::format("Resuming from previous unfinished update, %d files remains to be finished.",
                                           _totalJobs));
        return;
    }
    if (_tempManifest != nullptr && _tempManifest != _remoteManifest) {
        _fileUtils->removeDirectory(_tempStoragePath);
        _tempManifest->release();
        _fileUtils->createDirectory(_tempStoragePath);
        _remoteManifest->saveDocument(_tempManifestPath);
    }
    _tempManifest = _remoteManifest;

    const auto changes = _localManifest->diffAgainst(_remoteManifest);
    if (changes.empty()) {
        finishUpdate();
        return;
    }
    saveProgressRecord();
    for (const auto& change : changes) {
        if (change.type == Manifest::ChangeKind::DELETED) {
            continue;
        }
        _jobs.emplace(change.key, DownloadJob{_remoteManifest->getPackageUrl() + change.asset.path,
                                              _tempStoragePath + change.asset.path, change.key, change.asset.size});
        _tempManifest->setAssetState(change.key, Manifest::AssetState::NOT_STARTED);
    }
    _totalJobs = _jobsWaiting = static_cast<int>(_jobs.size());
    startBatch();
    dispatchStatus(EventCode::PROGRESS, "",
                   StringUtils::format("Start to update %d files from remote package.", _totalJobs));
}

void AssetsManagerEx::startBatch() {
    _queue.clear();
    // Jobs start in the record's order, so that the batch's state changes and
    // byte counts walk the record's table and document in sequence.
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
    // pumpQueue takes jobs from the back.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        _queue.push_back(*it->second);
    }
    if (_sizedJobs == _totalJobs) {
        _totalSizeKnown = true;
    }
    pumpQueue();
}

void AssetsManagerEx::pumpQueue() {
    if (_jobsWaiting <= 0) {
        endBatch();
        return;
    }
    while (_currentConcurrentTask < _maxConcurrentJobs && !_queue.empty()) {
        const std::string id = _queue.back();
        _queue.pop_back();
        ++_currentConcurrentTask;
        const DownloadJob& job = _jobs[id];
        // Paths were checked when the manifest was read; a link planted in the
        // temporary folder could still lead outside it.
        if (!network::staysInsideFolder(_tempStoragePath, job.storagePath)) {
            jobFailed(id, "Asset path leaves the temporary folder", 0, 0);
            continue;
        }
        const auto slash = job.storagePath.find_last_of("/\\");
        if (slash != std::string::npos) {
            _fileUtils->createDirectory(job.storagePath.substr(0, slash));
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
        finishUpdate();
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
    downloadJobs(DownloadJobs(_failedJobs));
}

void AssetsManagerEx::downloadJobs(const DownloadJobs& jobs) {
    _state = State::UPDATING;
    _jobs.clear();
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
    startBatch();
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
    std::weak_ptr<bool> alive = _alive;
    // Extraction runs on a worker of the task pool; the result comes back
    // through the engine-thread queue and reaches the manager only if it
    // still exists. The worker keeps no scheduler: the one open now may be
    // replaced and freed (a script's setScheduler) before the extraction ends.
    AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr, [alive, this, customId, zipPath, root] {
            std::string reason;
            const bool succeeded = network::extractZipConfined(zipPath, root, &reason);
            std::remove(zipPath.c_str());
            postToEngineThread([alive, this, customId, zipPath, succeeded] {
                const auto token = alive.lock();
                if (!token || !*token) {
                    return;
                }
                const Hold hold(this);
                if (succeeded) {
                    jobSucceeded(customId);
                    return;
                }
                const std::string message = "Unable to decompress file " + zipPath;
                std::remove(zipPath.c_str());
                dispatchStatus(EventCode::DECOMPRESS_FAILED, "", message);
                jobFailed(customId, message, 0, 0);
            });
        });
}

}  // namespace stage2d::extension
