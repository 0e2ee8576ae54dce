// Installing the update of AssetsManagerEx: the next set is linked in N a
// slice per frame (T's downloaded files, then S's files it does not replace,
// then the record as its manifest), flushed on the file worker and swapped
// with S in one step. The recovery invariant is in AssetsManagerEx.h.
#include "network/AssetsManagerEx.h"

#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "foundation/base/Log.h"
#include "network/DiskSync.h"
#include "network/FolderLinkInSteps.h"
#include "network/FolderRemoval.h"
#include "network/FolderSwap.h"
#include "platform/FileUtils.h"

#include <unistd.h>

namespace stage2d::extension {

namespace {

// Entries linked between two looks at the slice's time.
constexpr size_t kLinkedPerStep = 16;

std::string parentOf(const std::string& folder) {
    const size_t end = folder.find_last_not_of('/');
    const size_t slash = end == std::string::npos ? std::string::npos : folder.rfind('/', end);
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
}

}  // namespace

void AssetsManagerEx::installStepEnded(InstallStep) {}

void AssetsManagerEx::finishUpdate() {
    using Walk = network::FolderLinkInSteps;
    // What a kill or an earlier failure left in N is no part of this set, and
    // a swap without an exchange of names needs P free.
    // A game's own folder at P stays: the swap without an exchange of names
    // then fails to move S aside, and S is kept.
    clearOwnFolder(_previousStoragePath);
    if (!clearOwnFolder(_nextStoragePath)) {
        installFailed(_nextStoragePath + " is in the way: a folder of that name that the update did not make");
        return;
    }
    if (!makeOwnFolder(_nextStoragePath)) {
        installFailed("cannot create " + _nextStoragePath);
        return;
    }
    _install.clear();
    if (_fileUtils->isDirectoryExist(_tempStoragePath)) {
        // The record and the fetched files stay in T (all sit at its top).
        const size_t top = _tempStoragePath.size();
        _install.push_back(std::make_unique<Walk>(
            _tempStoragePath, _nextStoragePath,
            std::vector<std::string>{_tempManifestPath.substr(top), _fetchedManifestPath.substr(top),
                                     _tempVersionPath.substr(top)},
            Walk::Source::DOWNLOADED));
    }
    _install.push_back(std::make_unique<Walk>(_storagePath, _nextStoragePath,
                                              std::vector<std::string>{Manifest::kInstalledManifestFile},
                                              Walk::Source::INSTALLED));
    runSlicesFrom(Slices::INSTALL);
}

void AssetsManagerEx::installSlice() {
    using Step = network::FolderLinkInSteps::Step;
    Step step = Step::UNFINISHED;
    do {
        step = _install.front()->linkSome(kLinkedPerStep);
        if (step == Step::DONE) {
            _install.pop_front();
            step = _install.empty() ? Step::DONE : Step::UNFINISHED;
        }
    } while (step == Step::UNFINISHED && sliceTimeLeft());
    if (step == Step::FAILED) {
        const std::string reason = "refused to install: " + _install.front()->failure();
        if (_install.front()->refusedAnEntry()) {
            installRefused(reason);
        } else {
            installFailed(reason);
        }
        return;
    }
    if (step == Step::UNFINISHED) {
        installStepEnded(InstallStep::LINKED_SOME);
        return;
    }
    _slices = Slices::NONE;
    if (!stageManifest()) {
        installFailed("cannot place the manifest in " + _nextStoragePath);
        return;
    }
    flushStagedSet();
}

// The record, every asset downloaded, is the new set's manifest; without one
// (its writes failed) the remote manifest is written in its place. It goes in
// last, over anything a download of that name put there.
bool AssetsManagerEx::stageManifest() {
    const std::string staged = _nextStoragePath + Manifest::kInstalledManifestFile;
    ::unlink(staged.c_str());
    if (_fileUtils->isFileExist(_tempManifestPath)) {
        return ::link(_tempManifestPath.c_str(), staged.c_str()) == 0 ||
               _fileUtils->writeStringToFile(_fileUtils->getStringFromFile(_tempManifestPath), staged);
    }
    return _remoteManifest->saveDocument(staged);
}

// N reaches the disk before it takes S's place: a power loss after the swap
// must not leave names without their bytes.
void AssetsManagerEx::flushStagedSet() {
    const std::string next = _nextStoragePath;
    if (getEngineThreadScheduler() == nullptr) {
        network::syncFileSystemHolding(next);
        swapInStagedSet();
        return;
    }
    std::weak_ptr<bool> alive = _alive;
    const bool queued = AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr, [alive, this, next, claim = _claim] {
            const bool flushed = network::syncFileSystemHolding(next);
            postToEngineThread([alive, this, flushed] {
                const auto token = alive.lock();
                if (!token || !*token) {
                    return;  // N stays for the next start to discard; T still holds the update
                }
                const Hold hold(this);
                if (!flushed) {
                    installFailed("cannot flush " + _nextStoragePath + " to the disk");
                    return;
                }
                swapInStagedSet();
            });
        });
    if (!queued) {
        installFailed("cannot flush " + _nextStoragePath + " to the disk");
    }
}

void AssetsManagerEx::swapInStagedSet() {
    installStepEnded(InstallStep::STAGED);
    std::string reason;
    if (!network::swapFolderIn(_nextStoragePath, _storagePath, _previousStoragePath, &reason)) {
        installFailed(reason);
        return;
    }
    // The folder that holds S, N and T keeps the swap over a power loss; its
    // flush goes to the file worker ahead of the removals below.
    const std::string parent = parentOf(_storagePath);
    if (getEngineThreadScheduler() == nullptr ||
        !AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr,
                                               [parent] { network::syncFolderEntries(parent); })) {
        network::syncFolderEntries(parent);
    }
    // Lookups the old set answered may name other files now.
    _fileUtils->purgeCachedEntries();
    installStepEnded(InstallStep::SWAPPED);
    network::removeFolderInBackground(_tempStoragePath);
    // N holds the old set after an exchange; P only after the two renames
    // (a game's own folder there stays).
    network::removeFolderInBackground(_nextStoragePath);
    clearOwnFolder(_previousStoragePath);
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

// S is as it was; N goes, and the next update builds it again from T.
void AssetsManagerEx::installFailed(const std::string& reason) {
    _slices = Slices::NONE;
    _install.clear();
    clearOwnFolder(_nextStoragePath);
    _state = State::FAILED;
    log("AssetsManagerEx: the update was not installed: %s", reason.c_str());
    dispatchStatus(EventCode::UPDATE_FAILED, "", reason);
}

// T holds what no update writes (a link planted there): it goes, record and
// all, so that the next update fetches every changed asset again rather than
// resuming into the same refusal.
void AssetsManagerEx::installRefused(const std::string& reason) {
    network::removeFolderInBackground(_tempStoragePath);
    if (_tempManifest != nullptr && _tempManifest != _remoteManifest && _tempManifest != _localManifest) {
        _tempManifest->release();
    }
    _tempManifest = nullptr;
    installFailed(reason);
}

}  // namespace stage2d::extension
