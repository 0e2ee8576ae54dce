// The player window's View menu in the real player, driven by real X input:
// a zoom chosen on the drawn menu bar applies at once, a shortcut goes back;
// Refresh starts the same game again.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "PlayerRun.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"

namespace {

TEST(ViewMenuEndToEndTest, AZoomChosenOnTheMenuBarAppliesAtOnceAndCtrlZeroGoesBack) {
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    const auto folder = stage2d::test::sourceDir() / "tests/app/player";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(folder / "scene_scripts/frames.lua"));
    scratch.write("project/src/main.lua", stage2d::test::readFile(folder / "view_menu/main.lua"));

    const stage2d::test::PlayerOutcome r =
        stage2d::test::runPlayer(scratch, "'" + project + "' -resolution 960x640 -scale 1");
    EXPECT_EQ(r.status, 0) << r.log;
    for (const char* line : {"zoom 1.0\n", "zoom 0.75 touches 0\n", "zoom 1.0 touches 0\n"})
        EXPECT_NE(r.log.find(std::string("[LUA-print] ") + line), std::string::npos) << line << "\n" << r.log;
    // Zooming is not a relaunch.
    EXPECT_EQ(r.log.find("RELAUNCH"), std::string::npos) << r.log;
}

// The players whose command line names `text` (the scratch folder's unique
// path): the relaunched instance is not the test's child.
std::vector<pid_t> playersNaming(const std::string& text) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "cmdline");
        const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (line.find("stage2d-player") != std::string::npos && line.find(text) != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

TEST(ViewMenuEndToEndTest, RefreshRelaunchesTheGameNotTheRuntime) {
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    const std::string marks = scratch.makeFolder("marks");
    const auto folder = stage2d::test::sourceDir() / "tests/app/player";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(folder / "scene_scripts/frames.lua"));
    scratch.write("project/src/main.lua", stage2d::test::readFile(folder / "view_menu/relaunch.lua"));

    // An absolute project folder, as the desktop hands it over.
    const stage2d::test::PlayerOutcome r = stage2d::test::runPlayer(
        scratch, "'" + project + "' -resolution 640x960", "en_GB.UTF-8", ".", "STAGE2D_TEST_MARKS='" + marks + "'");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(std::filesystem::exists(marks + "/first")) << r.log;

    // The new instance runs on its own; the bound only guards a failure.
    const std::string relaunched = marks + "/relaunched";
    for (int i = 0; i < 1200 && !std::filesystem::exists(relaunched); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 1200 && !playersNaming(project).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<pid_t> left = playersNaming(project);
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    EXPECT_TRUE(left.empty()) << "the relaunched player did not end";

    const std::string line = stage2d::test::readFile(relaunched);
    EXPECT_EQ(line.rfind("640x960\n", 0), 0u) << line << "\n" << stage2d::test::readFile(scratch.file("log"));
    EXPECT_EQ(line.find("-debugger"), std::string::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(project + "/stage2d-player")) << "the runtime's write folder was made";
}

}  // namespace
