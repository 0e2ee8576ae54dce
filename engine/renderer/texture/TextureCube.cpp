/*
 * Builds a GL cube map from six image files and keeps their paths so that it can be built again.
 * Both create and reloadTexture go through init, which decodes all six faces first, then uploads
 * them to a new GL name, and puts that name in _name only when every step worked. The work is done
 * on texture unit 0, which is left with cube map 0 bound: an earlier cube map binding there is not
 * restored.
 */
#include "renderer/texture/TextureCube.h"

#include <new>

#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/gl/GLStateCache.h"

namespace stage2d {

TextureCube* TextureCube::create(const std::string& positiveX, const std::string& negativeX,
                                 const std::string& positiveY, const std::string& negativeY,
                                 const std::string& positiveZ, const std::string& negativeZ) {
    auto* cube = new (std::nothrow) TextureCube;
    if (!cube) return nullptr;
    if (!cube->init(positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ)) {
        cube->release();
        return nullptr;
    }
    cube->autorelease();
    return cube;
}

bool TextureCube::init(const std::string& positiveX, const std::string& negativeX, const std::string& positiveY,
                       const std::string& negativeY, const std::string& positiveZ, const std::string& negativeZ) {
    // The braces copy the six strings into a temporary array before _imgPath is assigned, so
    // reloadTexture may pass references to _imgPath's own elements.
    _imgPath = {positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ};

    // Null entries stand for faces that were not reached: the loop stops at the first failure, and
    // the release loop further down skips them.
    std::array<Image*, 6> images{};
    bool ok = true;
    for (size_t i = 0; i < images.size() && ok; ++i) {
        images[i] = new Image;
        const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(_imgPath[i]);
        ok = images[i]->initWithImageFile(fullPath);
        // The upload reads 4 or 3 bytes per pixel: other layouts would be read
        // past their end.
        const PixelFormat format = images[i]->getRenderFormat();
        if (ok && format != PixelFormat::RGBA8888 && format != PixelFormat::RGB888) {
            log("TextureCube: face %s is neither RGBA8888 nor RGB888", _imgPath[i].c_str());
            ok = false;
        }
        if (!ok) log("TextureCube: face %zu (%s) could not be loaded", i, _imgPath[i].c_str());
    }

    GLuint name = 0;
    if (ok) {
        glGenTextures(1, &name);
        GL::bindTextureN(0, name, GL_TEXTURE_CUBE_MAP);
        // RGB rows are packed: at width 5 a row has 15 bytes, while GL's default alignment of 4
        // would step 16 and shear the picture.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Errors left by earlier GL calls are drained first, or the check after the first upload
        // would blame face 0 for them.
        while (glGetError() != GL_NO_ERROR) {}
        for (size_t i = 0; i < images.size() && ok; ++i) {
            const bool alpha = images[i]->getRenderFormat() == PixelFormat::RGBA8888;
            const GLenum format = alpha ? GL_RGBA : GL_RGB;
            // The six face targets are consecutive enum values in the order of _imgPath, so i = 3
            // uploads to the negative Y face.
            glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, GLint(format), images[i]->getWidth(),
                         images[i]->getHeight(), 0, format, GL_UNSIGNED_BYTE, images[i]->getData());
            if (GLenum error = glGetError(); error != GL_NO_ERROR) {
                log("TextureCube: GL error 0x%04X uploading face %zu", error, i);
                ok = false;
            }
        }
        if (ok) {
            // Only level 0 is uploaded; GL's default minifying filter wants mipmaps and would
            // leave the texture incomplete.
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        GL::bindTextureN(0, 0, GL_TEXTURE_CUBE_MAP);
    }
    for (Image* image : images) {
        if (image) image->release();
    }
    if (!ok) {
        if (name != 0) GL::deleteTexture(name);
        return false;
    }
    // A re-init replaces the earlier GL object instead of leaking it.
    if (_name != 0) GL::deleteTexture(_name);
    _name = name;
    return true;
}

void TextureCube::setTexParameters(const TexParams& params) {
    GL::bindTextureN(0, _name, GL_TEXTURE_CUBE_MAP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GLint(params.minFilter));
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GLint(params.magFilter));
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GLint(params.wrapS));
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GLint(params.wrapT));
    GL::bindTextureN(0, 0, GL_TEXTURE_CUBE_MAP);
}

bool TextureCube::reloadTexture() {
    return init(_imgPath[0], _imgPath[1], _imgPath[2], _imgPath[3], _imgPath[4], _imgPath[5]);
}

}  // namespace stage2d
