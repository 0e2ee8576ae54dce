#include "network/AssetsManagerEx.h"
#include "foundation/base/NumberConversions.h"

#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/HeldEvent.h"
#include "foundation/base/Log.h"
#include "foundation/base/StringUtils.h"
#include "network/ConfinedPath.h"
#include "network/EventListenerAssetsManagerEx.h"
#include "network/FolderLinkInSteps.h"
#include "network/FolderRemoval.h"
#include "network/StorageFolderClaim.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>

// Sections: construction and manifests; requests; downloader callbacks for the
// version file and the manifest; events. The batch of asset downloads is in
// AssetsManagerExBatch.cpp, the record's writes in AssetsManagerExRecord.cpp,
// the install in AssetsManagerExInstall.cpp and the work done a slice per
// frame in AssetsManagerExSlices.cpp.

namespace stage2d::extension {

const std::string AssetsManagerEx::VERSION_ID = "@version";
const std::string AssetsManagerEx::MANIFEST_ID = "@manifest";

namespace {

// Never reused, unlike a manager's address.
uint64_t nextClaimant() {
    static uint64_t last = 0;
    return ++last;
}

}  // namespace

// --- construction and manifests -------------------------------------------

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath)
    : _eventName(EventListenerAssetsManagerEx::listenerIdFor(this)),
      _dispatch(network::getEventDispatchFunction()),
      _fileUtils(FileUtils::getInstance()),
      _claimant(nextClaimant()) {
    _downloader =
        std::make_shared<network::Downloader>(network::DownloaderHints{32, 45, Manifest::kPartialDownloadSuffix});
    _downloader->onTaskError = [this](const network::DownloadTask& task, int code, int internal,
                                      const std::string& message) {
        const Hold hold(this);
        handleTaskError(task, code, internal, message);
    };
    _downloader->onTaskProgress = [this](const network::DownloadTask& task, int64_t, int64_t received,
                                         int64_t expected) {
        const Hold hold(this);
        handleTaskProgress(static_cast<double>(expected), static_cast<double>(received), task.requestURL,
                           task.identifier);
    };
    _downloader->onFileTaskSuccess = [this](const network::DownloadTask& task) {
        const Hold hold(this);
        handleTaskSuccess(task.requestURL, task.storagePath, task.identifier);
    };
    prepareStorage(storagePath);
    if (!_refusal.empty()) {
        return;
    }
    _tempVersionPath = _tempStoragePath + Manifest::kVersionFile;
    _cacheManifestPath = _storagePath + Manifest::kInstalledManifestFile;
    _tempManifestPath = _tempStoragePath + Manifest::kRecordFile;
    // The served manifest is fetched beside the record, never onto it.
    _fetchedManifestPath = _tempStoragePath + Manifest::kFetchedManifestFile;
    _applicationManifestPath = findApplicationManifest(manifestUrl);
    loadManifests();
    // Taken in prepareStorage when no other manager held the folder.
    _claim.reset();
}

AssetsManagerEx* AssetsManagerEx::create(const std::string& manifestUrl, const std::string& storagePath) {
    auto* manager = new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath);
    if (manager != nullptr) {
        manager->autorelease();
    }
    return manager;
}

AssetsManagerEx::~AssetsManagerEx() {
    *_alive = false;
    auto& live = liveManagers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    _downloader->onTaskError = nullptr;
    _downloader->onFileTaskSuccess = nullptr;
    _downloader->onTaskProgress = nullptr;
    releaseManifests();
}

void AssetsManagerEx::releaseManifests() {
    if (_localManifest != nullptr) {
        _localManifest->release();
    }
    if (_tempManifest != nullptr && _tempManifest != _localManifest && _tempManifest != _remoteManifest) {
        _tempManifest->release();
    }
    if (_remoteManifest != nullptr && _remoteManifest != _localManifest) {
        _remoteManifest->release();
    }
    _localManifest = _tempManifest = _remoteManifest = nullptr;
    _assets = nullptr;
}

