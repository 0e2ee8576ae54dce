/*
 * Checks ZipFile against archives built by the system's zip tool and compares the entries with the
 * bytes they were made from. The fixture writes the tree first and packs it second, so contents is
 * the reference for the later comparisons. Other tests narrow what may be read, through the entry
 * limit and the name filter, open archives that are missing or invalid, or corrupt archive bytes
 * in memory, where a read must give either the true content or a failure.
 */
#include "foundation/formats/ZipFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "engine/foundation/formats/FormatsTestSupport.h"
#include "foundation/base/ResizableBuffer.h"
#include "foundation/formats/FormatLimits.h"

namespace {

using formats_test::Bytes;
using stage2d::ZipFile;

// getFileData hands over a buffer that is released with free, so the default delete of unique_ptr
// would not match it.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Owned = std::unique_ptr<unsigned char, FreeDeleter>;

// Archives made by Debian's zip tool from a small tree: one compressed with
// the tool's default, one stored (-0).
class ZipArchives : public ::testing::Test {
protected:
    // The entries cover different cases: noise that deflate cannot shrink, 200000 bytes of words
    // that it can, a path with assets/ in the middle, an empty file and a file at the top level.
    void SetUp() override {
        contents = {
            {"assets/a.png", formats_test::randomBytes(3000, 1)},
            {"assets/sub/c.txt", formats_test::sampleContent(200000, 2)},
            {"res/assets/b.png", formats_test::randomBytes(100, 3)},
            {"empty.txt", Bytes{}},
            {"top.txt", formats_test::textBytes("the top level\n")},
        };
        for (const auto& [name, bytes] : contents) dir.write("tree/" + name, bytes);
        deflated = makeArchive("deflated.zip", "");
        stored = makeArchive("stored.zip", "-0");
    }

    std::string makeArchive(const std::string& name, const std::string& options) {
        // The cd makes the names in the archive relative to the tree, so they equal the keys of
        // contents. -r also adds the folders as entries, -X leaves out extra file attributes and
        // -0 stores without compressing. A shell and a zip program must be present.
        const std::string command = "cd '" + dir.file("tree") + "' && zip -q -r -X " + options + " '" + dir.file(name) +
                                    "' assets res empty.txt top.txt";
        // A fatal assertion cannot be used in a function that returns a value, so a failed command
        // is only recorded and the path is returned anyway.
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "zip failed: " << command;
        return dir.file(name);
    }

    // Copies the entry out and frees the buffer. ok tells whether there was a pointer, because an
    // empty file and a failure both give no bytes. size starts at -1, so a failure passes only
    // when getFileData itself sets it to 0.
    static Bytes entry(ZipFile& zip, const std::string& name, bool* ok) {
        ssize_t size = -1;
        Owned data(zip.getFileData(name, &size));
        *ok = data != nullptr;
        if (!data) {
            EXPECT_EQ(size, 0) << name;
            return {};
        }
        return Bytes(data.get(), data.get() + size);
    }

