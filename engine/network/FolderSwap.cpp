/*
 * The swap first asks the kernel to exchange the two names, and turns to a pair of renames when
 * `live` is missing or the exchange is switched off or unsupported. The recovery keeps no record
 * of its own: it decides from which of the three names exist.
 */
#include "network/FolderSwap.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace stage2d::network {

namespace {

std::string withoutClosingSlash(std::string folder) {
    // The size test keeps "/" itself from becoming an empty path.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

bool exchangeAvailable = true;
std::function<void()>& betweenTheRenames() {
    static std::function<void()> observer;
    return observer;
}

// Looks at the name itself, so a link that leads nowhere still counts as there.
bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

void setFolderExchangeAvailable(bool available) { exchangeAvailable = available; }

void setBetweenTheRenamesObserver(std::function<void()> observer) { betweenTheRenames() = std::move(observer); }

bool swapFolderIn(const std::string& staged, const std::string& live, const std::string& aside, std::string* error) {
    const std::string from = withoutClosingSlash(staged);
    const std::string to = withoutClosingSlash(live);
    const bool liveExists = exists(to);
    // An exchange needs both names to exist, so a first install goes straight to the rename.
    if (liveExists && exchangeAvailable) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
            return true;
        }
        // These three mean that the exchange is not supported here; another error is reported
        // without trying the renames.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            *error = "cannot exchange " + from + " and " + to + ": " + std::strerror(errno);
            return false;
        }
    }
    // Two renames: between them `live` is missing, which the recovery mends.
    const std::string old = withoutClosingSlash(aside);
    if (liveExists && std::rename(to.c_str(), old.c_str()) != 0) {
        *error = "cannot move " + to + " aside: " + std::strerror(errno);
        return false;
    }
    if (liveExists && betweenTheRenames()) {
        betweenTheRenames()();
    }
    // If this rename fails, the one below puts the old folder back at `live`.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        *error = "cannot move " + from + " into place: " + std::strerror(errno);
        std::rename(old.c_str(), to.c_str());
        return false;
    }
    return true;
}

void recoverFolderSwap(const std::string& live, const std::string& staged, const std::string& aside) {
    const std::string to = withoutClosingSlash(live);
    if (exists(to)) {
        return;
    }
    const std::string from = withoutClosingSlash(staged);
    const std::string old = withoutClosingSlash(aside);
    // `staged` is tried before `aside`, so the new content wins when both are there.
    if (exists(from)) {
        std::rename(from.c_str(), to.c_str());
    } else if (exists(old)) {
        std::rename(old.c_str(), to.c_str());
    }
}

}  // namespace stage2d::network
