/*
 * Follows a scratch folder from creation to removal, and checks what the readers give for a
 * missing file.
 */
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace stage2d::test {
namespace {

namespace fs = std::filesystem;

TEST(ScratchFolderTest, WritesBelowAFreshFolderAndRemovesItAll) {
    fs::path kept;
    // Outlives the inner block, so it can show that removing the link left its target alone.
    ScratchFolder other;
    {
        ScratchFolder scratch;
        kept = scratch.path();
        EXPECT_NE(scratch.path(), other.path());
        EXPECT_TRUE(fs::is_empty(scratch.path()));
        // The test's full name is shorter than the 120 characters kept, so it appears whole.
        EXPECT_NE(kept.filename().string().find("ScratchFolderTest.WritesBelowAFreshFolderAndRemovesItAll"),
                  std::string::npos);

        const std::string file = scratch.write("a/b/c.txt", "text");
        EXPECT_EQ(file, (scratch.path() / "a/b/c.txt").string());
        EXPECT_EQ(readFile(file), "text");
        // A zero byte would end a C string and 255 is negative as a signed char; both must come
        // back unchanged.
        EXPECT_EQ(readBytes(scratch.write("bin", std::vector<unsigned char>{0, 255})),
                  (std::vector<unsigned char>{0, 255}));
        EXPECT_TRUE(fs::is_directory(scratch.makeFolder("x/y")));
        EXPECT_EQ(scratch.file("x/y"), (scratch.path() / "x/y").string());

        // A read-only folder with content, and a link out of the folder, are no obstacle.
        scratch.write("locked/inside", "1");
        // Without write permission an ordinary user cannot delete `inside`, so the removal works
        // only if the destructor adds the permission first.
        fs::permissions(scratch.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        fs::create_directory_symlink(other.path(), scratch.path() / "link");
        other.write("survivor", "2");
    }
    // The destructor of `scratch` ran at the end of the block above.
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(readFile(other.path() / "survivor"), "2") << "removal followed a link";
}

TEST(ScratchFolderTest, ReadingAMissingFileGivesNothing) {
    ScratchFolder scratch;
    EXPECT_EQ(readFile(scratch.path() / "missing"), "");
    EXPECT_TRUE(readBytes(scratch.path() / "missing").empty());
}

}  // namespace
}  // namespace stage2d::test
