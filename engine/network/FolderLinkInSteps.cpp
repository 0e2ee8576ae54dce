/*
 * Rebuilds the tree under _from inside _to with hard links, or copies where no link can be made, a
 * limited number of entries per call. linkSome walks depth first over a stack of open listings,
 * which is how a later call resumes where the last one stopped; enterFolder pushes a listing and
 * linkFile places one file. Anything already in _to is left as it is. The first failure closes the
 * listings and makes later calls fail too. Paths are joined by plain concatenation, so _from and
 * _to must end in "/", as relative folder names do.
 */
#include "network/FolderLinkInSteps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace stage2d::network {

namespace {

constexpr size_t kCopyChunk = 65536;
constexpr mode_t kCopiedFileMode = 0644;

// Whether a failed link() says only that this file system gives no hard
// link here, so a copy will do.
bool linksUnavailable(int error) {
    return error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP;
}

// Copies a file's bytes to a new file; false with errno set on a failure.
bool copyFile(const std::string& source, const std::string& destination) {
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    // O_EXCL refuses to overwrite: an existing destination gives EEXIST, which linkFile counts as
    // success.
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kCopiedFileMode);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(kCopyChunk);
    bool copied = true;
    for (;;) {
        const ssize_t read = ::read(in, buffer.data(), buffer.size());
        if (read == 0) {
            break;
        }
        if (read < 0 || ::write(out, buffer.data(), static_cast<size_t>(read)) != read) {
            copied = false;
            break;
        }
    }
    // Saved before close and unlink can change it. A short write sets no errno, so a saved zero
    // becomes EIO.
    const int saved = errno;
    // close stands first so that it runs even after a failed copy; an error it reports fails the
    // copy as well.
    copied = ::close(out) == 0 && copied;
    ::close(in);
    if (!copied) {
        ::unlink(destination.c_str());
        errno = saved != 0 ? saved : EIO;
    }
    return copied;
}

}  // namespace

FolderLinkInSteps::FolderLinkInSteps(std::string from, std::string to, std::vector<std::string> kept, Source source)
    : _from(std::move(from)), _to(std::move(to)), _kept(std::move(kept)), _source(source) {}

FolderLinkInSteps::~FolderLinkInSteps() {
    for (const OpenFolder& folder : _open) {
        ::closedir(folder.listing);
    }
}

FolderLinkInSteps::Step FolderLinkInSteps::fail(const std::string& reason) {
    _failure = reason;
    for (const OpenFolder& folder : _open) {
        ::closedir(folder.listing);
    }
    _open.clear();
    return Step::FAILED;
}

bool FolderLinkInSteps::enterFolder(const std::string& relative, bool* entered) {
    *entered = false;
    if (!relative.empty()) {
        // Without its closing "/": with it, the system would follow a link there.
        const std::string destination = _to + relative.substr(0, relative.size() - 1);
        // A real folder already there is merged into. A file or link there leaves entered false,
        // and the source's whole subtree is skipped.
        if (::mkdir(destination.c_str(), 0777) != 0) {
            struct stat status {};
            if (errno != EEXIST || ::lstat(destination.c_str(), &status) != 0) {
                _failure = "cannot create the folder " + destination + ": " + std::strerror(errno);
                return false;
            }
            if (!S_ISDIR(status.st_mode)) {
                return true;  // what `to` holds there wins
            }
        }
    }
    DIR* listing = ::opendir((_from + relative).c_str());
    if (listing == nullptr) {
        _failure = "cannot list " + _from + relative + ": " + std::strerror(errno);
        return false;
    }
    _open.push_back(OpenFolder{listing, relative});
    *entered = true;
    return true;
}

bool FolderLinkInSteps::linkFile(const std::string& relative) {
    const std::string source = _from + relative;
    const std::string destination = _to + relative;
    // A link shares its content with the source, so writing in place through either name changes
    // both.
    if (::link(source.c_str(), destination.c_str()) == 0 || errno == EEXIST) {
        return true;
    }
    if (linksUnavailable(errno) && (copyFile(source, destination) || errno == EEXIST)) {
        return true;
    }
    _failure = "cannot link " + relative + " into place: " + std::strerror(errno);
    return false;
}

FolderLinkInSteps::Step FolderLinkInSteps::linkSome(size_t entries) {
    if (!_failure.empty()) {
        return Step::FAILED;
    }
    // The root is entered without mkdir, so _to must exist before anything can be placed in it.
    if (!_started) {
        _started = true;
        bool entered = false;
        if (!enterFolder("", &entered)) {
            return fail(_failure);
        }
    }
    // With three plain files and entries = 2, the first call links two and returns UNFINISHED; the
    // second links the third, reaches the end of the listing and returns DONE.
    while (!_open.empty() && entries > 0) {
        OpenFolder& folder = _open.back();
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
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
        // Skipped names cost nothing from the budget. Kept names count only at the top level, so
        // the same name deeper down is still linked.
        if (name == "." || name == ".." || (name[0] == '.' && _source == Source::DOWNLOADED) ||
            (folder.relative.empty() && std::find(_kept.begin(), _kept.end(), name) != _kept.end())) {
            continue;
        }
        --entries;
        // `folder` may move as the list grows: nothing of it is used after this.
        const std::string relative = folder.relative + name;
        unsigned char type = entry->d_type;
        // Some file systems leave the type unset. lstat describes a link itself, so a link is not
        // mistaken for its target.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::lstat((_from + relative).c_str(), &status) != 0) {
                return fail("cannot read " + _from + relative + ": " + std::strerror(errno));
            }
            type = S_ISDIR(status.st_mode)   ? DT_DIR
                   : S_ISREG(status.st_mode) ? DT_REG
                   : S_ISLNK(status.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            bool entered = false;
            if (!enterFolder(relative + "/", &entered)) {
                return fail(_failure);
            }
            continue;
        }
        if (type != DT_REG) {
            // An installed tree just goes without its links and special files; a downloaded one
            // stops here, with _refused telling this apart from system errors.
            if (_source == Source::INSTALLED) {
                continue;
            }
            _refused = true;
            return fail((type == DT_LNK ? "a symbolic link is among the files: " : "not a file: ") + _from + relative);
        }
        if (!linkFile(relative)) {
            return fail(_failure);
        }
    }
    // A budget used up on the very last entry still gives UNFINISHED; the next call with a budget
    // above zero finds the end.
    return _open.empty() ? Step::DONE : Step::UNFINISHED;
}

}  // namespace stage2d::network
