/*
 * Builds small archives in scratch folders and runs extractZipConfined on them, to pin down what
 * it refuses and what it writes. Each test checks the files on disk as well as the returned
 * result, because a refusal has to leave the root folder as it was. Every archive gets a scratch
 * folder of its own, so nothing one extraction leaves can affect the next archive.
 */
#include "network/ConfinedUnzip.h"
#include "NetworkTestSupport.h"
#include "ZipWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace stage2d::network {
namespace {

using test::ScratchFolder;

TEST(ConfinedUnzip, AnArchiveOverItsTotalBudgetIsRefusedBeforeAnythingIsWritten) {
    ScratchFolder folder;
    // Two entries of 600,000 bytes each from a few kilobytes of archive.
    const std::string zip = folder.path().string() + "/bomb.zip";
    ASSERT_TRUE(test::writeZeroFilledZip(zip, {{"a.bin", 600000}, {"sub/b.bin", 600000}}));
    // The archive stays under 20000 bytes while its contents come to 1200000, so a check on the
    // archive's own size could not tell that it is too large.
    ASSERT_LT(std::filesystem::file_size(zip), 20000u);

    const std::string refused = folder.path().string() + "/refused/";
    std::filesystem::create_directories(refused);
    std::string error;
    // The total of 1200000 is one byte over the last argument here and equal to it in the accepted
    // call below, so the bound is inclusive. Each entry, at 600000, stays under the 1000000 passed
    // in both calls.
    EXPECT_FALSE(extractZipConfined(zip, refused, &error, 1000000, 1199999));
    EXPECT_EQ(error, "the archive would extract to 1200000 bytes, more than the 1199999 allowed");
    EXPECT_TRUE(std::filesystem::is_empty(refused));

    const std::string accepted = folder.path().string() + "/accepted/";
    std::filesystem::create_directories(accepted);
    EXPECT_TRUE(extractZipConfined(zip, accepted, &error, 1000000, 1200000)) << error;
    EXPECT_EQ(test::readFile(accepted + "a.bin"), std::string(600000, '\0'));
    EXPECT_EQ(test::readFile(accepted + "sub/b.bin"), std::string(600000, '\0'));
}

// A stored name that holds a NUL would read as the shorter name before it:
// "src/main.lua\0.txt" must not overwrite src/main.lua.
TEST(ConfinedUnzip, AnEntryNameHoldingANulIsRefused) {
    ScratchFolder folder;
    const std::string zip = folder.path().string() + "/nul.zip";
    // The writer stores C strings: a placeholder byte becomes the NUL after.
    ASSERT_TRUE(test::writeZip(zip, {{"src/main.lua#.txt", "evil"}}));
    std::string bytes;
    {
        std::ifstream in(zip, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int replaced = 0;
    // Each search starts again at the same offset, which is enough because the overwritten byte no
    // longer matches. "main.lua" is 8 characters long, so at + 8 is the placeholder itself, and
    // the archive keeps its length and offsets.
    for (std::size_t at = bytes.find("main.lua#"); at != std::string::npos; at = bytes.find("main.lua#", at)) {
        bytes[at + 8] = '\0';
        ++replaced;
    }
    ASSERT_EQ(replaced, 2);  // the local header and the central directory
    // The temporary stream closes at the end of this statement, so the patched bytes are written
    // out before the extraction opens the archive.
    std::ofstream(zip, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const std::string root = folder.path().string() + "/root/";
    const std::string kept = folder.write("root/src/main.lua", "good");
    std::string error;
    EXPECT_FALSE(extractZipConfined(zip, root, &error));
    EXPECT_EQ(error, "unsafe entry name: src/main.lua");
    EXPECT_EQ(test::readFile(kept), "good");
}

// Every entry lands whole whatever the other entries are called, names that
// look like an extraction's temporary files included.
TEST(ConfinedUnzip, NoEntryIsTakenForAnotherEntrysTemporaryFile) {
    const std::vector<std::vector<std::pair<std::string, std::string>>> archives = {
        {{"a.unzip-part", "the part"}, {"a", "the whole"}},
        {{"a", "the whole"}, {"a.unzip-part", "the part"}},
        {{"d/a.unzip-part", "the part"}, {"d/a", "the whole"}, {"d/a.unzip-part.unzip-part", "the part's part"}},
        {{".unzip-part-000000", "hidden"}, {"b", "beside it"}},
    };
    for (const auto& entries : archives) {
        ScratchFolder folder;
        const std::string zip = folder.path().string() + "/names.zip";
        ASSERT_TRUE(test::writeZip(zip, entries));
        const std::string root = folder.path().string() + "/root/";
        std::filesystem::create_directories(root);
        std::string error;
        ASSERT_TRUE(extractZipConfined(zip, root, &error)) << entries.front().first << ": " << error;
        // A leftover temporary file would raise this count above the number of entries; folders
        // such as d are not counted.
        size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        EXPECT_EQ(files, entries.size()) << entries.front().first;
        for (const auto& [name, content] : entries) {
            EXPECT_EQ(test::readFile(root + name), content) << name;
        }
    }
}

}  // namespace
}  // namespace stage2d::network
