#include "renderer/texture/TexturePathKey.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// The spellings of one file fold into one key, and a key always names the
// file its path names: past a symbolic link or a missing folder ".." stays.
TEST(TexturePathKey, FoldsOnlyWhatNamesTheSameFile) {
    test::ScratchFolder scratch;
    const std::string root = scratch.path().string();
    scratch.write("big.png", "picture");
    scratch.write("art/deep/big.png", "deeper picture");
    scratch.write("art/big.png", "other picture");
    // "link/.." is "art", not the root: the system climbs from the link's target.
    std::filesystem::create_directory_symlink(root + "/art/deep", root + "/link");
    struct Case {
        std::string path;
        std::string key;
    } cases[] = {
        {root + "/big.png", root + "/big.png"},
        {root + "/./big.png", root + "/big.png"},
        {root + "/././big.png", root + "/big.png"},
        {root + "//.//big.png", root + "/big.png"},
        {root + "/art/../big.png", root + "/big.png"},
        {root + "/art/deep/../.././big.png", root + "/big.png"},
        {root + "/link/../big.png", root + "/link/../big.png"},
        {root + "/link/./../big.png", root + "/link/../big.png"},
        {root + "/link/../deep/../big.png", root + "/link/../big.png"},
        {root + "/missing/../big.png", root + "/missing/../big.png"},
        {"/../" + root + "/big.png", root + "/big.png"},
        {"../a/./b.png", "../a/b.png"},
        {"a//b/", "a/b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string key = texturePathKey(c.path);
        EXPECT_EQ(key, c.key);
        if (c.path.empty() || c.path[0] != '/') continue;
        // The system agrees: the key names the same file, or none when the path does.
        struct stat byPath {};
        struct stat byKey {};
        const bool found = ::stat(c.path.c_str(), &byPath) == 0;
        ASSERT_EQ(::stat(key.c_str(), &byKey) == 0, found);
        if (found) {
            EXPECT_EQ(byKey.st_ino, byPath.st_ino);
        }
    }
}

}  // namespace
}  // namespace stage2d
