// An edit box in the real player, edited by real X input: a click opens the
// text field over the box, typed characters and Return reach it through the
// window's character and key callbacks, and the script handler hears the
// editing in order.
#include <gtest/gtest.h>

#include <string>

#include "PlayerRun.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"

namespace {

TEST(EditBoxEndToEndTest, ClickTypeAndReturnReachTheScriptHandler) {
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    const auto folder = stage2d::test::sourceDir() / "tests/app/player";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(folder / "scene_scripts/frames.lua"));
    scratch.write("project/src/main.lua", stage2d::test::readFile(folder / "edit_box/main.lua"));

    const stage2d::test::PlayerOutcome r = stage2d::test::runPlayer(scratch, "'" + project + "' -resolution 800x600");
    EXPECT_EQ(r.status, 0) << r.log;
    const char* lines[] = {
        "typed began,changed,changed,changed,ended,return text abc",
        // A click 2 points inside the top edge stays with the field ...
        "inside began",
        // ... one 3 points outside it ends the editing.
        "outside began,ended,return text abc",
        "done",
    };
    for (const char* line : lines) {
        EXPECT_NE(r.log.find(std::string("[LUA-print] ") + line + "\n"), std::string::npos) << line << "\n" << r.log;
    }
    EXPECT_EQ(r.log.find("script error"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[LUA ERROR]"), std::string::npos) << r.log;
}

}  // namespace
