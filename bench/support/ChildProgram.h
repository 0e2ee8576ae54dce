#pragma once
// Programs the benchmarks start and read (the player, the peer engine): one
// way to start a program with its standard output piped back, to know whether
// a program is installed, and to keep a player's or peer's preferences and
// sound out of the way of the figures.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace stage2d::bench {

// Runs `command` (looked up on PATH) and hands `onOutput` everything it has
// printed so far each time more arrives, with the time it arrived (a line's
// time is when the program printed it, within a read). Its standard error goes
// to /dev/null unless `keepErrors`. Returns its exit status, or -1 when it
// could not be started or did not exit normally.
template <typename OnOutput>
int runChild(const std::vector<std::string>& command, OnOutput&& onOutput, bool keepErrors = false) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    if (!keepErrors) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0) {
        const auto now = std::chrono::steady_clock::now();
        output.append(buffer, static_cast<std::size_t>(got));
        onOutput(std::string_view(output), now);
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "";
    std::size_t begin = 0;
    while (begin <= folders.size()) {
        std::size_t end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        if (access((folders.substr(begin, end - begin) + "/" + program).c_str(), X_OK) == 0) return true;
        begin = end + 1;
    }
    return false;
}

// Both the player and the peer may open audio: on the null back end, so no
// device decides the figures. Their preferences and caches go to `folder`.
inline void keepChildrenToThemselves(const std::filesystem::path& folder) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(variable, (folder / "xdg").c_str(), 1);
}

}  // namespace stage2d::bench
