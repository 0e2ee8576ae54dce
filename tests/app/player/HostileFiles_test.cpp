// Hostile data files and numbers through the real player: maps declaring
// millions of cells, truncated maps and property lists, particle pools of
// millions, markup nested thirty thousand deep, font sizes of a hundred
// thousand, grid effects and tables of absurd sizes. Each is refused or loaded,
// and the game goes on: the player runs its frames and exits cleanly, within
// its time limit and with no single allocation over 1 GB (the sanitizer build
// stops at the first such request).
#include <gtest/gtest.h>

#include <string>

#include "PlayerRun.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"

namespace {

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(HostileFilesTest, EachIsRefusedOrLoadedAndTheGameGoesOn) {
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    const auto source = stage2d::test::sourceDir();
    scratch.write("project/src/main.lua", stage2d::test::readFile(source / "tests/app/player/hostile_files/main.lua"));
    scratch.write("project/res/tiles.png", stage2d::test::readFile(source / "samples/xiangqi/res/select.png"));

    const stage2d::test::PlayerOutcome r = stage2d::test::runPlayer(
        scratch, "'" + project + "'", "en_GB.UTF-8", ".",
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:max_allocation_size_mb=1024\"");
    EXPECT_EQ(r.status, 0) << r.log;
    for (const char* name : {"huge_classic", "huge_fast", "huger_classic", "huger_fast", "short_base64", "huge_tile_id",
                             "truncated_map", "particles", "truncated_particles", "deep_markup", "huge_font",
                             "huge_outline", "nan_wrap", "huge_grid_effect", "huge_table", "nan_menu"}) {
        // Loaded, refused with nil, or refused with a script error: never a crash.
        EXPECT_EQ(countOf(r.log, std::string("[LUA-print] case ") + name + " "), 1u) << name << "\n" << r.log;
    }
    EXPECT_EQ(countOf(r.log, "[LUA-print] frames ran 5\n"), 1u) << r.log;
    EXPECT_EQ(r.log.find("[LUA ERROR]"), std::string::npos) << r.log;
}

}  // namespace
