// startup_bench [RUNS [PROJECT_FOLDER]]
//
// Starts the player RUNS times (default 20) on a small project whose main.lua
// listens for the director's first "director_after_draw" event, prints a line
// there and ends; before that it makes a node, or, with PROJECT_FOLDER (the
// sample game, say), puts that project's folders first in the search paths
// and runs its main.lua, so the figure includes that project's own start.
// Measured per run, on the monotonic clock: the time from starting the
// program to that line (start-up to the first frame: the line is printed
// right after the frame is drawn) and to the program's exit. Prints the
// median, the fastest and the slowest.
//
// The peer, when "love" is on PATH (bash scripts/install-deps.sh --bench):
// the same runs of a LÖVE game that prints its line at its first draw and
// quits; the ratio is the player's median over the peer's (without a
// PROJECT_FOLDER only: the peer's game is empty).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/ChildProgram.h"

namespace {

constexpr const char* kMain = R"lua(
local director = cc.Director:getInstance()
local seen = false
local listener = cc.EventListenerCustom:create("director_after_draw", function()
  if seen then return end
  seen = true
  io.stdout:write("first frame\n")
  io.stdout:flush()
  director:endToLua()
end)
director:getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)
local project = os.getenv("STAGE2D_BENCH_PROJECT")
if project then
  local files = cc.FileUtils:getInstance()
  for _, folder in ipairs({project, project .. "/res", project .. "/src"}) do files:addSearchPath(folder, true) end
  dofile(project .. "/src/main.lua")
else
  local node = cc.Node:create()
end
)lua";

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Run {
    double firstFrame = -1;
    double exit = -1;
    int status = -1;
};

constexpr const char* kPeerMain = R"lua(
local seen = false
function love.draw()
  if seen then return end
  seen = true
  io.stdout:write("first frame\n")
  io.stdout:flush()
  love.event.quit()
end
)lua";

Run runOnce(const std::vector<std::string>& command) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    run.status = stage2d::bench::runChild(command, [&](std::string_view output, auto) {
        if (run.firstFrame < 0 && output.find("first frame\n") != std::string_view::npos)
            run.firstFrame = millisecondsSince(start);
    });
    run.exit = millisecondsSince(start);
    return run;
}

// The median.
double report(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%-28s median %7.1f ms   fastest %7.1f ms   slowest %7.1f ms\n", what, values[values.size() / 2],
                values.front(), values.back());
    return values[values.size() / 2];
}

// RUNS runs of `command`; false when one failed.
bool measure(const char* name, const std::vector<std::string>& command, int runs, double& firstFrameMedian) {
    std::vector<double> firstFrames;
    std::vector<double> exits;
    for (int i = 0; i < runs; ++i) {
        const Run run = runOnce(command);
        if (run.status != 0 || run.firstFrame < 0) {
            std::fprintf(stderr, "%s: run %d failed (status %d)\n", name, i, run.status);
            return false;
        }
        firstFrames.push_back(run.firstFrame);
        exits.push_back(run.exit);
    }
    std::printf("%s start-up, %d runs\n", name, runs);
    firstFrameMedian = report("  start to first frame", firstFrames);
    report("  start to exit", exits);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (argc > 2) {
        std::error_code error;
        const std::filesystem::path measured = std::filesystem::absolute(argv[2], error);
        setenv("STAGE2D_BENCH_PROJECT", measured.c_str(), 1);
        std::printf("project: %s\n", measured.c_str());
    }
    const std::filesystem::path project = std::filesystem::temp_directory_path() / "stage2d-startup-bench";
    std::filesystem::create_directories(project / "src");
    std::ofstream(project / "src" / "main.lua") << kMain;
    stage2d::bench::keepChildrenToThemselves(project);

    double player = 0;
    bool ok = measure("player", {STAGE2D_PLAYER, project.string()}, runs, player);
    // The peer runs an empty game: compared only with the small project.
    if (ok && argc <= 2 && stage2d::bench::onPath("love")) {
        std::filesystem::create_directories(project / "peer");
        std::ofstream(project / "peer" / "main.lua") << kPeerMain;
        double peer = 0;
        ok = measure("peer (love)", {"love", (project / "peer").string()}, runs, peer);
        if (ok) std::printf("ratio of medians, player / peer: %.2f\n", player / peer);
    }
    std::filesystem::remove_all(project);
    return ok ? 0 : 1;
}
