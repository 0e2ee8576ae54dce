/*
 * Makes the byte content that the format tests feed to their readers: text, words that compress
 * well, noise, zlib or gzip streams, and damaged copies of a given input. The random content comes
 * from std::mt19937, whose output the C++ standard fixes, so a seed gives the same numbers on
 * every run. The compression helper aborts the process on a zlib error instead of recording a test
 * failure.
 */
#pragma once

#include <zlib.h>

#include "support/ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace formats_test {

using Bytes = std::vector<unsigned char>;

// The shared scratch folder: path(), file(name), write(name, bytes).
using TempDir = stage2d::test::ScratchFolder;

inline Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Compressible, non-trivial content: words from a small vocabulary.
inline Bytes sampleContent(size_t size, uint32_t seed) {
    static const char* const words[] = {"red ", "black ", "cannon ", "horse ", "rook ", "pawn ", "king\n"};
    std::mt19937 random(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const char* w = words[random() % 7];
        while (*w && out.size() < size) out.push_back((unsigned char)*w++);
    }
    return out;
}

inline Bytes randomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (auto& b : out) b = (unsigned char)random();
    return out;
}

// windowBits 15 makes a zlib stream, 31 a gzip stream.
inline Bytes deflateBytes(const Bytes& in, int windowBits = 15, int level = 9) {
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    // deflateBound gives the worst-case size for this stream's settings, so a single deflate call
    // with Z_FINISH has room for everything, and any result but Z_STREAM_END is an error.
    Bytes out(deflateBound(&s, uLong(in.size())) + 32);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = uInt(in.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Flips, overwrites, inserts or removes a few bytes.
inline Bytes mutate(Bytes data, std::mt19937& random) {
    const int edits = 1 + int(random() % 4);
    for (int i = 0; i < edits; ++i) {
        const unsigned kind = random() % 5;
        if (data.empty()) {
            data.push_back((unsigned char)random());
            continue;
        }
        // Empty data has been dealt with above, since random() % 0 is undefined. The position is
        // below size(), so truncation drops at least one byte: for 5 bytes, at is 0 to 4.
        const size_t at = random() % data.size();
        switch (kind) {
            case 0:
                data[at] ^= (unsigned char)(1u << (random() % 8));
                break;
            case 1:
                data[at] = (unsigned char)random();
                break;
            case 2:
                data.insert(data.begin() + long(at), (unsigned char)random());
                break;
            case 3:
                data.erase(data.begin() + long(at));
                break;
            default:
                data.resize(at);
                break;  // truncate
        }
    }
    return data;
}

}  // namespace formats_test
