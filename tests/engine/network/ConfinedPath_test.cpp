#include "network/ConfinedPath.h"
#include "NetworkTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

namespace stage2d::network {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// Links planted in the folder, existing or dangling, are followed to where a
// write through them would land.
TEST(ConfinedPath, EveryLinkIsFollowedDanglingOnesIncluded) {
    ScratchFolder scratch;
    const fs::path folder = scratch.path() / "f";
    const fs::path outside = scratch.path() / "outside";
    fs::create_directories(folder / "real");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, folder / "out");
    fs::create_symlink(scratch.path() / "outside-new", folder / "dangling");
    fs::create_symlink("../outside-new/file", folder / "relativeDangling");
    fs::create_symlink("real/not-yet", folder / "danglingInside");
    fs::create_symlink("dangling", folder / "chain");
    fs::create_symlink("loopB", folder / "loopA");
    fs::create_symlink("loopA", folder / "loopB");

    struct Case {
        const char* path;
        bool inside;
    } cases[] = {
        {"", true},
        {"/real/new/file", true},
        {"/danglingInside", true},
        {"/danglingInside/deeper", true},
        {"/out", false},
        {"/out/file", false},
        {"/dangling", false},
        {"/dangling/file", false},
        {"/relativeDangling", false},
        {"/chain", false},
        {"/loopA", false},
        {"/real/../../outside/x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(staysInsideFolder(folder.string(), folder.string() + c.path), c.inside) << c.path;
    }
    // The folder itself may be reached through a link.
    fs::create_directory_symlink(folder, scratch.path() / "alias");
    EXPECT_TRUE(staysInsideFolder((scratch.path() / "alias").string(), (folder / "real/x").string()));
    EXPECT_FALSE(staysInsideFolder((scratch.path() / "alias").string(), (folder / "dangling").string()));
    // No path the system cannot open lies inside a folder, nor inside one
    // named that long.
    const std::string tooLong = folder.string() + "/" + std::string(PATH_MAX, 'a');
    EXPECT_FALSE(staysInsideFolder(folder.string(), tooLong));
    EXPECT_FALSE(staysInsideFolder(tooLong, tooLong + "/x"));
}

}  // namespace
}  // namespace stage2d::network
