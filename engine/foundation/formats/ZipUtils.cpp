#include "foundation/formats/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/formats/FormatLimits.h"
#include "foundation/formats/WholeFile.h"

namespace stage2d {

namespace {

constexpr ssize_t kDefaultInflateHint = 262144;  // 256 KiB
constexpr size_t kGZipFirstChunk = 524288;       // 512 KiB

// Content key of the protected CCZ form and the key table derived from it.
// Process-wide and unguarded: set the key before any protected read.
unsigned int s_cczKey[4] = {0, 0, 0, 0};
unsigned int s_cczKeyTable[1024] = {};
bool s_cczKeyTableValid = false;

void freeAndClear(unsigned char*& buffer, unsigned char** out) {
    std::free(buffer);
    buffer = nullptr;
    if (out) *out = nullptr;
}

// XXTEA (Corrected Block TEA) encryption of one block of n words in place.
void xxteaEncrypt(uint32_t* v, int n, const uint32_t key[4]) {
    constexpr uint32_t kDelta = 0x9e3779b9u;
    int rounds = 6 + 52 / n;
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    uint32_t y;
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        int p = 0;
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
        }
        y = v[0];
        z = v[n - 1] += (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    } while (--rounds);
}

uint32_t readBigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t readBigEndian16(const unsigned char* p) { return uint16_t((p[0] << 8) | p[1]); }

}  // namespace

ssize_t ZipUtils::inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                        ssize_t outLengthHint) {
    if (!out) return 0;
    *out = nullptr;
    if (!in || inLength <= 0) return 0;

    // A stream cannot unpack to more than the deflate ratio allows: a larger
    // hint would only reserve memory that can never be filled.
    const uint64_t limit = formats::maxInflatedEntrySize();
    const uint64_t ceiling = std::min(formats::maxInflatedSize(uint64_t(inLength)), limit);
    uint64_t capacity = outLengthHint > 0 ? uint64_t(outLengthHint) : 1024;
    capacity = std::min(capacity, std::max<uint64_t>(ceiling, 1));
    if (capacity > uint64_t(SSIZE_MAX)) return 0;

    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(size_t(capacity)));
    if (!buffer) return 0;

    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        freeAndClear(buffer, out);
        return 0;
    }

    // zlib counts in 32-bit quantities: feed input and output space in slices.
    const unsigned char* nextIn = in;
    uint64_t inLeft = uint64_t(inLength);
    uint64_t produced = 0;
    bool ok = false;
    for (;;) {
        if (stream.avail_in == 0 && inLeft > 0) {
            const uint64_t slice = std::min<uint64_t>(inLeft, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(nextIn);
            stream.avail_in = uInt(slice);
            nextIn += slice;
            inLeft -= slice;
        }
        if (produced == capacity) {
            // Output full: double the buffer (up to the limit of one entry) and
            // continue into the new part.
            if (capacity >= limit) {
                // At the limit: only the end of the stream may follow.
                unsigned char extra = 0;
                stream.next_out = &extra;
                stream.avail_out = 1;
                const int ret = inflate(&stream, Z_NO_FLUSH);
                if (ret == Z_STREAM_END && stream.avail_out == 1) {
                    ok = true;
                } else if (ret == Z_OK || ret == Z_STREAM_END) {
                    formats::inflatedEntrySizeAllowed(capacity + 1, "zlib stream");  // logs the refusal
                }
                break;
            }
            const uint64_t grown = std::min(capacity * 2, limit);
            if (grown > uint64_t(SSIZE_MAX) || grown > SIZE_MAX) break;
            auto* bigger = static_cast<unsigned char*>(std::realloc(buffer, size_t(grown)));
            if (!bigger) break;
            buffer = bigger;
            capacity = grown;
        }
        const uint64_t space = std::min<uint64_t>(capacity - produced, UINT_MAX);
        stream.next_out = buffer + produced;
        stream.avail_out = uInt(space);

        const int ret = inflate(&stream, Z_NO_FLUSH);
        produced += space - stream.avail_out;
        if (ret == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (ret != Z_OK && ret != Z_BUF_ERROR) break;  // dictionary request, data or memory error
        // No progress possible: all input consumed while output space is left.
        if (stream.avail_in == 0 && inLeft == 0 && stream.avail_out > 0) break;
    }
    inflateEnd(&stream);

    if (!ok) {
        freeAndClear(buffer, out);
        return 0;
    }
    *out = buffer;
    return ssize_t(produced);
}

ssize_t ZipUtils::inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out) {
    return inflateMemoryWithHint(in, inLength, out, kDefaultInflateHint);
}

