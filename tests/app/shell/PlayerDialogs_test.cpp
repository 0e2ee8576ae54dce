// The message box and file dialog services: their tables, and the real
// dialogs on the test display answered with X input (xdotool).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/GtkDialogs.h"
#include "app/shell/GtkRuntime.h"
#include "app/shell/PlayerFileDialogService.h"
#include "app/shell/PlayerMessageBoxService.h"
#include "support/GLContext.h"
#include "support/ScratchFolder.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace stage2d::player {
namespace {

using P = PlayerMessageBoxServiceProtocol;

TEST(PlayerMessageBox, ButtonSetsAndTheirAnswers) {
    struct Case {
        int set;
        std::vector<std::string> titles;
        std::vector<int> results;
    };
    const Case cases[] = {
        {0, {"OK"}, {P::BUTTON_OK}},
        {1, {"OK", "Cancel"}, {P::BUTTON_OK, P::BUTTON_CANCEL}},
        {2, {"Yes", "No"}, {P::BUTTON_YES, P::BUTTON_NO}},
        {3, {"Yes", "No", "Cancel"}, {P::BUTTON_YES, P::BUTTON_NO, P::BUTTON_CANCEL}},
        // Outside the four sets: one "OK" answering 0.
        {4, {"OK"}, {P::BUTTON_OK}},
        {-1, {"OK"}, {P::BUTTON_OK}},
    };
    // Titles and results are collected apart and in order, so a missing button, a swapped pair or
    // a wrong answer code shows up as a difference. Set 3, for example, has to give Yes, No,
    // Cancel in exactly that order.
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        std::vector<int> results;
        for (const MessageBoxButton& button : messageBoxButtons(c.set)) {
            titles.push_back(button.title);
            results.push_back(button.result);
        }
        EXPECT_EQ(titles, c.titles) << c.set;
        EXPECT_EQ(results, c.results) << c.set;
    }
}

