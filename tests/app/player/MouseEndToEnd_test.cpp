// Real clicks on the player's window: the left button's mouse press and its
// touch reach the script at the same point.
#include <gtest/gtest.h>

#include <string>

#include "PlayerRun.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"

namespace {

// The mouse was placed linearly while the touch went through the projection:
// they were up to 0.65 points apart near the corners of an 800 x 600 window.
TEST(MouseEndToEndTest, TheMousePressIsHeardWhereTheTouchBegins) {
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    const auto folder = stage2d::test::sourceDir() / "tests/app/player";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(folder / "scene_scripts/frames.lua"));
    scratch.write("project/src/main.lua", stage2d::test::readFile(folder / "mouse/main.lua"));

    const stage2d::test::PlayerOutcome r = stage2d::test::runPlayer(scratch, "'" + project + "' -resolution 800x600");
    EXPECT_EQ(r.status, 0) << r.log;
    for (int click = 1; click <= 4; ++click) {
        const std::string line = "[LUA-print] click " + std::to_string(click) + " agree true near true\n";
        EXPECT_NE(r.log.find(line), std::string::npos) << line << r.log;
    }
    EXPECT_NE(r.log.find("[LUA-print] done\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[LUA ERROR]"), std::string::npos) << r.log;
}

}  // namespace
