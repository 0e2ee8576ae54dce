/*
 * Checks the walk that fills a folder with links to the files of existing ones, a limited number
 * of entries a call. Each test lays out small trees in a scratch folder, drives a walk to its end
 * through linkAll and reads the outcome back from disk. The first test sends two walks into one
 * destination, where their order decides which set wins. The second plants one odd entry and runs
 * the same tree as both kinds of source, which must end differently.
 */
#include "network/FolderLinkInSteps.h"
#include "NetworkTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace stage2d::network {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using Step = FolderLinkInSteps::Step;
using Source = FolderLinkInSteps::Source;

// Calls linkSome until it answers something other than UNFINISHED and returns that answer. The
// count starts at 1 because the call that ends the loop is not counted in its body: two UNFINISHED
// answers and then DONE give 3.
Step linkAll(FolderLinkInSteps& walk, size_t entries, int* steps = nullptr) {
    Step step;
    int count = 1;
    while ((step = walk.linkSome(entries)) == Step::UNFINISHED) {
        ++count;
    }
    if (steps != nullptr) {
        *steps = count;
    }
    return step;
}

// Needs both numbers to match, since an inode number is unique only within one device. A path that
// stat cannot read gives false, so a missing file does not pass as the same one.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_ino == second.st_ino &&
           first.st_dev == second.st_dev;
}

// The downloaded set walked first and the installed one after, a few entries
// a step, give the new set: every downloaded file, the installed files it
// does not replace, no work file and no kept name; both sources stay whole.
TEST(FolderLinkInSteps, TheNewerSetWinsAndTheOlderFillsTheRest) {
    ScratchFolder scratch;
    const std::string downloaded = scratch.makeFolder("downloaded") + "/";
    const std::string installed = scratch.makeFolder("installed") + "/";
    const std::string next = scratch.makeFolder("next") + "/";
    scratch.write("downloaded/a.txt", "new a");
    scratch.write("downloaded/dir/b.txt", "new b");
    scratch.write("downloaded/dir/deeper/c.txt", "c");
    scratch.write("downloaded/.unzip-part-x1", "a work file");
    scratch.write("downloaded/dir/.partial", "a work file");
    scratch.write("downloaded/record", "the record");
    scratch.write("downloaded/dir/record", "an asset: only the top-level name is kept");
    scratch.write("downloaded/shadow", "a file where the old set had a folder");
    scratch.write("installed/a.txt", "old a");
    scratch.write("installed/dir/b.txt", "old b");
    scratch.write("installed/dir/other.txt", "other");
    // A leading dot leaves an entry out of a downloaded set but not out of an installed one: this
    // file is in the expected list below, while .unzip-part-x1 and dir/.partial are not.
    scratch.write("installed/.settings", "the old set's own hidden file");
    // The downloaded set has a file named shadow, already in place when this folder is walked.
    // What lies below the folder then has nowhere to go and must be dropped without failing the
    // walk.
    scratch.write("installed/shadow/hidden.txt", "under the replaced folder");
    scratch.write("installed/manifest", "the old manifest");

    // The downloaded set has to go first: the second walk leaves alone what it finds at the
    // destination, which is how a.txt stays "new a".
    FolderLinkInSteps first(downloaded, next, {"record"}, Source::DOWNLOADED);
    int steps = 0;
    ASSERT_EQ(linkAll(first, 2, &steps), Step::DONE) << first.failure();
    // Five files and two folders have to appear, and two calls of two entries cover only four, so
    // a walk that keeps to its limit needs a third call.
    EXPECT_GE(steps, 3);  // seven entries, two a step
    FolderLinkInSteps second(installed, next, {"manifest"}, Source::INSTALLED);
    ASSERT_EQ(linkAll(second, 2), Step::DONE) << second.failure();

    const std::pair<const char*, const char*> expected[] = {
        {"a.txt", "new a"},
        {"dir/b.txt", "new b"},
        {"dir/deeper/c.txt", "c"},
        {"dir/record", "an asset: only the top-level name is kept"},
        {"dir/other.txt", "other"},
        {".settings", "the old set's own hidden file"},
        {"shadow", "a file where the old set had a folder"},
    };
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(next)) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    // The content checks below would miss a surplus file; a linked record, manifest or work file
    // shows up here as an eighth.
    EXPECT_EQ(files, std::size(expected));
    for (const auto& [name, content] : expected) {
        EXPECT_EQ(test::readFile(next + name), content) << name;
    }
    // Equal content would also be true of a copy; the shared inode shows that no data was
    // duplicated.
    EXPECT_TRUE(sameFile(next + "a.txt", downloaded + "a.txt"));
    EXPECT_TRUE(sameFile(next + "dir/other.txt", installed + "dir/other.txt"));
    // Linked names share one inode, so replacing a.txt by writing into it would have changed the
    // source as well.
    EXPECT_EQ(test::readFile(downloaded + "a.txt"), "new a");
    EXPECT_EQ(test::readFile(installed + "a.txt"), "old a");
    EXPECT_EQ(test::readFile(installed + "shadow/hidden.txt"), "under the replaced folder");
    // A finished walk may be called again and keeps its answer.
    EXPECT_EQ(first.linkSome(2), Step::DONE);
}

