// The player window's View menu in the real player, driven by real X input:
// a zoom chosen on the drawn menu bar applies at once, a shortcut goes back.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