    formats_test::TempDir dir;
    std::map<std::string, Bytes> contents;
    std::string deflated;
    std::string stored;
};

TEST_F(ZipArchives, EntriesReadBackByteForByteFromFileAndMemory) {
    for (const std::string& path : {deflated, stored}) {
        // Declared before fromMemory, so these bytes outlive the ZipFile that was given their
        // address.
        const Bytes archive = stage2d::test::readBytes(path);
        std::unique_ptr<ZipFile> fromMemory(ZipFile::createWithBuffer(archive.data(), archive.size()));
        ASSERT_NE(fromMemory, nullptr) << path;
        ZipFile fromFile(path);
        for (ZipFile* zip : {&fromFile, fromMemory.get()}) {
            for (const auto& [name, bytes] : contents) {
                EXPECT_TRUE(zip->fileExists(name)) << name;
                bool ok = false;
                EXPECT_EQ(entry(*zip, name, &ok), bytes) << path << " " << name;
                EXPECT_TRUE(ok) << name;

                std::string text("stale");
                stage2d::ResizableBufferAdapter<std::string> buffer(&text);
                EXPECT_TRUE(zip->getFileData(name, &buffer)) << name;
                EXPECT_EQ(Bytes(text.begin(), text.end()), bytes) << name;
            }
            // Folders are entries of their own; unknown and empty names are not.
            EXPECT_TRUE(zip->fileExists("assets/"));
            bool ok = true;
            entry(*zip, "missing.txt", &ok);
            EXPECT_FALSE(ok);
            entry(*zip, "", &ok);
            EXPECT_FALSE(ok);
        }
    }
}

TEST_F(ZipArchives, EntriesBeyondTheEntryLimitAreRefused) {
    namespace formats = stage2d::formats;
    // The limit is not part of one ZipFile, so it is saved here and put back at the end. The
    // checks in between use EXPECT, which does not leave the test, so the last line is reached
    // even when one fails.
    const uint64_t previous = formats::maxInflatedEntrySize();
    const std::string largest = "assets/sub/c.txt";
    for (const std::string& path : {deflated, stored}) {
        ZipFile zip(path);
        // The limit is inclusive: 200000 lets the entry of 200000 bytes through and 199999 refuses
        // it. It changes while the archive is open, so it has to take effect when an entry is
        // read.
        for (const uint64_t limit : {uint64_t(contents[largest].size()), uint64_t(contents[largest].size() - 1)}) {
            formats::setMaxInflatedEntrySize(limit);
            const bool allowed = limit >= contents[largest].size();
            bool ok = !allowed;
            EXPECT_EQ(entry(zip, largest, &ok), allowed ? contents[largest] : Bytes{}) << path << " " << limit;
            EXPECT_EQ(ok, allowed) << path << " " << limit;
            EXPECT_EQ(entry(zip, "top.txt", &ok), contents["top.txt"]) << "smaller entries still read";
        }
    }
    formats::setMaxInflatedEntrySize(previous);
}

TEST_F(ZipArchives, FilterKeepsOnlyNamesBeginningWithIt) {
    ZipFile zip(deflated, "assets/");
    struct Case {
        const char* name;
        bool listed;
    } cases[] = {{"assets/a.png", true}, {"assets/sub/c.txt", true}, {"res/assets/b.png", false}, {"top.txt", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(zip.fileExists(c.name), c.listed) << c.name;
        ssize_t size = 0;
        Owned data(zip.getFileData(c.name, &size));
        EXPECT_EQ(data != nullptr, c.listed) << c.name;
    }
    // The walk ignores the filter and visits every entry once.
    std::set<std::string> walked;
    for (std::string name = zip.getFirstFilename(); !name.empty(); name = zip.getNextFilename()) {
        EXPECT_TRUE(walked.insert(name).second) << name;
    }
    // The walk also meets folder entries, so this asks whether every file was seen, not whether
    // the two sets are equal.
    for (const auto& [name, bytes] : contents) EXPECT_TRUE(walked.count(name)) << name;

    EXPECT_TRUE(zip.setFilter(""));
    EXPECT_TRUE(zip.fileExists("top.txt"));
}

TEST(ZipFile, MissingOrInvalidArchivesFailEveryLookUp) {
    // No entries: a one-byte stub, then the end-of-directory record (minizip
    // does not find that record at offset 0).
    const unsigned char emptyArchive[23] = {'#', 'P', 'K', 5, 6};
    const Bytes garbage = formats_test::randomBytes(500, 4);
    EXPECT_EQ(ZipFile::createWithBuffer(nullptr, 10), nullptr);
    EXPECT_EQ(ZipFile::createWithBuffer(emptyArchive, 0), nullptr);
    EXPECT_EQ(ZipFile::createWithBuffer(garbage.data(), garbage.size()), nullptr);

    std::unique_ptr<ZipFile> empty(ZipFile::createWithBuffer(emptyArchive, sizeof emptyArchive));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getFirstFilename(), "");
    EXPECT_EQ(empty->getNextFilename(), "");

    formats_test::TempDir dir;
    // A constructor cannot return null as createWithBuffer does, so a missing file shows only in
    // the calls that follow.
    ZipFile missing(dir.file("missing.zip"));
    EXPECT_FALSE(missing.setFilter(""));
    EXPECT_FALSE(missing.fileExists("a"));
    EXPECT_EQ(missing.getFirstFilename(), "");
    ssize_t size = 7;
    EXPECT_EQ(missing.getFileData("a", &size), nullptr);
    EXPECT_EQ(size, 0);
}

// Offsets of the first central-directory record of an archive.
size_t centralRecord(const Bytes& archive, const std::string& name) {
    for (size_t i = 0; i + 46 < archive.size(); ++i) {
        if (std::memcmp(archive.data() + i, "PK\x01\x02", 4) == 0) {
            // The name length is a 16-bit little-endian field at offset 28, and the name follows
            // the 46 fixed bytes of the record. The loop bound keeps that fixed part inside the
            // archive.
            const size_t nameLength = archive[i + 28] | (archive[i + 29] << 8);
            if (std::string(archive.begin() + long(i) + 46, archive.begin() + long(i + 46 + nameLength)) == name)
                return i;
        }
    }
    ADD_FAILURE() << "no record for " << name;
    return 0;
}

// Zip fields are little-endian, so 0x01020304 is written as 04 03 02 01.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (unsigned char)(v >> (8 * i));
}
uint32_t get32(const Bytes& b, size_t at) {
    // The top byte is cast because a value from 0x80 up, shifted by 24, does not fit in the int it
    // would be promoted to.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST_F(ZipArchives, EntriesWhoseSizesOrChecksumLieAreRefused) {
    // Before, the read's byte count and the check on closing were ignored: the
    // caller got the recorded size with uninitialised bytes in it.
    constexpr size_t kCrc = 16, kCompressed = 20, kUncompressed = 24;
    struct Case {
        const char* what;
        const std::string* archive;
        size_t field;
        int64_t delta;      // added to the field
        uint32_t absolute;  // or, when delta is 0, the new value
    } cases[] = {
        {"stored, uncompressed size larger", &stored, kUncompressed, 10, 0},
        {"stored, uncompressed size smaller", &stored, kUncompressed, -10, 0},
        {"stored, both sizes larger", &stored, kUncompressed, 0, 0},  // see below
        {"stored, uncompressed size 4 GiB", &stored, kUncompressed, 0, 0xFFFFFFF0u},
        {"deflated, uncompressed size larger", &deflated, kUncompressed, 1000, 0},
        {"deflated, uncompressed size gigabytes", &deflated, kUncompressed, 0, 0xC0000000u},
        {"deflated, compressed size beyond the archive", &deflated, kCompressed, 0, 0xFFFFFF00u},
        {"deflated, checksum", &deflated, kCrc, 1, 0},
    };
    const std::string name = "assets/sub/c.txt";
    for (const auto& c : cases) {
        Bytes archive = stage2d::test::readBytes(*c.archive);
        const size_t record = centralRecord(archive, name);
        // This row has delta and absolute both 0, so it must be caught before the last branch,
        // which would write a size of 0. Both sizes grow by 64, to 200064 for the stored entry, so
        // they still agree and comparing them reveals nothing.
        if (std::string(c.what) == "stored, both sizes larger") {
            put32(archive, record + kCompressed, get32(archive, record + kCompressed) + 64);
            put32(archive, record + kUncompressed, get32(archive, record + kUncompressed) + 64);
        } else if (c.delta != 0) {
            // The sum is formed in 64 bits and then cut to 32, so -10 works, and a checksum of
            // 0xFFFFFFFF would wrap to 0, which still differs.
            put32(archive, record + c.field, uint32_t(int64_t(get32(archive, record + c.field)) + c.delta));
        } else {
            put32(archive, record + c.field, c.absolute);
        }
        std::unique_ptr<ZipFile> zip(ZipFile::createWithBuffer(archive.data(), archive.size()));
        ASSERT_NE(zip, nullptr) << c.what;
        ASSERT_TRUE(zip->fileExists(name)) << c.what;
        bool ok = true;
        entry(*zip, name, &ok);
        EXPECT_FALSE(ok) << c.what;

        std::string text;
        stage2d::ResizableBufferAdapter<std::string> buffer(&text);
        EXPECT_FALSE(zip->getFileData(name, &buffer)) << c.what;
        EXPECT_TRUE(text.empty()) << c.what;

        // The other entries are unaffected.
        EXPECT_EQ(entry(*zip, "top.txt", &ok), contents["top.txt"]) << c.what;
    }
}