// A link or another odd entry among downloaded files fails the walk as a
// refusal; among installed files it is passed over. Nothing a link leads to
// is read or written.
TEST(FolderLinkInSteps, OddEntriesAreRefusedAmongDownloadsAndPassedOverAmongTheInstalled) {
    struct Case {
        const char* name;
        // Called once from/dir exists, because each odd entry is planted inside that folder.
        void (*plant)(const ScratchFolder&);
    };
    const Case cases[] = {
        {"a link to a file",
         [](const ScratchFolder& s) { fs::create_symlink(s.file("outside/secret"), s.file("from/dir/link")); }},
        {"a link to a folder",
         [](const ScratchFolder& s) { fs::create_directory_symlink(s.file("outside"), s.file("from/dir/way")); }},
        {"a pipe", [](const ScratchFolder& s) { ASSERT_EQ(::mkfifo(s.file("from/dir/pipe").c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        for (const Source source : {Source::DOWNLOADED, Source::INSTALLED}) {
            SCOPED_TRACE(std::string(c.name) + (source == Source::DOWNLOADED ? ", downloaded" : ", installed"));
            ScratchFolder scratch;
            scratch.write("outside/secret", "secret");
            scratch.makeFolder("to");
            scratch.write("from/dir/b.txt", "b");
            c.plant(scratch);
            FolderLinkInSteps walk(scratch.file("from/"), scratch.file("to/"), {}, source);
            const Step step = linkAll(walk, 1);
            if (source == Source::DOWNLOADED) {
                EXPECT_EQ(step, Step::FAILED);
                EXPECT_TRUE(walk.refusedAnEntry());
                // The reason has to tell where the entry lies, so the text must contain its
                // folder.
                EXPECT_NE(walk.failure().find("dir/"), std::string::npos) << walk.failure();
            } else {
                EXPECT_EQ(step, Step::DONE) << walk.failure();
                EXPECT_EQ(test::readFile(scratch.file("to/dir/b.txt")), "b");
                // b.txt alone: the entry passed over leaves nothing in the destination, not even a
                // link of its own.
                EXPECT_EQ(std::distance(fs::directory_iterator(scratch.file("to/dir")), fs::directory_iterator()), 1);
            }
            EXPECT_EQ(test::readFile(scratch.file("outside/secret")), "secret");
            EXPECT_EQ(std::distance(fs::directory_iterator(scratch.file("outside")), fs::directory_iterator()), 1);
        }
    }
}

}  // namespace
}  // namespace stage2d::network
