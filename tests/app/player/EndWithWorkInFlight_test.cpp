// A game that ends while work of other threads is still under way: script
// requests (one aborted, one the server has not answered yet), textures
// loading in the background, sounds being decoded, with endToLua a frame or
// two later. The server holds the unanswered one until the
// script state closes, after the director's purge: a finalizer lets it go and
// waits until it has gone out, so its worker finishes the transfer and hands
// the result on while the player is still exiting. None of that may
// reach the purged engine: under the sanitizer build a use of the freed
// scheduler ends the player with a report; the handlers never run. The
// project's pictures and sounds are the sample game's.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "PlayerRun.h"
#include "support/LoopbackServer.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"

namespace {

struct InFlightCase {
    const char* name;
    // The game; BASE is the server's address, H the frame driver, and the
    // global `gates` names the answers the server holds.
    const char* game;
};

const InFlightCase kCases[] = {
    {"requests",
     "local function request(id)\n"
     "  local xhr = cc.XMLHttpRequest:new()\n"
     "  xhr:open('GET', BASE .. '/gate?id=' .. id)\n"
     "  xhr:registerScriptHandler(function() H.say('answered', id) end)\n"
     "  xhr:send()\n"
     "  return xhr\n"
     "end\n"
     "local aborted\n"
     "H.run(cc.Scene:create(), {\n"
     "  [1] = function() aborted = request('aborted'); request('slow') end,\n"
     "  [2] = function() aborted:abort() end,\n"
     "  last = 3,\n"
     "})\n"
     // The aborted one ends by itself; it may never have reached the server.
     "gates = {'slow'}\n"},
    {"texture_loads",
     "local cache = H.director:getTextureCache()\n"
     "H.run(cc.Scene:create(), {\n"
     "  [1] = function()\n"
     "    for _, f in ipairs({'board.png', 'table.png', 'piece_red.png', 'piece_black.png'}) do\n"
     "      cache:addImageAsync(f, function() H.say('answered', f) end)\n"
     "    end\n"
     "  end,\n"
     "  last = 1,\n"
     "})\n"
     "gates = {}\n"},
    {"sounds",
     "H.run(cc.Scene:create(), {\n"
     "  [1] = function()\n"
     "    for _, f in ipairs({'move.wav', 'capture.wav', 'check.wav'}) do\n"
     "      ccexp.AudioEngine:preload(f)\n"
     "      ccexp.AudioEngine:play2d(f)\n"
     "    end\n"
     "  end,\n"
     "  last = 2,\n"
     "})\n"
     "gates = {}\n"},
};

void PrintTo(const InFlightCase& c, std::ostream* out) { *out << c.name; }

class EndWithWorkInFlightTest : public ::testing::TestWithParam<InFlightCase> {};

TEST_P(EndWithWorkInFlightTest, NothingReachesThePurgedEngine) {
    const InFlightCase& c = GetParam();
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    scratch.makeFolder("project/res");
    stage2d::test::LoopbackServer server(scratch.makeFolder("served"));
    const std::string base = server.url("");
    const auto scripts = stage2d::test::sourceDir() / "tests/app/player/scene_scripts";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(scripts / "frames.lua"));
    for (const char* name :
         {"board.png", "table.png", "piece_red.png", "piece_black.png", "move.wav", "capture.wav", "check.wav"}) {
        std::filesystem::copy_file(stage2d::test::sourceDir() / "samples/xiangqi/res" / name,
                                   scratch.file(std::string("project/res/") + name));
    }
    // The finalizer runs when the state closes, after the purge: it lets each
    // held answer go and returns once that answer is on its way.
    scratch.write("project/src/main.lua",
                  "local H = require('frames')\n"
                  "BASE = '" +
                      base + "'\n" + c.game +
                      "keeper = setmetatable({}, {__gc = function()\n"
                      "  local http = require('socket.http')\n"
                      "  for _, id in ipairs(gates) do H.say('released', http.request(BASE .. '/open?id=' .. id)) end\n"
                      "end})\n");

    const stage2d::test::PlayerOutcome r = stage2d::test::runPlayer(scratch, "'" + project + "'");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] done\n"), std::string::npos) << r.log;
    if (std::string(c.name) == "requests") {
        EXPECT_NE(r.log.find("[LUA-print] released opened"), std::string::npos) << r.log;
    }
    // Handed on after the end: never delivered.
    EXPECT_EQ(r.log.find("answered"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Sanitizer"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("runtime error"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[LUA ERROR]"), std::string::npos) << r.log;
}

INSTANTIATE_TEST_SUITE_P(Shapes, EndWithWorkInFlightTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InFlightCase>& info) { return info.param.name; });

}  // namespace
