// JPEG reading and writing through libjpeg.
//
// libjpeg reports errors through a handler that long-jumps back to setjmp:
// the functions that call it hold only plain pointers, freed on both paths.
// Reading is lenient with what libjpeg only warns about (a missing end
// marker, junk between markers, scan data that ends early and is padded with
// grey): cameras and editors write such files and other viewers show them.
// The finishing step, which only reads the rest of the stream, is skipped so
// that a damaged tail does not fail the load.

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/FileUtils.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageInternal.h"

namespace stage2d {

using namespace image_internal;

namespace {

struct JpegErrorManager {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
    bool refused = false;  // the text is a whole refusal, not libjpeg's error
};

[[noreturn]] void onJpegError(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
    info->err->format_message(info, error->text);
    longjmp(error->jump, 1);
}

// Warnings (level -1) and trace messages are ignored.
void onJpegMessage(j_common_ptr, int) {}

// Called before each row of blocks is read, so a picture stops at the first
// scan past the bound rather than after walking them all.
void onJpegProgress(j_common_ptr info) {
    const int scan = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
    if (scan <= Image::kMaxJpegScans) return;
    auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
    std::snprintf(error->text, sizeof error->text, "a JPEG picture of more than %d scans is refused",
                  Image::kMaxJpegScans);
    error->refused = true;
    longjmp(error->jump, 1);
}

void installErrorManager(JpegErrorManager* error) {
    jpeg_std_error(&error->manager);
    error->manager.error_exit = onJpegError;
    error->manager.emit_message = onJpegMessage;
    std::strcpy(error->text, "unknown error");
}

struct DecodedJpeg {
    unsigned char* pixels = nullptr;
    size_t length = 0;
    uint32_t width = 0, height = 0;
    bool grey = false;
};

bool decodeJpeg(const unsigned char* data, size_t length, DecodedJpeg* out, JpegErrorManager* error) {
    jpeg_decompress_struct info;
    unsigned char* volatile pixels = nullptr;
    info.err = &error->manager;
    installErrorManager(error);
    if (setjmp(error->jump)) {
        jpeg_destroy_decompress(&info);
        std::free(pixels);
        return false;
    }
    jpeg_create_decompress(&info);
    error->progress.progress_monitor = onJpegProgress;
    info.progress = &error->progress;
    jpeg_mem_src(&info, data, (unsigned long)length);
    jpeg_read_header(&info, TRUE);
    // Refused from the header: a progressive picture's working memory is
    // several times its pixels.
    out->grey = info.jpeg_color_space == JCS_GRAYSCALE;
    if (!pictureMayBeDecoded("a JPEG picture", info.image_width, info.image_height,
                             out->grey ? PixelFormat::I8 : PixelFormat::RGB888, error->text, sizeof error->text)) {
        error->refused = true;
        longjmp(error->jump, 1);
    }
    info.out_color_space = out->grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);

    const size_t rowBytes = size_t(info.output_width) * info.output_components;
    const size_t total = rowBytes * info.output_height;
    pixels = static_cast<unsigned char*>(std::malloc(total ? total : 1));
    if (!pixels) {
        std::strcpy(error->text, "out of memory");
        longjmp(error->jump, 1);
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + size_t(info.output_scanline) * rowBytes;
        // A source in memory never suspends: no line means no more data.
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            std::strcpy(error->text, "the scan ended early");
            longjmp(error->jump, 1);
        }
    }
    // No finishing step: the picture is whole, whatever follows it.
    out->pixels = pixels;
    out->length = total;
    out->width = info.output_width;
    out->height = info.output_height;
    jpeg_destroy_decompress(&info);
    return true;
}

bool encodeJpeg(const unsigned char* pixels, uint32_t width, uint32_t height, unsigned char** bytes,
                unsigned long* size, JpegErrorManager* error) {
    jpeg_compress_struct info;
    info.err = &error->manager;
    installErrorManager(error);
    if (setjmp(error->jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, bytes, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = size_t(width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels) + size_t(info.next_scanline) * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool Image::initWithJpegData(const unsigned char* data, ssize_t length) {
    DecodedJpeg jpeg;
    JpegErrorManager error;
    if (!decodeJpeg(data, size_t(length), &jpeg, &error)) {
        return error.refused ? refuse("%s", error.text) : refuse("JPEG data is damaged: %s", error.text);
    }
    _data = jpeg.pixels;
    _dataLen = ssize_t(jpeg.length);
    _width = int(jpeg.width);
    _height = int(jpeg.height);
    _renderFormat = jpeg.grey ? PixelFormat::I8 : PixelFormat::RGB888;
    return true;
}

bool Image::saveImageToJpeg(const std::string& path) {
    const size_t pixels = size_t(_width) * size_t(_height);
    unsigned char* rgb = nullptr;
    const unsigned char* source = _data;
    if (hasAlpha()) {
        rgb = static_cast<unsigned char*>(std::malloc(pixels * 3));
        if (!rgb) return false;
        for (size_t i = 0; i < pixels; ++i) std::memcpy(rgb + i * 3, _data + i * 4, 3);
        source = rgb;
    }
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    JpegErrorManager error;
    bool ok = encodeJpeg(source, uint32_t(_width), uint32_t(_height), &bytes, &size, &error);
    std::free(rgb);
    if (ok) ok = writeFileAtomically(FileUtils::getInstance()->getSuitableFOpen(path), bytes, size);
    std::free(bytes);
    if (!ok) return refuse("could not write the JPEG file %s", path.c_str());
    return true;
}

bool Image::saveToFile(const std::string& filename, bool isToRGB) {
    if (isCompressed() || (_renderFormat != PixelFormat::RGB888 && _renderFormat != PixelFormat::RGBA8888)) {
        return refuse("only RGB888 and RGBA8888 images can be saved");
    }
    const std::string extension = FileUtils::getInstance()->getFileExtension(filename);
    if (extension == ".png") return saveImageToPng(filename, isToRGB);
    if (extension == ".jpg") return saveImageToJpeg(filename);
    return refuse("%s: only .png and .jpg files can be written", filename.c_str());
}

}  // namespace stage2d
