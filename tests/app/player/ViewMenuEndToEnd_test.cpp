// The player window's View menu in the real player, driven by real X input:
// a zoom chosen on the drawn menu bar applies at once, a shortcut goes back;
// Refresh starts the same game again; the menu is drawn whole at the window's
// own scale whatever the game's design size.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "PlayerRun.h"
#include "renderer/image/Image.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"

namespace {

TEST(ViewMenuEndToEndTest, AZoomChosenOnTheMenuBarAppliesAtOnceAndCtrlZeroGoesBack) {
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    const auto folder = stage2d::test::sourceDir() / "tests/app/player";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(folder / "scene_scripts/frames.lua"));
    scratch.write("project/src/main.lua", stage2d::test::readFile(folder / "view_menu/main.lua"));

    const stage2d::test::PlayerOutcome r =
        stage2d::test::runPlayer(scratch, "'" + project + "' -resolution 960x640 -scale 1");
    EXPECT_EQ(r.status, 0) << r.log;
    for (const char* line : {"zoom 1.0\n", "zoom 0.75 touches 0\n", "zoom 1.0 touches 0\n"})
        EXPECT_NE(r.log.find(std::string("[LUA-print] ") + line), std::string::npos) << line << "\n" << r.log;
    // Zooming is not a relaunch.
    EXPECT_EQ(r.log.find("RELAUNCH"), std::string::npos) << r.log;
}