// The installed manifest (or the application's) and the record as they are
// on disk now. The folder's clean-up (an unreadable record's download folder,
// an obsolete set) is done only by the manager that holds the folder.
void AssetsManagerEx::loadManifests() {
    _initialised = true;
    _localManifest = new (std::nothrow) Manifest();
    if (_localManifest != nullptr) {
        chooseLocalManifest();
    }
    _tempManifest = new (std::nothrow) Manifest();
    if (_tempManifest != nullptr) {
        // The progress record this engine wrote.
        _tempManifest->loadManifestFile(_tempManifestPath, Manifest::Origin::ENGINE);
        if (_claim != nullptr && _fileUtils->isFileExist(_tempManifestPath) && !_tempManifest->isLoaded()) {
            network::removeFolderInBackground(_tempStoragePath);
            _tempManifest->release();
            _tempManifest = nullptr;
        }
    }
    _remoteManifest = new (std::nothrow) Manifest();
    if (_localManifest == nullptr || _remoteManifest == nullptr) {
        _initialised = false;
        for (Manifest** slot : {&_localManifest, &_tempManifest, &_remoteManifest}) {
            if (*slot != nullptr) {
                (*slot)->release();
                *slot = nullptr;
            }
        }
    }
}

void AssetsManagerEx::chooseLocalManifest() {
    Manifest* cached = nullptr;
    if (_fileUtils->isFileExist(_cacheManifestPath)) {
        cached = new (std::nothrow) Manifest();
        if (cached != nullptr) {
            cached->loadManifestFile(_cacheManifestPath, Manifest::Origin::ENGINE);
            if (!cached->isLoaded()) {
                _fileUtils->removeFile(_cacheManifestPath);
                cached->release();
                cached = nullptr;
            }
        }
    }
    if (!_applicationManifestPath.empty()) {
        _localManifest->loadManifestFile(_applicationManifestPath);
    }
    if (_localManifest->isLoaded() && cached != nullptr) {
        if (_localManifest->isNotOlderThan(cached, _versionCompare)) {
            // The application itself was updated: the installed set is obsolete.
            if (_claim != nullptr) {
                wipeObsoleteSet();
            }
            cached->release();
        } else {
            _localManifest->release();
            _localManifest = cached;
        }
    } else if (cached != nullptr) {
        cached->release();
    }
    if (_localManifest->isLoaded()) {
        activateLocalManifest();
    } else {
        dispatchStatus(EventCode::LOCAL_MANIFEST_MISSING);
    }
}

// The folders this process has used for updates: every manager's storage
// folder, its temporary folder and the install's work folders beside them.
std::vector<std::string>& AssetsManagerEx::updateFolders() {
    static std::vector<std::string> folders;
    return folders;
}

bool AssetsManagerEx::isInsideAnUpdateFolder(const std::string& path) {
    return std::any_of(updateFolders().begin(), updateFolders().end(),
                       [&path](const std::string& folder) { return network::staysInsideFolder(folder, path); });
}

// The application's own manifest, looked up through the search paths but
// never inside a folder of an update, wherever the game or a manager put such
// a folder among them: an installed manifest taken for the application's
// compares equal to itself, which wipes the installed update, and another
// folder's manifest gives its version for the application's.
std::string AssetsManagerEx::findApplicationManifest(const std::string& manifestUrl) const {
    const std::vector<std::string> saved = _fileUtils->getSearchPaths();
    std::vector<std::string> outside;
    std::copy_if(saved.begin(), saved.end(), std::back_inserter(outside),
                 [](const std::string& path) { return !isInsideAnUpdateFolder(path); });
    if (outside.size() != saved.size()) {
        _fileUtils->setSearchPaths(outside);
    }
    std::string path = _fileUtils->fullPathForFilename(manifestUrl);
    if (outside.size() != saved.size()) {
        _fileUtils->setSearchPaths(saved);
    }
    // A name that leads into such a folder by itself (an absolute path, or a
    // search path above the folder) names no application manifest either.
    if (!path.empty() && isInsideAnUpdateFolder(path)) {
        log("AssetsManagerEx: %s is inside an update's folder, not the application's manifest", path.c_str());
        path.clear();
    }
    return path;
}

