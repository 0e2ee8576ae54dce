/*
 * Checks the shared set of file calls that setFileAccess installs and fileAccess hands out.
 * Members left null fall back to plain behaviour, so the result can be called even with nothing
 * installed. Since the set outlives a test, the fixture empties it before and after each one.
 */
#include "foundation/base/FileAccess.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// Takes the length from getSize instead of looking for a NUL, so "x\0y" comes back as three
// characters.
std::string text(const Data& data) {
    return std::string(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
}

class FileAccessTest : public ::testing::Test {
protected:
    // A suite that links the file system layer starts with its calls installed.
    void SetUp() override { setFileAccess({}); }
    void TearDown() override { setFileAccess({}); }
    test::ScratchFolder scratch;
};

TEST_F(FileAccessTest, WithNothingInstalledPathsAreReadAsGiven) {
    // The explicit length 3 keeps the NUL and the 'y'; without it the string would end after 'x'.
    const std::string file = scratch.write("a.txt", std::string("x\0y", 3));
    const FileAccess plain = fileAccess();
    EXPECT_EQ(text(plain.readData(file)), std::string("x\0y", 3));
    EXPECT_EQ(plain.readData(scratch.file("missing")).getSize(), 0);
    EXPECT_EQ(plain.readData(scratch.path().string()).getSize(), 0) << "a folder reads as nothing";
    EXPECT_EQ(plain.readData(scratch.write("empty", "")).getSize(), 0);
    EXPECT_TRUE(plain.exists(file));
    EXPECT_FALSE(plain.exists(scratch.file("missing")));
    EXPECT_FALSE(plain.exists(""));
    EXPECT_EQ(plain.fopenPath("some/name"), "some/name");
    // Property lists are the file system layer's format: none without it.
    EXPECT_TRUE(plain.readValueMap(file).empty());
    EXPECT_TRUE(plain.readValueVector(file).empty());
    // Besides answering false, the refused write must leave no file behind.
    EXPECT_FALSE(plain.writeValueMap(ValueMap{{"k", Value(1)}}, scratch.file("out.plist")));
    EXPECT_FALSE(plain.exists(scratch.file("out.plist")));
}

TEST_F(FileAccessTest, InstalledCallsAnswerAndMissingOnesStayPlain) {
    FileAccess installed;
    // Only exists and readValueMap are set, so readData below has to come from the plain
    // behaviour.
    installed.exists = [](const std::string& name) { return name == "virtual"; };
    installed.readValueMap = [](const std::string&) { return ValueMap{{"from", Value("layer")}}; };
    setFileAccess(installed);

    const FileAccess now = fileAccess();
    EXPECT_TRUE(now.exists("virtual"));
    EXPECT_FALSE(now.exists(scratch.path().string())) << "the installed call answers, not the plain one";
    EXPECT_EQ(now.readValueMap("x").at("from").asString(), "layer");
    // Members left null keep the plain behaviour.
    EXPECT_EQ(text(now.readData(scratch.write("b", "bytes"))), "bytes");

    // An empty set replaces the earlier one rather than merging with it, so both installed calls
    // are gone.
    setFileAccess({});
    EXPECT_TRUE(fileAccess().exists(scratch.path().string()));
    EXPECT_TRUE(fileAccess().readValueMap("x").empty());
}

}  // namespace
}  // namespace stage2d
