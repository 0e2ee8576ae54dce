/*
 * Checks how a project configuration is filled, by setters or from a command line, and how it is
 * written back as arguments. The parsing tests hand a word list to parseCommandLine and read the
 * getters, the writing tests set values and look at makeCommandLineArgs, and one test joins both
 * directions in a round trip. Paths are kept with the project folder replaced by $(PROJDIR) and
 * are expanded by the full-path getters, so the tests give the project folder before the paths
 * below it. Each test builds its own configuration, so the tests share no state and may run in any
 * order.
 */
#include "app/shell/ProjectConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stage2d {
namespace {

using Args = std::vector<std::string>;

// Starts from a fresh configuration, so a field that no option in `args` touches shows its default
// in the result.
ProjectConfig parsed(const Args& args) {
    ProjectConfig config;
    config.parseCommandLine(args);
    return config;
}

TEST(ProjectConfig, ANewConfigurationKeepsItsPathsInTheMacroForm) {
    ProjectConfig config;
    // Without a project folder the macro has nothing to expand to, so the full paths are empty
    // rather than "/", which would name the root of the file system.
    EXPECT_EQ(config.getScriptFile(), "$(PROJDIR)/");
    EXPECT_EQ(config.getWritablePath(), "$(PROJDIR)/");
    EXPECT_EQ(config.getScriptFileFullPath(), "");
    EXPECT_EQ(config.getWritableFullPath(), "");

    // The folder gets its closing slash here. The writable path is still "$(PROJDIR)/" and follows
    // the new folder without being set again, because the macro is expanded when the full path is
    // asked for.
    config.setProjectDir("/a/b");
    EXPECT_EQ(config.getProjectDir(), "/a/b/");
    EXPECT_EQ(config.getWritableFullPath(), "/a/b/");
    config.setScriptFile("/a/b/src/main.lua");
    EXPECT_EQ(config.getScriptFile(), "$(PROJDIR)/src/main.lua");
    EXPECT_EQ(config.getScriptFileFullPath(), "/a/b/src/main.lua");
    // An absolute path outside the project folder is kept as given, while the relative one after
    // it is taken to lie below the folder and gets the macro in front.
    config.setScriptFile("/elsewhere/main.lua");
    EXPECT_EQ(config.getScriptFile(), "/elsewhere/main.lua");
    config.setScriptFile("main.lua");
    EXPECT_EQ(config.getScriptFile(), "$(PROJDIR)/main.lua");
    EXPECT_EQ(config.getScriptFileFullPath(), "/a/b/main.lua");
    // A folder that only shares a prefix with the project folder is not inside it.
    config.setScriptFile("/a/bc/main.lua");
    EXPECT_EQ(config.getScriptFile(), "/a/bc/main.lua");
    // Backslashes turn into slashes and a folder path is closed with one. The drive letter does
    // not make the path absolute here, so it is placed below the project folder like any relative
    // name.
    config.setWritablePath("C:\\save\\here");
    EXPECT_EQ(config.getWritablePath(), "$(PROJDIR)/C:/save/here/");
}

TEST(ProjectConfig, PackagePathsExpandForTheScriptEngine) {
    ProjectConfig config;
    config.setProjectDir("/p");
    config.addPackagePath("/p/lib");
    // An empty path is dropped, so no empty entry appears between the two semicolon-separated
    // ones.
    config.addPackagePath("");
    config.addPackagePath("rel\\x");
    EXPECT_EQ(config.getPackagePath(), "$(PROJDIR)/lib;$(PROJDIR)/rel/x");
    EXPECT_EQ(config.splitPackagePath(), (Args{"$(PROJDIR)/lib", "$(PROJDIR)/rel/x"}));
    // The macro becomes "/p/" and the slash that followed it stays, hence "/p//lib". The text
    // reads as each entry with a semicolon after it and one more at the end, which is why the
    // empty list below still gives ";".
    EXPECT_EQ(config.getScriptPackagePath(), "/p//lib;/p//rel/x;;");
    config.setPackagePath("");
    EXPECT_EQ(config.getScriptPackagePath(), ";");
}

// Each row: the command line after the program path, and what it leaves.
struct CommandLineCase {
    // Shown by the trace in the loop, so that a failed expectation tells which row it belongs to.
    const char* name;
    Args args;
    Size frameSize;
    float frameScale;
    Vec2 offset;
    bool console;
    // Compared with getDebuggerType as a number: the rows expect 2 for "codeide", 3 for "studio"
    // and 0 when no known name was given.
    int debugger;
    std::string bindAddress;
};

TEST(ProjectConfig, ParsesEachOptionAndSkipsWhatItDoesNotKnow) {
    // The default frame size. A row that expects `d` says that its arguments left the size alone
    // or turned it back.
    const Size d(960, 640);
    // A value that cannot be used leaves the default in place instead of being clamped: "1e39" is
    // a number but exceeds the largest float, about 3.4e38, so the scale stays 1. The console
    // differs, since every word other than the exact "enable" turns it off, and only a missing
    // value leaves it as it was.
    const CommandLineCase cases[] = {
        {"resolution", {"-resolution", "1024x768"}, Size(1024, 768), 1, Vec2(), true, 0, ""},
        {"resolution without height", {"-resolution", "1024"}, d, 1, Vec2(), true, 0, ""},
        {"resolution without width", {"-resolution", "x768"}, d, 1, Vec2(), true, 0, ""},
        {"zero width", {"-resolution", "0x768"}, d, 1, Vec2(), true, 0, ""},
        // The value is consumed even when it changes nothing.
        {"value consumed", {"-resolution", "x768", "-portrait"}, Size(640, 960), 1, Vec2(), true, 0, ""},
        {"landscape after portrait", {"-portrait", "-landscape"}, d, 1, Vec2(), true, 0, ""},
        {"scale", {"-scale", "0.5"}, d, 0.5f, Vec2(), true, 0, ""},
        {"zero scale", {"-scale", "0"}, d, 1, Vec2(), true, 0, ""},
        {"scale not a number", {"-scale", "big"}, d, 1, Vec2(), true, 0, ""},
        {"infinite scale", {"-scale", "inf"}, d, 1, Vec2(), true, 0, ""},
        {"scale beyond float", {"-scale", "1e39"}, d, 1, Vec2(), true, 0, ""},
        {"console enable", {"-console", "enable"}, d, 1, Vec2(), true, 0, ""},
        {"console anything else", {"-console", "Enable"}, d, 1, Vec2(), false, 0, ""},
        {"position", {"-position", "10,20"}, d, 1, Vec2(10, 20), true, 0, ""},
        {"position with zero", {"-position", "10,0"}, d, 1, Vec2(10, 0), true, 0, ""},
        {"position without comma", {"-position", "10"}, d, 1, Vec2(), true, 0, ""},
        {"debugger codeide", {"-debugger", "codeide"}, d, 1, Vec2(), true, 2, ""},
        {"debugger studio", {"-debugger", "studio"}, d, 1, Vec2(), true, 3, ""},
        {"debugger unknown", {"-debugger", "gdb"}, d, 1, Vec2(), true, 0, ""},
        // "-port" takes no value: what follows is examined as an option.
        {"port", {"-port", "-listen", "127.0.0.1"}, d, 1, Vec2(), true, 0, "127.0.0.1"},
        {"listen last", {"-listen"}, d, 1, Vec2(), true, 0, ""},
        {"missing value stops", {"-scale", "0.5", "-console"}, d, 0.5f, Vec2(), true, 0, ""},
        {"options are case-sensitive", {"-Scale", "0.5"}, d, 1, Vec2(), true, 0, ""},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The program path is no known option and is passed over like one. Other tests leave it
        // out and are parsed the same way.
        Args args{"/usr/bin/stage2d-player"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProjectConfig config = parsed(args);
        EXPECT_EQ(config.getFrameSize().width, c.frameSize.width);
        EXPECT_EQ(config.getFrameSize().height, c.frameSize.height);
        // Exact comparison holds because the scales in the table, 1 and 0.5, have exact float
        // values.
        EXPECT_EQ(config.getFrameScale(), c.frameScale);
        EXPECT_EQ(config.getWindowOffset().x, c.offset.x);
        EXPECT_EQ(config.getWindowOffset().y, c.offset.y);
        EXPECT_EQ(config.isShowConsole(), c.console);
        EXPECT_EQ(config.getDebuggerType(), c.debugger);
        EXPECT_EQ(config.getBindAddress(), c.bindAddress);
    }
}

TEST(ProjectConfig, ParsesPathsListsAndFlags) {
    const ProjectConfig config =
        parsed({"-workdir", "/a/b", "-entry", "/a/b/src/main.lua", "-write-debug-log", "log.txt", "-search-path",
                "a;;b;", "-first-search-path", "", "-language-data-path", "-resize-window", "-retina-display"});
    EXPECT_EQ(config.getProjectDir(), "/a/b/");
    EXPECT_EQ(config.getScriptFile(), "$(PROJDIR)/src/main.lua");
    EXPECT_TRUE(config.isWriteDebugLogToFile());
    // The relative log name is resolved against the project folder.
    EXPECT_EQ(config.getDebugLogFullPath(), "/a/b/log.txt");
    // An empty entry between two semicolons is kept, but the closing semicolon adds none: "a;;b;"
    // gives three entries. A wholly empty value gives an empty list, not a list of one empty text.
    EXPECT_EQ(config.getSearchPath(), (Args{"a", "", "b"}));
    EXPECT_TRUE(config.getFirstSearchPath().empty());
    // "-language-data-path" took "-resize-window" as its value.
    EXPECT_FALSE(config.isResizeWindow());
    // An option takes just one word as its value, so parsing goes on right after it and still sees
    // this flag.
    EXPECT_TRUE(config.isRetinaDisplay());
}

TEST(ProjectConfig, ADefaultConfigurationWritesFourArguments) {
    ProjectConfig config;
    // Size and console are written even at their defaults. The other options appear only once they
    // hold something to write.
    EXPECT_EQ(config.makeCommandLineArgs(), (Args{"-resolution", "960x640", "-console", "enable"}));
    EXPECT_EQ(config.makeCommandLineString(), "-resolution 960x640 -console enable");
    // The argument selects which options to write. A selected option without a value still writes
    // nothing, and 0 selects none.
    EXPECT_TRUE(config.makeCommandLineArgs(ProjectConfig::kOptionListen).empty());
    EXPECT_EQ(config.makeCommandLineString(0), "");
}

TEST(ProjectConfig, WrittenArgumentsReadBackToTheSameConfiguration) {
    ProjectConfig config;
    config.parseCommandLine(
        {"-workdir",    "/proj",    "-entry",       "src/start.lua", "-writable-path",     "/data/save",
         "-resolution", "1136x640", "-scale",       "0.75",          "-write-debug-log",   "/tmp/d.log",
         "-console",    "disable",  "-position",    "30,40",         "-debugger",          "studio",
         "-listen",     "0.0.0.0",  "-search-path", "x;y",           "-first-search-path", "first"});
    // Paths are written in full, so "src/start.lua" leaves as "/proj/src/start.lua". With
    // "-workdir" in front, the folder is known when "-entry" is read back and the path can return
    // to its macro form.
    const Args written = config.makeCommandLineArgs();
    EXPECT_EQ(written, (Args{"-workdir",
                             "/proj/",
                             "-entry",
                             "/proj/src/start.lua",
                             "-writable-path",
                             "/data/save/",
                             "-resolution",
                             "1136x640",
                             "-scale",
                             "0.75",
                             "-write-debug-log",
                             "/tmp/d.log",
                             "-console",
                             "disable",
                             "-position",
                             "30,40",
                             "-debugger",
                             "studio",
                             "-listen",
                             "0.0.0.0",
                             "-search-path",
                             "x;y",
                             "-first-search-path",
                             "first"}));

    ProjectConfig again;
    again.parseCommandLine(written);
    EXPECT_EQ(again.makeCommandLineArgs(), written);
    // The arguments hold only the full path, so comparing them would not show whether the macro
    // form came back.
    EXPECT_EQ(again.getScriptFile(), "$(PROJDIR)/src/start.lua");
    // 0.75 survives because two digits hold it exactly. A scale of 0.333 would come back as 0.33.
    EXPECT_EQ(again.getFrameScale(), 0.75f);
}

TEST(ProjectConfig, ScaleIsWrittenWithTwoDigitsAndOnlyBelowOne) {
    ProjectConfig config;
    config.setFrameScale(0.333f);
    EXPECT_EQ(config.makeCommandLineArgs(ProjectConfig::kOptionFrameScale), (Args{"-scale", "0.33"}));
    // A scale above one is stored but not written, so it would be lost in a round trip. The
    // negative scale below is refused and leaves 1.5 in place.
    config.setFrameScale(1.5f);
    EXPECT_TRUE(config.makeCommandLineArgs(ProjectConfig::kOptionFrameScale).empty());
    config.setFrameScale(-1.0f);
    EXPECT_EQ(config.getFrameScale(), 1.5f);
}

TEST(ProjectConfig, OrientationHelpers) {
    ProjectConfig config;
    config.setFrameSize(Size(640, 960));
    config.makeFrameLandscape();
    EXPECT_EQ(config.getFrameSize().width, 960);
    config.makeFramePortrait();
    EXPECT_EQ(config.getFrameSize().width, 640);
    // A square has no orientation: turning it changes nothing and both questions are answered with
    // no.
    config.setFrameSize(Size(500, 500));
    config.makeFrameLandscape();
    EXPECT_EQ(config.getFrameSize().width, 500);
    EXPECT_FALSE(config.isFrameLandscape());
    EXPECT_FALSE(config.isFramePortrait());
    // One zero side refuses the whole size, so the height stays 500 instead of becoming 100.
    config.setFrameSize(Size(0, 100));
    EXPECT_EQ(config.getFrameSize().height, 500);
}

}  // namespace
}  // namespace stage2d
