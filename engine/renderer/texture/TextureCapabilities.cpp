#include "renderer/texture/TextureCapabilities.h"

#include "platform/desktop/Device.h"

namespace stage2d {

namespace {
TextureCapabilities& stored() {
    static TextureCapabilities capabilities;
    return capabilities;
}
}  // namespace

const TextureCapabilities& TextureCapabilities::current() { return stored(); }

void TextureCapabilities::setCurrent(const TextureCapabilities& capabilities) {
    stored() = capabilities;
    // Text bitmaps larger than a texture can take are refused before they are
    // drawn, not after gigabytes were allocated for them.
    Device::setMaxTextBitmapSide(capabilities.maxTextureSize);
}

}  // namespace stage2d
