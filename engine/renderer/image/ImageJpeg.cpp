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

#include <algorithm>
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
    int chargedScan = 0;   // the last scan whose blocks are counted in scanBlocks
    uint64_t scanBlocks = 0;
};

[[noreturn]] void onJpegError(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
    info->err->format_message(info, error->text);
    longjmp(error->jump, 1);
}

// Warnings (level -1) and trace messages are ignored.
void onJpegMessage(j_common_ptr, int) {}

[[noreturn]] void refuseJpeg(JpegErrorManager* error) {
    error->refused = true;
    longjmp(error->jump, 1);
}

uint64_t componentBlocks(const jpeg_component_info& component) {
    return uint64_t(component.width_in_blocks) * component.height_in_blocks;
}

// The blocks one scan of the component numbered `id` walks; a number the frame
// does not declare (libjpeg refuses that scan) counts as the whole picture.
uint64_t blocksOfComponentId(const jpeg_decompress_struct& info, int id) {
    uint64_t all = 0;
    for (int i = 0; i < info.num_components; ++i) {
        if (info.comp_info[i].component_id == id) return componentBlocks(info.comp_info[i]);
        all += componentBlocks(info.comp_info[i]);
    }
    return all;
}

uint64_t pictureBlocks(const jpeg_decompress_struct& info) {
    uint64_t blocks = 0;
    for (int i = 0; i < info.num_components; ++i) blocks += componentBlocks(info.comp_info[i]);
    return blocks;
}

// Refuses a picture of more scans than allowed, or whose scans decode more
// blocks than its size allows, with the reason in the error's text.
void checkScanWork(const jpeg_decompress_struct& info, int scans, uint64_t scanBlocks, JpegErrorManager* error) {
    if (scans > Image::kMaxJpegScans) {
        std::snprintf(error->text, sizeof error->text, "a JPEG picture of more than %d scans is refused",
                      Image::kMaxJpegScans);
        refuseJpeg(error);
    }
    const uint64_t blocks = pictureBlocks(info);
    const uint64_t allowed = std::max(blocks * Image::kMaxJpegPassesPerBlock, Image::kJpegScanBlocksFloor);
    if (scanBlocks > allowed) {
        std::snprintf(error->text, sizeof error->text,
                      "a JPEG picture whose scans decode %llu blocks is refused: its %llu blocks allow %llu",
                      static_cast<unsigned long long>(scanBlocks), static_cast<unsigned long long>(blocks),
                      static_cast<unsigned long long>(allowed));
        refuseJpeg(error);
    }
}

// Counts the scans the data holds and the blocks they walk, and refuses the
// picture before any of them is decoded. Called after the header,
// when libjpeg has read the first scan's header; markers are found as libjpeg
// finds them: segments are skipped by their length, and in scan data a 0xFF
// byte followed by 0 (a stuffed byte), 0xFF (fill) or a restart marker is no
// marker.
void checkDeclaredScans(const jpeg_decompress_struct& info, JpegErrorManager* error) {
    int scans = 1;
    uint64_t blocks = 0;
    for (int i = 0; i < info.comps_in_scan; ++i) blocks += componentBlocks(*info.cur_comp_info[i]);
    const unsigned char* p = info.src->next_input_byte;
    const unsigned char* const end = p + info.src->bytes_in_buffer;
    while (end - p >= 2) {
        if (p[0] != 0xFF) {
            ++p;
            continue;
        }
        const unsigned char marker = p[1];
        if (marker == 0xFF) {
            ++p;
            continue;
        }
        p += 2;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        if (marker == 0xD9 || end - p < 2) break;                                              // the end
        const size_t length = std::max<size_t>(size_t(p[0]) << 8 | p[1], 2);
        const size_t held = std::min<size_t>(length, size_t(end - p));
        if (marker == 0xDA && held >= 3) {
            ++scans;
            for (size_t c = 0; c < p[2] && 3 + 2 * c < held; ++c) blocks += blocksOfComponentId(info, p[3 + 2 * c]);
        }
        p += held;
    }
    checkScanWork(info, scans, blocks, error);
}

// Called before each row of blocks is read: counts the scans as libjpeg
// reads them, so a picture stops at the first scan past the bounds even where
// the count from the header was short.
void onJpegProgress(j_common_ptr common) {
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* error = reinterpret_cast<JpegErrorManager*>(common->err);
    if (info->input_scan_number <= error->chargedScan) return;
    error->chargedScan = info->input_scan_number;
    for (int i = 0; i < info->comps_in_scan; ++i) error->scanBlocks += componentBlocks(*info->cur_comp_info[i]);
    checkScanWork(*info, info->input_scan_number, error->scanBlocks, error);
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
        refuseJpeg(error);
    }
    checkDeclaredScans(info, error);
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
