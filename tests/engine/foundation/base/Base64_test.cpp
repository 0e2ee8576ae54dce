#include "foundation/base/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace stage2d {
namespace {

// Decodes and returns the bytes; null output becomes "<null>".
std::string decode(const std::string& text, int* length = nullptr) {
    unsigned char* out = nullptr;
    int n =
        base64Decode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()), &out);
    if (length) *length = n;
    if (out == nullptr) return "<null>";
    std::string result(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
    std::free(out);
    return result;
}

TEST(Base64, DecodeTable) {
    struct Case {
        std::string input;
        std::string bytes;
    } cases[] = {
        {"TWFu", "Man"},
        {"TW\nFu", "Man"},
        {" T W F u ", "Man"},
        {std::string("TW\0Fu", 5), "Man"},  // a NUL inside the length is skipped
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFuTW", "Man"},     // no padding: the pending digits are dropped
        {"TWFu=ZZZZ", "Man"},  // nothing after the first '=' is read
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.input), c.bytes) << c.input;
    }
}

TEST(Base64, LoneDigitBeforePaddingIsAnErrorWithNullBuffer) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int length = -1;
    std::string result = decode("T=", &length);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, "<null>");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(err, "base64Decode: encoding incomplete: at least 2 bits missing");
    EXPECT_EQ(out, "Base64Utils: error decoding");
}

TEST(Base64, EncodePadsAndCountsWithoutTheNul) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {std::string("\0\xff\x10", 3), "AP8Q"},
    };
    for (const Case& c : cases) {
        char* out = nullptr;
        int n = base64Encode(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                             static_cast<unsigned int>(c.bytes.size()), &out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(n, static_cast<int>(c.text.size()));
        EXPECT_EQ(std::string(out), c.text);
        EXPECT_EQ(decode(out), c.bytes);
        std::free(out);
    }
}

// An input whose encoding does not fit the int result cannot be encoded:
// the failure is reported as 0 with a null buffer, never as a length.
TEST(Base64, EncodeReportsFailureAsFailure) {
    static const unsigned char dummy = 0;
    char* out = reinterpret_cast<char*>(0x1);
    int n = base64Encode(&dummy, 0xFFFFFFFFu, &out);  // never read: refused up front
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace stage2d
