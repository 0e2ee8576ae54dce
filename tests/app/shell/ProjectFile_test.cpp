// "config.json" and the launch's two passes over the command line, on real
// files in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/ConfigParser.h"
#include "app/shell/ProjectCommandLine.h"
#include "app/shell/ProjectConfig.h"
#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "platform/PlatformFolders.h"
#include "support/KeptSearchPaths.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// Runs the configuration file and the command line together. ConfigParser is one shared object
// that keeps what it last read, so every test has to begin and end with it purged, or values from
// one test's file would show up in the next.
class ProjectFileTest : public ::testing::Test {
protected:
    // Put back after TearDown.
    test::KeptSearchPaths keptPaths;

    // Purging here as well covers a parser that was filled by a test outside this fixture.
    void SetUp() override { ConfigParser::purge(); }
    void TearDown() override { ConfigParser::purge(); }

    // Both passes as the launch makes them, over `argv` as the platform gives it.
    ProjectConfig launchWith(const std::vector<const char*>& argv) {
        // The count of the raw arguments goes to both passes, next to the filtered list. The pass
        // that reads the configuration comes first and the command line is applied over it, so
        // that an option such as "-resolution" wins over the file.
        const int argc = static_cast<int>(argv.size());
        const std::vector<std::string> args = filterProcessArguments(argc, argv.data());
        ProjectConfig project;
        parseProjectConfig(project, argc, args);
        updateProjectFromCommandLineArgs(project, argc, args);
        return project;
    }

    // file() only names a path in the folder and creates nothing, which is how the tests get a
    // missing file. write() puts the content there and returns the path.
    test::ScratchFolder _scratch;
};

TEST_F(ProjectFileTest, AbsentFileAndMembersLeaveTheDefaults) {
    ConfigParser* parser = ConfigParser::getInstance();
    // Nothing exists under this name, so this read must pass without touching a value.
    parser->readConfig(_scratch.file("config.json"));
    // Every member here is unusable in its own way: a width without a height, a text in place of a
    // boolean, a port of zero, a negative port, a fractional port and a number as the name. Each
    // is ignored by itself and its default stays.
    parser->readConfig(_scratch.write("other.json", R"({"init_cfg": {"width": 640, "isLandscape": "false",
        "consolePort": 0, "uploadPort": -3, "debugPort": 1.5, "name": 7}})"));
    EXPECT_EQ(parser->getInitViewSize().width, 960);
    EXPECT_EQ(parser->getInitViewSize().height, 640);
    EXPECT_EQ(parser->getInitViewName(), "simulator");
    EXPECT_TRUE(parser->isLandscape());
    EXPECT_FALSE(parser->isWindowTop());
    EXPECT_EQ(parser->getConsolePort(), 6010);
    EXPECT_EQ(parser->getUploadPort(), 6020);
    EXPECT_EQ(parser->getDebugPort(), 1024);
    EXPECT_EQ(parser->getEntryFile(), "");
    EXPECT_EQ(parser->getBindAddress(), "");
    EXPECT_EQ(parser->getScreenSizeCount(), 0);
}

TEST_F(ProjectFileTest, ReadsEveryKeyAndStoresTheSizeWidthFirst) {
    const std::string file = _scratch.write("config.json", R"({
        "init_cfg": {"width": 640, "height": 960, "name": "game", "isLandscape": false, "entry": "src/main.lua",
                     "consolePort": 7010, "uploadPort": 7000, "debugPort": 5086, "isWindowTop": true},
        "simulator_screen_size": [{"title": "Tall", "width": 720, "height": 1440},
                                  {"title": "No height", "width": 1},
                                  "not an object",
                                  {"title": "Wide", "width": 2048, "height": 1536}]})");
    ConfigParser* parser = ConfigParser::getInstance();
    parser->readConfig(file);
    // The file says 640 by 960, yet the longer side is stored as the width. The orientation is
    // kept apart, in isLandscape, so code that needs the real shape has to use both.
    EXPECT_EQ(parser->getInitViewSize().width, 960);
    EXPECT_EQ(parser->getInitViewSize().height, 640);
    EXPECT_EQ(parser->getInitViewName(), "game");
    EXPECT_FALSE(parser->isLandscape());
    EXPECT_TRUE(parser->isWindowTop());
    EXPECT_EQ(parser->getEntryFile(), "src/main.lua");
    EXPECT_EQ(parser->getConsolePort(), 7010);
    EXPECT_EQ(parser->getUploadPort(), 7000);
    EXPECT_EQ(parser->getDebugPort(), 5086);
    // Two of the four entries remain, since the one without a height and the plain text are
    // skipped. Indexes count the kept entries, so "Wide", fourth in the file, is at 1. The count
    // is asserted because the next lines index the list.
    ASSERT_EQ(parser->getScreenSizeCount(), 2);
    EXPECT_EQ(parser->getScreenSize(1).title, "Wide");
    EXPECT_EQ(parser->getScreenSize(1).width, 2048);

    // The start-up reads the project's file twice (through the search paths
    // and by its folder's name): the list must not double.
    parser->readConfig(file);
    EXPECT_EQ(parser->getScreenSizeCount(), 2);
}

