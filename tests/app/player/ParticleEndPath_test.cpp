// Particle systems whose handlers take them out of the tree and let go of
// them while the game ends: the script retains each system and gives its hold
// back in a handler (or in a frame before the end), and the end tears the
// scene down around them. Shapes: removal with and without clean-up, the
// clean-up handler doing the work, systems inside a layer, a batch node or a
// clipping node that the handler takes out too, siblings taking each other
// out, a system an enter handler took out, automatic removal in the frame
// that ends the game or from an exit handler that ends it, pushed scenes and
// a transition under way, an exit handler that lets go once too often (the
// release is refused). The real player runs each group; every system's exit
// handler runs once and the system is gone when the notification node leaves
// last. Under the sanitizer build a use of freed memory ends the player with
// a report and a non-zero status.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PlayerRun.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"

namespace {

struct EndCase {
    const char* name;
    // The shapes of particle_end/shapes.lua built together in one game.
    std::vector<std::string> shapes;
    // The frame whose timer ends the game ("nil": a handler ends it).
    const char* last;
    // The systems the shapes track.
    std::vector<std::string> systems;
    // Releases the shapes' handlers make beyond the script's own references:
    // each refused, a reported handler error.
    std::size_t refusedReleases = 0;
};

const EndCase kCases[] = {
    {"one_scene",
     {"removes_and_lets_go", "removes_with_cleanup_and_lets_go", "lets_go_then_removes", "let_go_in_frame_2",
      "let_go_in_frame_3", "exit_lets_go_cleanup_removes", "cleanup_removes_and_lets_go", "takes_its_layer_out",
      "siblings_take_each_other_out", "in_a_batch", "in_a_batch_taking_it_out", "in_a_batch_resized",
      "in_a_clipping_node", "enter_takes_it_out", "auto_removed_in_the_last_frame", "auto_removed_by_hand_at_the_end",
      "auto_removal_pending_at_the_end", "exit_ends_again"},
     "3",
     {"removes_and_lets_go",
      "removes_with_cleanup_and_lets_go",
      "lets_go_then_removes",
      "let_go_in_frame_2",
      "let_go_in_frame_3",
      "exit_lets_go_cleanup_removes",
      "cleanup_removes_and_lets_go",
      "takes_its_layer_out",
      "siblings_take_each_other_out_1",
      "siblings_take_each_other_out_2",
      "siblings_take_each_other_out_3",
      "in_a_batch_1",
      "in_a_batch_2",
      "in_a_batch_3",
      "in_a_batch_taking_it_out_1",
      "in_a_batch_taking_it_out_2",
      "in_a_batch_taking_it_out_3",
      "in_a_batch_resized",
      "in_a_clipping_node_stencil",
      "in_a_clipping_node_child",
      "enter_takes_it_out",
      "auto_removed_in_the_last_frame",
      "auto_removed_by_hand_at_the_end",
      "auto_removal_pending_at_the_end",
      "exit_ends_again"}},
    {"ended_by_an_exit_handler", {"auto_removal_ends_the_game"}, "nil", {"auto_removal_ends_the_game"}},
    {"scenes_and_a_transition",
     {"scenes_and_a_transition"},
     "5",
     {"scenes_and_a_transition_below", "scenes_and_a_transition_pushed", "scenes_and_a_transition_incoming"}},
    {"released_again_by_its_exit_handler", {"lets_go_again_in_exit"}, "3", {"lets_go_again_in_exit"}, 1},
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class ParticleEndPathTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(ParticleEndPathTest, EachSystemLeavesOnceAndIsGone) {
    const EndCase& c = GetParam();
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    const auto player = stage2d::test::sourceDir() / "tests/app/player";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(player / "scene_scripts/frames.lua"));
    for (const char* module : {"systems.lua", "shapes.lua"}) {
        scratch.write(std::string("project/src/") + module, stage2d::test::readFile(player / "particle_end" / module));
    }
    std::string names;
    for (const std::string& shape : c.shapes) names += "\"" + shape + "\", ";
    scratch.write("project/src/main.lua",
                  "local S = require(\"systems\")\n"
                  "S.run(cc.Scene:create(), require(\"shapes\"), {" +
                      names + "}, " + c.last + ")\n");

    const stage2d::test::PlayerOutcome r = stage2d::test::runPlayer(scratch, "'" + project + "'");
    EXPECT_EQ(r.status, 0) << r.log;
    for (const std::string& system : c.systems) {
        EXPECT_EQ(countOf(r.log, "[LUA-print] " + system + " exits 1 gone true\n"), 1u) << system << "\n" << r.log;
    }
    // Nothing else reports: no system of another outcome, no handler error
    // but the refusals.
    EXPECT_EQ(countOf(r.log, " exits "), c.systems.size()) << r.log;
    EXPECT_EQ(countOf(r.log, "script error"), c.refusedReleases) << r.log;
    EXPECT_EQ(countOf(r.log, "cc.ParticleFire: release without a matching retain"), c.refusedReleases) << r.log;
    EXPECT_EQ(r.log.find("[LUA ERROR]"), std::string::npos) << r.log;
}

INSTANTIATE_TEST_SUITE_P(Groups, ParticleEndPathTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