TEST(PlayerFileDialog, FilterTextsGiveTheirExtensions) {
    struct Case {
        const char* filter;
        std::vector<std::string> extensions;
    };
    // Groups part at ';', and just what follows a group's '|' counts, as a comma list with the
    // '*.' dropped. In "no bar;Lua|*.lua" the first group has no bar and adds nothing, which
    // leaves lua alone.
    const Case cases[] = {
        {"Images|*.png,*.jpg;Scripts|*.lua", {"png", "jpg", "lua"}},
        {"Images|*.png", {"png"}},
        {"no bar;Lua|*.lua", {"lua"}},
        {"", {}},
        {"Empty|", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseFileFilter(c.filter), c.extensions) << c.filter;
}

TEST(PlayerFileDialog, TheChoosersFilterAllowsEveryGroupsExtensions) {
    ASSERT_TRUE(gtk::available());
    const std::vector<std::string> extensions = parseFileFilter("Images|*.png,*.jpg;Scripts|*.lua");
    for (const char* name : {"a.png", "b.jpg", "c.lua"}) EXPECT_TRUE(gtk::filterAllows(extensions, name)) << name;
    // The whole ending after a dot has to match: "png" has no dot at all, and the ending of
    // "e.luac" merely starts with lua.
    for (const char* name : {"d.txt", "png", "e.luac"}) EXPECT_FALSE(gtk::filterAllows(extensions, name)) << name;
}

// Answers the window titled `title` on the test display with X input, on a
// thread of its own while the dialog's loop runs here: gives it the keyboard
// focus and runs each of `steps` (the arguments of one xdotool call each),
// again until the window is gone, since a dialog that is still filling
// itself may miss the first keys.
class DialogInput {
public:
    // The lambda captures copies because the tests pass literals, whose temporary strings are gone
    // once the constructor returns while the thread still needs them. The title lands inside
    // single quotes and an anchored search pattern, so it must hold neither quotes nor pattern
    // characters.
    DialogInput(const std::string& title, std::vector<std::string> steps)
        : _thread([title, steps] {
              const std::string find = "xdotool search --onlyvisible --name '^" + title + "$'";
              std::string attempt = "timeout 20 xdotool search --sync --onlyvisible --name '^" + title +
                                    "$' windowfocus --sync sleep 0.3";
              // Chained with &&, a step runs only if the window was found and focused and the
              // steps before it succeeded.
              for (const std::string& step : steps) attempt += " && xdotool " + step;
              // If the window never appears, the search gives up after 20 s, the check after it
              // finds nothing either, and the loop breaks in its first round. Further rounds, up
              // to eight, run only while the window is still visible.
              const std::string command = "for i in 1 2 3 4 5 6 7 8; do " + attempt + "; sleep 0.5; " + find +
                                          " >/dev/null 2>&1 || break; done >/dev/null 2>&1";
              std::system(command.c_str());
          }) {}
    // Waits for the shell loop to finish, so keys meant for one dialog are not still being sent
    // when the next one opens.
    ~DialogInput() { _thread.join(); }

private:
    std::thread _thread;
};

TEST(PlayerDialogsInput, YesNoCancelAnswersTheButtonPressed) {
    ASSERT_TRUE(gtk::available());
    PlayerMessageBoxServiceLinux boxes;
    struct Case {
        const char* title;
        const char* keys;
        int expected;
    };
    const Case cases[] = {
        {"Answer no", "key alt+n", P::BUTTON_NO},
        {"Answer cancel", "key alt+c", P::BUTTON_CANCEL},
        {"Answer yes", "key Return", P::BUTTON_YES},
        {"Answer by closing", "key Escape", P::BUTTON_CANCEL},
    };
    for (const Case& c : cases) {
        // Has to exist before the call below, which does not return until the dialog is answered.
        // It is destroyed at the end of each round, ahead of the next dialog.
        DialogInput input(c.title, {c.keys});
        // The message carries printf marks because GTK's message dialogs take a format string: a
        // text passed as the format itself would read arguments that nobody supplied.
        EXPECT_EQ(boxes.showMessageBox(c.title, "100% sure? %d %s", P::BUTTONS_YES_NO_CANCEL), c.expected) << c.title;
    }
    DialogInput input("Just OK", {"key Return"});
    // 9 is none of the four button sets, so a single OK is expected, as for 4 and -1 in the table
    // test.
    EXPECT_EQ(boxes.showMessageBox("Just OK", "", 9), P::BUTTON_OK);
}

TEST(PlayerDialogsInput, OpenAndSavePanelsAnswerThePathOrNothing) {
    ASSERT_TRUE(gtk::available());
    test::ScratchFolder scratch;
    for (const char* name : {"a.png", "c.lua", "d.txt"}) scratch.write(name, "x");
    const std::string folder = scratch.path().string();
    PlayerFileDialogServiceLinux dialogs;
    {
        // The location field, its text replaced by the typed path.
        DialogInput input("Open a script", {"key ctrl+l", "key ctrl+a", "type --delay 20 '" + folder + "/c.lua'",
                                            "sleep 0.3 key Return"});
        EXPECT_EQ(dialogs.openFile("Open a script", folder, "Images|*.png,*.jpg;Scripts|*.lua"), folder + "/c.lua");
    }
    {
        DialogInput input("Open nothing", {"key Escape"});
        // A cancelled panel is reported as an empty string, not as an error.
        EXPECT_EQ(dialogs.openFile("Open nothing", folder, ""), "");
    }
    {
        // The proposed name in the path's folder, taken as it stands.
        DialogInput input("Save the game", {"key Return"});
        // saved.txt is not among the files written above, so no question about replacing a file
        // comes between Return and the answer.
        EXPECT_EQ(dialogs.saveFile("Save the game", folder + "/saved.txt"), folder + "/saved.txt");
    }
    {
        DialogInput input("Pick a folder", {"key Escape"});
        EXPECT_EQ(dialogs.openDirectory("Pick a folder", folder), "");
    }
}

class PlayerDialogsInputGL : public test::GLContextTest {};

TEST_F(PlayerDialogsInputGL, TheGameDrawsOnInItsOwnContextAfterADialog) {
    ASSERT_TRUE(gtk::available());
    GLFWwindow* game = glfwGetCurrentContext();
    ASSERT_NE(game, nullptr);
    PlayerMessageBoxServiceLinux boxes;
    {
        DialogInput input("Between frames", {"key Return"});
        EXPECT_EQ(boxes.showMessageBox("Between frames", "", P::BUTTONS_OK_CANCEL), P::BUTTON_OK);
    }
    // GLFW answers from its own record, which does not notice another library switching the
    // context behind it. The clear and the pixel read back below therefore check that drawing
    // really works, with green at 255 and red at 0.
    EXPECT_EQ(glfwGetCurrentContext(), game);
    test::OffscreenTarget target(8, 8);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto pixel = test::OffscreenTarget::pixel(4, 4);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_TRUE(test::noGLError());
}

}  // namespace
}  // namespace stage2d::player
