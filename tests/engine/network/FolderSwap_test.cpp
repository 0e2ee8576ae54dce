#include "network/FolderSwap.h"
#include "NetworkTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace stage2d::network {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// The new content takes the live path in one step and the old one is kept
// where the caller removes it; a missing live folder is simply replaced.
TEST(FolderSwap, TheStagedFolderTakesTheLivePath) {
    for (const bool liveExists : {true, false}) {
        SCOPED_TRACE(liveExists ? "over a live folder" : "no live folder");
        ScratchFolder scratch;
        if (liveExists) {
            scratch.write("live/file", "old");
        }
        scratch.write("staged/file", "new");
        std::string error;
        ASSERT_TRUE(swapFolderIn(scratch.file("staged/"), scratch.file("live/"), scratch.file("aside/"), &error))
            << error;
        EXPECT_EQ(test::readFile(scratch.file("live/file")), "new");
        const bool keptOld =
            test::readFile(scratch.file("staged/file")) == "old" || test::readFile(scratch.file("aside/file")) == "old";
        EXPECT_EQ(keptOld, liveExists);
    }
}

// Where the file system cannot exchange two names, the live folder is moved
// aside and the staged one takes its place: between the two renames the live
// path is missing and the old content waits aside, which is what the
// recovery below mends after a kill there.
TEST(FolderSwap, WithoutTheExchangeTwoRenamesSwapTheFolders) {
    ScratchFolder scratch;
    scratch.write("live/file", "old");
    scratch.write("staged/file", "new");
    bool between = false;
    setFolderExchangeAvailable(false);
    setBetweenTheRenamesObserver([&] {
        between = true;
        EXPECT_FALSE(test::pathExists(scratch.file("live")));
        EXPECT_EQ(test::readFile(scratch.file("aside/file")), "old");
        EXPECT_EQ(test::readFile(scratch.file("staged/file")), "new");
    });
    std::string error;
    const bool swapped = swapFolderIn(scratch.file("staged/"), scratch.file("live/"), scratch.file("aside/"), &error);
    setBetweenTheRenamesObserver(nullptr);
    setFolderExchangeAvailable(true);
    ASSERT_TRUE(swapped) << error;
    EXPECT_TRUE(between);
    EXPECT_EQ(test::readFile(scratch.file("live/file")), "new");
    EXPECT_EQ(test::readFile(scratch.file("aside/file")), "old");
    EXPECT_FALSE(test::pathExists(scratch.file("staged")));

    // A folder already aside (a game's own) keeps the swap from starting.
    scratch.write("staged/file", "newer");
    setFolderExchangeAvailable(false);
    EXPECT_FALSE(swapFolderIn(scratch.file("staged/"), scratch.file("live/"), scratch.file("aside/"), &error));
    setFolderExchangeAvailable(true);
    EXPECT_EQ(test::readFile(scratch.file("live/file")), "new");
    EXPECT_EQ(test::readFile(scratch.file("aside/file")), "old");
}

// Whatever a kill left of a swap, the recovery gives one whole live folder:
// the staged one where the live one had already been moved aside.
TEST(FolderSwap, ASwapAKillStoppedIsPutBackTogether) {
    struct Case {
        const char* name;
        bool live;
        bool staged;
        bool aside;
        const char* liveAfter;
    };
    const Case cases[] = {
        {"before the swap, or after an exchange", true, true, false, "live"},
        {"between the two renames", false, true, true, "staged"},
        {"only the old folder aside", false, false, true, "aside"},
        {"nothing yet", false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        for (const auto& [present, name] : {std::pair{c.live, "live"}, {c.staged, "staged"}, {c.aside, "aside"}}) {
            if (present) {
                scratch.write(std::string(name) + "/file", name);
            }
        }
        recoverFolderSwap(scratch.file("live/"), scratch.file("staged"), scratch.file("aside/"));
        if (c.liveAfter == nullptr) {
            EXPECT_FALSE(test::pathExists(scratch.file("live")));
        } else {
            EXPECT_EQ(test::readFile(scratch.file("live/file")), c.liveAfter);
        }
    }
}

}  // namespace
}  // namespace stage2d::network
