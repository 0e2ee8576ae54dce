#include "renderer/texture/TextureCapabilities.h"

namespace stage2d {

namespace {
TextureCapabilities& stored() {
    static TextureCapabilities capabilities;
    return capabilities;
}
}  // namespace

const TextureCapabilities& TextureCapabilities::current() { return stored(); }

void TextureCapabilities::setCurrent(const TextureCapabilities& capabilities) { stored() = capabilities; }

}  // namespace stage2d
