/*
 * Builds picture files in memory as byte vectors, so that tests can hand a decoder known pixels or
 * a deliberately odd file. Ordinary PNG and JPEG pixels go through libpng and libjpeg; stranger
 * streams are put together by hand, the PNG ones around the signature and header that pngBytes
 * yields. The container writers zero-fill a fixed-size header, set fields at their offsets and
 * append the body. They write sizes as given, so a header may claim more than its body holds.
 */
#include "engine/renderer/image/ImageFixtures.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace image_test {

// Overwrites in place, low byte first: 0x1234 becomes 0x34, 0x12. The vector must already hold at
// + 2 bytes.
void putLE16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }

void putLE32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

static void putBE16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v); }

// Grown first and copied into (an insert at the end reads to GCC 12 at -O3 as
// a write past a small vector).
static void append(Bytes& to, const Bytes& from) {
    const size_t at = to.size();
    // The two must be different vectors: growing `to` would also lengthen an aliased `from`, and
    // the copy would run past the end.
    to.resize(at + from.size());
    std::copy(from.begin(), from.end(), to.begin() + static_cast<std::ptrdiff_t>(at));
}

// `pixels` holds rows as the file stores them: samples under 8 bits are packed high bit first,
// 16-bit samples are big-endian, and each row starts on a new byte. A palette entry takes three
// bytes, its transparency one.
Bytes pngBytes(uint32_t width, uint32_t height, int colourType, int bitDepth, const Bytes& pixels, const Bytes& palette,
               const Bytes& transparency) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no handlers passed above, libpng reports an error by jumping back here, where it
    // becomes a C++ exception.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng could not write the fixture");
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(palette.data()), int(palette.size() / 3));
    }
    if (!transparency.empty()) png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Nine pixels of 1 bit take 2 bytes, so row 1 then starts at byte 2. `pixels` must hold height
    // x rowBytes bytes.
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, pixels.data() + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes jpegBytes(uint32_t width, uint32_t height, int components, const Bytes& pixels, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard handler ends the process on an error, so bad arguments stop the whole test
    // program.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates and enlarges the output itself. Pointer and size are
    // final only after jpeg_finish_compress, hence the copy and the free at the end.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that must be set first; the quality then scales
    // the tables installed here.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels.data()) + size_t(info.next_scanline) * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

static void appendBE16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

static void appendBE32(Bytes& b, uint32_t v) {
    appendBE16(b, uint16_t(v >> 16));
    appendBE16(b, uint16_t(v));
}

Bytes pngWithTextChunks(const char* type, int count, size_t inflatedSize) {
    const Bytes png = pngBytes(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 30, 255});
    Bytes chunk;
    appendBE32(chunk, 0);  // the length, below
    chunk.insert(chunk.end(), type, type + 4);
    const char keyword[] = "note";
    chunk.insert(chunk.end(), keyword, keyword + sizeof keyword);  // with its zero byte
    if (std::strcmp(type, "iTXt") == 0) {
        // Compressed (deflate), then an empty language tag and translated keyword.
        for (uint8_t byte : {1, 0, 0, 0}) chunk.push_back(byte);
    } else {
        chunk.push_back(0);  // deflate
    }
    append(chunk, formats_test::deflateBytes(Bytes(inflatedSize, 'a')));
    // Counts the data alone, neither itself nor the type: with n deflated bytes, 5 + 1 + n for
    // zTXt and 5 + 4 + n for iTXt. It must be taken before the checksum is appended.
    const auto length = uint32_t(chunk.size() - 8);
    chunk[0] = uint8_t(length >> 24), chunk[1] = uint8_t(length >> 16);
    chunk[2] = uint8_t(length >> 8), chunk[3] = uint8_t(length);
    appendBE32(chunk, uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4))));  // over type and data
    // After the signature (8 bytes) and the header chunk (25).
    const size_t at = 8 + 25;
    Bytes out(png.begin(), png.begin() + at);
    for (int i = 0; i < count; ++i) append(out, chunk);
    out.insert(out.end(), png.begin() + at, png.end());
    return out;
}

