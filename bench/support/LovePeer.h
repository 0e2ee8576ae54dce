#pragma once
// The peer engine of the renderer benchmarks, run as a separate program (never
// linked): `love DIR N FRAMES [EXTRA...]` draws N things for FRAMES frames on
// the same virtual screen and prints one line with its "ms_per_frame=".

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace stage2d::bench {

// Runs the peer game in `dir` with N, the frame count and the extra arguments
// and returns what it printed ("" when it could not be started).
inline std::string runLovePeer(std::string dir, int n, int frames, std::vector<std::string> extra = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return "";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string count = std::to_string(n);
    const std::string frameCount = std::to_string(frames);
    std::vector<char*> argv = {const_cast<char*>("love"), dir.data(), const_cast<char*>(count.c_str()),
                               const_cast<char*>(frameCount.c_str())};
    for (std::string& argument : extra) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "love", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[256];
        ssize_t got = 0;
        while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(pipeFds[0]);
    return output;
}

// The peer's milliseconds per frame from its line, 0 when it printed none.
inline double peerMsPerFrame(const std::string& line) {
    const auto at = line.find("ms_per_frame=");
    return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + 13);
}

}  // namespace stage2d::bench
