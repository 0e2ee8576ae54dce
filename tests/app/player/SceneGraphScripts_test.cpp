// Ordinary script patterns that change the scene graph from inside its own
// callbacks (a node removing itself in its update or its exit handler, a
// handler adding siblings or removing a camera, a new action manager before a
// scene change, ...), each run by the real player: it must end cleanly, with
// the scene-graph state the script prints. Under the sanitizer build a use of
// freed memory ends the player with a report and a non-zero status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayerRun.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"

namespace {

struct ScriptCase {
    const char* script;  // in scene_scripts, run as the project's main.lua
    std::vector<std::string> lines;
};

// A node that already sits in the tree is refused for that before any cycle
// check; either line is a refusal.
const std::string kRefusedCycle = "Node::addChild: a node cannot be added to itself or to one of its descendants\n";
const std::string kRefusedParented = "Node::addChild: the node already has a parent; remove it from there first\n";

const ScriptCase kCases[] = {
    {"update_removes_itself", {"updates 2 children ?,ship", "done"}},
    {"exit_removes_itself",
     {"events enter,enterTransitionFinish,exitTransitionStart,exit,cleanup", "children a,c", "done"}},
    {"exit_removes_itself_kept", {"exits 1 children a,c menu parent nil", "done"}},
    {"exit_siblings_remove_themselves", {"exits a,b,c children -", "done"}},
    {"enter_adds_siblings", {"entered first,s1,s2,s3,s4,s5,s6,s7,s8", "children 9.0 running 9", "done"}},
    {"remove_all_cleanup_removes_sibling", {"cleaned a,c,b,d children -", "done"}},
    {"remove_all_respawn_on_exit", {"children n4,n5,n6 running 3 made 6", "done"}},
    {"remove_all_keeps_added_records",
     {"parallax true 15.0", "batch true true", "particles true true", "done"}},
    {"mouse_removes_camera", {"calls 2 children ?,target", "done"}},
    {"action_manager_then_replace", {"running next true late actions 1.0", "done"}},
    {"add_to_itself", {"a b b - a parent true", "done"}},
    {"scene_remove_every_child",
     {"after the loop -", "after setProjection - camera true", "after removeAllChildren ? is the default true",
      "done"}},
    {"action_target_freed", {"target is the node true", "target nil original nil", "stepped by hand", "done"}},
    {"touch_removes_node", {"touches 1 children ?,other", "done"}},
    {"menu_tap", {"taps 1 tag 5 sender is the item true children ?,other", "done"}},
    {"replace_in_exit", {"exits 1 running third true children ?,third child", "done"}},
    {"end_from_timer", {"ending updated true"}},
    {"stencil_lets_itself_go",
     {"let go on enter layout enter,scroll enter,particle enter", "done", "let go on exit layout nil",
      "let go on exit scroll nil", "let go on exit particle nil"}},
    {"notification_lets_itself_go", {"done", "note let go nil", "note cleaned"}},
    {"kept_input_events", {"kinds 3.0 1.0 0.0 button 0.0 targets nil nil nil", "gone true true true", "done"}},
    {"camera_listed_by_set_scene", {"kept depth 3.0", "children ?", "done"}},
    {"capture_armed_from_its_callback",
     {"second false second.png", "third false third.png", "first true first.png", "done"}},
    {"visit_while_delay_ends", {"visits 1 layer gone true", "done"}},
    {"releases_beyond_holds",
     {"refused true true true true true true", "gone true true true", "kept true true 1.0", "let go true true",
      "done"}},
    {"restart_shows_title", {"title entered ?,title child", "running title true", "done"}},
    {"restart_note_shows_title", {"title entered ?,title child", "running title true", "done"}},
};

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class SceneGraphScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SceneGraphScriptTest, EndsCleanlyWithTheExpectedTree) {
    const ScriptCase& c = GetParam();
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    const auto folder = stage2d::test::sourceDir() / "tests/app/player/scene_scripts";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(folder / "frames.lua"));
    scratch.write("project/src/main.lua", stage2d::test::readFile(folder / (std::string(c.script) + ".lua")));

    const stage2d::test::PlayerOutcome r = stage2d::test::runPlayer(scratch, "'" + project + "'");
    EXPECT_EQ(r.status, 0) << r.log;
    for (const std::string& line : c.lines) {
        EXPECT_EQ(countOf(r.log, "[LUA-print] " + line + "\n"), 1u) << line << "\n" << r.log;
    }
    EXPECT_EQ(r.log.find("[LUA ERROR]"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("script error"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("runtime error"), std::string::npos) << r.log;
    // Only the script that tries it gets the refusal, once per attempt.
    EXPECT_EQ(countOf(r.log, kRefusedCycle) + countOf(r.log, kRefusedParented),
              std::string(c.script) == "add_to_itself" ? 2u : 0u)
        << r.log;
}

INSTANTIATE_TEST_SUITE_P(Patterns, SceneGraphScriptTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                             // update_removes_itself -> UpdateRemovesItself
                             std::string name;
                             bool upper = true;
                             for (const char* ch = info.param.script; *ch != '\0'; ++ch) {
                                 if (*ch == '_') {
                                     upper = true;
                                 } else {
                                     name += upper ? static_cast<char>(*ch - 'a' + 'A') : *ch;
                                     upper = false;
                                 }
                             }
                             return name;
                         });

}  // namespace
