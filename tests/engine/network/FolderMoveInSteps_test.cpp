/*
 * Checks the move of a folder's files into another folder, done a limited number of entries a
 * call. Both tests call moveSome until it stops answering UNFINISHED, then compare both folders on
 * disk. The first covers a move that merges into a destination with files of its own; the second
 * covers four layouts that must end in FAILED with a fitting reason.
 */
#include "network/FolderMoveInSteps.h"
#include "NetworkTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace stage2d::network {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using Step = FolderMoveInSteps::Step;

// A move of a few entries a step ends with every file in its place, the
// destination's other files untouched and the files it replaces replaced;
// hidden entries and the kept names stay where they were.
TEST(FolderMoveInSteps, MovesEveryFileAFewEntriesAtATime) {
    ScratchFolder scratch;
    const std::string from = scratch.makeFolder("from") + "/";
    const std::string to = scratch.makeFolder("to") + "/";
    scratch.write("from/a.txt", "new a");
    scratch.write("from/dir/b.txt", "b");
    scratch.write("from/dir/deeper/c.txt", "c");
    scratch.write("from/.hidden", "stays");
    scratch.write("from/dir/.partial", "stays");
    scratch.write("from/record", "stays");
    // Shares its name with the kept entry but lies a level deeper, so it must move while
    // from/record stays.
    scratch.write("from/dir/record", "moves: only the top-level name is kept");
    scratch.write("to/a.txt", "old a");
    scratch.write("to/dir/other.txt", "other");

    FolderMoveInSteps move(from, to, {"record"});
    int steps = 1;
    Step step;
    while ((step = move.moveSome(2)) == Step::UNFINISHED) {
        ++steps;
    }
    ASSERT_EQ(step, Step::DONE) << move.failure();
    // Four files and two folders have to be handled whatever is skipped, so two entries a call
    // cannot finish in fewer than three calls.
    EXPECT_GE(steps, 3);  // seven entries, two a step
    EXPECT_EQ(test::readFile(to + "a.txt"), "new a");
    EXPECT_EQ(test::readFile(to + "dir/b.txt"), "b");
    EXPECT_EQ(test::readFile(to + "dir/deeper/c.txt"), "c");
    // dir exists on both sides, so the folders must be merged: renaming the whole source folder
    // over it would lose this file.
    EXPECT_EQ(test::readFile(to + "dir/other.txt"), "other");
    EXPECT_EQ(test::readFile(to + "dir/record"), "moves: only the top-level name is kept");
    EXPECT_EQ(test::readFile(from + "record"), "stays");
    EXPECT_EQ(test::readFile(from + ".hidden"), "stays");
    EXPECT_EQ(test::readFile(from + "dir/.partial"), "stays");
    EXPECT_FALSE(test::pathExists(to + "record"));
    EXPECT_FALSE(test::pathExists(to + ".hidden"));
    EXPECT_FALSE(test::pathExists(from + "a.txt"));
    // Only files leave the source; its folders remain, even deeper, which is empty by now.
    EXPECT_TRUE(fs::is_directory(from + "dir/deeper"));
    // Asking again after the end repeats DONE and does not fail on the files that are gone.
    EXPECT_EQ(move.moveSome(2), Step::DONE);
}

// What a move refuses, each with a reason and nothing outside the
// destination written.
TEST(FolderMoveInSteps, RefusesLinksAndKindsThatDoNotMatch) {
    struct Case {
        const char* name;
        void (*prepare)(const ScratchFolder&);
        // A part of the failure text, enough to show that the move stopped for this cause and not
        // for another.
        const char* reason;
    };
    const Case cases[] = {
        {"a link among the files",
         [](const ScratchFolder& s) { fs::create_symlink(s.file("outside/secret"), s.file("from/dir/link")); },
         "symbolic link"},
        {"a destination folder that leads out",
         [](const ScratchFolder& s) { fs::create_directory_symlink(s.file("outside"), s.file("to/dir")); },
         "leaves the folder"},
        {"a file where a folder goes", [](const ScratchFolder& s) { s.write("to/dir", "a file"); },
         "a file is where a folder goes"},
        {"a folder where a file goes", [](const ScratchFolder& s) { s.makeFolder("to/dir/b.txt"); },
         "a folder is where a file goes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        scratch.makeFolder("outside");
        scratch.makeFolder("to");
        scratch.write("from/dir/b.txt", "b");
        // Runs after the common tree is made, since the link case needs from/dir to exist. The
        // other cases occupy a path that dir or dir/b.txt would take in the destination.
        c.prepare(scratch);
        FolderMoveInSteps move(scratch.file("from/"), scratch.file("to/"), {});
        Step step;
        while ((step = move.moveSome(1)) == Step::UNFINISHED) {}
        EXPECT_EQ(step, Step::FAILED);
        EXPECT_NE(move.failure().find(c.reason), std::string::npos) << move.failure();
        // With to/dir leading here, a move that followed the link would have left b.txt in this
        // folder.
        EXPECT_TRUE(fs::is_empty(scratch.file("outside")));
    }
}

}  // namespace
}  // namespace stage2d::network