void AssetsManagerEx::activateLocalManifest() {
    _assets = &_localManifest->getAssetTable();
    _localManifest->applySearchPaths();
}

std::string AssetsManagerEx::localPathOf(const std::string& key) const {
    if (_assets == nullptr) {
        return {};
    }
    const auto found = _assets->find(key);
    return found == _assets->end() ? std::string() : _storagePath + found->second.path;
}

void AssetsManagerEx::removeStorage() {
    if (!_refusal.empty()) {
        return;  // the folders are another manager's
    }
    if (_claim == nullptr && network::StorageFolderClaim::isTaken(_folderKey)) {
        log("AssetsManagerEx: %s is not removed: another manager's update of it runs", _storagePath.c_str());
        return;
    }
    _fileUtils->removeDirectory(_storagePath);
    _fileUtils->removeDirectory(_tempStoragePath);
}

// --- requests -----------------------------------------------------------------

bool AssetsManagerEx::startRequest(Request request) {
    if (_request != Request::NONE) {
        return false;
    }
    if (!_refusal.empty()) {
        dispatchStatus(EventCode::UPDATE_FAILED, "", _refusal);
        return false;
    }
    if (!_initialised || _localManifest == nullptr || !_localManifest->isLoaded()) {
        dispatchStatus(EventCode::LOCAL_MANIFEST_MISSING);
        return false;
    }
    _request = request;
    return true;
}

bool AssetsManagerEx::claimFolder() {
    if (_claim != nullptr) {
        return true;
    }
    bool othersSince = false;
    std::weak_ptr<bool> alive = _alive;
    _claim = network::StorageFolderClaim::take(_folderKey, _claimant, &othersSince, [alive, this] {
        const auto token = alive.lock();
        if (!token || !*token) {
            return;
        }
        const Hold hold(this);
        resumeWaitingRequest();
    });
    _waitingForFolder = _claim == nullptr;
    if (_waitingForFolder) {
        return false;
    }
    if (othersSince) {
        readFolderAfresh();
    }
    return _request != Request::NONE;
}

void AssetsManagerEx::resumeWaitingRequest() {
    if (!_waitingForFolder || _request == Request::NONE || !claimFolder()) {
        return;
    }
    if (_request == Request::UPDATE) {
        runUpdate();
    } else {
        runCheck();
    }
}

// Another manager held the folder since this one last did: what this one
// read or fetched may describe a set that is no longer there (an install
// replaced it) or a download folder that went, so it starts over from the
// disk: the installed manifest, the record, and a fetch of the server's.
void AssetsManagerEx::readFolderAfresh() {
    releaseManifests();
    _failedJobs.clear();
    _jobs.clear();
    _queue.clear();
    _state = State::IDLE;
    loadManifests();
    if (!_initialised || !_localManifest->isLoaded()) {
        _request = Request::NONE;  // LOCAL_MANIFEST_MISSING was reported
    }
}

bool AssetsManagerEx::atRest() const {
    switch (_state) {
        case State::VERSION_DOWNLOADING:
        case State::VERSION_DOWNLOADED:
        case State::MANIFEST_DOWNLOADING:
        case State::MANIFEST_DOWNLOADED:
        case State::UPDATING:
            return false;
        default:
            break;
    }
    return _request == Request::NONE && !_readingManifest && !_recordWriteRunning && !_recordSaveWanted &&
           _afterRecordWrite == AfterRecordWrite::NOTHING && _slices == Slices::NONE && _currentConcurrentTask == 0;
}

void AssetsManagerEx::releaseFolderWhenAtRest() {
    if (_claim != nullptr && atRest()) {
        _claim.reset();
    }
}

void AssetsManagerEx::checkUpdate() {
    const Hold hold(this);
    if (!startRequest(Request::CHECK) || !claimFolder()) {
        return;
    }
    runCheck();
}

