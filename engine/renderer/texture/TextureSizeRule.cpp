/*
 * Decides from numbers alone whether a picture may become a texture, and words the refusal. The
 * side limit is tested first, then the byte count in the format the texture will have, so a
 * picture that is small as decoded can still be refused for a wider target format. Nothing is
 * stored: the answer follows the capabilities and the default format as they are at each call.
 */
#include "renderer/texture/TextureSizeRule.h"

#include <algorithm>

#include "foundation/base/StringUtils.h"
#include "renderer/image/DecodeBudget.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCapabilities.h"

namespace stage2d {

namespace {
// Sizes are told in whole MB rounded up, so that one just over reads as over.
constexpr uint64_t kMiB = uint64_t(1) << 20;
}  // namespace

std::string textureSizeRefusal(uint64_t width, uint64_t height, PixelFormat decoded, PixelFormat requested) {
    const TextureCapabilities& capabilities = TextureCapabilities::current();
    const uint64_t largestSide = capabilities.maxTextureSizeKnown ? uint64_t(std::max(capabilities.maxTextureSize, 0))
                                                                  : uint64_t(DecodeBudget::kMaxSide);
    if (width > largestSide || height > largestSide) {
        return StringUtils::format("a side is over the GPU's largest texture, %llu x %llu",
                                   static_cast<unsigned long long>(largestSide),
                                   static_cast<unsigned long long>(largestSide));
    }
    const bool keepsOwn = requested == PixelFormat::NONE || requested == PixelFormat::AUTO;
    const PixelFormat target = keepsOwn ? decoded : Texture2D::convertedFormat(decoded, requested);
    const PixelFormatInfo* info = findPixelFormatInfo(target);
    // Formats under 8 bits a pixel count as a whole byte, since bpp / 8 gives 0 for them; a format
    // without an entry counts as 4 bytes.
    const uint64_t bytesPerPixel = info != nullptr ? uint64_t(std::max(info->bpp / 8, 1)) : 4;
    if (!DecodeBudget::allows(width, height, bytesPerPixel)) {
        // As an example of the rounding, 5000 x 5000 pixels at 4 bytes are 100,000,000 bytes,
        // about 95.4 MB, told as 96.
        return StringUtils::format(
            "its texture takes %llu MB (%llu bytes a pixel), more than the %llu MB a picture "
            "may take",
            static_cast<unsigned long long>((width * height * bytesPerPixel + kMiB - 1) / kMiB),
            static_cast<unsigned long long>(bytesPerPixel),
            static_cast<unsigned long long>(DecodeBudget::kMaxBytes / kMiB));
    }
    return {};
}

std::string textureSizeRefusalForDecoding(uint64_t width, uint64_t height, PixelFormat decoded) {
    return textureSizeRefusal(width, height, decoded, Texture2D::getDefaultAlphaPixelFormat());
}

}  // namespace stage2d
