#include "PlatformTestSupport.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

extern char** environ;

namespace stage2d::test {

namespace {

// Points the XDG folders at a private folder before any test runs, so that no
// test reads or writes the real user's preferences.
struct XdgEnvironment {
    ScratchFolder folder;
    std::string root = folder.path().string();
    XdgEnvironment() {
        // A child process started by a test keeps the folders its parent chose.
        const int overwrite = std::getenv("STAGE2D_KEEP_XDG") != nullptr ? 0 : 1;
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), overwrite);
        ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), overwrite);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), overwrite);
    }
};

XdgEnvironment& environment() {
    static XdgEnvironment instance;
    return instance;
}

// Set up at load time, before main and before any test touches a folder.
[[maybe_unused]] const bool s_environmentReady = (environment(), true);

}  // namespace

const std::string& xdgRoot() { return environment().root; }

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // Extra entries replace inherited ones of the same name.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& extra : extraEnvironment) {
            replaced = replaced || extra.substr(0, extra.find('=')) == name;
        }
        if (!replaced) {
            envStrings.push_back(entry);
        }
    }
    for (const auto& e : extraEnvironment) {
        envStrings.push_back(e);
    }
    std::vector<char*> env;
    for (auto& e : envStrings) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string selfExecutable() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

}  // namespace stage2d::test