void AssetsManagerEx::runCheck() {
    switch (_state) {
        case State::IDLE:
        case State::VERSION_PENDING:
            fetchVersionFile();
            break;
        case State::UPDATE_AVAILABLE:
        case State::FAILED:
            dispatchStatus(EventCode::NEW_VERSION_FOUND);
            break;
        case State::UP_TO_DATE:
            dispatchStatus(EventCode::ALREADY_UP_TO_DATE);
            break;
        default:
            break;  // a running download carries the request forward
    }
}

void AssetsManagerEx::update() {
    const Hold hold(this);
    if (!startRequest(Request::UPDATE) || !claimFolder()) {
        return;
    }
    runUpdate();
}

void AssetsManagerEx::runUpdate() {
    switch (_state) {
        case State::IDLE:
            _state = State::VERSION_PENDING;
            fetchVersionFile();
            break;
        case State::VERSION_PENDING:
            fetchVersionFile();
            break;
        case State::VERSION_DOWNLOADED:
            readVersionFile();
            break;
        case State::MANIFEST_PENDING:
            fetchManifestFile();
            break;
        case State::MANIFEST_DOWNLOADED:
            readManifestFile();
            break;
        case State::FAILED:
            // A failed batch is resumed: its progress record lists what is
            // still missing. Left in FAILED, the update would wait forever.
            if (_remoteManifest != nullptr && _remoteManifest->isLoaded()) {
                _state = State::UPDATE_AVAILABLE;
                beginUpdate();
            } else {
                _state = State::MANIFEST_PENDING;
                fetchManifestFile();
            }
            break;
        case State::UPDATE_AVAILABLE:
            if (_remoteManifest != nullptr && _remoteManifest->isLoaded()) {
                beginUpdate();
            } else {
                _state = State::MANIFEST_PENDING;
                fetchManifestFile();
            }
            break;
        case State::UP_TO_DATE:
        case State::UPDATING:
            _request = Request::NONE;
            break;
        default:
            break;
    }
}

void AssetsManagerEx::fetchVersionFile() {
    if (_state != State::IDLE && _state != State::VERSION_PENDING) {
        return;
    }
    const std::string url = _localManifest->getVersionFileUrl();
    if (!url.empty()) {
        _state = State::VERSION_DOWNLOADING;
        makeOwnFolder(_tempStoragePath);  // gone since the last update ended
        // Stopped at the bound it is read to: an endless answer writes no more.
        _downloader->createDownloadFileTask(url, _tempVersionPath, VERSION_ID,
                                            static_cast<uint64_t>(Manifest::kMaxVersionFileBytes));
    } else {
        _state = State::MANIFEST_PENDING;
        fetchManifestFile();
    }
}

void AssetsManagerEx::fetchManifestFile() {
    if (_state != State::MANIFEST_PENDING) {
        return;
    }
    const std::string url = _remoteManifest->isVersionLoaded() ? _remoteManifest->getManifestFileUrl()
                                                               : _localManifest->getManifestFileUrl();
    if (!url.empty()) {
        _state = State::MANIFEST_DOWNLOADING;
        makeOwnFolder(_tempStoragePath);
        _downloader->createDownloadFileTask(url, _fetchedManifestPath, MANIFEST_ID,
                                            static_cast<uint64_t>(Manifest::kMaxManifestFileBytes));
    } else {
        dispatchStatus(EventCode::MANIFEST_DOWNLOAD_FAILED);
        _state = State::IDLE;
    }
}

void AssetsManagerEx::readVersionFile() {
    if (_state != State::VERSION_DOWNLOADED) {
        return;
    }
    _remoteManifest->loadVersionFile(_tempVersionPath);
    std::remove(_tempVersionPath.c_str());  // read, or refused
    if (!_remoteManifest->isVersionLoaded()) {
        _state = State::MANIFEST_PENDING;
        fetchManifestFile();
        return;
    }
    if (_localManifest->isNotOlderThan(_remoteManifest, _versionCompare)) {
        _state = State::UP_TO_DATE;
        network::removeFolderInBackground(_tempStoragePath);
        dispatchStatus(EventCode::ALREADY_UP_TO_DATE);
        return;
    }
    _state = State::UPDATE_AVAILABLE;
    const bool updating = _request == Request::UPDATE;
    dispatchStatus(EventCode::NEW_VERSION_FOUND);
    if (updating) {
        _state = State::MANIFEST_PENDING;
        fetchManifestFile();
    }
}

