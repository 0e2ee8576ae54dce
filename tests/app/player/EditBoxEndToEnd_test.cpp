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
        // The scene's keyboard listener heard none of the keys typed into the box.
        "typed began,changed,changed,changed,ended,return text abc keys -",
        // A click 2 points inside the top edge stays with the field ...
        "inside began",
        // ... one 3 points outside it ends the editing.
        "outside began,ended,return text abc",
        // Tab (code 8) opened the box from the scene's listener and did not end
        // it; the box took m, Escape and Return; F5 (code 51) reached the scene.
        "tab began,changed,ended,return text abcm keys 8,51",
        "done",
    };
    for (const char* line : lines) {
        EXPECT_NE(r.log.find(std::string("[LUA-print] ") + line + "\n"), std::string::npos) << line << "\n" << r.log;
    }
    EXPECT_EQ(r.log.find("script error"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[LUA ERROR]"), std::string::npos) << r.log;
}

}  // namespace
