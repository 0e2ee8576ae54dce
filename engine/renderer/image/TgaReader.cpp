/*
 * Turns the bytes of a TGA picture into a TgaImageInfo with its own pixel buffer. tgaReadBuffer
 * parses the header, refuses what it cannot read or what is too large, and only then allocates and
 * fills the pixels, through readPixels for plain data or readRunLengthPixels for packets; flipRows
 * runs last, when the header flag asks for it. Failures after the record exists are told by its
 * status, so callers check that and still pass the record to tgaDestroy. tgaToGreyscale works on a
 * record that has been loaded.
 */
#include "renderer/image/TgaReader.h"
#include "foundation/base/NumberConversions.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/image/DecodeBudget.h"

namespace stage2d {

namespace {

constexpr size_t kHeaderSize = 18;

void readHeader(const unsigned char* buffer, TgaImageInfo* info) {
    info->type = buffer[2];
    // Sizes are little-endian 16-bit values read as signed: 32,768 and above come out negative,
    // which tgaReadBuffer refuses.
    info->width = int16_t(buffer[12] | buffer[13] << 8);
    info->height = int16_t(buffer[14] | buffer[15] << 8);
    info->pixelDepth = buffer[16];
    info->flipped = (buffer[17] & 0x20) ? 1 : 0;
}

void swapRedBlue(unsigned char* pixel) {
    unsigned char t = pixel[0];
    pixel[0] = pixel[2];
    pixel[2] = t;
}

void readPixels(const unsigned char* buffer, size_t size, TgaImageInfo* info, size_t bytes) {
    if (size < kHeaderSize + bytes) {
        info->status = TGA_ERROR_READING_FILE;
        return;
    }
    std::memcpy(info->imageData, buffer + kHeaderSize, bytes);
    const size_t pixelSize = info->pixelDepth / 8;
    // Pixels of 3 or 4 bytes are stored blue first and become red first here. 8-bit and 16-bit
    // pixels have no separate colour bytes to swap.
    if (pixelSize >= 3) {
        for (size_t i = 0; i < bytes; i += pixelSize) swapRedBlue(info->imageData + i);
    }
}

// Run-length packets. Data that ends before every pixel is written is
// refused: the rest of the picture would be made up.
bool readRunLengthPixels(const unsigned char* buffer, size_t size, TgaImageInfo* info, size_t pixels) {
    const size_t pixelSize = info->pixelDepth / 8;
    size_t position = kHeaderSize;
    size_t pending = 0;
    bool repeated = false;
    unsigned char value[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < pixels; ++i) {
        if (pending == 0) {
            if (position >= size) return false;
            unsigned char packet = buffer[position++];
            repeated = (packet & 0x80) != 0;
            // The low seven bits hold the count less one: 0x82 repeats one value for 3 pixels,
            // 0x02 is followed by 3 separate values. Both kinds have at least one value, so the
            // first is read here.
            pending = (packet & 0x7F) + 1;
            if (position + pixelSize > size) return false;
            std::memcpy(value, buffer + position, pixelSize);
            position += pixelSize;
        } else if (!repeated) {
            if (position + pixelSize > size) return false;
            std::memcpy(value, buffer + position, pixelSize);
            position += pixelSize;
        }
        // The swap is done on a copy: value must keep the file's byte order, or a repeated pixel
        // would be swapped back and forth.
        unsigned char pixel[4];
        std::memcpy(pixel, value, pixelSize);
        if (pixelSize >= 3) swapRedBlue(pixel);
        std::memcpy(info->imageData + i * pixelSize, pixel, pixelSize);
        --pending;
    }
    return true;
}

// Swaps rows from the outside in, so the middle row of an odd height stays put. If the spare row
// cannot be allocated, pixels and flag are left unchanged.
bool flipRows(TgaImageInfo* info) {
    const size_t rowSize = size_t(info->width) * (info->pixelDepth / 8);
    unsigned char* row = static_cast<unsigned char*>(std::malloc(rowSize ? rowSize : 1));
    if (!row) return false;
    for (int y = 0; y < info->height / 2; ++y) {
        unsigned char* top = info->imageData + size_t(y) * rowSize;
        unsigned char* bottom = info->imageData + size_t(info->height - 1 - y) * rowSize;
        std::memcpy(row, top, rowSize);
        std::memcpy(top, bottom, rowSize);
        std::memcpy(bottom, row, rowSize);
    }
    std::free(row);
    info->flipped = 0;
    return true;
}

}  // namespace

TgaImageInfo* tgaReadBuffer(const unsigned char* buffer, size_t size) {
    if (!buffer) return nullptr;
    auto* info = new (std::nothrow) TgaImageInfo;
    if (!info) return nullptr;
    if (size < kHeaderSize) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    readHeader(buffer, info);
    if (info->type == 1) {
        info->status = TGA_ERROR_INDEXED_COLOR;
        return info;
    }
    const uint8_t depth = info->pixelDepth;
    // Negative sizes must be refused before the conversion to size_t below, which would make them
    // huge.
    if ((info->type != 2 && info->type != 3 && info->type != 10) || info->width < 0 || info->height < 0 ||
        (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
        info->status = TGA_ERROR_UNSUPPORTED;
        return info;
    }
    const size_t pixels = size_t(info->width) * size_t(info->height);
    // The largest case, 32,767 x 32,767 pixels of 4 bytes, is 4,294,705,156 bytes and still fits
    // 32 bits.
    const size_t bytes = pixels * (depth / 8);
    // Every packet of a run-length picture covers at most 128 pixels: a header
    // that announces more than the data can hold is refused before allocating.
    if ((info->type != 10 && size - kHeaderSize < bytes) || (info->type == 10 && pixels > (size - kHeaderSize) * 128)) {
        info->status = TGA_ERROR_READING_FILE;
        return info;
    }
    // A run-length picture of 32,767 x 32,767 pixels fits in a few kilobytes
    // of packets: the size is held to the decoding budget before allocating.
    if (!DecodeBudget::allows(uint64_t(info->width), uint64_t(info->height), depth / 8)) {
        log("TGA: a picture of %d x %d pixels is larger than an image may be", info->width, info->height);
        info->status = TGA_ERROR_UNSUPPORTED;
        return info;
    }
    // At least one byte is requested, so a null result means a lack of memory even for a picture
    // without pixels.
    info->imageData = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
    if (!info->imageData) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    if (info->type == 10) {
        if (!readRunLengthPixels(buffer, size, info, pixels)) {
            // The buffer stays in the record, partly filled; imageData being set does not mean the
            // picture was read.
            info->status = TGA_ERROR_READING_FILE;
            return info;
        }
    } else {
        readPixels(buffer, size, info, bytes);
        if (info->status != TGA_OK) return info;
    }
    info->status = TGA_OK;
    if (info->flipped && !flipRows(info)) info->status = TGA_ERROR_MEMORY;
    return info;
}

TgaImageInfo* tgaReadFile(const std::string& path) {
    ssize_t size = 0;
    unsigned char* bytes = FileUtils::getInstance()->readFileBytes(path, "rb", &size);
    if (!bytes || size <= 0) {
        std::free(bytes);
        return nullptr;
    }
    TgaImageInfo* info = tgaReadBuffer(bytes, size_t(size));
    // The pixels were copied into the record, so the file's bytes are no longer needed.
    std::free(bytes);
    return info;
}

// The pixels come from malloc or calloc and the record from new, so each is released its own way.
// Code that takes over imageData must set it to null first, or it is freed here.
void tgaDestroy(TgaImageInfo* info) {
    if (!info) return;
    std::free(info->imageData);
    delete info;
}

// Expects the red-first order that loading leaves, and drops alpha. Pure red, 255, gives 76.5 and
// is stored as 76. When no memory is left the picture stays in colour, which pixelDepth shows.
void tgaToGreyscale(TgaImageInfo* info) {
    if (!info || !info->imageData || info->pixelDepth == 8) return;
    const size_t pixelSize = info->pixelDepth / 8;
    if (pixelSize < 3) return;  // a 16-bit pixel has no separate colour bytes
    const size_t pixels = size_t(info->width) * size_t(info->height);
    auto* grey = static_cast<unsigned char*>(std::malloc(pixels ? pixels : 1));
    if (!grey) return;
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = info->imageData + i * pixelSize;
        grey[i] = saturateTo<unsigned char>(truncateToInt32((p[1] * 0.59 + p[0] * 0.30) + p[2] * 0.11));
    }
    std::free(info->imageData);
    info->imageData = grey;
    info->pixelDepth = 8;
    info->type = 3;
}

}  // namespace stage2d
