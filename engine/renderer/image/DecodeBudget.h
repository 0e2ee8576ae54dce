#pragma once

#include <cstdint>

namespace stage2d {

// How large a picture any image decoder may make, checked from the header
// before the pixels are allocated, so that a small file (a 1 MB PNG of one
// colour, a 61 KB gzip-wrapped run-length TGA) cannot claim gigabytes.
//
// The budget is fixed rather than the GPU's texture limit: images are also
// decoded where no GL context exists (the script runner, loader threads before
// the first frame), and before the GPU probe the configuration knows no limit
// at all. It is generous for real art: no side over 16,384 pixels (the largest
// texture desktop GPUs take) and at most 256 MiB of decoded pixels (8,192 x
// 8,192 in RGBA8888, 16,384 x 16,384 in one byte a pixel).
struct DecodeBudget {
    static constexpr uint32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxBytes = uint64_t(256) << 20;

    // True when width x height pixels of `bytesPerPixel` bytes fit.
    static constexpr bool allows(uint64_t width, uint64_t height, uint64_t bytesPerPixel) {
        return width <= kMaxSide && height <= kMaxSide && width * height * bytesPerPixel <= kMaxBytes;
    }
};

}  // namespace stage2d