// The served manifest (up to kMaxManifestFileBytes, some 200,000 assets) is
// read and parsed on the task pool's worker into a manifest nobody else sees
// yet; manifestRead takes it on the main thread.
void AssetsManagerEx::readManifestFile() {
    if (_state != State::MANIFEST_DOWNLOADED || _readingManifest) {
        return;
    }
    _readingManifest = true;
    auto* fetched = new (std::nothrow) Manifest();
    if (fetched == nullptr) {
        manifestRead(nullptr);
        return;
    }
    // The worker never counts references: the last holder of this one is the
    // result on the main thread, or the queue that drops it there unrun.
    std::shared_ptr<Manifest> held(fetched, [](Manifest* manifest) { manifest->release(); });
    // The folder stays held until the fetched file is read and gone, even
    // when the manager goes first.
    const auto read = [path = _fetchedManifestPath, claim = _claim](Manifest* manifest) {
        manifest->loadManifestFile(path, Manifest::Origin::SERVER);
        std::remove(path.c_str());  // read, or refused
    };
    std::weak_ptr<bool> alive = _alive;
    auto readThenReport = [alive, this, read, held]() mutable {
        read(held.get());
        postToEngineThread([alive, this, held = std::move(held)] {
            const auto token = alive.lock();
            if (!token || !*token) {
                return;
            }
            const Hold hold(this);
            manifestRead(held.get());
        });
    };
    const bool queued = getEngineThreadScheduler() != nullptr &&
                        AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr,
                                                              std::move(readThenReport));
    if (!queued) {
        read(fetched);
        manifestRead(fetched);
    }
}

void AssetsManagerEx::manifestRead(Manifest* fetched) {
    _readingManifest = false;
    if (_state != State::MANIFEST_DOWNLOADED) {
        return;
    }
    if (fetched == nullptr || !fetched->isLoaded()) {
        dispatchStatus(EventCode::MANIFEST_PARSE_FAILED);
        _state = State::IDLE;
        return;
    }
    fetched->retain();
    if (_remoteManifest != _localManifest && _remoteManifest != _tempManifest) {
        _remoteManifest->release();
    }
    _remoteManifest = fetched;
    if (_localManifest->isNotOlderThan(_remoteManifest, _versionCompare)) {
        _state = State::UP_TO_DATE;
        network::removeFolderInBackground(_tempStoragePath);
        dispatchStatus(EventCode::ALREADY_UP_TO_DATE);
        return;
    }
    _state = State::UPDATE_AVAILABLE;
    dispatchStatus(EventCode::NEW_VERSION_FOUND);
    if (_request == Request::UPDATE) {
        beginUpdate();
    }
}

// --- downloader callbacks ----------------------------------------------------------

void AssetsManagerEx::handleTaskSuccess(const std::string&, const std::string& storagePath,
                                        const std::string& customId) {
    if (customId == VERSION_ID) {
        _state = State::VERSION_DOWNLOADED;
        readVersionFile();
    } else if (customId == MANIFEST_ID) {
        _state = State::MANIFEST_DOWNLOADED;
        readManifestFile();
    } else {
        finishAsset(customId, storagePath);
    }
}

void AssetsManagerEx::finishAsset(const std::string& customId, const std::string& storagePath) {
    const Manifest::AssetEntry* asset = nullptr;
    if (_remoteManifest != nullptr) {
        const auto& assets = _remoteManifest->getAssetTable();
        const auto found = assets.find(customId);
        asset = found != assets.end() ? &found->second : nullptr;
    }
    if (asset != nullptr && _verify && !_verify(storagePath, *asset)) {
        jobFailed(customId, "Asset file verification failed after downloaded", 0, 0);
        return;
    }
    if (asset != nullptr && asset->compressed) {
        decompressDownloadedZip(customId, storagePath);
        return;
    }
    jobSucceeded(customId);
}

