// The folders of AssetsManagerEx beside its storage folder S: how S is named
// whatever form the game gave it, which folders the manager may take as its
// own, how a swap a kill stopped is put back together and how an obsolete
// set goes. The recovery invariant is in AssetsManagerEx.h.
#include "network/AssetsManagerEx.h"

#include "foundation/base/Log.h"
#include "network/FolderRemoval.h"
#include "network/FolderSwap.h"
#include "network/LinkResolution.h"
#include "network/StorageFolderClaim.h"
#include "platform/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace stage2d::extension {

namespace {

namespace fs = std::filesystem;

using network::kMadeByUpdateMark;

bool pathExists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::string withClosingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string withoutClosingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// The storage folder as the system resolves it: "upd//" and "a/./upd" name
// the folder "upd/" and "a/upd/", whose siblings are the work folders (with
// the path as written, "upd//" had them inside S), and every symbolic link
// along it is followed, a ".." after a link climbing from where the link
// leads. A storage folder that is a link stands for the folder it leads to:
// the install exchanges that folder with a sibling, and the link keeps
// leading to the installed set (swapping the link itself would put a plain
// folder in its place). Nothing when its links loop or cannot be read.
std::optional<std::string> resolvedStorageFolder(const std::string& written) {
    const auto resolved = network::resolveEveryLink(written);
    if (!resolved) {
        return std::nullopt;
    }
    return withClosingSlash(resolved->string());
}

std::string parentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Why no update can be written in the folder, in the system's words ("" when
// one can): it cannot be made (the reason the highest missing folder along
// it gives), or it exists and cannot be written.
std::string whyCannotWriteIn(const std::string& folder) {
    const std::string path = withoutClosingSlash(folder);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        if (::access(path.c_str(), W_OK | X_OK) == 0) {
            return {};
        }
        return "cannot write in " + path + ": " + std::strerror(errno);
    }
    std::string missing = path;
    for (std::string parent = parentFolder(missing); parent != missing && ::stat(parent.c_str(), &status) != 0;
         parent = parentFolder(missing)) {
        missing = parent;
    }
    if (::mkdir(missing.c_str(), 0755) == 0) {
        ::rmdir(missing.c_str());
        return "cannot make " + path;
    }
    return "cannot make " + missing + ": " + std::strerror(errno);
}

bool madeByUpdate(const std::string& folder) { return pathExists(folder + kMadeByUpdateMark); }

bool markMadeByUpdate(const std::string& folder) {
    if (madeByUpdate(folder)) {
        return true;
    }
    std::FILE* mark = std::fopen((folder + kMadeByUpdateMark).c_str(), "wb");
    return mark != nullptr && std::fclose(mark) == 0;
}

// The folder as an absolute path, to compare it with another manager's.
std::string absoluteFolder(const std::string& folder) {
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    return withClosingSlash((error ? fs::path(folder) : absolute).lexically_normal().string());
}

bool isBelow(const std::string& inner, const std::string& outer) {
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0;
}

}  // namespace

std::vector<const AssetsManagerEx*>& AssetsManagerEx::liveManagers() {
    static std::vector<const AssetsManagerEx*> managers;
    return managers;
}

void AssetsManagerEx::prepareStorage(const std::string& storagePath) {
    _storagePath = storagePath;
    if (_storagePath.empty()) {
        // No place for the temporary folder otherwise: use the writable folder.
        _storagePath = _fileUtils->getWritablePath() + "hot-update/";
        log("AssetsManagerEx: empty storage path, using %s", _storagePath.c_str());
    } else if (_storagePath.front() != '/') {
        // Taken from the working directory, the folders would be made in one
        // place while the files layer reads relative names through its search
        // paths: a relative storage folder is inside the writable folder.
        _storagePath = _fileUtils->getWritablePath() + _storagePath;
        log("AssetsManagerEx: relative storage path %s, using %s", storagePath.c_str(), _storagePath.c_str());
    }
    const auto resolved = resolvedStorageFolder(_storagePath);
    if (!resolved) {
        _refusal =
            "the storage folder " + _storagePath + " is refused: the symbolic links along it loop or cannot be read";
        log("AssetsManagerEx: %s", _refusal.c_str());
        return;
    }
    _storagePath = *resolved;
    const auto besideStorage = [this](const char* suffix) {
        std::string path = _storagePath;
        return path.insert(_storagePath.size() - 1, suffix);
    };
    _tempStoragePath = besideStorage("_temp");
    _nextStoragePath = besideStorage("_next");
    _previousStoragePath = besideStorage("_previous");
    if (refuseStorageBesideAnotherManager()) {
        return;
    }
    liveManagers().push_back(this);
    for (const std::string* folder : {&_storagePath, &_tempStoragePath, &_nextStoragePath, &_previousStoragePath}) {
        if (std::find(updateFolders().begin(), updateFolders().end(), *folder) == updateFolders().end()) {
            updateFolders().push_back(*folder);
        }
    }
    // Held until the end of the making. When another manager holds the folder,
    // its N, T and removals are work in progress, not what a kill left: the
    // clean-up below is that manager's (it did it at its own making).
    _folderKey = absoluteFolder(_storagePath);
    bool othersSince = false;
    _claim = network::StorageFolderClaim::take(_folderKey, _claimant, &othersSince);
    if (_claim != nullptr) {
        recoverInterruptedSwap();
    }
    _fileUtils->createDirectory(_storagePath);
    if (const std::string why = whyCannotWriteIn(_storagePath); !why.empty()) {
        refuseAfterJoining("nothing can be written there: " + why);
        return;
    }
    // S becomes P in a swap without an exchange of names, and P is adopted
    // only when marked.
    markMadeByUpdate(_storagePath);
    if (!takeTemporaryFolder()) {
        refuseAfterJoining(_tempStoragePath + " is in the way: a folder of that name that the update did not make");
        return;
    }
    if (_claim == nullptr) {
        return;
    }
    for (const std::string* folder : {&_storagePath, &_tempStoragePath, &_nextStoragePath, &_previousStoragePath}) {
        network::removeLeftoversBeside(*folder);
    }
    clearOwnFolder(_nextStoragePath);
    clearOwnFolder(_previousStoragePath);
}

