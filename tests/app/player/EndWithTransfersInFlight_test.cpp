// A game that ends while its transfers still run: script requests (one
// aborted, one the server has not answered yet) and an update check, with
// endToLua a frame or two later. The server holds the unanswered one until the
// script state closes, after the director's purge: a finalizer lets it go and
// waits until it has gone out, so its worker finishes the transfer and hands
// the result on while the player is still exiting. None of that may
// reach the purged engine: under the sanitizer build a use of the freed
// scheduler ends the player with a report; the handlers never run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "PlayerRun.h"
#include "support/LoopbackServer.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"

namespace {

struct InFlightCase {
    const char* name;
    // Project files besides main.lua ("name", text with BASE for the server), or nulls.
    const char* extraFile;
    const char* extraText;
    // The game; BASE stands for the server's address, H is the frame driver.
    const char* game;
};

const InFlightCase kCases[] = {
    {"requests", nullptr, nullptr,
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
};

std::string withBase(std::string text, const std::string& base) {
    for (auto at = text.find("BASE"); at != std::string::npos; at = text.find("BASE", at + base.size())) {
        text.replace(at, 4, base);
    }
    return text;
}

void PrintTo(const InFlightCase& c, std::ostream* out) { *out << c.name; }

class EndWithTransfersInFlightTest : public ::testing::TestWithParam<InFlightCase> {};

TEST_P(EndWithTransfersInFlightTest, NothingReachesThePurgedEngine) {
    const InFlightCase& c = GetParam();
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    scratch.makeFolder("project/res");
    stage2d::test::LoopbackServer server(scratch.makeFolder("served"));
    const std::string base = server.url("");
    const auto scripts = stage2d::test::sourceDir() / "tests/app/player/scene_scripts";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(scripts / "frames.lua"));
    if (c.extraFile != nullptr) scratch.write(std::string("project/res/") + c.extraFile, withBase(c.extraText, base));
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
    EXPECT_NE(r.log.find("[LUA-print] released opened"), std::string::npos) << r.log;
    // Handed on after the end: never delivered.
    EXPECT_EQ(r.log.find("answered"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Sanitizer"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("runtime error"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[LUA ERROR]"), std::string::npos) << r.log;
}

INSTANTIATE_TEST_SUITE_P(Shapes, EndWithTransfersInFlightTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InFlightCase>& info) { return info.param.name; });

}  // namespace