TEST_F(ProjectFileTest, InvalidJsonChangesNothing) {
    ConfigParser* parser = ConfigParser::getInstance();
    parser->readConfig(_scratch.write("a.json", R"({"init_cfg": {"entry": "kept.lua"}})"));
    // This file ends too early, and the next one has a trailing comma, which JSON does not allow.
    // A file is taken whole or not at all: "x.lua" stands before the mistake and is still not
    // used.
    parser->readConfig(_scratch.write("b.json", "{"));
    parser->readConfig(_scratch.write("c.json", R"({"init_cfg": {"entry": "x.lua",}})"));
    EXPECT_EQ(parser->getEntryFile(), "kept.lua");
    // A root of another kind or an init_cfg array reads no init values.
    parser->readConfig(_scratch.write("d.json", R"([1, 2])"));
    // The two parts are read independently, so an init_cfg of the wrong kind does not keep the
    // screen sizes from being read.
    parser->readConfig(_scratch.write("e.json", R"({"init_cfg": [{"entry": "y.lua"}],
        "simulator_screen_size": [{"title": "S", "width": 1, "height": 2}]})"));
    EXPECT_EQ(parser->getEntryFile(), "kept.lua");
    EXPECT_EQ(parser->getScreenSizeCount(), 1);
}

// The relay is a plain function without access to a test object, so the text is collected in a
// global. A test that uses it must clear it first, and must remove the relay before checking so
// that later log lines do not land here.
std::string g_logged;
// Appends, because one action may log several lines. The lines arrive with their own line ends.
void keepLine(const char* line) { g_logged += line; }

// A file of nothing but brackets used to exhaust the stack of the player's
// start-up; it is refused with a line saying why.
TEST_F(ProjectFileTest, NestingBeyondTheLimitIsRefusedWithALogLine) {
    ConfigParser* parser = ConfigParser::getInstance();
    parser->readConfig(_scratch.write("a.json", R"({"init_cfg": {"entry": "kept.lua"}})"));
    const std::string file = _scratch.write("config.json", std::string(150000, '['));
    g_logged.clear();
    setLogRelay(keepLine);
    parser->readConfig(file);
    setLogRelay(nullptr);
    // The brackets at offsets 0 to 255 open the 256 permitted levels. The one at offset 256 would
    // open level 257, so reading stops there, long before the end of the 150000 characters.
    EXPECT_EQ(g_logged,
              "read json file " + file + " failed: arrays and objects nested deeper than 256 levels at offset 256\n");
    EXPECT_EQ(parser->getEntryFile(), "kept.lua");
}

// The launch names the project's file; a refused one is logged once, not
// once more for a read through the search paths that find the same file.
TEST_F(ProjectFileTest, TheLaunchLogsARefusedFileOnce) {
    const std::string folder = _scratch.makeFolder("broken");
    const std::string file = _scratch.write("broken/config.json", "{");
    g_logged.clear();
    setLogRelay(keepLine);
    // The returned project is of no interest here, only what the launch logs on its way.
    launchWith({"player", folder.c_str()});
    setLogRelay(nullptr);
    // Leaves out the reason that follows in the log, so the count does not depend on the wording
    // of the parse error.
    const std::string line = "read json file " + file + " failed";
    const auto first = g_logged.find(line);
    EXPECT_NE(first, std::string::npos) << g_logged;
    // Searching from one past the first match finds a second line if there is one. Had the first
    // search failed, npos + 1 wraps to 0 and this search simply covers the whole text again.
    EXPECT_EQ(g_logged.find(line, first + 1), std::string::npos) << g_logged;
}

