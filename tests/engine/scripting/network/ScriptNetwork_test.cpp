/*
 * Runs Lua scripts in a separate script runner process and compares everything they print with a
 * fixed list. A test prepares files, and a server where the script needs one, and passes their
 * location on the command line. runScript() starts the process, reads its output to the end, waits
 * for it and returns the exit status with the sorted lines. The checks themselves sit in the
 * scripts, so a changed line there needs the same change in the list here.
 */
#include "support/LoopbackServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <vector>

// POSIX leaves this declaration to the program. The runner is started with the test's own
// environment.
extern char** environ;

namespace stage2d {
namespace {

// The status stays -1 when the pipe or the process could not be made, and is also -1 when a signal
// ended the runner, so comparing with 0 catches all of these.
struct RunResult {
    int status = -1;
    std::vector<std::string> lines;
};

// Runs the script runner and collects what it prints.
RunResult runScript(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {STAGE2D_LUARUN, std::string(STAGE2D_NETWORK_SCRIPTS) + "/" + script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers refer to the strings in `argv`, which must not change until the process has
    // been started.
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    // The argument array has to end with a null pointer.
    args.push_back(nullptr);
    int output[2];
    RunResult result;
    if (::pipe(output) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes into the pipe; the runner's standard error stays that of the test.
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t pid = -1;
    // The result is an error number, with 0 for success, and the path is used as given, without a
    // search through PATH.
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    // End of file arrives only because the parent has closed its own writing end. Reading comes
    // before waiting, since a runner facing a full pipe would block and never exit.
    while (failed == 0 && (got = ::read(output[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(output[0]);
    if (failed != 0) {
        return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(text);
    // Error texts that end in a line feed leave empty lines.
    for (std::string line; std::getline(lines, line);) {
        if (line.find_first_not_of(' ') != std::string::npos) {
            result.lines.push_back(line);
        }
    }
    // Sorting makes the comparison independent of the order in which the script prints.
    std::sort(result.lines.begin(), result.lines.end());
    return result;
}

TEST(ScriptXmlHttpRequest, CasesAgainstTheLoopbackServer) {
    test::ScratchFolder root;
    root.write("data.json", "{\"a\": 1}");
    // The length is given because the first byte is zero, where a plain C string would end. The
    // script reports it as "bytes 2 0 255".
    root.write("bytes.bin", std::string("\x00\xff", 2));
    test::LoopbackServer server(root.path().string());
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = runScript("xhr_cases.lua", {server.url("")});
    // The aborted transfer of thirty seconds was stopped, not waited for. The
    // whole run takes one or two seconds, more on a loaded machine: the bound
    // sits halfway to the transfer, far from both.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(result.status, 0);
    // Entries must stand in byte order to match the sorted output: "crlf false" precedes "crlfname
    // false" because a space sorts before a letter.
    const std::vector<std::string> expected = {
        "abort readyState 0",
        "accept a,b",
        "bytes 2 0 255",
        "count 'open' function of XMLHttpRequest wrong number of arguments: 1, was expecting 2",
        "crlf false",
        "crlfname false",
        "json 4 4 200 {\"a\": 1}",
        "new XMLHttpRequest has wrong number of arguments: 1, was expecting 0 ",
        "notfound 404 [404 Not Found] 4 error page 404 []",
        "numbers 0/-2147483648 0/-2147483648 0/-2147483648 0/-2147483648 4294967291/-5 7/-2147483648",
        "reuse POST payload nil GET//",
    };
    EXPECT_EQ(result.lines, expected);
}

// The script gets no arguments, and the test sets up neither a server nor a folder for it.
TEST(ScriptSocketModules, RequireNeedsNoFileOnDisk) {
    const RunResult result = runScript("socket_modules.lua", {});
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> expected = {
        "c3RhZ2U=",
        "example.com\t8080\t/a/b\tc=d",
        "table\ttable\ttable",
    };
    EXPECT_EQ(result.lines, expected);
}

TEST(ScriptHotUpdate, GeneratedClassesReachTheManagerAndItsManifests) {
    test::ScratchFolder folder;
    // The values come back partly normalized: the package address and the search path "res" are
    // both expected with a slash added at the end.
    folder.write("app/project.manifest", R"({"version": "1.2", "packageUrl": "http://127.0.0.1:1/pkg",
                                             "searchPaths": ["res"]})");
    const RunResult result = runScript("hot_update.lua", {folder.path().string()});
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> expected = {
        "create cc.AssetsManagerEx:create has wrong number of arguments: 1, was expecting 2",
        "created cc.AssetsManagerEx",
        "local 1.2 true true http://127.0.0.1:1/pkg/",
        "max 1.0",  // numbers reach scripts as floats
        "new cc.AssetsManagerEx:AssetsManagerEx has wrong number of arguments: 0, was expecting 2 ",
        "paths 2 res/",
        "remote false",
        "state 0.0 storage/",
        "verify true",
    };
    EXPECT_EQ(result.lines, expected);
}

}  // namespace
}  // namespace stage2d
