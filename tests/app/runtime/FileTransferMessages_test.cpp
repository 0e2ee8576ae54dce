// The file push's two messages on the wire: the bytes the tool and the player
// exchange, and how incomplete or out-of-range input parses.

#include <gtest/gtest.h>

#include <string>

#include "FileTransfer.pb.h"

namespace {

// Pins the wire format of the file push's header and result messages by comparing them with bytes
// written out by hand. The helper builds those strings from integers, so zero bytes and values
// above 0x7F can be listed directly. One test encodes, one parses hand-made input, and the last
// checks which enum numbers are accepted.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out.push_back(static_cast<char>(value));
    return out;
}

TEST(FileTransferMessages, HeaderAndResultEncodeTheirPresentFieldsInNumberOrder) {
    runtime::FileSendProtos header;
    header.set_compress_type(runtime::FileSendProtos::COMPRESS_NONE);  // set out of order on purpose
    header.set_content_size(5);
    header.set_part_count(1);
    header.set_part_number(1);
    header.set_file_name("src/a.lua");
    EXPECT_TRUE(header.IsInitialized());
    // Each tag is the field number times 8 plus the wire type: 0x0A is field 1 with a length, 0x10
    // is field 2 as a varint. The closing 0x28, 0x00 shows that a field set to zero is still sent.
    // The size is 2 + 9 + 8 = 19.
    EXPECT_EQ(header.SerializeAsString(),
              bytes({0x0A, 9}) + "src/a.lua" + bytes({0x10, 0x01, 0x18, 0x01, 0x20, 0x05, 0x28, 0x00}));
    EXPECT_EQ(header.ByteSizeLong(), 19u);

    runtime::FileSendComplete result;
    result.set_file_name("src/a.lua");
    result.set_result(runtime::FileSendComplete::OPEN_ERROR);
    result.set_error_code(13);
    EXPECT_EQ(result.SerializeAsString(), bytes({0x0A, 9}) + "src/a.lua" + bytes({0x10, 0x03, 0x18, 0x0D}));

    // A negative int32 goes out as ten bytes, sign-extended.
    result.set_error_code(-3);
    // Varints carry seven bits per byte, lowest first: -3 as 64 bits gives 0xFD, eight times 0xFF,
    // then 0x01 for the top bit.
    EXPECT_EQ(result.SerializeAsString(),
              bytes({0x0A, 9}) + "src/a.lua" +
                  bytes({0x10, 0x03, 0x18, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
}

TEST(FileTransferMessages, ParsingKeepsWhatItReadAndReportsMissingOrInvalidFields) {
    struct Case {
        const char* what;
        std::string wire;
        bool complete;
        int partNumber;
        bool hasCompressType;
        uint64_t modifiedTime;
    };
    const std::string name = bytes({0x0A, 1}) + "a";
    // 0x96, 0x01 decodes to 22 + 128 = 150. In the last case 0x78 is the unknown field 15, and
    // 0x32 is field 6 marked as length-delimited instead of varint, so modified_time stays 0.
    const Case cases[] = {
        {"fields 1 to 5 with a zero varint, then field 6",
         name + bytes({0x10, 2, 0x18, 3, 0x20, 0, 0x28, 0, 0x30, 0x96, 0x01}), true, 2, true, 150},
        {"compress type 7 is dropped", name + bytes({0x10, 1, 0x18, 1, 0x20, 0, 0x28, 7}), false, 1, false, 0},
        {"fields 1 to 4 only", name + bytes({0x10, 1, 0x18, 1, 0x20, 0}), false, 1, false, 0},
        {"an unknown field and a wrong wire type are skipped",
         name + bytes({0x10, 1, 0x18, 1, 0x20, 0, 0x28, 1, 0x78, 5, 0x32, 1, 'x'}), true, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runtime::FileSendProtos header;
        // Parsing returns false when a required field is missing, yet the fields already read stay
        // set, so the checks below hold for incomplete input too.
        EXPECT_EQ(header.ParseFromString(c.wire), c.complete);
        EXPECT_EQ(header.file_name(), "a");
        EXPECT_EQ(header.part_number(), c.partNumber);
        EXPECT_TRUE(header.has_content_size());
        EXPECT_EQ(header.has_compress_type(), c.hasCompressType);
        EXPECT_EQ(header.modified_time(), c.modifiedTime);
        EXPECT_EQ(header.IsInitialized(), c.complete);
    }
}

TEST(FileTransferMessages, EnumValidityFollowsTheListedValues) {
    EXPECT_TRUE(runtime::FileSendProtos_CompressType_IsValid(1));
    EXPECT_FALSE(runtime::FileSendProtos_CompressType_IsValid(2));
    EXPECT_TRUE(runtime::FileSendProtos_VerifyMode_IsValid(2));
    EXPECT_FALSE(runtime::FileSendProtos_VerifyMode_IsValid(3));
    EXPECT_TRUE(runtime::FileSendComplete_RESULTTYPE_IsValid(4));
    EXPECT_FALSE(runtime::FileSendComplete_RESULTTYPE_IsValid(5));
    EXPECT_EQ(runtime::FileSendProtos().GetTypeName(), "runtime.FileSendProtos");
    EXPECT_EQ(runtime::FileSendComplete().GetTypeName(), "runtime.FileSendComplete");
}

}  // namespace
