#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/Paths.h"
#include "support/ScratchFolder.h"
#include "support/JoinedText.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class LuaRunTest : public ::testing::Test {
protected:
    std::string writeScript(const std::string& name, const std::string& text) { return scratch_.write(name, text); }

    // Runs the runner (under a time limit: a hang is exit status 124) with
    // arguments that the test controls.
    // `environment` goes in front of the command (an "env" that changes it).
    Outcome run(const std::string& arguments, const std::string& environment = "") {
        const std::string out = scratch_.file("stdout");
        const std::string err = scratch_.file("stderr");
        const std::string command =
            environment + "timeout 60 '" STAGE2D_LUARUN "' " + arguments + " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = stage2d::test::readFile(out);
        outcome.err = stage2d::test::readFile(err);
        return outcome;
    }

    stage2d::test::ScratchFolder scratch_;
};

TEST_F(LuaRunTest, RunsTheScriptWithItsArguments) {
    const std::string script = writeScript("args.lua", R"lua(
        print(arg[0]:match("[^/]+$"), arg[1], arg[2], select('#', ...), ...)
        print(type(Xiangqi), type(EloRate), type(luaproc), type(unpack), package.path:sub(1, 5))
        print(require("helper").value)
    )lua");
    writeScript("helper.lua", "return { value = 'found beside the script' }");
    const Outcome r = run("'" + script + "' one 'two words'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "args.lua\tone\ttwo words\t2\tone\ttwo words\n"
              "table\ttable\ttable\tfunction\t?.lua\n"
              "found beside the script\n");
    EXPECT_EQ(r.err, "");
}

