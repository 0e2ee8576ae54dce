#pragma once
// Runs the real player program on a project folder under the test display:
// its exit status and its log.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/ScratchFolder.h"

namespace stage2d::test {

struct PlayerOutcome {
    int status = -1;
    std::string log;
};

// Runs the player from `folder` with `arguments` (under a time limit: a hang
// is status 124), its preferences in the scratch folder and the given
// language; the log goes to the scratch folder's "log" (standard error too,
// unless `errorFile` names a file of its own). `envOptions` go to env(1)
// first (such as "-u DISPLAY").
inline PlayerOutcome runPlayer(const ScratchFolder& scratch, const std::string& arguments,
                               const std::string& language = "en_GB.UTF-8", const std::string& folder = ".",
                               const std::string& envOptions = "", const std::string& errorFile = "") {
    const std::string log = scratch.file("log");
    const std::string xdg = scratch.makeFolder("xdg");
    const std::string command = "cd '" + folder + "' && env " + envOptions + " LANGUAGE=" + language +
                                " XDG_CONFIG_HOME='" + xdg + "' XDG_DATA_HOME='" + xdg + "' XDG_CACHE_HOME='" + xdg +
                                "' timeout 60 '" STAGE2D_PLAYER "' " + arguments + " >'" + log + "' " +
                                (errorFile.empty() ? std::string("2>&1") : "2>'" + errorFile + "'");
    const int raw = std::system(command.c_str());
    PlayerOutcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.log = readFile(log);
    return outcome;
}

}  // namespace stage2d::test