// The players whose command line names `text` (the scratch folder's unique
// path): the relaunched instance is not the test's child.
std::vector<pid_t> playersNaming(const std::string& text) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "cmdline");
        const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (line.find("stage2d-player") != std::string::npos && line.find(text) != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

TEST(ViewMenuEndToEndTest, RefreshRelaunchesTheGameNotTheRuntime) {
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    const std::string marks = scratch.makeFolder("marks");
    const auto folder = stage2d::test::sourceDir() / "tests/app/player";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(folder / "scene_scripts/frames.lua"));
    scratch.write("project/src/main.lua", stage2d::test::readFile(folder / "view_menu/relaunch.lua"));

    // An absolute project folder, as the desktop hands it over.
    const stage2d::test::PlayerOutcome r = stage2d::test::runPlayer(
        scratch, "'" + project + "' -resolution 640x960", "en_GB.UTF-8", ".", "STAGE2D_TEST_MARKS='" + marks + "'");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(std::filesystem::exists(marks + "/first")) << r.log;

    // The new instance runs on its own; the bound only guards a failure.
    const std::string relaunched = marks + "/relaunched";
    for (int i = 0; i < 1200 && !std::filesystem::exists(relaunched); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 1200 && !playersNaming(project).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<pid_t> left = playersNaming(project);
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    EXPECT_TRUE(left.empty()) << "the relaunched player did not end";

    const std::string line = stage2d::test::readFile(relaunched);
    EXPECT_EQ(line.rfind("640x960\n", 0), 0u) << line << "\n" << stage2d::test::readFile(scratch.file("log"));
    EXPECT_EQ(line.find("-debugger"), std::string::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(project + "/stage2d-player")) << "the runtime's write folder was made";
}

// A capture of the player's window with the View menu open: its pixels, rows
// from the top.
struct MenuCapture {
    int width = 0;
    int height = 0;
    std::vector<std::array<int, 3>> pixels;
    const std::array<int, 3>& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

MenuCapture captureViewMenu(int designWidth, int designHeight, const std::string& resolution,
                            const std::string& zoom = "1") {
    stage2d::test::ScratchFolder scratch;
    const std::string project = scratch.makeFolder("project");
    const std::string shot = scratch.file("menu.png");
    const auto folder = stage2d::test::sourceDir() / "tests/app/player";
    scratch.write("project/src/frames.lua", stage2d::test::readFile(folder / "scene_scripts/frames.lua"));
    scratch.write("project/src/main.lua", "DESIGN = {" + std::to_string(designWidth) + ", " +
                                              std::to_string(designHeight) + "}\nSHOT = '" + shot + "'\n" +
                                              stage2d::test::readFile(folder / "view_menu/scale.lua"));
    const stage2d::test::PlayerOutcome r =
        stage2d::test::runPlayer(scratch, "'" + project + "' -resolution " + resolution + " -scale " + zoom);
    MenuCapture capture;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] menu captured\n"), std::string::npos) << r.log;
    auto* image = new stage2d::Image();
    if (image->initWithImageFile(shot)) {
        capture.width = image->getWidth();
        capture.height = image->getHeight();
        const int channels = image->hasAlpha() ? 4 : 3;
        const unsigned char* data = image->getData();
        for (int i = 0; i < capture.width * capture.height; ++i)
            capture.pixels.push_back({data[i * channels], data[i * channels + 1], data[i * channels + 2]});
    }
    image->release();
    return capture;
}

// The open menu's panel: the box of the menu's background colour below the
// menu bar's strip.
struct Box {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

Box panelOf(const MenuCapture& c) {
    Box box{c.width, c.height, -1, -1};
    for (int y = 23; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const auto& p = c.at(x, y);
            if (std::min({p[0], p[1], p[2]}) < 230) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        }
    }
    return box;
}

// The pieces of text in the panel (a title with its check mark, a shortcut):
// runs of dark pixels along each band of rows that holds text, apart by more
// than the gap between two words.
int textPiecesIn(const MenuCapture& c, const Box& box) {
    const auto dark = [&c](int x, int y) {
        const auto& p = c.at(x, y);
        return std::max({p[0], p[1], p[2]}) < 128;
    };
    int pieces = 0;
    int y = box.top;
    while (y <= box.bottom) {
        std::vector<bool> inked(static_cast<std::size_t>(box.right - box.left + 1), false);
        bool any = false;
        for (; y <= box.bottom; ++y) {
            bool row = false;
            for (int x = box.left; x <= box.right; ++x) {
                if (!dark(x, y)) continue;
                inked[static_cast<std::size_t>(x - box.left)] = true;
                row = true;
            }
            if (!row && any) break;
            any = any || row;
        }
        ++y;
        int gap = 1000;
        for (bool ink : inked) {
            if (ink && gap > 16) ++pieces;
            gap = ink ? 0 : gap + 1;
        }
    }
    return pieces;
}

// In a 640 x 480 window the menu (21 items, 3 separators: taller than the
// window) shows whole, as many pieces of text as in a window that holds it,
// and at the window's scale: a 320 x 240 design draws it pixel for pixel as
// a 640 x 480 design does.
TEST(ViewMenuEndToEndTest, TheMenuIsDrawnWholeAtTheWindowsScaleWhateverTheDesign) {
    const MenuCapture roomy = captureViewMenu(960, 640, "960x640");
    const MenuCapture small = captureViewMenu(320, 240, "640x480");
    const MenuCapture same = captureViewMenu(640, 480, "640x480");
    ASSERT_EQ(roomy.width, 960);
    ASSERT_EQ(small.width, 640);
    ASSERT_EQ(same.width, 640);
    const Box roomyPanel = panelOf(roomy);
    const int expected = textPiecesIn(roomy, roomyPanel);
    EXPECT_GE(expected, 21);
    for (const MenuCapture* capture : {&small, &same}) {
        const Box panel = panelOf(*capture);
        // Its frame shows on every side: nothing of it lies past the window.
        EXPECT_GT(panel.right, panel.left);
        EXPECT_LT(panel.bottom, capture->height - 1);
        EXPECT_LT(panel.right, capture->width - 1);
        EXPECT_EQ(textPiecesIn(*capture, panel), expected) << (capture == &small ? "320 x 240" : "640 x 480");
    }
    const Box a = panelOf(small);
    const Box b = panelOf(same);
    ASSERT_EQ(std::vector<int>({a.left, a.top, a.right, a.bottom}),
              std::vector<int>({b.left, b.top, b.right, b.bottom}));
    int differing = 0;
    for (int y = a.top; y <= a.bottom; ++y) {
        for (int x = a.left; x <= a.right; ++x) {
            for (int k = 0; k < 3; ++k) {
                if (std::abs(small.at(x, y)[static_cast<std::size_t>(k)] - same.at(x, y)[static_cast<std::size_t>(k)]) >
                    48) {
                    ++differing;
                    break;
                }
            }
        }
    }
    EXPECT_LT(differing, (a.right - a.left + 1) * (a.bottom - a.top + 1) / 200) << "pixels that differ";
}

// Zoomed out to 50%, a 1,280 x 960 frame is a 640 x 480 window: the menu bar
// and the menu are drawn at the window's pixels there as well, where a 640 x
// 480 frame draws them (they were drawn at the frame's size, so the window
// showed the panel's lower left part and no strip).
TEST(ViewMenuEndToEndTest, AZoomedWindowDrawsTheMenuAtItsOwnPixels) {
    const MenuCapture zoomed = captureViewMenu(1280, 960, "1280x960", "0.5");
    const MenuCapture same = captureViewMenu(640, 480, "640x480");
    ASSERT_EQ(zoomed.width, 640);
    ASSERT_EQ(same.width, 640);
    const Box a = panelOf(zoomed);
    const Box b = panelOf(same);
    EXPECT_GT(a.right, a.left);
    EXPECT_LT(a.bottom, zoomed.height - 1);
    EXPECT_LT(a.right, zoomed.width - 1);
    EXPECT_EQ(textPiecesIn(zoomed, a), textPiecesIn(same, b));
    EXPECT_EQ(std::vector<int>({a.left, a.top, a.right, a.bottom}),
              std::vector<int>({b.left, b.top, b.right, b.bottom}));
}

}  // namespace
