#include "network/AssetsManagerEx.h"
#include "foundation/base/NumberConversions.h"

#include "core/base/HeldEvent.h"
#include "foundation/base/Log.h"
#include "foundation/base/StringUtils.h"
#include "network/ConfinedPath.h"
#include "network/EventListenerAssetsManagerEx.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <new>

// Sections: construction and manifests; requests; downloader callbacks for the
// version file and the manifest; installing; events. The batch of asset
// downloads is in AssetsManagerExBatch.cpp.

namespace stage2d::extension {

const std::string AssetsManagerEx::VERSION_ID = "@version";
const std::string AssetsManagerEx::MANIFEST_ID = "@manifest";

namespace {
const char* const kVersionFile = "version.manifest";
const char* const kManifestFile = "project.manifest";
const char* const kTempManifestFile = "project.manifest.temp";
}  // namespace

// --- construction and manifests -------------------------------------------

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath)
    : _eventName(EventListenerAssetsManagerEx::listenerIdFor(this)),
      _dispatch(network::getEventDispatchFunction()),
      _fileUtils(FileUtils::getInstance()) {
    _downloader = std::make_shared<network::Downloader>(network::DownloaderHints{32, 45, ".tmp"});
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
    _tempVersionPath = _tempStoragePath + kVersionFile;
    _cacheManifestPath = _storagePath + kManifestFile;
    _tempManifestPath = _tempStoragePath + kTempManifestFile;
    loadManifests(manifestUrl);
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
    _downloader->onTaskError = nullptr;
    _downloader->onFileTaskSuccess = nullptr;
    _downloader->onTaskProgress = nullptr;
    if (_localManifest != nullptr) {
        _localManifest->release();
    }
    if (_tempManifest != nullptr && _tempManifest != _localManifest && _tempManifest != _remoteManifest) {
        _tempManifest->release();
    }
    if (_remoteManifest != nullptr && _remoteManifest != _localManifest) {
        _remoteManifest->release();
    }
}

void AssetsManagerEx::prepareStorage(const std::string& storagePath) {
    _storagePath = storagePath;
    if (_storagePath.empty()) {
        // No place for the temporary folder otherwise: use the writable folder.
        _storagePath = _fileUtils->getWritablePath() + "hot-update/";
        log("AssetsManagerEx: empty storage path, using %s", _storagePath.c_str());
    }
    if (_storagePath.back() != '/') {
        _storagePath += '/';
    }
    _fileUtils->createDirectory(_storagePath);
    _tempStoragePath = _storagePath;
    _tempStoragePath.insert(_storagePath.size() - 1, "_temp");
    _fileUtils->createDirectory(_tempStoragePath);
}

