// Lua finalizers that run when the player closes the script state at exit:
// one held by a global runs then, after the director's purge. Whatever it
// does (make GL objects, ask for the director or the scheduler, raise an
// error) the player must end with its usual status and, under the sanitizer
// build, without a report (a GL call with no current context aborts the
// program; what the finalizer makes must not outlive the exit unfreed).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "PlayerRun.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"

namespace {

struct FinalizerCase {
    const char* name;
    // The finalizer's body; it prints "finalizer <name> ..." when it gets
    // that far (the error cases print first).
    const char* body;
    const char* printed;
    // Appended to main.lua after the finalizer is set: how the game ends.
    const char* ending;
    int status;
};

// The scene runs two frames and the director ends from a timer.
constexpr const char* kEndsAfterTwoFrames = "H.run(cc.Scene:create(), {last = 2})\n";
// The entry script fails: the loop never starts.
constexpr const char* kEntryFails = "error('the entry script fails')\n";

const FinalizerCase kCases[] = {
    {"sprite",
     "local sprite = cc.Sprite:create('piece.png')\n"
     "H.say('finalizer sprite', ('%d'):format(sprite:getContentSize().width))",
     "finalizer sprite 52", kEndsAfterTwoFrames, 0},
    {"label",
     "local label = cc.Label:createWithSystemFont('a', 'sans', 12)\n"
     "H.say('finalizer label', label:getContentSize().width > 0)",
     "finalizer label true", kEndsAfterTwoFrames, 0},
    {"draw_node",
     "local dots = cc.DrawNode:create()\n"
     "dots:drawDot({x = 1, y = 1}, 3, {r = 1, g = 0, b = 0, a = 1})\n"
     "dots:addChild(cc.Sprite:create('piece.png'))\n"
     "H.say('finalizer draw_node', ('%d'):format(dots:getChildrenCount()))",
     "finalizer draw_node 1", kEndsAfterTwoFrames, 0},
    // The purged director is gone: asking for it makes one that has nothing
    // running yet, and it goes at exit like the first.
    {"director",
     "local director = cc.Director:getInstance()\n"
     "local scene = cc.Scene:create()\n"
     "scene:addChild(cc.Sprite:create('piece.png'))\n"
     "H.say('finalizer director', tostring(director:getRunningScene()))\n"
     "director:runWithScene(scene)",
     "finalizer director nil", kEndsAfterTwoFrames, 0},
    // The timer's scheduler went with the director it belonged to: its
    // proxy refuses the call; the director's scheduler now has no such timer.
    {"scheduler",
     "local stale = pcall(function() timerScheduler:unscheduleScriptEntry(timerId) end)\n"
     "cc.Director:getInstance():getScheduler():unscheduleScriptEntry(timerId)\n"
     "H.say('finalizer scheduler', stale)",
     "finalizer scheduler false", kEndsAfterTwoFrames, 0},
    // Errors at that moment reach no one; the bound call with a bad argument
    // had held its receiver.
    {"error",
     "local sprite = cc.Sprite:create('piece.png')\n"
     "H.say('finalizer error')\n"
     "sprite:setPosition('x', {})",
     "finalizer error", kEndsAfterTwoFrames, 0},
    {"entry_fails",
     "local sprite = cc.Sprite:create('piece.png')\n"
     "H.say('finalizer entry_fails', ('%d'):format(sprite:getContentSize().height))",
     "finalizer entry_fails 52", kEntryFails, 1},
};

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

void PrintTo(const FinalizerCase& c, std::ostream* out) { *out << c.name; }

class FinalizerAtExitTest : public ::testing::TestWithParam<FinalizerCase> {};

TEST_P(FinalizerAtExitTest, RunsAgainstALiveEngineAndEndsCleanly) {
    const FinalizerCase& c = GetParam();
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    scratch.makeFolder("project/res");
    std::filesystem::copy_file(stage2d::test::sourceDir() / "samples/xiangqi/res/piece_red.png",
                               scratch.file("project/res/piece.png"));
    const auto scripts = stage2d::test::sourceDir() / "tests/app/player/scene_scripts";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(scripts / "frames.lua"));
    // The global keeps the table alive until the state closes; a timer of the
    // first director is kept for the scheduler case.
    scratch.write("project/src/main.lua", std::string("local H = require('frames')\n"
                                                      "timerScheduler = H.director:getScheduler()\n"
                                                      "timerId = timerScheduler:scheduleScriptFunc(function() end, "
                                                      "1, false)\n"
                                                      "keeper = setmetatable({}, {__gc = function()\n") +
                                              c.body + "\nend})\n" + c.ending);

    const stage2d::test::PlayerOutcome r = stage2d::test::runPlayer(scratch, "'" + project + "'");
    EXPECT_EQ(r.status, c.status) << r.log;
    EXPECT_EQ(countOf(r.log, std::string("[LUA-print] ") + c.printed + "\n"), 1u) << r.log;
    EXPECT_EQ(r.log.find("Sanitizer"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("runtime error"), std::string::npos) << r.log;
}

INSTANTIATE_TEST_SUITE_P(Bodies, FinalizerAtExitTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FinalizerCase>& info) { return info.param.name; });

}  // namespace