TEST_F(ZipArchives, MutatedArchivesFailCleanlyOrGiveTheTrueContent) {
    std::mt19937 random(7);
    const Bytes seeds[] = {stage2d::test::readBytes(deflated), stage2d::test::readBytes(stored)};
    int opened = 0, read = 0;
    for (int i = 0; i < 1500; ++i) {
        Bytes archive = formats_test::mutate(seeds[i % 2], random);
        // Aim some mutations at the directory at the end, where the sizes live.
        if (i % 3 == 0 && archive.size() > 400) {
            // The size check above keeps this subtraction from wrapping; at is one of the last 400
            // bytes.
            const size_t at = archive.size() - 1 - random() % 400;
            archive[at] = (unsigned char)random();
        }
        std::unique_ptr<ZipFile> zip(ZipFile::createWithBuffer(archive.data(), archive.size()));
        if (!zip) continue;
        ++opened;
        // Walking the damaged directory has to come to an end; the names are not used.
        for (std::string name = zip->getFirstFilename(); !name.empty(); name = zip->getNextFilename()) {}
        for (const auto& [name, bytes] : contents) {
            bool ok = false;
            const Bytes got = entry(*zip, name, &ok);
            if (ok) {
                ++read;
                ASSERT_EQ(got, bytes) << "mutation " << i << " " << name;
            }
        }
    }
    // Without these counts the test would also pass if every mutated archive were rejected or
    // every read failed.
    EXPECT_GT(opened, 100);
    EXPECT_GT(read, 100);
}

}  // namespace
