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
    const std::vector<std::string> expected{"-resolution", "800x600", "-scale",  "0.5",
                                            "-console",    "enable",  "-listen", "127.0.0.1"};
    EXPECT_EQ(controller.makeCommandLineArgsFromProjectConfig(0), expected);
    EXPECT_EQ(controller.makeCommandLineArgsFromProjectConfig(ProjectConfig::kOptionListen), expected);
    // Without a window the stored position is (0, 0): the new instance is centred.
    EXPECT_EQ(controller.project().getWindowOffset().x, 0.0f);
}

TEST(AppController, TheProcessNameEndsBeforeItsFirstBlank) {
    char original[17] = {};
    ASSERT_EQ(prctl(PR_GET_NAME, original), 0);
    for (const auto& [name, expected] : {std::pair<const char*, const char*>{"my player x", "my"},
                                         std::pair<const char*, const char*>{"player", "player"}}) {
        ASSERT_EQ(prctl(PR_SET_NAME, name), 0);
        EXPECT_EQ(AppController::getAppProcessName(), expected);
    }
    prctl(PR_SET_NAME, original);
}

}  // namespace
}  // namespace stage2d
