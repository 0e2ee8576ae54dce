// The console window on the test display: what it shows follows its model.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/ConsoleWindow.h"

namespace stage2d {
namespace {

TEST(ConsoleWindow, ShowsTheModelsPiecesTrimsTheOldestAndClears) {
    std::unique_ptr<ConsoleWindow> console = ConsoleWindow::open();
    ASSERT_NE(console, nullptr) << "the toolkit did not start on the test display";

    const std::string long5000(5000, 'x');
    console->trace("one\n");
    console->trace("\xE5\xB8\x85\n");
    console->trace("three\n");
    console->trace(long5000);
    EXPECT_EQ(console->shownText(), "one\n\xE5\xB8\x85\nthree\n" + std::string(4092, 'x') + " ...");
    EXPECT_EQ(console->shownText(), console->log().text());

    for (int i = 0; i < 196; ++i) console->trace(std::to_string(i) + "\n");
    // The 200th piece removed the first: the multi-byte one is now the oldest.
    EXPECT_EQ(console->log().pieceCount(), 199u);
    EXPECT_EQ(console->shownText(), console->log().text());
    EXPECT_EQ(console->shownText().rfind("\xE5\xB8\x85\nthree\n", 0), 0u);

    console->setKeepOnTop(true);
    console->setFollowOutput(false);
    console->clear();
    EXPECT_EQ(console->shownText(), "");
    console->trace("after\n");
    EXPECT_EQ(console->shownText(), "after\n");
}

// A stray byte in a frame's output keeps the rest of it: each byte that is
// not part of a character shows as U+FFFD.
TEST(ConsoleWindow, ShowsTheValidTextOfAPieceWithAReplacementForEachBadByte) {
    std::unique_ptr<ConsoleWindow> console = ConsoleWindow::open();
    ASSERT_NE(console, nullptr) << "the toolkit did not start on the test display";
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"\xFF\xFE", replacement + replacement},
        {"before \xC0 after\n", "before " + replacement + " after\n"},
        {"\xE5\xB8 cut \xE5\xB8\x85\n", replacement + replacement + " cut \xE5\xB8\x85\n"},
        {std::string("nul\0here\n", 9), "nul" + replacement + "here\n"},
    };
    for (const Case& c : cases) {
        console->clear();
        console->trace(c.bytes);
        EXPECT_EQ(console->shownText(), c.shown);
        EXPECT_EQ(console->shownText(), console->log().text());
    }
}

}  // namespace
}  // namespace stage2d
