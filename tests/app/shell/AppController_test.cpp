/*
 * Checks how AppController turns its command line into project settings and those settings back
 * into the arguments for a relaunch, and how it reports the process name. The relaunch tests build
 * a controller from argv, apply the arguments to its own project and only then ask for the line.
 */
#include "app/shell/AppController.h"

#include <sys/prctl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stage2d {
namespace {

TEST(AppController, TheRelaunchLineHoldsEveryOptionWhateverTheMask) {
    const char* argv[] = {"player", "-resolution", "800x600", "-scale", "0.5", "-listen", "127.0.0.1"};
    AppController controller(7, argv);
    controller.updateProjectFromCommandLineArgs(controller.project());
    // The console pair is expected although argv never names it: the line states settings, not
    // just the arguments given.
    const std::vector<std::string> expected{"-resolution", "800x600", "-scale",  "0.5",
                                            "-console",    "enable",  "-listen", "127.0.0.1"};
    EXPECT_EQ(controller.makeCommandLineArgsFromProjectConfig(0), expected);
    EXPECT_EQ(controller.makeCommandLineArgsFromProjectConfig(ProjectConfig::kOptionListen), expected);
    // Without a window the stored position is (0, 0): the new instance is centred.
    EXPECT_EQ(controller.project().getWindowOffset().x, 0.0f);
}

// An absolute project folder sets the debugger type, but only "-debugger" on
// the command line asks for the runtime: a relaunch keeps exactly that.
TEST(AppController, TheRelaunchLineAsksForTheRuntimeOnlyWhenTheCommandLineDid) {
    struct Case {
        std::vector<const char*> argv;
        std::vector<std::string> debugger;
    };
    const Case cases[] = {
        {{"player", "/games/xq/"}, {}},
        {{"player", "/games/xq/", "-resolution", "640x960"}, {}},
        {{"player", "/games/xq/", "-debugger", "codeide"}, {"-debugger", "codeide"}},
        {{"player", "-workdir", "/games/xq/", "-debugger", "studio"}, {"-debugger", "studio"}},
    };
    for (const Case& c : cases) {
        // The last argument differs in every row, so it identifies the failing case.
        SCOPED_TRACE(c.argv.back());
        AppController controller(static_cast<int>(c.argv.size()), c.argv.data());
        controller.updateProjectFromCommandLineArgs(controller.project());
        EXPECT_EQ(controller.isDebuggerRequested(), !c.debugger.empty());
        const std::vector<std::string> line = controller.makeCommandLineArgsFromProjectConfig();
        std::vector<std::string> debugger;
        // Stopping one short keeps line[i + 1] in range, and writing the bound as i + 1 avoids
        // wrapping below zero on an empty line.
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            if (line[i] == "-debugger") debugger = {line[i], line[i + 1]};
        }
        EXPECT_EQ(debugger, c.debugger);
        // The folder returns behind "-workdir" even where argv gave it as a bare argument.
        EXPECT_EQ(line.front(), "-workdir");
    }
}

TEST(AppController, TheProcessNameEndsBeforeItsFirstBlank) {
    // Linux thread names take at most 16 bytes with their terminator, so the zeroed buffer always
    // ends in a null.
    char original[17] = {};
    ASSERT_EQ(prctl(PR_GET_NAME, original), 0);
    for (const auto& [name, expected] : {std::pair<const char*, const char*>{"my player x", "my"},
                                         std::pair<const char*, const char*>{"player", "player"}}) {
        ASSERT_EQ(prctl(PR_SET_NAME, name), 0);
        EXPECT_EQ(AppController::getAppProcessName(), expected);
    }
    // The name belongs to the running test thread and would otherwise carry over into later tests.
    prctl(PR_SET_NAME, original);
}

}  // namespace
}  // namespace stage2d