// Every argument reaches the script, also past the stack room a call starts
// with (about seventy slots).
TEST_F(LuaRunTest, ManyArgumentsAllReachTheScript) {
    const std::string script = writeScript("count.lua", R"lua(
        local n = select('#', ...)
        print(n, #arg, (select(n, ...)), arg[n])
    )lua");
    for (const int count : {100, 1000}) {
        SCOPED_TRACE(count);
        std::string arguments = "'" + script + "'";
        for (int i = 1; i <= count; ++i) arguments += " a" + std::to_string(i);
        const Outcome r = run(arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string last = stage2d::test::joined({"a", std::to_string(count)});
        EXPECT_EQ(r.out, std::to_string(count) + "\t" + std::to_string(count) + "\t" + last + "\t" + last + "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(LuaRunTest, AnErrorExitsWithOneAndATraceback) {
    const std::string script = writeScript("fails.lua", R"lua(
        local function inner() error("something broke") end
        function outer() inner() end
        outer()
    )lua");
    const Outcome r = run("'" + script + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("fails.lua:2: something broke"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stack traceback:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in function 'outer'"), std::string::npos) << r.err;

    const Outcome table = run(stage2d::test::joined({"'", writeScript("table.lua", "error({})"), "'"}));
    EXPECT_EQ(table.status, 1);
    EXPECT_NE(table.err.find("(error object is a table value)"), std::string::npos) << table.err;

    const Outcome syntax = run(stage2d::test::joined({"'", writeScript("syntax.lua", "x = = 1"), "'"}));
    EXPECT_EQ(syntax.status, 1);
    EXPECT_NE(syntax.err.find("syntax.lua:1:"), std::string::npos) << syntax.err;

    const Outcome missing = run(stage2d::test::joined({"'", scratch_.file("missing.lua"), "'"}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;

    const Outcome usage = run("");
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.err.find("usage:"), std::string::npos) << usage.err;
}

TEST_F(LuaRunTest, ExitsWhileAProcessIsBlockedOnAChannel) {
    const std::string script = writeScript("blocked.lua", R"lua(
        luaproc.newchannel("nobody")
        luaproc.newproc("luaproc.receive('nobody')")
        print("done")
    )lua");
    const Outcome r = run("'" + script + "'");
    EXPECT_EQ(r.status, 0) << "124 means the runner hung at exit\n" << r.err;
    EXPECT_EQ(r.out, "done\n");
}

TEST_F(LuaRunTest, ScriptFacingAcceptance) {
    const Outcome r = run("'" STAGE2D_LUARUN_SCRIPTS "/acceptance.lua'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

}  // namespace

namespace {

TEST_F(LuaRunTest, OpensTheEngineModulesBesideTheNativeOnes) {
    const std::string script = writeScript("modules.lua", R"lua(
assert(type(tolua) == 'table' and type(tolua.isnull) == 'function')
local fu = cc.FileUtils:getInstance()
assert(tolua.type(fu) == 'cc.FileUtils' and fu:isAbsolutePath('/x'))
assert(type(Xiangqi) == 'table' and type(EloRate) == 'table' and type(luaproc) == 'table')
assert(require('protobuf.c') == _G['protobuf.c'] and type(_G['protobuf.c']._env_new) == 'function')
)lua");
    const Outcome outcome = run("'" + script + "'");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
}

}  // namespace

namespace {

// A director the script makes has the action runner a game has: an action
// runs when the script steps the director's runner (there is no frame loop),
// and its sequence ends with its call. The runner installed no action runner,
// and every action did nothing.
TEST_F(LuaRunTest, ActionsRunOnTheDirectorsClockAsInAGame) {
    const std::string script = writeScript("actions.lua", R"lua(
        local director = cc.Director:getInstance()
        local node = cc.Node:create()
        local ended = false
        node:runAction(cc.Sequence:create(cc.MoveBy:create(1, {x = 10, y = 4}),
                                          cc.CallFunc:create(function() ended = true end)))
        node:resume() -- not on a running scene: its actions start paused
        print(director:getActionManager() ~= nil, node:getNumberOfRunningActions())
        local runner = director:getActionManager()
        for _ = 1, 8 do runner:update(0.25) end
        print(string.format("%.2f %.2f", node:getPositionX(), node:getPositionY()), ended,
              node:getNumberOfRunningActions())
    )lua");
    const Outcome r = run("'" + script + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\t1.0\n10.00 4.00\ttrue\t0.0\n") << r.err;
}

TEST_F(LuaRunTest, ScriptsThatDrawRunWithAndWithoutADisplay) {
    const std::string script = writeScript("draws.lua", R"lua(
        local sprite = cc.Sprite:create()
        local dots = cc.DrawNode:create()
        dots:drawDot({x = 1, y = 1}, 3, {r = 1, g = 0, b = 0, a = 1})
        local label = cc.Label:createWithSystemFont("hi", "Arial", 12)
        print(tolua.type(sprite), tolua.type(dots), label:getContentSize().width > 0)
    )lua");
    // The test runs under a virtual display; the second run has none at all.
    for (const char* environment : {"", "env -u DISPLAY "}) {
        SCOPED_TRACE(environment);
        const Outcome r = run("'" + script + "'", environment);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "cc.Sprite\tcc.DrawNode\ttrue\n") << r.err;
    }
}

// With no display and no EGL (libglvnd given no vendor library to load, as
// on a machine without Mesa's EGL), no GL context can be made: what needs GL
// raises a script error that says so, a script may catch it, and what needs
// no GL still runs.
TEST_F(LuaRunTest, WithNoContextAtAllWhatDrawsRaisesAScriptError) {
    std::filesystem::copy_file(stage2d::test::sourceDir() / "samples/xiangqi/res/piece_red.png",
                               scratch_.file("piece.png"));
    const std::string script = writeScript("nogl.lua", R"lua(
        for _, make in ipairs({
            function() return cc.Sprite:create() end,
            function() return cc.Sprite:create("piece.png") end,
            function() return cc.DrawNode:create() end,
            function() return cc.Label:createWithSystemFont("hi", "Arial", 12):getContentSize() end,
        }) do
            local ok, message = pcall(make)
            print(ok, (tostring(message):find("a window (display) is needed", 1, true)) ~= nil)
        end
        local node = cc.Node:create()
        node:setName("plain")
        print(node:getName())
        cc.DrawNode:create()
    )lua");
    const Outcome r = run("'" + script + "'", "env -u DISPLAY __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent ");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "false\ttrue\nfalse\ttrue\nfalse\ttrue\nfalse\ttrue\nplain\n") << r.err;
    EXPECT_NE(r.err.find("a window (display) is needed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

// Finalizers of objects kept by globals run as the state closes, after the
// script: with GL objects and the director asked for then, and an error.
TEST_F(LuaRunTest, FinalizersRunAtCloseWithTheContextStillCurrent) {
    std::filesystem::copy_file(stage2d::test::sourceDir() / "samples/xiangqi/res/piece_red.png",
                               scratch_.file("piece.png"));
    const std::string script = writeScript("finalizers.lua", R"lua(
        keepers = {}
        local function atClose(body) keepers[#keepers + 1] = setmetatable({}, {__gc = body}) end
        atClose(function() print("sprite", ("%d"):format(cc.Sprite:create("piece.png"):getContentSize().width)) end)
        atClose(function() print("label", cc.Label:createWithSystemFont("a", "Arial", 12):getContentSize().width > 0) end)
        atClose(function()
            local dots = cc.DrawNode:create()
            dots:drawDot({x = 1, y = 1}, 3, {r = 1, g = 0, b = 0, a = 1})
            print("draw node", tolua.type(dots))
        end)
        atClose(function()
            local director = cc.Director:getInstance()
            director:runWithScene(cc.Scene:create())
            print("director", tolua.type(director))
        end)
        atClose(function() print("error"); error("raised at close") end)
    )lua");
    for (const char* environment : {"", "env -u DISPLAY "}) {
        SCOPED_TRACE(environment);
        const Outcome r = run("'" + script + "'", environment);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* line :
             {"sprite\t52\n", "label\ttrue\n", "draw node\tcc.DrawNode\n", "director\tcc.Director\n", "error\n"}) {
            EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out << r.err;
        }
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    }
}

// A finalizer that runs a full collection while the state closes, other
// finalizers still to run, and the collector resting after a cycle's
// finalizers (as it often is when a game ends): the collection must end.
TEST_F(LuaRunTest, AFullCollectionFromAFinalizerAtCloseEnds) {
    const std::string script = writeScript("collects.lua", R"lua(
        keepers = {
            setmetatable({}, {__gc = function() collectgarbage(); print("collected at close") end}),
            setmetatable({}, {__gc = function() print("finalized at close") end}),
        }
        local ran = false
        setmetatable({}, {__gc = function() ran = true end})
        repeat collectgarbage("step", 0) until ran
        -- Nobody holds it: the collection before the close finalizes it, and its
        -- error is reported like any callback's, never reaching the panic handler.
        setmetatable({}, {__gc = function() print("raising"); error("raised by a finalizer nobody holds") end})
    )lua");
    const Outcome r = run("'" + script + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("collected at close\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("finalized at close\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("raising\n"), std::string::npos) << r.out << r.err;
}

// A release of a node the script never retained is refused; the pool that
// holds the node lets it go when the runner ends.
TEST_F(LuaRunTest, AReleaseBeyondTheScriptsReferencesIsAScriptError) {
    const std::string script = writeScript("releases.lua", R"lua(
        local n = cc.Node:create()
        print(pcall(n.release, n))
        n:retain()
        n:release()
        print(pcall(n.release, n))
    )lua");
    const Outcome r = run("'" + script + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string refused =
        "false\terror in function 'lua_stage2d_Ref_release': cc.Node: release without a matching retain\n";
    EXPECT_EQ(r.out, refused + refused) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

TEST_F(LuaRunTest, FilesAreFoundInTheScriptsProjectFoldersAsThePlayerFindsThem) {
    // A project: the script in src/, the opening book and a text in res/,
    // another text in the project folder itself.
    writeScript("game/res/data.txt", "from res");
    std::filesystem::copy_file(stage2d::test::sourceDir() / "samples/xiangqi/res/xiangqi.dat",
                               scratch_.file("game/res/xiangqi.dat"));
    writeScript("game/top.txt", "from the project");
    const std::string project = writeScript("game/src/check.lua", R"lua(
        local files = cc.FileUtils:getInstance()
        Xiangqi.loadBook()
        print(files:getStringFromFile("data.txt"), files:getStringFromFile("top.txt"), files:isFileExist("check.lua"))
    )lua");
    const Outcome inProject = run("'" + project + "'");
    EXPECT_EQ(inProject.status, 0) << inProject.err;
    EXPECT_EQ(inProject.out, "from res\tfrom the project\ttrue\n") << inProject.err;

    // A script anywhere else: its own folder.
    writeScript("tools/beside.txt", "beside the script");
    const std::string loose =
        writeScript("tools/check.lua", "print(cc.FileUtils:getInstance():getStringFromFile('beside.txt'))");
    const Outcome besides = run("'" + loose + "'");
    EXPECT_EQ(besides.status, 0) << besides.err;
    EXPECT_EQ(besides.out, "beside the script\n") << besides.err;
}

// A module is text unless it comes packaged: the runner's require runs no
// precompiled chunk from a plain file found along a folder the script puts on
// package.path (as a game does for its updates), raw, after a byte-order mark
// or after a "#" line, through a "?.lua" or a "?/init.lua" pattern.
TEST_F(LuaRunTest, RequireRunsNoPrecompiledModuleFromAFolderOnThePath) {
    for (const char* folder : {"mods/p1/init.lua", "mods/p2/init.lua", "mods/p3/init.lua"}) writeScript(folder, "");
    const std::string script = writeScript("load.lua", R"lua(
        local folder = ...
        package.path = package.path .. ";" .. folder .. "/?.lua;" .. folder .. "/?/init.lua"
        local chunk = string.dump(function() ran = true return "loaded" end)
        for i, shape in ipairs({"", "\239\187\191", "#!/usr/bin/env lua\n"}) do
            for _, layout in ipairs({"m%d.lua", "p%d/init.lua"}) do
                local file = assert(io.open(folder .. "/" .. layout:format(i), "wb"))
                file:write(shape .. chunk)
                file:close()
                ran = nil
                local ok = pcall(require, layout:sub(1, 1) .. i)
                print(layout:format(i), ok, ran)
            end
        end
    )lua");
    const Outcome r = run("'" + script + "' '" + scratch_.file("mods") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // The engine's searcher logs each file it finds and refuses.
    std::istringstream lines(r.out);
    std::string printed;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[LUA ERROR]", 0) != 0) printed += line + "\n";
    }
    EXPECT_EQ(printed,
              "m1.lua\tfalse\tnil\np1/init.lua\tfalse\tnil\n"
              "m2.lua\tfalse\tnil\np2/init.lua\tfalse\tnil\n"
              "m3.lua\tfalse\tnil\np3/init.lua\tfalse\tnil\n")
        << r.err;
}

// Labels in system fonts, whatever family they name (none, one not installed,
// one that is), leave nothing behind at the end of a run: a leak check without
// the test suites' suppression for fontconfig finds nothing. The runner kept
// the font map and fontconfig's patterns to the end.
TEST_F(LuaRunTest, SystemFontLabelsOfAnyFamilyLeaveNothingForTheLeakCheck) {
    const std::string script = writeScript("labels.lua", R"lua(
        for _, family in ipairs({"", "NoSuchFamilyAnywhere", "Arial", "sans"}) do
            local label = cc.Label:createWithSystemFont("system font 系统字体", family, 24)
            print(label:getContentSize().width > 0)
        end
    )lua");
    // The suites' suppressions less fontconfig's line (the GL driver and X
    // stay suppressed: they are not ours).
    const std::string suppressions = scratch_.write("lsan.supp", "leak:libGLX\nleak:libGL.so\nleak:dri\nleak:libX11\n");
    const Outcome r = run("'" + script + "'", "env LSAN_OPTIONS=suppressions='" + suppressions + "' ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\ntrue\ntrue\ntrue\n") << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

}  // namespace