void AssetsManagerEx::loadManifests(const std::string& manifestUrl) {
    _initialised = true;
    _applicationManifestPath = _fileUtils->fullPathForFilename(manifestUrl);
    _localManifest = new (std::nothrow) Manifest();
    if (_localManifest != nullptr) {
        chooseLocalManifest();
    }
    _tempManifest = new (std::nothrow) Manifest();
    if (_tempManifest != nullptr) {
        // The progress record this engine wrote. A manifest that was fetched
        // there and never read (the run stopped in between) is taken for one,
        // within the same bound.
        _tempManifest->loadManifestFile(_tempManifestPath, Manifest::Origin::ENGINE);
        if (_fileUtils->isFileExist(_tempManifestPath) && !_tempManifest->isLoaded()) {
            _fileUtils->removeDirectory(_tempStoragePath);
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
    const std::vector<std::string> saved = _fileUtils->getSearchPaths();
    if (cached != nullptr) {
        // Keep the application manifest from being found inside the update.
        std::vector<std::string> trimmed = saved;
        for (const auto& path : cached->getSearchPaths()) {
            const auto found = std::find(trimmed.begin(), trimmed.end(), path);
            if (found != trimmed.end()) {
                trimmed.erase(found);
            }
        }
        _fileUtils->setSearchPaths(trimmed);
    }
    _localManifest->loadManifestFile(_applicationManifestPath);
    if (cached != nullptr) {
        _fileUtils->setSearchPaths(saved);
    }
    if (_localManifest->isLoaded() && cached != nullptr) {
        if (_localManifest->isNotOlderThan(cached, _versionCompare)) {
            // The application itself was updated: the installed set is obsolete.
            _fileUtils->removeDirectory(_storagePath);
            _fileUtils->createDirectory(_storagePath);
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
    _fileUtils->removeDirectory(_storagePath);
    _fileUtils->removeDirectory(_tempStoragePath);
}

// --- requests -----------------------------------------------------------------

bool AssetsManagerEx::startRequest(Request request) {
    if (_request != Request::NONE) {
        return false;
    }
    if (!_initialised || _localManifest == nullptr || !_localManifest->isLoaded()) {
        dispatchStatus(EventCode::LOCAL_MANIFEST_MISSING);
        return false;
    }
    _request = request;
    return true;
}

void AssetsManagerEx::checkUpdate() {
    const Hold hold(this);
    if (!startRequest(Request::CHECK)) {
        return;
    }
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
    if (!startRequest(Request::UPDATE)) {
        return;
    }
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
        _downloader->createDownloadFileTask(url, _tempVersionPath, VERSION_ID);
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
        _downloader->createDownloadFileTask(url, _tempManifestPath, MANIFEST_ID);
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
    if (!_remoteManifest->isVersionLoaded()) {
        _state = State::MANIFEST_PENDING;
        fetchManifestFile();
        return;
    }
    if (_localManifest->isNotOlderThan(_remoteManifest, _versionCompare)) {
        _state = State::UP_TO_DATE;
        _fileUtils->removeDirectory(_tempStoragePath);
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

void AssetsManagerEx::readManifestFile() {
    if (_state != State::MANIFEST_DOWNLOADED) {
        return;
    }
    _remoteManifest->loadManifestFile(_tempManifestPath, Manifest::Origin::SERVER);
    if (!_remoteManifest->isLoaded()) {
        dispatchStatus(EventCode::MANIFEST_PARSE_FAILED);
        _state = State::IDLE;
        return;
    }
    if (_localManifest->isNotOlderThan(_remoteManifest, _versionCompare)) {
        _state = State::UP_TO_DATE;
        _fileUtils->removeDirectory(_tempStoragePath);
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

// --- installing -------------------------------------------------------------------

void AssetsManagerEx::finishUpdate() {
    const std::string installedManifest = _tempStoragePath + kManifestFile;
    _fileUtils->renameFile(_tempStoragePath, kTempManifestFile, kManifestFile);
    std::string failure;
    if (_fileUtils->isDirectoryExist(_tempStoragePath)) {
        // Without a cached manifest, a start after a half-done install uses the
        // application's set; the new manifest goes in last.
        _fileUtils->removeFile(_cacheManifestPath);
        std::vector<std::string> entries;
        _fileUtils->listFilesRecursively(_tempStoragePath, &entries);
        for (const auto& entry : entries) {
            if (entry.size() <= _tempStoragePath.size() || entry == installedManifest) {
                continue;
            }
            const std::string relative = entry.substr(_tempStoragePath.size());
            const std::string destination = _storagePath + relative;
            if (!network::isConfinedRelativePath(relative) || !network::staysInsideFolder(_storagePath, destination)) {
                failure = "refused to install " + relative;
                break;
            }
            if (relative.back() == '/') {
                _fileUtils->createDirectory(destination);
            } else if (!_fileUtils->renameFile(entry, destination)) {
                failure = "cannot move " + relative + " into place";
                break;
            }
        }
        if (failure.empty() && _fileUtils->isFileExist(installedManifest) &&
            !_fileUtils->renameFile(installedManifest, _cacheManifestPath)) {
            failure = "cannot move the manifest into place";
        }
        if (failure.empty()) {
            _fileUtils->removeDirectory(_tempStoragePath);
        }
    }
    if (!failure.empty()) {
        _state = State::FAILED;
        dispatchStatus(EventCode::UPDATE_FAILED, "", failure);
        return;
    }
    _localManifest->release();
    _localManifest = _remoteManifest;
    _localManifest->setRoot(_storagePath);
    if (_tempManifest == _remoteManifest) {
        _tempManifest = nullptr;
    }
    _remoteManifest = nullptr;
    activateLocalManifest();
    _state = State::UP_TO_DATE;
    dispatchStatus(EventCode::UPDATE_FINISHED);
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
