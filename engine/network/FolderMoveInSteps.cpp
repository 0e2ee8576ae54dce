/*
 * The walk goes depth first and keeps its place in `_open`, a stack of directory listings from the
 * top folder down to the current one, so it can pause after any entry and resume in the next
 * moveSome call. enterFolder pushes a level once its destination is checked, and moveSome pops it
 * when the listing ends. A failure is final: the reason stays in `_failure` and later calls return
 * FAILED at once.
 */
#include "network/FolderMoveInSteps.h"

#include "network/ConfinedPath.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace stage2d::network {

FolderMoveInSteps::FolderMoveInSteps(std::string from, std::string to, std::vector<std::string> kept)
    : _from(std::move(from)), _to(std::move(to)), _kept(std::move(kept)) {}

// A walk dropped before its end still holds one open listing for each level it is in.
FolderMoveInSteps::~FolderMoveInSteps() {
    for (const OpenFolder& folder : _open) {
        ::closedir(folder.listing);
    }
}

// Clearing `_open` after closing keeps the destructor from closing the same listings again.
// `reason` may be `_failure` itself, which the assignment allows.
FolderMoveInSteps::Step FolderMoveInSteps::fail(const std::string& reason) {
    _failure = reason;
    for (const OpenFolder& folder : _open) {
        ::closedir(folder.listing);
    }
    _open.clear();
    return Step::FAILED;
}

// Makes the destination folder (or finds it), checks it once for every file
// that will go into it, and opens the source folder's listing.
bool FolderMoveInSteps::enterFolder(const std::string& relative) {
    // Without its closing "/": with it, the system would follow a link there.
    const std::string destination = _to + relative.substr(0, relative.size() - (relative.empty() ? 0 : 1));
    // The top folder has an empty relative path and is not created here; moveSome has already
    // checked that it exists.
    if (!relative.empty()) {
        if (::mkdir(destination.c_str(), 0777) != 0) {
            struct stat status {};
            if (errno != EEXIST || ::lstat(destination.c_str(), &status) != 0) {
                _failure = "cannot create the folder " + destination + ": " + std::strerror(errno);
                return false;
            }
            // A link is judged by where it leads; anything else already there must be a real
            // folder.
            if (S_ISLNK(status.st_mode) ? !staysInsideFolder(_to, destination) : !S_ISDIR(status.st_mode)) {
                _failure = S_ISLNK(status.st_mode) ? "the destination leaves the folder: " + destination
                                                   : "a file is where a folder goes: " + destination;
                return false;
            }
        }
        // A folder just made inside a checked one is inside too.
    }
    DIR* listing = ::opendir((_from + relative).c_str());
    if (listing == nullptr) {
        _failure = "cannot list " + _from + relative + ": " + std::strerror(errno);
        return false;
    }
    // From here `_open` owns the listing, and fail, the destructor or the end of the walk closes
    // it.
    _open.push_back(OpenFolder{listing, relative});
    return true;
}

// A folder's end is found only by one more read. Three files with `entries` 3 are all moved by the
// first call, which still returns UNFINISHED; the next call reads the end and returns DONE.
FolderMoveInSteps::Step FolderMoveInSteps::moveSome(size_t entries) {
    if (!_failure.empty()) {
        return Step::FAILED;
    }
    if (!_started) {
        _started = true;
        struct stat status {};
        if (::stat(_to.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return fail("the destination " + _to + " is no folder");
        }
        if (!enterFolder("")) {
            return fail(_failure);
        }
    }
    while (!_open.empty() && entries > 0) {
        OpenFolder& folder = _open.back();
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared first.
        errno = 0;
        const dirent* entry = ::readdir(folder.listing);
        if (entry == nullptr) {
            if (errno != 0) {
                return fail("cannot list " + _from + folder.relative + ": " + std::strerror(errno));
            }
            ::closedir(folder.listing);
            _open.pop_back();
            continue;
        }
        const std::string name = entry->d_name;
        // The test for "." also drops the "." and ".." entries, which would otherwise send the
        // walk in circles or upwards. Skipped entries do not count against `entries`.
        if (name[0] == '.' || (folder.relative.empty() && std::find(_kept.begin(), _kept.end(), name) != _kept.end())) {
            continue;
        }
        --entries;
        const std::string relative = folder.relative + name;
        const std::string source = _from + relative;
        unsigned char type = entry->d_type;
        // Some file systems do not report a type with the name, so it is looked up, without
        // following a link.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::lstat(source.c_str(), &status) != 0) {
                return fail("cannot read " + source + ": " + std::strerror(errno));
            }
            type = S_ISDIR(status.st_mode)   ? DT_DIR
                   : S_ISREG(status.st_mode) ? DT_REG
                   : S_ISLNK(status.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            // `folder` may move as the list grows: nothing of it is used after this.
            if (!enterFolder(relative + "/")) {
                return fail(_failure);
            }
            continue;
        }
        if (type != DT_REG) {
            return fail((type == DT_LNK ? "a symbolic link is among the files: " : "not a file: ") + source);
        }
        // rename replaces a file in one step, so the destination name holds either the old file or
        // the new one.
        if (std::rename(source.c_str(), (_to + relative).c_str()) != 0) {
            return fail(errno == EISDIR ? "a folder is where a file goes: " + _to + relative
                                        : "cannot move " + relative + " into place: " + std::strerror(errno));
        }
    }
    return _open.empty() ? Step::DONE : Step::UNFINISHED;
}

}  // namespace stage2d::network
