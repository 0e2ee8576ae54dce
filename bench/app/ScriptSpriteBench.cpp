// script_sprite_bench [ROUNDS] [--no-peer]
//
// A scene moved from its Lua script every frame, in the player against the
// peer engine running an equivalent script written against its own API, on
// the same screen in one run: N sprites of one 4x4 picture (N = 1,000, 5,000,
// 20,000), each frame a scheduled function does
// `s:setPositionX(s:getPositionX() + off)` per sprite (the "move" shape) and,
// in the "spin" shape, also turns it by a degree and gives it another tint.
// The player's script is bench/app/script_sprite/main.lua (animation interval
// 1/1000 s, so no frame waits), the peer's bench/app/script_sprite_peer. Both
// print a line after the warm-up frames and one after the measured frames;
// the frame rate is the measured frames over the time between the two lines
// as they arrive here. Each side runs ROUNDS times (3), alternating. Prints
// each round's frame rates and ratio (the player's rate over the peer's:
// above 1, the player leads), then the fastest run of each side, their ratio
// and the load average as the count started.
//
// STAGE2D_BENCH_PLAYER=PATH runs that player program instead of the one built
// beside the benchmark (an older build, to compare two in one run).
// STAGE2D_BENCH_SPRITES=N [STAGE2D_BENCH_SHAPE=move|spin] [STAGE2D_BENCH_FRAMES=K]:
// one run of the player alone (for a profile: perf follows the child).
//
// Run under a virtual screen (the peer with bash scripts/install-deps.sh --bench):
// xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench/app/script_sprite_bench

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

using Clock = std::chrono::steady_clock;

constexpr int kWarmupFrames = 30;

// A 4x4 picture, every pixel opaque white (RGBA PNG).
constexpr unsigned char kWhitePng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa9, 0xf1, 0x9e, 0x7e, 0x00, 0x00, 0x00,
    0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0x8f, 0x06, 0x18, 0x48, 0x17, 0x00, 0x00, 0x78, 0x3c,
    0x3f, 0xc1, 0xe1, 0x95, 0x95, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

constexpr const char* kConfig = R"({
    "init_cfg": { "name": "script sprite bench", "width": 960, "height": 640, "isLandscape": true,
                  "entry": "src/main.lua" }
}
)";

// Runs `command` and returns the frame rate between its "bench start" and
// "bench end" lines over `frames` frames; 0 when it failed.
double framesPerSecond(const std::vector<std::string>& command, int frames) {
    Clock::time_point started;
    Clock::time_point ended;
    bool sawStart = false;
    bool sawEnd = false;
    stage2d::bench::runChild(command, [&](std::string_view output, Clock::time_point now) {
        if (!sawStart && output.find("bench start\n") != std::string_view::npos) {
            sawStart = true;
            started = now;
        }
        if (!sawEnd && output.find("bench end\n") != std::string_view::npos) {
            sawEnd = true;
            ended = now;
        }
    });
    if (!sawStart || !sawEnd) return 0;
    const double seconds = std::chrono::duration<double>(ended - started).count();
    return seconds > 0 ? frames / seconds : 0;
}

double playerRate(const std::filesystem::path& project, int n, const char* shape, int frames) {
    setenv("STAGE2D_BENCH_SPRITES", std::to_string(n).c_str(), 1);
    setenv("STAGE2D_BENCH_SHAPE", shape, 1);
    setenv("STAGE2D_BENCH_WARMUP", std::to_string(kWarmupFrames).c_str(), 1);
    setenv("STAGE2D_BENCH_FRAMES", std::to_string(frames).c_str(), 1);
    const char* player = std::getenv("STAGE2D_BENCH_PLAYER");
    return framesPerSecond({player != nullptr ? player : STAGE2D_PLAYER, project.string()}, frames);
}

double peerRate(int n, const char* shape, int frames) {
    return framesPerSecond({"love", STAGE2D_SCRIPT_SPRITE_PEER_DIR, std::to_string(n), shape,
                            std::to_string(kWarmupFrames), std::to_string(frames)},
                           frames);
}

// The first three fields of /proc/loadavg.
std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// About two seconds of the player's frames or more on llvmpipe: half a
// second (300, 150 and 60 frames) let one stall of the machine move a round
// by a tenth, and kept the peer's slower first second in the count.
int frameCount(int n) { return n >= 20000 ? 120 : n >= 5000 ? 400 : 1500; }

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    bool withPeer = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-peer") {
            withPeer = false;
        } else {
            rounds = std::max(1, std::atoi(argv[i]));
        }
    }
    withPeer = withPeer && stage2d::bench::onPath("love");

    const std::filesystem::path project =
        std::filesystem::temp_directory_path() / ("stage2d-script-sprite-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(project / "src");
    std::filesystem::create_directories(project / "res");
    std::ofstream(project / "config.json") << kConfig;
    std::filesystem::copy_file(STAGE2D_SCRIPT_SPRITE_MAIN, project / "src" / "main.lua",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(project / "res" / "white.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(kWhitePng), sizeof(kWhitePng));
    stage2d::bench::keepChildrenToThemselves(project);

    int status = 0;
    if (const char* only = std::getenv("STAGE2D_BENCH_SPRITES")) {
        const int n = std::max(1, std::atoi(only));
        const char* shapeVariable = std::getenv("STAGE2D_BENCH_SHAPE");
        const std::string shape = shapeVariable != nullptr ? shapeVariable : "move";
        const char* framesVariable = std::getenv("STAGE2D_BENCH_FRAMES");
        const int frames = framesVariable != nullptr ? std::max(1, std::atoi(framesVariable)) : frameCount(n);
        const double rate = playerRate(project, n, shape.c_str(), frames);
        std::printf("player %s %d sprites: %.1f frames/s\n", shape.c_str(), n, rate);
        status = rate > 0 ? 0 : 1;
    } else {
        // Each round's figures too, with the load average as the row starts:
        // "leads in every run" is read off the round lines.
        std::printf("%-6s %8s %7s %14s %14s %8s   %s\n", "shape", "sprites", "round", "player fps", "peer fps",
                    "ratio", "load (1, 5, 15 min)");
        for (const char* shape : {"move", "spin"}) {
            for (int n : {1000, 5000, 20000}) {
                const int frames = frameCount(n);
                const std::string load = loadAverage();
                double player = 0;
                double peer = 0;
                for (int round = 1; round <= rounds; ++round) {
                    const double playerRound = playerRate(project, n, shape, frames);
                    const double peerRound = withPeer ? peerRate(n, shape, frames) : 0.0;
                    std::printf("%-6s %8d %7d %14.1f %14.1f %8.2f\n", shape, n, round, playerRound, peerRound,
                                peerRound > 0 ? playerRound / peerRound : 0.0);
                    std::fflush(stdout);
                    player = std::max(player, playerRound);
                    peer = std::max(peer, peerRound);
                }
                if (player <= 0) status = 1;
                std::printf("%-6s %8d %7s %14.1f %14.1f %8.2f   %s\n", shape, n, "fastest", player, peer,
                            peer > 0 ? player / peer : 0.0, load.c_str());
                std::fflush(stdout);
            }
        }
    }
    std::filesystem::remove_all(project);
    return status;
}
