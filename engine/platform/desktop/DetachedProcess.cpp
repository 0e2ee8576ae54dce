/*
 * Starts a program without waiting for its end, and tells separately whether a program can be
 * found on PATH; the two functions share no state.
 */
#include "platform/desktop/DetachedProcess.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace stage2d {

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return false;
    }
    // posix_spawnp takes non-const char pointers, so they point into these copies, which must not
    // be resized once the pointers are taken.
    std::vector<std::string> copies = argv;
    std::vector<char*> pointers;
    for (std::string& argument : copies) {
        // A C string ends at its first NUL, so the program would get the argument cut short.
        if (argument.find('\0') != std::string::npos) {
            return false;
        }
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) {
        return false;
    }
    // The program may run for long (a browser started in the foreground, an
    // alert waiting for its button): reap it without making the caller wait.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

bool isProgramOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr || program.empty() || program.find('/') != std::string::npos) {
        return false;
    }
    std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        // An empty entry means the current folder: "/bin:" tries /bin and then, with start = 5,
        // the string's size, ".".
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace stage2d