ssize_t ZipUtils::inflateInto(const unsigned char* in, ssize_t inLength, unsigned char* out, size_t capacity,
                              bool* more) {
    *more = false;
    if (!in || inLength <= 0 || (!out && capacity > 0) || capacity > size_t(SSIZE_MAX)) return -1;
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return -1;
    const unsigned char* nextIn = in;
    uint64_t inLeft = uint64_t(inLength);
    size_t produced = 0;
    ssize_t result = -1;
    for (;;) {
        if (stream.avail_in == 0 && inLeft > 0) {
            const uint64_t slice = std::min<uint64_t>(inLeft, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(nextIn);
            stream.avail_in = uInt(slice);
            nextIn += slice;
            inLeft -= slice;
        }
        // Once full, one byte more tells whether the stream goes on.
        const bool full = produced == capacity;
        unsigned char extra = 0;
        const uInt space = full ? 1 : uInt(std::min<size_t>(capacity - produced, UINT_MAX));
        stream.next_out = full ? &extra : out + produced;
        stream.avail_out = space;
        const int ret = inflate(&stream, Z_NO_FLUSH);
        const uInt wrote = space - stream.avail_out;
        if (full && (wrote > 0 || (ret != Z_OK && ret != Z_BUF_ERROR && ret != Z_STREAM_END))) {
            *more = true;  // data or damage past what was wanted
            result = ssize_t(produced);
            break;
        }
        produced += wrote;
        if (ret == Z_STREAM_END) {
            result = ssize_t(produced);
            break;
        }
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            // Damage found in the call that filled the buffer lies past it.
            if (produced == capacity) *more = true, result = ssize_t(produced);
            break;
        }
        if (stream.avail_in == 0 && inLeft == 0) {
            if (produced == capacity) result = ssize_t(produced);
            break;
        }
    }
    inflateEnd(&stream);
    return result;
}

int ZipUtils::inflateGZipFile(const char* path, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path) return -1;

    const std::string suitable = formats::suitableFOpenPath(path);
    gzFile file = gzopen(suitable.c_str(), "rb");
    if (!file) return -1;

    // One byte beyond the limit tells a stream that is too long.
    const uint64_t limit = formats::maxInflatedEntrySize();
    const size_t room = size_t(std::min<uint64_t>(limit + 1, SIZE_MAX / 2));
    size_t chunk = std::min<size_t>(kGZipFirstChunk, room);
    size_t capacity = chunk;
    size_t total = 0;
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    bool ok = buffer != nullptr;
    while (ok) {
        const int want = int(std::min<size_t>(chunk, size_t(INT_MAX)));
        const int got = gzread(file, buffer + total, unsigned(want));
        if (got < 0) {
            ok = false;
            break;
        }
        total += size_t(got);
        // The length is returned as an int: anything larger cannot be reported.
        if (total > size_t(INT_MAX)) {
            ok = false;
            break;
        }
        if (total > limit) {
            formats::inflatedEntrySizeAllowed(total, "gzip file");  // logs the refusal
            ok = false;
            break;
        }
        if (got < want) break;
        chunk = std::min(chunk * 2, room - capacity);
        auto* bigger = static_cast<unsigned char*>(std::realloc(buffer, capacity + chunk));
        if (!bigger) {
            ok = false;
            break;
        }
        buffer = bigger;
        capacity += chunk;
    }
    if (ok) {
        // A short read also ends a stream that was cut off: zlib reports that
        // only through its error state, and the bytes before the cut are no
        // content to hand out.
        int error = Z_OK;
        gzerror(file, &error);
        if (error == Z_BUF_ERROR) ok = false;
    }
    gzclose(file);
    if (!ok) {
        freeAndClear(buffer, out);
        return -1;
    }
    *out = buffer;
    return int(total);
}

