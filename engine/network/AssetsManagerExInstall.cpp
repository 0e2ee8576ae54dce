// Installing the update of AssetsManagerEx: its files move from T into S a
// slice per frame, then its manifest takes the cached manifest's place.
#include "network/AssetsManagerEx.h"

#include "network/FolderMoveInSteps.h"
#include "network/FolderRemoval.h"
#include "platform/FileUtils.h"

namespace stage2d::extension {

namespace {

// Entries moved between two looks at the slice's time.
constexpr size_t kMovedPerStep = 16;

}  // namespace

void AssetsManagerEx::finishUpdate() {
    // Without a cached manifest, a start after a half-done install uses the
    // application's set (and resumes the install from the record, which
    // stays in T until the end); the new manifest goes in last.
    _fileUtils->removeFile(_cacheManifestPath);
    if (!_fileUtils->isDirectoryExist(_tempStoragePath)) {
        installed();
        return;
    }
    // The record and a fetched manifest stay in T (both sit at its top).
    const size_t top = _tempStoragePath.size();
    _install = std::make_unique<network::FolderMoveInSteps>(
        _tempStoragePath, _storagePath,
        std::vector<std::string>{_tempManifestPath.substr(top), _fetchedManifestPath.substr(top)});
    runSlicesFrom(Slices::INSTALL);
}

void AssetsManagerEx::installSlice() {
    network::FolderMoveInSteps::Step step;
    do {
        step = _install->moveSome(kMovedPerStep);
    } while (step == network::FolderMoveInSteps::Step::UNFINISHED && sliceTimeLeft());
    switch (step) {
        case network::FolderMoveInSteps::Step::UNFINISHED:
            break;
        case network::FolderMoveInSteps::Step::FAILED:
            installFailed("refused to install: " + _install->failure());
            break;
        case network::FolderMoveInSteps::Step::DONE:
            installed();
            break;
    }
}

void AssetsManagerEx::installFailed(const std::string& reason) {
    _slices = Slices::NONE;
    _install.reset();
    _state = State::FAILED;
    dispatchStatus(EventCode::UPDATE_FAILED, "", reason);
}

void AssetsManagerEx::installed() {
    _slices = Slices::NONE;
    _install.reset();
    // The record, every asset downloaded, is the installed manifest; without
    // one (its writes failed) the remote manifest is written in its place.
    const bool placed = _fileUtils->isFileExist(_tempManifestPath)
                            ? _fileUtils->renameFile(_tempManifestPath, _cacheManifestPath)
                            : _remoteManifest->saveDocument(_cacheManifestPath);
    if (!placed) {
        installFailed("cannot move the manifest into place");
        return;
    }
    network::removeFolderInBackground(_tempStoragePath);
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

}  // namespace stage2d::extension