// One end-of-band run covers the picture. Its symbol keeps r in the high four bits, where 15 means
// a run of 16 zeros instead, so r stops at 14 and the run at 32,767 blocks.
Bytes progressiveJpegOfScans(uint32_t side, int scans) {
    const uint32_t blocks = (side / 8) * (side / 8);
    Bytes out{0xFF, 0xD8};
    // The length counts its own two bytes but not the marker: the 65-byte quantisation body is
    // announced as 67.
    const auto segment = [&out](uint8_t marker, const Bytes& body) {
        out.insert(out.end(), {0xFF, marker});
        appendBE16(out, uint16_t(body.size() + 2));
        append(out, body);
    };
    Bytes quantisation(1 + 64, 1);  // 8-bit table 0, every step 1
    quantisation[0] = 0;
    segment(0xDB, quantisation);
    // Progressive frame: 8-bit samples, one component (1, no subsampling, table 0).
    Bytes frame{8};
    appendBE16(frame, uint16_t(side));
    appendBE16(frame, uint16_t(side));
    frame.insert(frame.end(), {1, 1, 0x11, 0});
    segment(0xC2, frame);
    // Huffman tables of one 1-bit code each: for DC, the difference 0; for
    // AC, an end-of-band run of 2^r blocks plus r extra bits.
    unsigned r = 0;
    while ((2u << r) <= blocks) ++r;
    for (const uint8_t table : {uint8_t(0x00), uint8_t(0x10)}) {
        // A table id, then how many codes have 1 to 16 bits, then the symbols. The only 1-bit code
        // is 0, so zero bits select it.
        Bytes huffman(1 + 16, 0);
        huffman[0] = table;
        huffman[1] = 1;
        huffman.push_back(table == 0 ? 0 : uint8_t(r << 4));
        segment(0xC4, huffman);
    }
    const auto scan = [&](uint8_t first, uint8_t last, const Bytes& data) {
        segment(0xDA, {1, 1, 0x00, first, last, 0x00});
        append(out, data);
    };
    // DC: a 0 bit a block, padded with 1 bits.
    Bytes dc(blocks / 8, 0);
    // Side 16 has 4 blocks, hence one byte: four 0 bits and four 1 bits, 0x0F.
    if (blocks % 8) dc.push_back(uint8_t(0xFF >> (blocks % 8)));
    scan(0, 0, dc);
    // AC 1..63: the code (0), the run's r extra bits (blocks - 2^r), then 1
    // bits to the byte's end; a 0xFF byte is followed by a 0 byte.
    const unsigned used = 1 + r, bytes = (used + 7) / 8, padding = 8 * bytes - used;
    // For 9 blocks, r is 3 and 4 bits are used: (9 - 8) << 4 | 0x0F is 0x1F, read as code 0, extra
    // bits 001 and padding. The leading 0 comes free, as blocks - 2^r fits in r bits.
    const uint32_t word = ((blocks - (1u << r)) << padding) | ((1u << padding) - 1);
    Bytes ac;
    for (unsigned b = bytes; b-- > 0;) {
        ac.push_back(uint8_t(word >> (8 * b)));
        if (ac.back() == 0xFF) ac.push_back(0);
    }
    for (int i = 1; i < scans; ++i) scan(1, 63, ac);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Each refinement scan adds 10 bytes (marker, length, six-byte body) yet makes a decoder visit
// (side / 8)^2 blocks, so 254 of them cost 2,540 bytes.
Bytes arithmeticRefinementJpeg(uint32_t side, int refinementScans) {
    Bytes out{0xFF, 0xD8};
    const auto segment = [&out](uint8_t marker, const Bytes& body) {
        out.insert(out.end(), {0xFF, marker});
        appendBE16(out, uint16_t(body.size() + 2));
        append(out, body);
    };
    Bytes quantisation(1 + 64, 1);
    quantisation[0] = 0;
    segment(0xDB, quantisation);
    Bytes frame{8};
    appendBE16(frame, uint16_t(side));
    appendBE16(frame, uint16_t(side));
    frame.insert(frame.end(), {1, 1, 0x11, 0});
    segment(0xCA, frame);  // progressive, arithmetic-coded
    // Conditioning: DC table 0 bounds 0 and 1, AC table 0 bound 5.
    segment(0xCC, {0x00, 0x10, 0x10, 0x05});
    // No scan carries data: libjpeg decodes every block from zero bits.
    segment(0xDA, {1, 1, 0x00, 0, 0, 0x01});   // DC, point transform 1
    segment(0xDA, {1, 1, 0x00, 1, 63, 0x01});  // AC, point transform 1
    // The last byte holds the previous point transform, then the new one: 0x10 goes from 1, as the
    // first scans left it, to 0.
    for (int i = 0; i < refinementScans; ++i) segment(0xDA, {1, 1, 0x00, 1, 63, 0x10});
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes pngOfLongImageData(bool interlaced, uint64_t inflatedSize, size_t keptBytes) {
    // Zeros deflate to a run that repeats: one piece of a mebibyte, flushed
    // to a byte boundary, compresses the same way every time once the window
    // is full of zeros, so the stream is made by copying that piece.
    constexpr size_t kPiece = 1 << 20;
    const Bytes zeros(kPiece, 0);
    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes piece(deflateBound(&stream, kPiece) + 64);
    const auto compress = [&](int flush) {
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = flush == Z_FINISH ? 0 : uInt(kPiece);
        stream.next_out = piece.data();
        stream.avail_out = uInt(piece.size());
        deflate(&stream, flush);
        return Bytes(piece.begin(), piece.begin() + (piece.size() - stream.avail_out));
    };
    // This piece also carries zlib's stream header, so it is used once and never copied. A full
    // flush drops references to earlier data, so the later pieces decode wherever they are placed.
    Bytes data = compress(Z_FULL_FLUSH);
    const Bytes second = compress(Z_FULL_FLUSH);
    const Bytes third = compress(Z_FULL_FLUSH);
    if (second != third) throw std::runtime_error("zlib's run of zeros does not repeat");
    const uint64_t pieces = std::max<uint64_t>(inflatedSize / kPiece, 3);
    // Counts from 1 because `data` already holds a piece.
    for (uint64_t i = 1; i < pieces && data.size() < keptBytes; ++i) append(data, second);
    const bool whole = data.size() < keptBytes;
    if (whole) {
        append(data, compress(Z_FINISH));  // the final block and Adler-32 of what was fed
    } else {
        // Cut before the split into chunks, so each IDAT still has a true length and checksum and
        // only the deflate stream stops short.
        data.resize(keptBytes);
    }
    deflateEnd(&stream);
    if (whole) {  // the checksum of every zero, not only those zlib saw
        const uint64_t total = pieces * kPiece;
        // Zeros leave Adler-32's low half at 1, and the high half adds that 1 once a byte. For 3
        // MiB, 3,145,728 mod 65521 is 720, giving 0x02D00001.
        const uint32_t adler = uint32_t((total % 65521) << 16 | 1);
        for (int i = 0; i < 4; ++i) data[data.size() - 4 + i] = uint8_t(adler >> (24 - 8 * i));
    }

    const Bytes png = pngBytes(1, 1, PNG_COLOR_TYPE_GRAY, 8, {0});
    Bytes out(png.begin(), png.begin() + 8 + 25);  // the signature and the header chunk
    // Offset 28 is the last of the header's 13 data bytes. A single pixel falls in the first
    // interlace pass, so the same image data serves both settings.
    out[8 + 8 + 12] = interlaced ? 1 : 0;
    const auto chunk = [&out](const char* type, const Bytes& body) {
        Bytes c;
        appendBE32(c, uint32_t(body.size()));
        c.insert(c.end(), type, type + 4);
        append(c, body);
        appendBE32(c, uint32_t(crc32(0, c.data() + 4, uInt(c.size() - 4))));
        append(out, c);
    };
    // The header's checksum again, after the interlace byte.
    const uint32_t headerCrc = uint32_t(crc32(0, out.data() + 12, 17));
    for (int i = 0; i < 4; ++i) out[29 + i] = uint8_t(headerCrc >> (24 - 8 * i));
    // In chunks of 64 KiB, as writers split it.
    for (size_t at = 0; at < data.size(); at += 65536) {
        chunk("IDAT", Bytes(data.begin() + at, data.begin() + std::min(data.size(), at + 65536)));
    }
    if (whole) chunk("IEND", {});
    return out;
}

Bytes tgaBytes(uint8_t type, uint8_t depth, int16_t width, int16_t height, uint8_t descriptor, const Bytes& body) {
    Bytes out(18, 0);
    out[2] = type;
    // A negative size keeps its bits: -1 is written as 0xFF 0xFF.
    putLE16(out, 12, uint16_t(width));
    putLE16(out, 14, uint16_t(height));
    out[16] = depth;
    out[17] = descriptor;
    append(out, body);
    return out;
}

Bytes pvrV2Bytes(uint32_t code, uint32_t width, uint32_t height, const Bytes& body, uint32_t dataLength) {
    Bytes out(52, 0);
    putLE32(out, 0, 52);
    putLE32(out, 4, height);
    putLE32(out, 8, width);
    putLE32(out, 16, code);
    // UINT32_MAX stands for the body's real size; another value makes the header disagree with the
    // body.
    putLE32(out, 20, dataLength == UINT32_MAX ? uint32_t(body.size()) : dataLength);
    std::memcpy(out.data() + 44, "PVR!", 4);
    append(out, body);
    return out;
}

Bytes pvrV3Bytes(uint64_t code, uint32_t width, uint32_t height, uint32_t mipmaps, const Bytes& body, uint32_t flags,
                 const Bytes& metadata) {
    Bytes out(52, 0);
    putLE32(out, 0, 0x03525650);
    putLE32(out, 4, flags);
    putLE32(out, 8, uint32_t(code));
    putLE32(out, 12, uint32_t(code >> 32));
    putLE32(out, 24, height);
    putLE32(out, 28, width);
    putLE32(out, 32, 1);
    putLE32(out, 36, 1);
    putLE32(out, 40, 1);
    putLE32(out, 44, mipmaps);
    // The metadata sits between header and pixels, and this size tells a reader how much to skip.
    putLE32(out, 48, uint32_t(metadata.size()));
    append(out, metadata);
    append(out, body);
    return out;
}

Bytes ddsBytes(const char fourCC[4], uint32_t width, uint32_t height, uint32_t mipmaps, const Bytes& body) {
    // Four bytes of signature, then the 124-byte header that states its own size.
    Bytes out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    putLE32(out, 4, 124);
    putLE32(out, 12, height);
    putLE32(out, 16, width);
    putLE32(out, 28, mipmaps);
    std::memcpy(out.data() + 84, fourCC, 4);
    append(out, body);
    return out;
}

Bytes ktxBytes(uint32_t internalFormat, uint32_t width, uint32_t height, const std::vector<Bytes>& levels,
               const Bytes& keyValues) {
    static const unsigned char identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    Bytes out(64, 0);
    std::memcpy(out.data(), identifier, 12);
    // KTX's byte-order mark: stored as 1, 2, 3, 4, it marks the other words as little-endian.
    putLE32(out, 12, 0x04030201);
    putLE32(out, 28, internalFormat);
    putLE32(out, 36, width);
    putLE32(out, 40, height);
    putLE32(out, 56, uint32_t(levels.size()));
    putLE32(out, 60, uint32_t(keyValues.size()));
    append(out, keyValues);
    // No padding is added, so a level should be a multiple of 4 bytes long, as KTX aligns levels.
    for (const Bytes& level : levels) {
        Bytes size(4, 0);
        putLE32(size, 0, uint32_t(level.size()));
        append(out, size);
        append(out, level);
    }
    return out;
}

Bytes pkmBytes(uint32_t width, uint32_t height, const Bytes& blocks) {
    Bytes out(16, 0);
    std::memcpy(out.data(), "PKM 10", 6);
    // First the size in whole 4 x 4 blocks, then the real one: 5 is stored as 8 and 5. Sides over
    // 65,532 round up to 65,536, which wraps to 0.
    putBE16(out, 8, uint16_t((width + 3) & ~3u));
    putBE16(out, 10, uint16_t((height + 3) & ~3u));
    putBE16(out, 12, uint16_t(width));
    putBE16(out, 14, uint16_t(height));
    append(out, blocks);
    return out;
}

// In zlib's windowBits, 31 is 15 (a 32 KiB window) plus 16 for a gzip wrapper.
Bytes gzipBytes(const Bytes& in) { return formats_test::deflateBytes(in, 31); }

Bytes cczBytes(const Bytes& in) {
    Bytes out(16, 0);
    std::memcpy(out.data(), "CCZ!", 4);
    putBE16(out, 4, 0);  // zlib
    putBE16(out, 6, 2);  // version
    // The inflated size, big-endian, so that a reader can size its buffer before inflating.
    for (int i = 0; i < 4; ++i) out[12 + i] = uint8_t(in.size() >> (24 - 8 * i));
    append(out, formats_test::deflateBytes(in));
    return out;
}

Bytes gradient(size_t size, unsigned seed) {
    Bytes out(size);
    // As 7 is odd, 256 neighbouring indices below a multiple of 256 give 256 different values; i
    // >> 8 then shifts the next block, so index 0 gives 0 and index 256 gives 1 (seed 0).
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t(i * 7 + seed * 13 + (i >> 8));
    return out;
}

}  // namespace image_test