// A refusal found once the manager had joined the live ones.
void AssetsManagerEx::refuseAfterJoining(const std::string& reason) {
    auto& live = liveManagers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    _refusal = "the storage folder " + _storagePath + " is refused: " + reason;
    log("AssetsManagerEx: %s", _refusal.c_str());
}

// T, made and marked when missing. An unmarked T is the update's when it is
// empty (a kill came between its making and its mark) or holds the update's
// progress record at its top (written before work folders were marked); any
// other is the game's own, and the update neither empties nor uses it.
bool AssetsManagerEx::takeTemporaryFolder() {
    const std::string path = withoutClosingSlash(_tempStoragePath);
    if (madeByUpdate(_tempStoragePath) || !pathExists(path) || pathExists(_tempStoragePath + Manifest::kRecordFile)) {
        return makeOwnFolder(_tempStoragePath);
    }
    std::error_code error;
    return fs::is_empty(path, error) && !error && makeOwnFolder(_tempStoragePath);
}

// One manager's install exchanges its folders whole, so a manager whose
// folders lie inside another live manager's (or hold them) would have its
// set reverted or carried off by the other's install. Such a manager is
// refused at its making, before it touches a folder.
bool AssetsManagerEx::refuseStorageBesideAnotherManager() {
    const auto foldersOf = [](const AssetsManagerEx& manager) {
        std::vector<std::string> folders;
        for (const std::string* folder : {&manager._storagePath, &manager._tempStoragePath, &manager._nextStoragePath,
                                          &manager._previousStoragePath}) {
            folders.push_back(absoluteFolder(*folder));
        }
        return folders;
    };
    const std::vector<std::string> mine = foldersOf(*this);
    for (const AssetsManagerEx* other : liveManagers()) {
        const std::vector<std::string> theirs = foldersOf(*other);
        for (const std::string& my : mine) {
            for (const std::string& their : theirs) {
                if (isBelow(my, their) || isBelow(their, my)) {
                    _refusal = "the storage folder " + _storagePath + " is refused: " + my +
                               (isBelow(my, their) ? " lies inside " : " holds ") + their +
                               ", a folder of the manager on " + other->_storagePath +
                               "; one manager's install would revert or remove the other's files";
                    log("AssetsManagerEx: %s", _refusal.c_str());
                    return true;
                }
            }
        }
    }
    return false;
}

// A swap that a kill stopped is put back together from the manager's own
// folders alone, whatever S holds: a game that makes S before the manager
// finds an empty folder there after a kill between the two renames of a
// swap without an exchange of names, where the new set waits in N and the
// old one in P. Both marked means the swap was under way (P is removed
// before N is built, and P exists only between the renames and until the
// removals after them, when N no longer does). So does a marked P with no
// marked S: the game made S after the old set was moved aside.
void AssetsManagerEx::recoverInterruptedSwap() {
    const bool next = madeByUpdate(_nextStoragePath);
    const bool previous = madeByUpdate(_previousStoragePath);
    if (previous && (next || !madeByUpdate(_storagePath))) {
        network::removeFolderInBackground(_storagePath);
    }
    network::recoverFolderSwap(_storagePath, next ? _nextStoragePath : std::string(),
                               previous ? _previousStoragePath : std::string());
}

// Removes a work folder beside S the manager made (or an empty one, which
// holds nothing to lose: a kill can stop the manager between making a folder
// and marking it). False when a folder of the game's stays there.
bool AssetsManagerEx::clearOwnFolder(const std::string& folder) {
    if (madeByUpdate(folder)) {
        network::removeFolderInBackground(folder);
        return true;
    }
    const std::string path = withoutClosingSlash(folder);
    if (!pathExists(path) || ::rmdir(path.c_str()) == 0) {
        return true;
    }
    log("AssetsManagerEx: %s was not made by an update (it has no %s) and is left as it is", folder.c_str(),
        kMadeByUpdateMark);
    return false;
}

// Makes a work folder beside S, marked before anything else goes in.
bool AssetsManagerEx::makeOwnFolder(const std::string& folder) {
    return _fileUtils->createDirectory(folder) && markMadeByUpdate(folder);
}

// The installed set goes in one step, as an install comes: S is moved aside
// whole and removed after, so a kill leaves it whole (and the next start
// wipes it again) or gone, never some of its files without its manifest.
void AssetsManagerEx::wipeObsoleteSet() {
    network::removeFolderInBackground(_storagePath);
    _fileUtils->createDirectory(_storagePath);
    markMadeByUpdate(_storagePath);
}

}  // namespace stage2d::extension
