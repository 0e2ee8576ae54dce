#include "support/FileArrival.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace stage2d::test {
namespace {

// Another thread writes a file of another name, then puts the awaited one in
// place by a rename; a file that was there before the watch began, or one
// that never comes, is no arrival.
TEST(FileArrivalTest, SeesTheFilePutInPlaceAfterTheWatchBegan) {
    ScratchFolder scratch;
    scratch.write("early.txt", "before");
    FileArrival early(scratch.path(), "early.txt");
    FileArrival awaited(scratch.path(), "awaited.txt");
    std::thread writer([&] {
        scratch.write("other.txt", "not this one");
        const std::string temporary = scratch.write("awaited.txt.part", "done");
        std::filesystem::rename(temporary, scratch.file("awaited.txt"));
    });
    EXPECT_TRUE(awaited.wait());
    writer.join();
    EXPECT_EQ(readFile(scratch.file("awaited.txt")), "done");
    EXPECT_FALSE(early.wait(0.0));
    EXPECT_FALSE(FileArrival(scratch.path() / "missing", "x").wait(0.0));
}

}  // namespace
}  // namespace stage2d::test
