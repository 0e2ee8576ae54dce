/*
 * Drives the ZipUtils decoders with CCZ containers, zlib and gzip streams and files that the
 * helpers build, then compares the results with the source bytes. The wrappers inflateCCZ and
 * inflate also check the failure contract: the output pointer starts as a junk value and has to
 * come back null. The CCZ key and the entry size limit are state shared across calls, so a
 * container has to be scrambled and unpacked under the same key, and a changed limit has to be put
 * back. The two fuzz tests feed damaged input through the same calls and compare with zlib or with
 * size bounds.
 */
#include "foundation/formats/ZipUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "engine/foundation/formats/FormatsTestSupport.h"
#include "foundation/formats/FormatLimits.h"

namespace {

using formats_test::Bytes;
using stage2d::ZipUtils;

// The decoders hand back raw buffers that are released with std::free, so the default delete of
// unique_ptr would not match. A null pointer never reaches the deleter.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Owned = std::unique_ptr<unsigned char, FreeDeleter>;

void putBigEndian16(Bytes& b, size_t at, unsigned v) {
    b[at] = (unsigned char)(v >> 8);
    b[at + 1] = (unsigned char)v;
}
// Highest byte first: for 5000, or 0x00001388, the shifts 24, 16, 8 and 0 store 00 00 13 88.
void putBigEndian32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (unsigned char)(v >> (24 - 8 * i));
}

