/*
 * Resolves the folders the program reads from and writes to, by way of the environment, the
 * password database and the link /proc/self/exe. The identifier and the resource folder are shared
 * state behind one mutex; paths are worked out again on each call, so a change of either shows in
 * later calls only. The mutex is not recursive, so helpers that ask for the identifier must run
 * without holding it.
 */
#include "platform/PlatformFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace stage2d {

namespace {

std::mutex g_foldersMutex;
std::string g_applicationIdentifier = "stage2d";
std::string g_resourceFolder;

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr) {
        // pw_dir points into buffer; the returned string copies it before buffer is freed.
        return result->pw_dir;
    }
    return "/tmp";
}

std::string withoutTrailingSlashes(std::string path) {
    // A lone slash stays, so the root does not turn into an empty path; /data// becomes /data.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// An XDG variable counts only when it holds an absolute path.
std::string xdgFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    std::string base =
        (value != nullptr && value[0] == '/') ? std::string(value) : homeFolder() + "/" + fallbackBelowHome;
    return withoutTrailingSlashes(base) + "/" + PlatformFolders::getApplicationIdentifier();
}

std::string executableFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return ".";
        }
        // readlink cuts a long target without an error, so a result that fills the buffer may be
        // incomplete and is read again with twice the room.
        if (static_cast<size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(length));
            const auto slash = path.rfind('/');
            return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

void PlatformFolders::setApplicationIdentifier(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(g_foldersMutex);
    g_applicationIdentifier = identifier;
}

std::string PlatformFolders::getApplicationIdentifier() {
    std::lock_guard<std::mutex> lock(g_foldersMutex);
    return g_applicationIdentifier;
}

void PlatformFolders::setResourceFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_foldersMutex);
    g_resourceFolder = withoutTrailingSlashes(folder);
}

std::string PlatformFolders::getResourceFolder() {
    {
        std::lock_guard<std::mutex> lock(g_foldersMutex);
        if (!g_resourceFolder.empty()) {
            return g_resourceFolder;
        }
    }
    const std::string folder = executableFolder();
    return folder == "/" ? "/Resources" : folder + "/Resources";
}

std::string PlatformFolders::getDocumentsFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string PlatformFolders::getCachesFolder() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string PlatformFolders::getConfigFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

bool PlatformFolders::ensureFolder(const std::string& folder) {
    // Starting at 1 skips the empty prefix before a leading slash: /a/b tries /a, then /a/b.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            const std::string prefix = folder.substr(0, i);
            if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    // EEXIST also covers a plain file of that name, so the path must still prove to be a
    // directory; an empty path fails here.
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace stage2d
