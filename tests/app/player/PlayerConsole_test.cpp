// The player's console window and debug log, through the real program: the
// log file holds the program's output with or without the console, and a
// frame that writes far more than a pipe holds does not stop the program.
#include <gtest/gtest.h>

#include <string>

#include "PlayerRun.h"
#include "support/ScratchFolder.h"

namespace {

// Prints `lines` numbered lines in one frame, then ends after two more frames.
std::string printingMain(int lines) {
    return "local lines = " + std::to_string(lines) + R"lua(
local director = cc.Director:getInstance()
director:runWithScene(cc.Scene:new())
local frames, entry = 0, nil
entry = director:getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if frames == 1 then
    for i = 1, lines do release_print(string.format("line %06d %s", i, string.rep("=", 40))) end
    release_print("printed all")
  elseif frames == 4 then
    director:getScheduler():unscheduleScriptEntry(entry)
    director:endToLua()
  end
end, 0, false)
)lua";
}

class PlayerConsoleTest : public ::testing::TestWithParam<const char*> {
protected:
    stage2d::test::ScratchFolder scratch;
};

TEST_P(PlayerConsoleTest, TheDebugLogHoldsEveryLineAndAMegabyteFrameDoesNotHang) {
    const std::string project = scratch.makeFolder("project");
    // About 1.3 MB in one frame: many times what the pipe holds.
    constexpr int kLines = 24000;
    scratch.write("project/src/main.lua", printingMain(kLines));
    const std::string logPath = scratch.file("debug.log");

    const stage2d::test::PlayerOutcome r =
        stage2d::test::runPlayer(scratch, "'" + project + "' -write-debug-log '" + logPath + "' " + GetParam());
    ASSERT_EQ(r.status, 0) << r.log.substr(0, 2000);
    const std::string debugLog = stage2d::test::readFile(logPath);
    EXPECT_NE(debugLog.find("[LUA-print] line 000001 ="), std::string::npos);
    EXPECT_NE(debugLog.find("[LUA-print] line 024000 ="), std::string::npos);
    EXPECT_NE(debugLog.find("[LUA-print] printed all\n"), std::string::npos);
    std::size_t count = 0;
    for (std::size_t at = debugLog.find("[LUA-print] line "); at != std::string::npos;
         at = debugLog.find("[LUA-print] line ", at + 1))
        ++count;
    EXPECT_EQ(count, std::size_t{kLines});
    // The terminal keeps the output too.
    EXPECT_NE(r.log.find("[LUA-print] printed all\n"), std::string::npos);
}

// The leak checker reports when the process exits, after the player is done:
// its report reaches standard error and the debug log, which the program's
// output goes to. The script leaks a node it keeps an extra reference to.
TEST_P(PlayerConsoleTest, ALeakReportedAtExitReachesStandardErrorAndTheDebugLog) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a build without the sanitizers reports nothing";
#endif
    const std::string project = scratch.makeFolder("project");
    scratch.write("project/src/main.lua", R"lua(
local director = cc.Director:getInstance()
director:runWithScene(cc.Scene:new())
cc.Node:create():retain()
release_print("leaked")
director:getScheduler():scheduleScriptFunc(function() director:endToLua() end, 0, false)
)lua");
    const std::string logPath = scratch.file("debug.log");
    const std::string errorPath = scratch.file("stderr");
    const stage2d::test::PlayerOutcome r =
        stage2d::test::runPlayer(scratch, "'" + project + "' -write-debug-log '" + logPath + "' " + GetParam(),
                                 "en_GB.UTF-8", ".", "", errorPath);
    const std::string errors = stage2d::test::readFile(errorPath);
    const std::string debugLog = stage2d::test::readFile(logPath);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.log.find("[LUA-print] leaked\n"), std::string::npos) << r.log.substr(0, 2000);
    EXPECT_NE(errors.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << "standard error:\n"
                                                                                             << errors.substr(0, 2000);
    EXPECT_NE(debugLog.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos)
        << "debug log:\n"
        << debugLog.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutTheConsole, PlayerConsoleTest,
                         ::testing::Values("-console enable", "-console disable"));

}  // namespace
