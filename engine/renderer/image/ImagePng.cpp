// PNG reading and writing through libpng.
//
// libpng reports errors by long-jumping back to setjmp: the functions that
// call it hold only plain pointers, freed on both paths, and no C++ object
// with a destructor lives between setjmp and a libpng call.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/base/Log.h"
#include "platform/AtomicFile.h"
#include "platform/FileUtils.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageInternal.h"

namespace stage2d {

using namespace image_internal;

namespace {

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t offset;
    bool readingRows = false;  // set while libpng reads the rows and ends the image data
    uint32_t height = 0;
    bool interlaced = false;
    size_t readPastRows = 0;  // bytes read after the last row, before libpng returned it
};

// The message of libpng's last error, kept for one log line.
struct PngErrorText {
    char text[512];
    bool sizeRefused = false;  // the text is a whole refusal, not libpng's error
};

// After the last row (of the last pass) libpng inflates the rest of the image
// data to its stream's end: a 10 MB stream of a 1 x 1 picture that inflated
// to 10 GB took 28 s. What it reads there is counted, and bounded by
// Image::kMaxPngDataPastLastRow.
bool rowsAreRead(png_structp png, const PngSource& source) {
    if (!source.readingRows) return false;
    if (source.interlaced) return png_get_current_pass_number(png) >= 7;
    return png_get_current_row_number(png) >= source.height;
}

void readFromBuffer(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (rowsAreRead(png, *source)) {
        source->readPastRows += length;
        if (source->readPastRows > Image::kMaxPngDataPastLastRow) {
            auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
            std::snprintf(error->text, sizeof error->text,
                          "a PNG picture whose image data goes on for more than %zu bytes past its last row is "
                          "refused",
                          Image::kMaxPngDataPastLastRow);
            error->sizeRefused = true;
            png_longjmp(png, 1);
        }
    }
    if (length > source->size - source->offset) png_error(png, "pngReaderCallback failed");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

struct DecodedPng {
    unsigned char* pixels = nullptr;
    size_t length = 0;
    uint32_t width = 0, height = 0;
    int colourType = 0;
};

// The source lives in the caller: the reader changes it between setjmp and
// longjmp.
bool decodePng(PngSource* source, DecodedPng* out, PngErrorText* error) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    png_bytep* volatile rows = nullptr;
    unsigned char* volatile pixels = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        std::free(rows);
        std::free(pixels);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_user_limits(png, Image::kMaxDimension, Image::kMaxDimension);
    // Only the pixels are used: every chunk but the header, palette,
    // transparency, image data and end is skipped unread. libpng would
    // otherwise inflate and keep each compressed text chunk (up to 8 MB from
    // 8 KB), so a 1 x 1 picture of a hundred of them cost most of a gigabyte.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_fn(png, source, readFromBuffer);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) {
        png_set_strip_16(png);
    } else if (bitDepth < 8) {
        png_set_packing(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const size_t rowBytes = png_get_rowbytes(png, info);
    const int channels = png_get_channels(png, info);
    const PixelFormat decoded = channels == 1   ? PixelFormat::I8
                                : channels == 2 ? PixelFormat::AI88
                                : channels == 3 ? PixelFormat::RGB888
                                                : PixelFormat::RGBA8888;
    if (!pictureMayBeDecoded("a PNG picture", width, height, decoded, error->text, sizeof error->text)) {
        error->sizeRefused = true;
        png_longjmp(png, 1);
    }
    const size_t total = rowBytes * height;
    pixels = static_cast<unsigned char*>(std::malloc(total ? total : 1));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!pixels || !rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
    source->height = height;
    source->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    source->readingRows = true;
    png_read_image(png, rows);
    source->readingRows = false;
    png_read_end(png, nullptr);

    out->pixels = pixels;
    out->length = total;
    out->width = width;
    out->height = height;
    out->colourType = png_get_color_type(png, info);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool Image::initWithPngData(const unsigned char* data, ssize_t length) {
    if (length < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    // libpng turns a side past its user limit into "Invalid IHDR data"; the
    // header's own size gives the reason instead.
    constexpr ssize_t kHeaderEnd = 8 + 8 + 8;  // signature, IHDR length and type, width and height
    if (length >= kHeaderEnd && std::memcmp(data + 12, "IHDR", 4) == 0) {
        const uint32_t width = png_get_uint_32(data + 16);
        const uint32_t height = png_get_uint_32(data + 20);
        if ((width > kMaxDimension || height > kMaxDimension) &&
            !fitsBudget("a PNG picture", width, height, PixelFormat::I8)) {
            return false;
        }
    }
    DecodedPng png;
    PngErrorText error{"unknown error"};
    PngSource source{data, size_t(length), 0};
    if (!decodePng(&source, &png, &error)) {
        return error.sizeRefused ? refuse("%s", error.text) : refuse("PNG data is damaged: %s", error.text);
    }

    switch (png.colourType) {
        case PNG_COLOR_TYPE_GRAY:
            _renderFormat = PixelFormat::I8;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            _renderFormat = PixelFormat::AI88;
            break;
        case PNG_COLOR_TYPE_RGB:
            _renderFormat = PixelFormat::RGB888;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            _renderFormat = PixelFormat::RGBA8888;
            break;
        default:
            std::free(png.pixels);
            return refuse("PNG colour type %d is not read", png.colourType);
    }
    _data = png.pixels;
    _dataLen = ssize_t(png.length);
    _width = int(png.width);
    _height = int(png.height);
    if (_renderFormat == PixelFormat::RGBA8888 && pngPremultiplyEnabled()) premultiplyAlpha();
    return true;
}

namespace {

// A growing malloc'ed block the encoder writes into.
struct PngSink {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

void writeToSink(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->size + length > sink->capacity) {
        size_t capacity = sink->capacity ? sink->capacity : 4096;
        while (capacity < sink->size + length) capacity *= 2;
        auto* grown = static_cast<unsigned char*>(std::realloc(sink->bytes, capacity));
        if (!grown) png_error(png, "out of memory");
        sink->bytes = grown;
        sink->capacity = capacity;
    }
    std::memcpy(sink->bytes + sink->size, data, length);
    sink->size += length;
}

void flushSink(png_structp) {}

bool encodePng(PngSink* sink, const unsigned char* pixels, uint32_t width, uint32_t height, bool withAlpha,
               size_t stride, PngErrorText* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    png_bytep* volatile rows = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        std::free(rows);
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, sink, writeToSink, flushSink);
    png_set_IHDR(png, info, width, height, 8, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // No suggested palette: the engine never had colours to suggest, and an
    // unfilled one put uninitialised memory into the file.
    png_write_info(png, info);
    png_set_packing(png);
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * (height ? height : 1)));
    if (!rows) png_error(png, "out of memory");
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<unsigned char*>(pixels) + y * stride;
    png_write_image(png, rows);
    png_write_end(png, info);
    std::free(rows);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool Image::saveImageToPng(const std::string& path, bool isToRGB) {
    const bool alpha = hasAlpha();
    const size_t width = size_t(_width), height = size_t(_height);
    unsigned char* rgb = nullptr;
    const unsigned char* pixels = _data;
    size_t stride = width * (alpha ? 4 : 3);
    if (alpha && isToRGB) {
        rgb = static_cast<unsigned char*>(std::malloc(width * height * 3));
        if (!rgb) return false;
        for (size_t i = 0; i < width * height; ++i) std::memcpy(rgb + i * 3, _data + i * 4, 3);
        pixels = rgb;
        stride = width * 3;
    }
    PngSink sink;
    PngErrorText error{"unknown error"};
    bool ok = encodePng(&sink, pixels, uint32_t(_width), uint32_t(_height), alpha && !isToRGB, stride, &error);
    std::free(rgb);
    if (ok) ok = writeFileAtomically(FileUtils::getInstance()->getSuitableFOpen(path), sink.bytes, sink.size);
    std::free(sink.bytes);
    if (!ok) return refuse("could not write the PNG file %s", path.c_str());
    return true;
}

}  // namespace stage2d
