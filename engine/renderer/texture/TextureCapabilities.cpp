#include "renderer/texture/TextureCapabilities.h"

#include <epoxy/gl.h>

namespace stage2d {

namespace {
TextureCapabilities& stored() {
    static TextureCapabilities capabilities;
    return capabilities;
}
}  // namespace

const TextureCapabilities& TextureCapabilities::current() { return stored(); }

void TextureCapabilities::setCurrent(const TextureCapabilities& capabilities) { stored() = capabilities; }

TextureCapabilities TextureCapabilities::fromCurrentContext() {
    TextureCapabilities c;
    c.supportsNPOT = epoxy_gl_version() >= 20 || epoxy_has_gl_extension("GL_ARB_texture_non_power_of_two");
    c.supportsPVRTC = epoxy_has_gl_extension("GL_IMG_texture_compression_pvrtc");
    c.supportsETC = epoxy_has_gl_extension("GL_OES_compressed_ETC1_RGB8_texture");
    c.supportsS3TC = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    c.supportsATITC = epoxy_has_gl_extension("GL_AMD_compressed_ATC_texture") ||
                      epoxy_has_gl_extension("GL_ATI_texture_compression_atitc");
    // Desktop GL takes BGRA as a pixel format since 1.2.
    c.supportsBGRA8888 = epoxy_gl_version() >= 12 || epoxy_has_gl_extension("GL_EXT_bgra");
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0) c.maxTextureSize = maxSize;
    return c;
}

}  // namespace stage2d
