#include "network/ConfinedUnzip.h"
#include "NetworkTestSupport.h"
#include "ZipWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace stage2d::network {
namespace {

using test::ScratchFolder;

TEST(ConfinedUnzip, AnArchiveOverItsTotalBudgetIsRefusedBeforeAnythingIsWritten) {
    ScratchFolder folder;
    // Two entries of 600,000 bytes each from a few kilobytes of archive.
    const std::string zip = folder.path().string() + "/bomb.zip";
    ASSERT_TRUE(test::writeZeroFilledZip(zip, {{"a.bin", 600000}, {"sub/b.bin", 600000}}));
    ASSERT_LT(std::filesystem::file_size(zip), 20000u);

    const std::string refused = folder.path().string() + "/refused/";
    std::filesystem::create_directories(refused);
    std::string error;
    EXPECT_FALSE(extractZipConfined(zip, refused, &error, 1000000, 1199999));
    EXPECT_EQ(error, "the archive would extract to 1200000 bytes, more than the 1199999 allowed");
    EXPECT_TRUE(std::filesystem::is_empty(refused));

    const std::string accepted = folder.path().string() + "/accepted/";
    std::filesystem::create_directories(accepted);
    EXPECT_TRUE(extractZipConfined(zip, accepted, &error, 1000000, 1200000)) << error;
    EXPECT_EQ(test::readFile(accepted + "a.bin"), std::string(600000, '\0'));
    EXPECT_EQ(test::readFile(accepted + "sub/b.bin"), std::string(600000, '\0'));
}

}  // namespace
}  // namespace stage2d::network
