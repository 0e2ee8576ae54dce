/*
 * Checks the FileUtils operations that touch the disk: testing for files and folders, creating,
 * removing and renaming them, measuring and listing. Each test works in its own temporary folder
 * with a new instance, and compares the returned value with what is really on disk. A recurring
 * question is whether a relative name goes through the search paths, as for existence, size and
 * listing, or is used as it stands, as for creation and removal. Symbolic links get special
 * attention, since deletion must not leave the tree and a recursive listing must come to an end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "PlatformTestSupport.h"
#include "platform/FileUtils.h"

namespace stage2d {
namespace {

using test::exists;
using test::TempFolder;

class FileOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::destroyInstance();
        fs = FileUtils::getInstance();
        top = dir.path() + "/";
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    // The order in which a folder's entries arrive is not fixed, so lists are compared sorted. The
    // copy leaves the caller's list in its original order, which the recursive test still needs.
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    TempFolder dir;
    std::string top;
    FileUtils* fs = nullptr;
};

TEST_F(FileOperationsTest, ExistenceThroughSearchPaths) {
    const std::string second = dir.writeFile("b/only.txt", "x");
    // Folder a stays empty, so the hits below can only come from the second search path.
    dir.makeFolder("a");
    dir.makeFolder("b/assets");
    fs->setSearchPaths({top + "a", top + "b"});

    EXPECT_TRUE(fs->isFileExist("only.txt"));
    EXPECT_EQ(fs->getFullPathCache().at("only.txt"), second);
    EXPECT_FALSE(fs->isFileExist("none.txt"));
    EXPECT_TRUE(fs->isFileExist(second));
    EXPECT_FALSE(fs->isFileExist(top + "none.txt"));

    EXPECT_TRUE(fs->isDirectoryExist("assets"));
    // Files and folders share one cache, and a folder is stored without a closing "/". That is why
    // a name cached as a file has to be tested again when it is asked for as a folder.
    EXPECT_EQ(fs->getFullPathCache().at("assets"), top + "b/assets");
    EXPECT_TRUE(fs->isDirectoryExist(top + "b"));
    EXPECT_FALSE(fs->isDirectoryExist(second));
    // A name cached as a file is no folder, without a new search.
    EXPECT_FALSE(fs->isDirectoryExist("only.txt"));
    // The empty path names the first search path itself.
    EXPECT_TRUE(fs->isDirectoryExist(""));
}

// Longer than the system takes: refused at once (a megabyte once took minutes).
TEST_F(FileOperationsTest, CreateDirectoryRefusesAPathLongerThanTheSystemTakes) {
    // Linux limits a path to 4096 bytes including the terminating null, so 4096 characters are
    // already too many without top in front. The second name has 1048576 characters.
    for (const std::string& name : {std::string(4096, 'x'), std::string(1 << 20, 'x')}) {
        EXPECT_FALSE(fs->createDirectory(top + name));
        EXPECT_FALSE(fs->createDirectory(name));
    }
}

TEST_F(FileOperationsTest, CreateDirectoryMakesEveryMissingLevel) {
    const std::string deep = top + "x/y/z";
    EXPECT_TRUE(fs->createDirectory(deep));
    EXPECT_TRUE(fs->isDirectoryExist(top + "x/y"));
    EXPECT_TRUE(fs->isDirectoryExist(deep));
    EXPECT_TRUE(fs->createDirectory(deep + "/"));  // already there

    const std::string file = dir.writeFile("plain", "f");
    EXPECT_FALSE(fs->createDirectory(file + "/sub"));
    // An existing folder counts as success, as just above, but an existing plain file of that name
    // does not.
    EXPECT_FALSE(fs->createDirectory(file));

    // A relative name is taken from the current folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const bool created = fs->createDirectory("relative");
    // The current folder belongs to the whole process, so it is restored before the result is
    // checked and later tests do not run inside a temporary folder.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(created);
    EXPECT_TRUE(fs->isDirectoryExist(top + "relative"));
}

TEST_F(FileOperationsTest, RemoveDirectoryNeverFollowsLinks) {
    TempFolder outside;
    const std::string precious = outside.writeFile("precious.txt", "keep");
    dir.writeFile("tree/a/b/file.txt", "x");
    dir.writeFile("tree/top.txt", "x");
    // The link sits inside the tree and leads out of it. Removal has to delete the link itself, as
    // walking through it would delete precious.txt.
    ASSERT_EQ(symlink(outside.path().c_str(), (top + "tree/a/link").c_str()), 0);

    EXPECT_TRUE(fs->removeDirectory(top + "tree"));
    EXPECT_FALSE(exists(top + "tree"));
    EXPECT_TRUE(exists(precious));

    EXPECT_FALSE(fs->removeDirectory(top + "missing"));
    EXPECT_FALSE(fs->removeDirectory(""));
    const std::string file = dir.writeFile("single.txt", "x");
    // A plain file is accepted too, and is simply removed.
    EXPECT_TRUE(fs->removeDirectory(file));
    EXPECT_FALSE(exists(file));
}

TEST_F(FileOperationsTest, RemoveAndRename) {
    const std::string a = dir.writeFile("d/a.txt", "a");
    dir.makeFolder("d/empty");
    EXPECT_TRUE(fs->renameFile(top + "d/", "a.txt", "b.txt"));
    EXPECT_FALSE(exists(a));
    EXPECT_TRUE(exists(top + "d/b.txt"));
    // Without a trailing "/" the directory and names are joined as they are.
    dir.writeFile("da.txt", "x");
    // The parts join to "da.txt" and "db.txt", which lie beside the folder d and not in it.
    EXPECT_TRUE(fs->renameFile(top + "d", "a.txt", "b.txt"));
    EXPECT_TRUE(exists(top + "db.txt"));

    // An existing destination is replaced.
    dir.writeFile("d/c.txt", "c");
    EXPECT_TRUE(fs->renameFile(top + "d/b.txt", top + "d/c.txt"));
    // The content "a" comes from the renamed file, while the replaced c.txt held "c".
    EXPECT_EQ(test::readFile(top + "d/c.txt"), "a");
    EXPECT_FALSE(fs->renameFile(top + "d/none", top + "d/x"));

    EXPECT_TRUE(fs->removeFile(top + "d/c.txt"));
    EXPECT_FALSE(fs->removeFile(top + "d/c.txt"));
    // removeFile also takes an empty folder.
    EXPECT_TRUE(fs->removeFile(top + "d/empty"));

    // Removal takes its path unchanged: a relative name is not searched.
    dir.writeFile("s/rel.txt", "x");
    fs->setSearchPaths({top + "s"});
    // The search path would lead to s/rel.txt, so a removal that searched would succeed here and
    // delete the file.
    EXPECT_FALSE(fs->removeFile("rel.txt"));
    EXPECT_TRUE(exists(top + "s/rel.txt"));
}

TEST_F(FileOperationsTest, FileSizes) {
    dir.writeFile("s/ten.bin", "0123456789");
    dir.writeFile("s/empty.bin", "");
    fs->setSearchPaths({top + "s"});
    // A relative name that is not found gives 0, the same as an empty file, while a missing
    // absolute path gives -1. A caller that must tell missing from empty has to ask isFileExist.
    const std::pair<std::string, int64_t> cases[] = {
        {"ten.bin", 10}, {"empty.bin", 0}, {"missing.bin", 0}, {top + "s/ten.bin", 10}, {top + "missing.bin", -1},
    };
    for (const auto& [name, size] : cases) {
        EXPECT_EQ(fs->getFileSize(name), size) << name;
    }
}

TEST_F(FileOperationsTest, ListFilesMarksFolders) {
    dir.writeFile("l/x", "");
    dir.writeFile("l/y", "");
    dir.makeFolder("l/z");
    const std::vector<std::string> expected =
        sorted({top + "l/./", top + "l/../", top + "l/x", top + "l/y", top + "l/z/"});
    EXPECT_EQ(sorted(fs->listFiles(top + "l")), expected);
    // Surplus slashes at the end of the folder name do not show up in the entries.
    EXPECT_EQ(sorted(fs->listFiles(top + "l///")), expected);
    fs->setSearchPaths({top});
    EXPECT_EQ(sorted(fs->listFiles("l")), expected);
    EXPECT_TRUE(fs->listFiles(top + "l/x").empty());
    EXPECT_TRUE(fs->listFiles(top + "none").empty());
}

TEST_F(FileOperationsTest, RecursiveListingSkipsHiddenAndAppends) {
    dir.writeFile("r/x", "");
    dir.writeFile("r/.hidden/inner", "");
    dir.writeFile("r/z/deep/file", "");
    std::vector<std::string> files{"kept"};
    fs->listFilesRecursively(top + "r", &files);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.front(), "kept");
    // The hidden folder is missing together with the file inside it, and "." and ".." are left out
    // too, unlike in listFiles.
    EXPECT_EQ(sorted(files), sorted({"kept", top + "r/x", top + "r/z/", top + "r/z/deep/", top + "r/z/deep/file"}));
    // Each folder's contents follow it directly.
    const auto z = std::find(files.begin(), files.end(), top + "r/z/");
    ASSERT_NE(z, files.end());
    EXPECT_EQ(*(z + 1), top + "r/z/deep/");
    fs->listFilesRecursively(top + "r", nullptr);  // nothing to fill: no crash
}

// A link back to an ancestor must not make the walk endless.
TEST_F(FileOperationsTest, RecursiveListingEndsOnLinkLoops) {
    dir.writeFile("loop/a/file", "");
    // One link leads from loop/a back up to loop, the other from loop/a to itself. Following
    // either would bring the walk back to a folder it is already in.
    ASSERT_EQ(symlink((top + "loop").c_str(), (top + "loop/a/up").c_str()), 0);
    ASSERT_EQ(symlink((top + "loop/a").c_str(), (top + "loop/a/self").c_str()), 0);
    TempFolder outside;
    outside.writeFile("o.txt", "");
    ASSERT_EQ(symlink(outside.path().c_str(), (top + "loop/out").c_str()), 0);

    std::vector<std::string> files;
    fs->listFilesRecursively(top + "loop", &files);
    // Both looping links are listed as folders but not entered. The link to the outside folder is
    // entered, as o.txt shows, so links are not skipped in general.
    EXPECT_EQ(sorted(files), sorted({top + "loop/a/", top + "loop/a/file", top + "loop/a/up/", top + "loop/a/self/",
                                     top + "loop/out/", top + "loop/out/o.txt"}));
}

}  // namespace
}  // namespace stage2d