void AssetsManagerEx::handleTaskError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                      const std::string& message) {
    if (task.identifier == VERSION_ID) {
        _state = State::MANIFEST_PENDING;
        fetchManifestFile();
    } else if (task.identifier == MANIFEST_ID) {
        dispatchStatus(EventCode::MANIFEST_DOWNLOAD_FAILED, MANIFEST_ID, message, errorCode, errorCodeInternal);
        _state = State::FAILED;
    } else {
        jobFailed(task.identifier, message, errorCode, errorCodeInternal);
    }
}

void AssetsManagerEx::handleTaskProgress(double total, double downloaded, const std::string&,
                                         const std::string& customId) {
    if (customId == VERSION_ID || customId == MANIFEST_ID) {
        // An unknown total (no Content-Length) leaves the percentage alone.
        if (total > 0) {
            _percent = static_cast<float>(std::min(100.0, downloaded * 100.0 / total));
        }
        dispatchStatus(EventCode::PROGRESS, customId);
        return;
    }
    // The sum over every asset is kept as it changes: walking the whole map
    // at each report made a batch's cost grow with the square of its assets.
    // A batch's assets are all in the record, so their counts sit in a plain
    // list by position rather than in a map that grows a node per asset.
    const size_t position =
        _tempManifest != nullptr ? _tempManifest->getAssetTable().positionOf(customId) : Manifest::AssetTable::npos;
    double* received = nullptr;
    bool added = false;
    if (position != Manifest::AssetTable::npos) {
        if (position >= _receivedAt.size()) {
            _receivedAt.resize(_tempManifest->getAssetTable().size(), -1.0);
        }
        received = &_receivedAt[position];
        added = *received < 0;
        if (added) {
            *received = 0;
        }
    } else {
        const auto [entry, inserted] = _receivedBytes.try_emplace(customId, 0.0);
        received = &entry->second;
        added = inserted;
    }
    _receivedSum += downloaded - *received;
    *received = downloaded;
    const double sum = _receivedSum;
    if (added) {
        _tempManifest->setAssetState(customId, Manifest::AssetState::DOWNLOADING);
        const auto job = _jobs.find(customId);
        if (job != _jobs.end() && job->second.size == 0 && total > 0) {
            _totalSize += total;
            ++_sizedJobs;
            if (_sizedJobs == _totalJobs) {
                _totalSizeKnown = true;
            }
        }
    }
    if (_totalSizeKnown && _state == State::UPDATING && _totalSize > 0) {
        const float current = static_cast<float>(std::min(100.0, 100.0 * sum / _totalSize));
        if (stage2d::truncateToInt32(current) != stage2d::truncateToInt32(_percent)) {
            _percent = current;
            dispatchStatus(EventCode::PROGRESS, customId);
        }
    }
}

// --- events --------------------------------------------------------------------------

void AssetsManagerEx::dispatchStatus(EventCode code, const std::string& assetId, const std::string& message,
                                     int errorCode, int errorCodeInternal) {
    switch (code) {
        case EventCode::PROGRESS:
        case EventCode::ASSET_UPDATED:
            break;
        case EventCode::NEW_VERSION_FOUND:
            if (_request == Request::CHECK) {
                _request = Request::NONE;
            }
            break;
        default:
            _request = Request::NONE;
            break;
    }
    if (!_dispatch) {
        return;
    }
    // A listener may release the manager's last other reference; the event
    // holds the manager too, as a listener may keep it.
    retain();
    {
        HeldEvent<EventAssetsManagerEx> event(_eventName, this, code, _percent, _percentByFile, assetId, message,
                                              errorCode, errorCodeInternal);
        _dispatch(event.get());
    }
    release();
}

}  // namespace stage2d::extension