TEST_F(ProjectFileTest, TheTwoLaunchPasses) {
    const std::string portrait = _scratch.makeFolder("portrait");
    _scratch.write("portrait/config.json",
                   R"({"init_cfg": {"width": 960, "height": 640, "isLandscape": false, "entry": "boot.lua",
                                    "consolePort": 7100}})");

    {
        SCOPED_TRACE("an absolute folder as the only argument");
        const ProjectConfig project = launchWith({"player", portrait.c_str()});
        EXPECT_EQ(project.getProjectDir(), portrait + "/");
        EXPECT_EQ(FileUtils::getInstance()->getDefaultResourceRootPath(), portrait + "/");
        // A bare folder argument also selects this debugger. The last block passes the same folder
        // through "-workdir" and gets none.
        EXPECT_EQ(project.getDebuggerType(), ProjectConfig::kDebuggerCodeIDE);
        EXPECT_FALSE(project.isShowConsole());
        EXPECT_EQ(project.getConsolePort(), 7100);
        // The file's 960 by 640 is turned to 640 by 960 because isLandscape is false.
        EXPECT_EQ(project.getFrameSize().width, 640);
        EXPECT_EQ(project.getFrameSize().height, 960);
        // The relative entry expands against the folder the second pass set.
        EXPECT_EQ(project.getScriptFile(), "$(PROJDIR)/boot.lua");
        EXPECT_EQ(project.getScriptFileFullPath(), portrait + "/boot.lua");
    }
    // The parser outlives a launch, so without this the next block would start from values already
    // read by the one before.
    ConfigParser::purge();
    {
        SCOPED_TRACE("-resolution over a portrait configuration");
        const ProjectConfig project = launchWith({"player", portrait.c_str(), "-resolution", "1024x768"});
        // A size from the command line is taken as given and is not turned to match the file's
        // portrait setting.
        EXPECT_EQ(project.getFrameSize().width, 1024);
        EXPECT_EQ(project.getFrameSize().height, 768);
    }
    ConfigParser::purge();
    {
        SCOPED_TRACE("the console only with -console enable; -workdir names the folder too");
        const ProjectConfig project = launchWith({"player", "-workdir", portrait.c_str(), "-console", "enable"});
        // A new ProjectConfig shows the console by default, but a launch turns it off unless it is
        // asked for, as the first block shows.
        EXPECT_TRUE(project.isShowConsole());
        EXPECT_EQ(project.getProjectDir(), portrait + "/");
        EXPECT_EQ(project.getDebuggerType(), ProjectConfig::kDebuggerNone);
    }
}

TEST_F(ProjectFileTest, CheckProjectFilesWantsTheFoldersAndTheEntryScript) {
    ProjectConfig project;
    project.setProjectDir(_scratch.makeFolder("game"));
    project.setScriptFile("src/main.lua");
    // Both folders exist at this point, as the writable path defaults to the project folder. Only
    // the script is missing.
    EXPECT_FALSE(project.checkProjectFiles());
    _scratch.write("game/src/main.lua", "-- entry");
    EXPECT_TRUE(project.checkProjectFiles());
    // The script is still there, so the folder that was never created is what makes the check
    // fail.
    project.setWritablePath(_scratch.file("missing"));
    EXPECT_FALSE(project.checkProjectFiles());
}

TEST_F(ProjectFileTest, WithoutAProjectFolderTheBundlesFileIsRead) {
    // Relative names resolve in the bundle: the resource folder beside the program.
    const std::filesystem::path bundle = PlatformFolders::getResourceFolder();
    // The test deletes this whole folder at its end, so it may go on only if the folder is its
    // own. A failed assertion returns before anything is created or removed.
    ASSERT_FALSE(std::filesystem::exists(bundle)) << bundle << " is left from another run";
    // The temporary stream below closes at the end of its statement, so the file is complete
    // before the launch reads it.
    std::filesystem::create_directories(bundle);
    { std::ofstream(bundle / "config.json") << R"({"init_cfg": {"entry": "here.lua", "isLandscape": false}})"; }
    // An empty argument must act like no argument at all, not like a folder with an empty name.
    // The trace shows 1 or 2, the number of arguments.
    for (const auto& argv : {std::vector<const char*>{"player"}, std::vector<const char*>{"player", ""}}) {
        SCOPED_TRACE(argv.size());
        // Makes the second round read the file anew instead of passing on what the first one left.
        ConfigParser::purge();
        const ProjectConfig project = launchWith(argv);
        EXPECT_EQ(FileUtils::getInstance()->getDefaultResourceRootPath(), "");
        EXPECT_EQ(project.getProjectDir(), "");
        EXPECT_EQ(project.getDebuggerType(), ProjectConfig::kDebuggerNone);
        EXPECT_FALSE(project.isShowConsole());
        // With no project folder to put in its place, the macro stays in front of the relative
        // entry.
        EXPECT_EQ(project.getScriptFile(), "$(PROJDIR)/here.lua");
        EXPECT_TRUE(project.isFramePortrait());
    }
    // Reached even when an expectation above failed, since those do not stop the test. A folder
    // left behind would fail the assertion at the start of the next run.
    std::filesystem::remove_all(bundle);
}

}  // namespace
}  // namespace stage2d