// A CCZ container around a zlib stream of `content`.
Bytes makeCCZ(const Bytes& content, char form = '!', unsigned version = 2, unsigned compression = 0,
              int64_t claimedLength = -1) {
    // The header takes 16 bytes: signature and form in 0 to 3, compression in 4 and 5, version in
    // 6 and 7, zeros in 8 to 11 and the unpacked length in 12 to 15. The zlib stream starts at
    // byte 16.
    Bytes out(16, 0);
    out[0] = 'C';
    out[1] = 'C';
    out[2] = 'Z';
    out[3] = (unsigned char)form;
    putBigEndian16(out, 4, compression);
    putBigEndian16(out, 6, version);
    // The claim is a signed 64-bit value so that a negative number can mean "use the real size"
    // while every 32-bit length, 0xFFFFFFFF included, can still be claimed.
    putBigEndian32(out, 12, claimedLength < 0 ? uint32_t(content.size()) : uint32_t(claimedLength));
    const Bytes payload = formats_test::deflateBytes(content);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Scrambles a plain container into the protected form (the operation is its own inverse).
Bytes protect(Bytes ccz) {
    // Scrambling starts at byte 12, so the form, compression and version stay readable while the
    // length field and the stream are hidden. It uses the key in force at this moment, and
    // inflating has to happen under that same key.
    ccz[3] = 'p';
    // Only whole words are scrambled, and up to three bytes at the end stay as they are. A 30-byte
    // container has (30 - 12) / 4 = 4 words, which leaves its last two bytes plain.
    const size_t words = (ccz.size() - 12) / 4;
    // The copy gives the decoder properly aligned words to change in place, which the byte vector
    // at offset 12 is not typed for.
    std::vector<unsigned int> body(words);
    std::memcpy(body.data(), ccz.data() + 12, words * 4);
    ZipUtils::decodeProtectedCCZ(body.data(), ssize_t(words));
    std::memcpy(ccz.data() + 12, body.data(), words * 4);
    return ccz;
}

// Returns the decoder's own result. `content` is written only on success, so after a failure the
// caller's vector is still what it was before the call.
int inflateCCZ(const Bytes& ccz, Bytes* content) {
    unsigned char* out = reinterpret_cast<unsigned char*>(0x1);  // must be overwritten
    const int n = ZipUtils::inflateCCZBuffer(ccz.data(), ssize_t(ccz.size()), &out);
    Owned owned(out);
    if (n < 0) {
        EXPECT_EQ(out, nullptr);
    } else {
        content->assign(out, out + n);
    }
    return n;
}

// The length is passed apart from the text because the checks have to respect it: a CCZ needs its
// full 16 header bytes, while two bytes are enough to recognise gzip. Null is rejected even with a
// length that would otherwise do.
TEST(ZipUtils, RecognisesContainersByTheirFirstBytes) {
    struct Case {
        const char* bytes;
        ssize_t length;
        bool ccz;
        bool gzip;
    } cases[] = {
        {"CCZ!...........", 15, false, false},  // one byte short of a header
        {"CCZ!............", 16, true, false},  {"CCZp............", 16, true, false},
        {"CCZx............", 16, false, false}, {"CCz!............", 16, false, false},
        {"\x1f\x8b", 2, false, true},           {"\x1f", 1, false, false},
        {"\x1f\x8c", 2, false, false},
    };
    for (const auto& c : cases) {
        const auto* p = reinterpret_cast<const unsigned char*>(c.bytes);
        EXPECT_EQ(ZipUtils::isCCZBuffer(p, c.length), c.ccz) << c.bytes;
        EXPECT_EQ(ZipUtils::isGZipBuffer(p, c.length), c.gzip) << c.bytes;
    }
    EXPECT_FALSE(ZipUtils::isCCZBuffer(nullptr, 16));
    EXPECT_FALSE(ZipUtils::isGZipBuffer(nullptr, 2));
}

// The accepted versions depend on the form: the plain form takes 0 and 2 but not 3, the protected
// form takes 0 but not 1. Each failing case differs from a working container in one respect, so
// the result can be traced to that rule.
TEST(ZipUtils, CCZHeaderRulesDecideWhatUnpacks) {
    const Bytes content = formats_test::sampleContent(5000, 1);
    const Bytes whole = makeCCZ(content);
    struct Case {
        const char* what;
        Bytes ccz;
        int expected;
    } cases[] = {
        {"plain version 0", makeCCZ(content, '!', 0), 5000},
        {"plain version 2", makeCCZ(content, '!', 2), 5000},
        {"plain version 3", makeCCZ(content, '!', 3), -1},
        {"compression type 1", makeCCZ(content, '!', 0, 1), -1},
        {"protected version 0", protect(makeCCZ(content, '!', 0)), 5000},
        {"protected version 1", protect(makeCCZ(content, '!', 1)), -1},
        {"unknown form", makeCCZ(content, '?', 0), -1},
        {"header only", Bytes(whole.begin(), whole.begin() + 16), -1},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_EQ(inflateCCZ(c.ccz, &out), c.expected) << c.what;
        // A failed unpack leaves `out` empty, so the bytes are compared only where success is
        // expected.
        if (c.expected > 0) {
            EXPECT_EQ(out, content) << c.what;
        }
    }
}

TEST(ZipUtils, CCZWhoseHeaderLiesAboutTheLengthFails) {
    // Shorter content than the header claims used to come back with the claimed
    // length, the tail uninitialised; longer content never fitted.
    const Bytes content = formats_test::sampleContent(1000, 2);
    struct Case {
        uint32_t claimed;
        int expected;
    } cases[] = {
        {1000, 1000},     {1001, -1},       {999, -1},
        {0, -1},          {0x7FFFFFFF, -1},  // gigabytes from a few hundred bytes: refused before allocating
        {0xFFFFFFFF, -1},
    };
    for (const auto& c : cases) {
        Bytes out;
        // The unsigned claim widens to int64_t without changing its value, so 0xFFFFFFFF arrives
        // as 4294967295 and is not mistaken for the default of -1.
        EXPECT_EQ(inflateCCZ(makeCCZ(content, '!', 2, 0, c.claimed), &out), c.expected) << c.claimed;
    }
    // Zero is a valid length when the stream really holds nothing. This result of 0 is a success,
    // unlike the claim of 0 over 1000 bytes above, which gives -1.
    Bytes empty;
    EXPECT_EQ(inflateCCZ(makeCCZ(Bytes{}), &empty), 0);
}

TEST(ZipUtils, ProtectedCCZIsReadFromAnUnalignedConstBufferWithoutTouchingIt) {
    // The key has to be set before protect() runs, since that call scrambles with it. It also
    // stays set after this test ends.
    ZipUtils::setCCZKey(0x12345678, 0x9abcdef0, 0x0badf00d, 0xfeedface);
    const Bytes content = formats_test::sampleContent(300000, 3);  // body beyond 512 words
    const Bytes ccz = protect(makeCCZ(content, '!', 0));
    // One byte in front moves the container to an odd address, so a decoder that read it directly
    // as 32-bit words would make misaligned accesses.
    Bytes shifted(1, 0);
    shifted.insert(shifted.end(), ccz.begin(), ccz.end());
    const Bytes before = shifted;

    unsigned char* out = nullptr;
    const int n = ZipUtils::inflateCCZBuffer(shifted.data() + 1, ssize_t(ccz.size()), &out);
    Owned owned(out);
    // This has to stop the test on a mismatch, because the comparison below reads content.size()
    // bytes from `out`.
    ASSERT_EQ(n, int(content.size()));
    EXPECT_EQ(0, std::memcmp(out, content.data(), content.size()));
    EXPECT_EQ(shifted, before);

    // Under another key the length or the stream is garbage.
    ZipUtils::setCCZKeyPart(2, 0x0badf00e);
    Bytes wrong;
    EXPECT_EQ(inflateCCZ(ccz, &wrong), -1);
}

// Independent XXTEA decryption (Corrected Block TEA), to check the key table.
void xxteaDecrypt(uint32_t* v, int n, const uint32_t k[4]) {
    const uint32_t delta = 0x9e3779b9;
    int rounds = 6 + 52 / n;
    uint32_t sum = uint32_t(rounds) * delta;
    // The words form a ring: the right neighbour of the last word is v[0], so that is the first
    // `y`.
    uint32_t y = v[0], z;
    do {
        const uint32_t e = (sum >> 2) & 3;
        int p;
        for (p = n - 1; p > 0; --p) {
            // Going from the end to the front, the left neighbour `z` is still encrypted for this
            // round while the right neighbour `y` has just been decrypted. Walking the other way
            // would mix in the wrong values.
            z = v[p - 1];
            y = v[p] -= (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
        }
        // Word 0 takes the last word as its left neighbour, already decrypted in this round. The
        // loop has left `p` at 0, which the key index below relies on.
        z = v[n - 1];
        y = v[0] -= (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
        sum -= delta;
    } while (--rounds);
}

// Scrambling zeros reveals the key table: words 0..511 densely, then every 64th word.
std::vector<uint32_t> revealKeyTable() {
    // The size leaves room for all 512 sparse words: the last one is at 512 + 64 * 511 = 33216,
    // within the 33280 words.
    std::vector<unsigned int> zeros(512 + 64 * 512, 0);
    ZipUtils::decodeProtectedCCZ(zeros.data(), ssize_t(zeros.size()));
    std::vector<uint32_t> table(1024);
    for (int i = 0; i < 512; ++i) table[i] = zeros[i];
    for (int i = 0; i < 512; ++i) table[512 + i] = zeros[512 + 64 * i];
    return table;
}

// Compares each table only with the one before it, so the test does not depend on the keys that
// earlier tests have set. It also shows that the second table builds on the first and not on its
// key alone, which makes the order of key changes matter.
TEST(ZipUtils, KeyTableIsTheXXTEAEncryptionOfThePreviousTable) {
    const uint32_t first[4] = {1, 2, 3, 4};
    const uint32_t second[4] = {1, 2, 3, 5};
    ZipUtils::setCCZKey(first[0], first[1], first[2], first[3]);
    const auto tableOne = revealKeyTable();
    // If the table were encrypted again on each use, this second reading would already differ.
    EXPECT_EQ(revealKeyTable(), tableOne);  // reused while the key stays

    ZipUtils::setCCZKeyPart(3, second[3]);
    auto tableTwo = revealKeyTable();
    EXPECT_NE(tableTwo, tableOne);
    // Undoing one encryption under the new key has to give back the whole previous table.
    // `tableTwo` is overwritten here, so the inequality has to be checked first.
    xxteaDecrypt(tableTwo.data(), 1024, second);
    EXPECT_EQ(tableTwo, tableOne);

    // Words between the sparse ones are left alone, and applying twice restores.
    std::vector<unsigned int> words(700);
    // The multiplier is odd, so the products stay distinct when cut to 32 bits, and a word moved
    // or copied to the wrong place would show.
    for (size_t i = 0; i < words.size(); ++i) words[i] = unsigned(i * 2654435761u);
    const auto original = words;
    ZipUtils::decodeProtectedCCZ(words.data(), ssize_t(words.size()));
    // Past word 511 only 512, 576 and 640 are touched in a buffer of 700 words, so 513 has to be
    // unchanged and 576 changed.
    EXPECT_EQ(words[513], original[513]);
    EXPECT_NE(words[576], original[576]);
    ZipUtils::decodeProtectedCCZ(words.data(), ssize_t(words.size()));
    EXPECT_EQ(words, original);
}

// Here 0 is the failure result and has to come with a null buffer, where the CCZ and gzip file
// calls return -1. A hint of zero or more selects the call that takes one.
ssize_t inflate(const Bytes& in, Bytes* out, ssize_t hint = -1) {
    unsigned char* buffer = reinterpret_cast<unsigned char*>(0x1);
    const ssize_t n = hint < 0 ? ZipUtils::inflateMemory(in.data(), ssize_t(in.size()), &buffer)
                               : ZipUtils::inflateMemoryWithHint(in.data(), ssize_t(in.size()), &buffer, hint);
    Owned owned(buffer);
    if (n == 0) {
        EXPECT_EQ(buffer, nullptr);
    } else {
        out->assign(buffer, buffer + n);
    }
    return n;
}

// Window bits of 15 give a zlib wrapper and 31 (15 + 16) a gzip one, and the decoder has to tell
// them apart by itself. The hint is only a starting size: with a hint of 1 all 786449 bytes still
// come out.
TEST(ZipUtils, InflateMemoryUnpacksZlibAndGzipStreamsOfAnySize) {
    const Bytes small = formats_test::sampleContent(100, 4);
    const Bytes large = formats_test::sampleContent(3 * 262144 + 17, 5);  // needs 256 -> 512 KiB -> 1 MiB
    struct Case {
        const char* what;
        const Bytes& content;
        int windowBits;
        ssize_t hint;
    } cases[] = {
        {"zlib, small", small, 15, -1},   {"gzip, small", small, 31, -1},
        {"zlib, large", large, 15, -1},   {"gzip, large", large, 31, -1},
        {"hint 1", large, 15, 1},         {"hint 0", small, 15, 0},
        {"negative hint", small, 31, -5}, {"exact hint", large, 15, ssize_t(large.size())},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_EQ(inflate(formats_test::deflateBytes(c.content, c.windowBits), &out, c.hint), ssize_t(c.content.size()))
            << c.what;
        EXPECT_EQ(out, c.content) << c.what;
    }
}

TEST(ZipUtils, InflateMemoryFailsWithZeroAndNullOnBadStreams) {
    const Bytes stream = formats_test::deflateBytes(formats_test::sampleContent(400000, 6));
    Bytes corrupt = stream;
    // XOR with a nonzero value is sure to change the byte, whatever the compressor put there.
    corrupt[corrupt.size() / 2] ^= 0x55;
    Bytes badChecksum = stream;
    // The last byte belongs to the Adler-32 checksum. All the content before it inflates
    // correctly, yet the call still has to give up the whole result.
    badChecksum.back() ^= 1;
    const Bytes cases[] = {
        Bytes(stream.begin(), stream.begin() + long(stream.size() / 2)),  // truncated
        Bytes(stream.begin(), stream.end() - 1),                          // truncated in the checksum
        corrupt,
        badChecksum,
        formats_test::textBytes("not a stream at all"),
        Bytes{0x78},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_EQ(inflate(c, &out), 0) << c.size();
    }
    // Null input and zero length give the same answer as a bad stream, so callers have one failure
    // to handle.
    unsigned char* out = reinterpret_cast<unsigned char*>(0x1);
    EXPECT_EQ(ZipUtils::inflateMemory(nullptr, 10, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ZipUtils::inflateMemory(stream.data(), 0, &out), 0);
    EXPECT_EQ(out, nullptr);
}

// A reader that needs a known size inflates only that much: the rest of the
// stream is neither inflated nor needed whole, and `more` tells it was there.
TEST(ZipUtils, InflateIntoFillsAtMostItsCapacity) {
    const Bytes content = formats_test::sampleContent(100000, 7);
    for (const int windowBits : {15, 31}) {
        const Bytes stream = formats_test::deflateBytes(content, windowBits);
        // Half the stream is plenty for a prefix of 1000 bytes but not for all 100000, so the same
        // input serves as both a success and a failure below.
        const Bytes cut(stream.begin(), stream.begin() + long(stream.size() / 2));
        Bytes badChecksum = stream;
        badChecksum.back() ^= 1;
        // The last case is the subtle one: the content fits the capacity exactly, but the stream's
        // end does not verify. The bytes are still returned, and `more` stays true because the end
        // was not reached cleanly. A stream that runs out before the capacity is filled gives -1
        // and false.
        const struct Case {
            const char* what;
            const Bytes& input;
            size_t capacity;
            ssize_t result;
            bool more;
        } cases[] = {
            {"the whole stream", stream, content.size(), ssize_t(content.size()), false},
            {"room to spare", stream, content.size() + 10, ssize_t(content.size()), false},
            {"a prefix", stream, 1000, 1000, true},
            {"nothing", stream, 0, 0, true},
            {"a prefix of a cut stream", cut, 1000, 1000, true},
            {"a cut stream, whole", cut, content.size(), -1, false},
            {"a bad checksum past the content", badChecksum, content.size(), ssize_t(content.size()), true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", window bits " << windowBits);
            // One extra byte behind the capacity acts as a guard, and it keeps the buffer from
            // being empty when the capacity is 0.
            Bytes out(c.capacity + 1, 0xEE);
            // Starts as the opposite of the expected value, so a call that forgets to write it
            // fails in either direction.
            bool more = !c.more;
            ASSERT_EQ(ZipUtils::inflateInto(c.input.data(), ssize_t(c.input.size()), out.data(), c.capacity, &more),
                      c.result);
            EXPECT_EQ(more, c.more);
            if (c.result >= 0) {
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.result, content.begin()));
                EXPECT_EQ(out[c.capacity], 0xEE);  // nothing past the capacity
            }
        }
    }
    // Starts true so that the final check shows it cleared on failure.
    bool more = true;
    unsigned char out[8];
    const Bytes text = formats_test::textBytes("not a stream at all");
    EXPECT_EQ(ZipUtils::inflateInto(text.data(), ssize_t(text.size()), out, sizeof out, &more), -1);
    EXPECT_EQ(ZipUtils::inflateInto(nullptr, 10, out, sizeof out, &more), -1);
    EXPECT_FALSE(more);
}

TEST(ZipUtils, GzipFilesUnpackInGrowingChunks) {
    formats_test::TempDir dir;
    const Bytes exact = formats_test::sampleContent(524288, 7);  // one full chunk, then an empty read
    const Bytes larger = formats_test::sampleContent(524288 + 1048576 + 5, 8);
    const Bytes plain = formats_test::textBytes("plain text passes through");
    struct Case {
        std::string path;
        const Bytes& content;
    } cases[] = {
        {dir.write("exact.gz", formats_test::deflateBytes(exact, 31)), exact},
        {dir.write("larger.gz", formats_test::deflateBytes(larger, 31)), larger},
        {dir.write("plain.txt", plain), plain},
    };
    for (const auto& c : cases) {
        unsigned char* out = nullptr;
        const int n = ZipUtils::inflateGZipFile(c.path.c_str(), &out);
        Owned owned(out);
        // Has to stop the test on a mismatch, since memcmp reads the expected number of bytes from
        // `out`.
        ASSERT_EQ(n, int(c.content.size())) << c.path;
        EXPECT_EQ(0, std::memcmp(out, c.content.data(), c.content.size())) << c.path;
    }
    // Streams cut short or damaged fail as a whole: no partial content.
    const Bytes whole = formats_test::deflateBytes(larger, 31);
    Bytes badChecksum = whole;
    // The gzip trailer is eight bytes, the CRC-32 in the first four and the length in the last
    // four. size() - 6 hits the third CRC byte and leaves the length correct, so only the checksum
    // can give the damage away.
    badChecksum[badChecksum.size() - 6] ^= 1;  // the CRC-32 in the trailer
    const std::string failures[] = {
        dir.file("missing.gz"),
        dir.write("cut.gz", Bytes(whole.begin(), whole.begin() + long(whole.size() / 3))),
        dir.write("cut-in-trailer.gz", Bytes(whole.begin(), whole.end() - 2)),
        dir.write("checksum.gz", badChecksum),
    };
    for (const std::string& path : failures) {
        unsigned char* out = reinterpret_cast<unsigned char*>(0x1);
        EXPECT_EQ(ZipUtils::inflateGZipFile(path.c_str(), &out), -1) << path;
        EXPECT_EQ(out, nullptr) << path;
    }

    // The indices refer to the order of `cases` above: 0 is exact.gz and 2 is the plain text file.
    EXPECT_TRUE(ZipUtils::isGZipFile(cases[0].path.c_str()));
    EXPECT_FALSE(ZipUtils::isGZipFile(cases[2].path.c_str()));
    EXPECT_FALSE(ZipUtils::isGZipFile(dir.file("missing.gz").c_str()));
}

// Zeros deflate about a thousandfold, so the ratio bound alone lets a small
// entry claim a huge buffer: every inflating path stops at the entry limit.
TEST(ZipUtils, InflatingStopsAtTheEntryLimit) {
    namespace formats = stage2d::formats;
    // The limit outlives this test, so the old value is kept and put back at the end. The checks
    // in between are EXPECT and not ASSERT, because an early return would leave the small limit in
    // force for later tests.
    const uint64_t previous = formats::maxInflatedEntrySize();
    formats::setMaxInflatedEntrySize(1 << 20);
    formats_test::TempDir dir;
    // The limit is inclusive: 1048576 bytes pass and 1048577 fail.
    const Bytes atLimit(1 << 20, 0);
    const Bytes beyond((1 << 20) + 1, 0);
    const Bytes large(8 << 20, 0);
    struct Case {
        const char* what;
        const Bytes& content;
        bool allowed;
    } cases[] = {{"at the limit", atLimit, true}, {"one byte beyond", beyond, false}, {"far beyond", large, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int windowBits : {15, 31}) {  // zlib and gzip streams in memory
            const Bytes packed = formats_test::deflateBytes(c.content, windowBits);
            unsigned char* out = reinterpret_cast<unsigned char*>(0x1);
            // The hint of 1 GiB is far above the limit of 1 MiB, so this also shows that a large
            // hint cannot lift the limit.
            const ssize_t n = ZipUtils::inflateMemoryWithHint(packed.data(), ssize_t(packed.size()), &out, 1 << 30);
            Owned owned(out);
            EXPECT_EQ(n, c.allowed ? ssize_t(c.content.size()) : 0);
            EXPECT_EQ(out == nullptr, !c.allowed);
        }
        const std::string gz = dir.write("entry.gz", formats_test::deflateBytes(c.content, 31));
        unsigned char* out = reinterpret_cast<unsigned char*>(0x1);
        const int n = ZipUtils::inflateGZipFile(gz.c_str(), &out);
        Owned owned(out);
        EXPECT_EQ(n, c.allowed ? int(c.content.size()) : -1);
        Bytes content;
        // The header states the true length here, so a refusal comes from the limit and not from a
        // length mismatch.
        EXPECT_EQ(inflateCCZ(makeCCZ(c.content), &content), c.allowed ? int(c.content.size()) : -1);
    }
    formats::setMaxInflatedEntrySize(previous);
}

TEST(ZipUtils, CCZFilesAreReadThroughTheFileLayer) {
    formats_test::TempDir dir;
    const Bytes content = formats_test::sampleContent(70000, 10);
    const std::string good = dir.write("good.ccz", makeCCZ(content));
    const std::string bad = dir.write("bad.ccz", makeCCZ(content, '!', 9));
    const std::string empty = dir.write("empty.ccz", Bytes{});

    EXPECT_TRUE(ZipUtils::isCCZFile(good.c_str()));
    EXPECT_FALSE(ZipUtils::isCCZFile(empty.c_str()));
    unsigned char* out = nullptr;
    const int n = ZipUtils::inflateCCZFile(good.c_str(), &out);
    Owned owned(out);
    ASSERT_EQ(n, int(content.size()));
    EXPECT_EQ(0, std::memcmp(out, content.data(), content.size()));
    // An unsupported version, a file too short for a header and a missing file all end in the same
    // -1 and null.
    for (const std::string& path : {bad, empty, dir.file("missing.ccz")}) {
        unsigned char* none = reinterpret_cast<unsigned char*>(0x1);
        EXPECT_EQ(ZipUtils::inflateCCZFile(path.c_str(), &none), -1) << path;
        EXPECT_EQ(none, nullptr);
    }
}

// Random and mutated containers under the sanitizers: every result is either a
// clean failure or exactly what zlib itself makes of the stream.
TEST(ZipUtilsFuzz, MutatedStreamsAndContainersFailCleanlyOrMatchZlib) {
    // The fixed seed gives the same number sequence on each run. The generator is shared by all
    // iterations, so one more draw anywhere changes every later input.
    std::mt19937 random(20261214);
    const Bytes content = formats_test::sampleContent(20000, 11);
    const Bytes seeds[] = {formats_test::deflateBytes(content, 15), formats_test::deflateBytes(content, 31),
                           makeCCZ(content), formats_test::deflateBytes(formats_test::randomBytes(3000, 12), 15)};
    for (int i = 0; i < 3000; ++i) {
        // Every tenth input is noise of at most 199 bytes and the rest are mutated seeds: i = 10
        // is noise, i = 11 mutates seed 11 % 4 = 3, the stream of random bytes.
        const Bytes input = i % 10 == 0 ? formats_test::randomBytes(random() % 200, random())
                                        : formats_test::mutate(seeds[i % 4], random);

        Bytes inflated;
        const ssize_t n = inflate(input, &inflated);
        // Gzip streams are left out because uncompress2 accepts only the zlib wrapper.
        if (n > 0 && !ZipUtils::isGZipBuffer(input.data(), ssize_t(input.size()))) {
            // zlib's one-shot call with room to spare must agree byte for byte.
            Bytes expected(size_t(n) + 1);
            uLongf length = uLongf(expected.size());
            uLong consumed = uLong(input.size());
            ASSERT_EQ(uncompress2(expected.data(), &length, input.data(), &consumed), Z_OK);
            expected.resize(length);
            ASSERT_EQ(inflated, expected);
        }
        if (n > 0) {
            // Into a buffer of the whole or half of it: the same bytes.
            for (const size_t capacity : {size_t(n), size_t(n) / 2}) {
                Bytes into(capacity + 1);
                bool more = false;
                ASSERT_EQ(ZipUtils::inflateInto(input.data(), ssize_t(input.size()), into.data(), capacity, &more),
                          ssize_t(capacity));
                ASSERT_EQ(more, capacity < size_t(n));
                ASSERT_TRUE(std::equal(into.begin(), into.begin() + long(capacity), inflated.begin()));
            }
        } else {
            Bytes into(4096);
            bool more = false;
            // A positive result is allowed here although inflate() failed: a damaged stream can
            // still fill 4096 bytes before the damage is reached. Only the capacity bounds it.
            const ssize_t k =
                ZipUtils::inflateInto(input.data(), ssize_t(input.size()), into.data(), into.size(), &more);
            ASSERT_LE(k, ssize_t(into.size()));
        }

        Bytes unpacked;
        const int m = inflateCCZ(input, &unpacked);
        if (m >= 0) {
            ASSERT_TRUE(ZipUtils::isCCZBuffer(input.data(), ssize_t(input.size())));
            // Puts the big-endian length together from the raw header: 00 00 4E 20 gives 20000,
            // the size of the undamaged content. A success with any other length would break the
            // rule that the header and the stream agree.
            ASSERT_EQ(uint32_t(m),
                      uint32_t(input[12]) << 24 | uint32_t(input[13]) << 16 | uint32_t(input[14]) << 8 | input[15]);
        }
    }
}

TEST(ZipUtilsFuzz, MutatedGzipFilesFailCleanlyOrUnpack) {
    formats_test::TempDir dir;
    std::mt19937 random(314);
    const Bytes content = formats_test::sampleContent(30000, 13);
    const Bytes seed = formats_test::deflateBytes(content, 31);
    for (int i = 0; i < 300; ++i) {
        const std::string path = dir.write(std::to_string(i).insert(0, 1, 'f') + ".gz", formats_test::mutate(seed, random));
        unsigned char* out = reinterpret_cast<unsigned char*>(0x1);
        const int n = ZipUtils::inflateGZipFile(path.c_str(), &out);
        Owned owned(out);
        if (n < 0) {
            ASSERT_EQ(out, nullptr);
        } else {
            // A success has to bring a buffer even when it holds no bytes, so null alone marks a
            // failure.
            ASSERT_NE(out, nullptr);
            // Deflate cannot expand by more than about 1032 to 1, and 1024 bytes of slack are
            // added. A file of 10000 bytes may thus give at most 10321024. Files whose gzip
            // signature was damaged can pass through unchanged, which also fits the bound.
            ASSERT_LE(size_t(n), stage2d::test::readBytes(path).size() * 1032 + 1024);
        }
    }
}

}  // namespace