bool ZipUtils::isGZipBuffer(const unsigned char* buffer, ssize_t length) {
    return buffer && length >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

bool ZipUtils::isGZipFile(const char* path) {
    if (!path) return false;
    const Data data = formats::readWholeFile(path);
    return isGZipBuffer(data.getBytes(), data.getSize());
}

bool ZipUtils::isCCZBuffer(const unsigned char* buffer, ssize_t length) {
    if (!buffer || length < kCCZHeaderSize) return false;
    return buffer[0] == 'C' && buffer[1] == 'C' && buffer[2] == 'Z' && (buffer[3] == '!' || buffer[3] == 'p');
}

bool ZipUtils::isCCZFile(const char* path) {
    if (!path) return false;
    const Data data = formats::readWholeFile(path);
    return isCCZBuffer(data.getBytes(), data.getSize());
}

int ZipUtils::inflateCCZBuffer(const unsigned char* buffer, ssize_t length, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!buffer || length < kCCZHeaderSize || buffer[0] != 'C') return -1;

    const bool plain = buffer[1] == 'C' && buffer[2] == 'Z' && buffer[3] == '!';
    const bool protectedForm = buffer[1] == 'C' && buffer[2] == 'Z' && buffer[3] == 'p';
    const uint16_t compression = readBigEndian16(buffer + 4);
    const uint16_t version = readBigEndian16(buffer + 6);
    if (plain) {
        if (version > 2 || compression != 0) return -1;
    } else if (protectedForm) {
        if (version != 0 || compression != 0) return -1;
    } else {
        return -1;
    }

    // The protected body is unscrambled in an aligned private copy: the caller's
    // bytes stay untouched and need no particular alignment.
    const unsigned char* body = buffer + 12;
    const size_t bodySize = size_t(length) - 12;
    std::vector<uint32_t> unscrambled;
    if (protectedForm) {
        unscrambled.resize((bodySize + 3) / 4, 0);
        std::memcpy(unscrambled.data(), body, bodySize);
        decodeProtectedCCZ(unscrambled.data(), ssize_t(bodySize / 4));
        body = reinterpret_cast<const unsigned char*>(unscrambled.data());
    }

    const uint32_t contentLength = readBigEndian32(body);
    const unsigned char* payload = body + 4;
    const uint64_t payloadSize = bodySize - 4;
    // A header that claims more than the payload could ever unpack to, or more
    // than the int result can report, is a lie: refuse before allocating.
    if (contentLength > uint32_t(INT_MAX) || contentLength > formats::maxInflatedSize(payloadSize)) return -1;
    if (!formats::inflatedEntrySizeAllowed(contentLength, "CCZ container")) return -1;
    if (payloadSize > ULONG_MAX) return -1;

    unsigned char* content = static_cast<unsigned char*>(std::malloc(std::max<size_t>(contentLength, 1)));
    if (!content) return -1;
    uLongf unpacked = contentLength;
    const int ret = uncompress(content, &unpacked, payload, uLong(payloadSize));
    // A stream that unpacks to fewer bytes than the header says would leave
    // uninitialised bytes in the result: that is a failure as well.
    if (ret != Z_OK || unpacked != contentLength) {
        freeAndClear(content, out);
        return -1;
    }
    *out = content;
    return int(contentLength);
}

int ZipUtils::inflateCCZFile(const char* path, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path) return -1;
    const Data data = formats::readWholeFile(path);
    if (data.isNull()) return -1;
    return inflateCCZBuffer(data.getBytes(), data.getSize(), out);
}

void ZipUtils::setCCZKeyPart(int index, unsigned int value) {
    if (index < 0 || index > 3) return;
    if (s_cczKey[index] != value) {
        s_cczKey[index] = value;
        s_cczKeyTableValid = false;
    }
}

void ZipUtils::setCCZKey(unsigned int k0, unsigned int k1, unsigned int k2, unsigned int k3) {
    setCCZKeyPart(0, k0);
    setCCZKeyPart(1, k1);
    setCCZKeyPart(2, k2);
    setCCZKeyPart(3, k3);
}

void ZipUtils::decodeProtectedCCZ(unsigned int* data, ssize_t count) {
    constexpr int kTableSize = 1024;
    constexpr ssize_t kFullyScrambled = 512;
    constexpr ssize_t kSparseStep = 64;
    if (!data || count <= 0) return;

    if (!s_cczKeyTableValid) {
        // Built from the table's current contents: zeros the first time, the
        // previous table after a key change.
        xxteaEncrypt(s_cczKeyTable, kTableSize, s_cczKey);
        s_cczKeyTableValid = true;
    }

    int tableIndex = 0;
    const ssize_t dense = std::min(count, kFullyScrambled);
    for (ssize_t i = 0; i < dense; ++i) {
        data[i] ^= s_cczKeyTable[tableIndex++];
        if (tableIndex >= kTableSize) tableIndex = 0;
    }
    for (ssize_t i = kFullyScrambled; i < count; i += kSparseStep) {
        data[i] ^= s_cczKeyTable[tableIndex++];
        if (tableIndex >= kTableSize) tableIndex = 0;
    }
}

}  // namespace stage2d
