/*
 * Turns pixel data, decoded images and rendered text into GL textures, and updates, filters and
 * draws them. The image and text paths convert pixels where needed and go through initWithData to
 * initWithMipmaps, which does the upload; images with several levels go there directly. That
 * function also resets the premultiplied flag, so the image and text paths set it afterwards.
 * Sizes are stored in pixels and divided by the content scale factor when reported in points. A GL
 * name of 0 means there is no GL texture.
 */
#include "renderer/texture/Texture2D.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "platform/desktop/Device.h"
#include "renderer/gl/GLContextPresence.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/TextureCapabilities.h"
#include "renderer/texture/TextureSizeRule.h"

namespace stage2d {

namespace {

// Read anew by each image or text upload that names no format, so a change leaves existing
// textures as they are.
std::atomic<PixelFormat> g_defaultAlphaPixelFormat{PixelFormat::AUTO};

// Picks the largest alignment that divides the row length, so GL expects no padding between
// tightly packed rows. RGBA8888 at 5 pixels has 20-byte rows and gets 4; RGB888 at 3 pixels has 9
// and gets 1. Several levels have different row lengths, so they use 1, which fits them all.
GLint unpackAlignment(int count, const PixelFormatInfo& info, int pixelsWide) {
    if (count != 1 || info.compressed) return 1;
    const unsigned rowBytes = unsigned(pixelsWide) * unsigned(info.bpp) / 8;
    if (rowBytes % 8 == 0) return 8;
    if (rowBytes % 4 == 0) return 4;
    if (rowBytes % 2 == 0) return 2;
    return 1;
}

}  // namespace

// Refused while it is still only memory `new` gives back: every texture is
// made to hold a GL texture.
Texture2D::Texture2D() { requireGLContext(); }

Texture2D::~Texture2D() {
    if (_alphaTexture) _alphaTexture->release();
    if (_shaderProgram) _shaderProgram->release();
    delete _ninePatchInfo;
    if (_name != 0) GL::deleteTexture(_name);
}

bool Texture2D::initWithMipmaps(const MipmapLevel* mipmaps, int count, PixelFormat format, int pixelsWide,
                                int pixelsHigh) {
    const PixelFormatInfo* info = findPixelFormatInfo(format);
    // The argument and length checks come before the old GL texture is deleted, so a refused call
    // leaves it in place.
    if (count < 1 || !mipmaps || !info || pixelsWide <= 0 || pixelsHigh <= 0) return false;
    const TextureCapabilities& caps = TextureCapabilities::current();
    if (info->compressed && !caps.supportsPVRTC && !caps.supportsETC && !caps.supportsS3TC && !caps.supportsATITC) {
        return false;
    }
    // GL reads width x height pixels of every uncompressed level: a shorter
    // level would be read past its end.
    if (!info->compressed) {
        int width = pixelsWide, height = pixelsHigh;
        for (int i = 0; i < count; ++i) {
            // Computed in 64 bits because the product can exceed an int. A 5 x 3 level of RGB565
            // needs 15 * 16 / 8 = 30 bytes.
            const int64_t needed = int64_t(width) * height * info->bpp / 8;
            if (!mipmaps[i].address || mipmaps[i].len < needed) {
                log("Texture2D: level %d holds %d bytes, %lld are needed", i, mipmaps[i].len, (long long)needed);
                return false;
            }
            // Each level halves both sides, rounding down but never below 1: 8 x 2, 4 x 1, 2 x 1,
            // 1 x 1. The upload loop below has to step the same way, or the lengths checked here
            // would belong to other sizes.
            width = std::max(width >> 1, 1);
            height = std::max(height >> 1, 1);
        }
    }

    // The alignment is context state, not part of the texture, so it has to be set before the
    // upload reads the rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment(count, *info, pixelsWide));
    // An object may be initialised again; the former GL texture is dropped first so that its name
    // is not lost.
    if (_name != 0) {
        GL::deleteTexture(_name);
        _name = 0;
    }
    glGenTextures(1, &_name);
    GL::bindTexture2D(_name);

    // A mipmap filter on a texture with a single level would leave it incomplete for GL, and it
    // would not sample properly. The filter therefore follows the level count as well as the
    // antialias flag, which may have been set before any upload.
    const GLint minFilter = count == 1 ? (_antialiasEnabled ? GL_LINEAR : GL_NEAREST)
                                       : (_antialiasEnabled ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _antialiasEnabled ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Fetches an error left by earlier calls, so that the check after the first upload does not
    // take it for its own. It is logged only and does not stop the upload.
    if (GLenum pending = glGetError(); pending != GL_NO_ERROR) {
        log("OpenGL error 0x%04X in %s %s %d\n", pending, __FILE__, "initWithMipmaps", __LINE__);
    }

    int width = pixelsWide, height = pixelsHigh;
    for (int i = 0; i < count; ++i) {
        if (info->compressed) {
            // Compressed levels carry no format and type, and GL checks their byte length against
            // the size itself.
            glCompressedTexImage2D(GL_TEXTURE_2D, i, info->internalFormat, width, height, 0, mipmaps[i].len,
                                   mipmaps[i].address);
        } else {
            glTexImage2D(GL_TEXTURE_2D, i, GLint(info->internalFormat), width, height, 0, info->format, info->type,
                         mipmaps[i].address);
        }
        if (GLenum error = glGetError(); error != GL_NO_ERROR) {
            log("Texture2D: GL error 0x%04X uploading level %d", error, i);
            return false;
        }
        width = std::max(width >> 1, 1);
        height = std::max(height >> 1, 1);
    }

    _contentSize = Size(float(pixelsWide), float(pixelsHigh));
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _pixelFormat = format;
    // The picture fills the whole texture, so drawing uses coordinates up to 1.
    _maxS = _maxT = 1;
    // Raw pixels say nothing about premultiplication. A caller that knows better must set the flag
    // after this function returns.
    _hasPremultipliedAlpha = false;
    _hasMipmaps = count > 1;
    // Gives drawAtPoint and drawInRect a program to work with; setGLProgram retains it and can
    // replace it later.
    setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE));
    return true;
}

bool Texture2D::initWithData(const void* data, ssize_t dataLen, PixelFormat format, int pixelsWide, int pixelsHigh,
                             const Size& /*contentSize*/) {
    // MipmapLevel keeps its length as an int, so a longer buffer would be cut by the cast below.
    if (dataLen < 0 || dataLen > INT32_MAX) return false;
    // The cast is needed only for the level's pointer type; the upload just reads the data.
    MipmapLevel level{static_cast<unsigned char*>(const_cast<void*>(data)), int(dataLen)};
    return initWithMipmaps(&level, 1, format, pixelsWide, pixelsHigh);
}

bool Texture2D::initWithImage(Image* image) { return initWithImage(image, getDefaultAlphaPixelFormat()); }

bool Texture2D::initWithImage(Image* image, PixelFormat format) {
    if (!image) return false;
    _filePath = image->getFilePath();
    const PixelFormat imageFormat = image->getRenderFormat();
    const PixelFormatInfo* info = findPixelFormatInfo(imageFormat);
    if (!info) return false;  // nothing decoded, or a format this GPU cannot take
    // NONE and AUTO both mean that the image's own format is kept.
    const PixelFormat requested = (format == PixelFormat::NONE || format == PixelFormat::AUTO) ? imageFormat : format;
    // Levels and compressed data are uploaded as they are, anything else in
    // the requested format. The decoders held the picture to the same rule
    // with the default format before decoding it.
    const bool uploadedAsItIs = image->getNumberOfMipmaps() > 1 || info->compressed;
    // An empty answer means the size is accepted. Asking before convertDataToFormat avoids
    // allocating a buffer for a picture that is then refused.
    const std::string refusal = textureSizeRefusal(uint64_t(image->getWidth()), uint64_t(image->getHeight()),
                                                   imageFormat, uploadedAsItIs ? imageFormat : requested);
    if (!refusal.empty()) {
        log("Texture2D: a picture of %d x %d pixels is refused: %s", image->getWidth(), image->getHeight(),
            refusal.c_str());
        return false;
    }

    bool ok;
    if (image->getNumberOfMipmaps() > 1) {
        ok = initWithMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), imageFormat, image->getWidth(),
                             image->getHeight());
    } else if (info->compressed) {
        ok = initWithData(image->getData(), image->getDataLen(), imageFormat, image->getWidth(), image->getHeight(),
                          Size());
    } else {
        unsigned char* converted = nullptr;
        ssize_t convertedLength = 0;
        // The conversion may decline and return the image's format, so the upload uses `result`
        // and not `requested`.
        const PixelFormat result = convertDataToFormat(image->getData(), image->getDataLen(), imageFormat, requested,
                                                       &converted, &convertedLength);
        ok = initWithData(converted, convertedLength, result, image->getWidth(), image->getHeight(), Size());
        // Without a conversion the pointer still leads to the image's own data, which is not ours
        // to free. A converted buffer can go at once, as glTexImage2D has read it by the time it
        // returns.
        if (converted != image->getData()) std::free(converted);
    }
    // Set after the upload, which clears the flag.
    _hasPremultipliedAlpha = image->hasPremultipliedAlpha();
    return ok;
}

namespace {

// How a definition is drawn: the device's alignment code and the definition in
// pixels (sizes in points times the content scale factor). False for an
// unknown vertical alignment.
bool deviceTextRequest(const FontDefinition& textDefinition, Device::TextAlign& align, FontDefinition& scaled) {
    int vertical;
    switch (textDefinition._vertAlignment) {
        case TextVAlignment::TOP:
            vertical = 0x10;
            break;
        case TextVAlignment::CENTER:
            vertical = 0x30;
            break;
        case TextVAlignment::BOTTOM:
            vertical = 0x20;
            break;
        default:
            return false;
    }
    // The high digit of the code is vertical and the low one horizontal: top left gives 0x11,
    // centred both ways 0x33. Anything but CENTER and LEFT counts as 0x2.
    const int horizontal = textDefinition._alignment == TextHAlignment::CENTER ? 0x3
                           : textDefinition._alignment == TextHAlignment::LEFT ? 0x1
                                                                               : 0x2;
    align = Device::TextAlign(vertical | horizontal);
    const float scale = contentScaleFactor();
    // Scaling works on a copy, so the caller's definition stays in points.
    scaled = textDefinition;
    scaled._fontSize = truncateToInt32(double(scaled._fontSize) * scale);
    scaled._dimensions = Size(scaled._dimensions.width * scale, scaled._dimensions.height * scale);
    scaled._stroke._strokeSize *= scale;
    // The shadow is switched off in the copy whatever the caller asked for, so the device never
    // gets a request for one from here.
    scaled._shadow._shadowEnabled = false;
    return true;
}

}  // namespace

// Measures in pixels and answers in points. With a factor of 2, a width of 100 points is passed on
// as 200 pixels, and a measured 180 pixels comes back as 90 points. Empty text, an unknown
// vertical alignment and a failed measurement all give a zero size.
Size Texture2D::getStringSize(const char* text, const FontDefinition& textDefinition) {
    if (!text || !*text) return Size::ZERO;
    Device::TextAlign align;
    FontDefinition scaled;
    if (!deviceTextRequest(textDefinition, align, scaled)) return Size::ZERO;
    int width = 0, height = 0;
    if (!Device::measureText(text, scaled, align, width, height)) return Size::ZERO;
    const float scale = contentScaleFactor();
    return Size(float(width) / scale, float(height) / scale);
}

bool Texture2D::initWithString(const char* text, const FontDefinition& textDefinition) {
    if (!text || !*text) return false;
    Device::TextAlign align;
    FontDefinition scaled;
    if (!deviceTextRequest(textDefinition, align, scaled)) return false;

    int width = 0, height = 0;
    bool premultiplied = false;
    Data bitmap = Device::getTextureDataForText(text, scaled, align, width, height, premultiplied);
    if (bitmap.isNull()) return false;

    // The bitmap is taken as RGBA8888. If the default format asks for something else it is
    // converted; when that is not possible, convertDataToFormat returns RGBA8888 and the bitmap
    // goes up unchanged.
    PixelFormat format = PixelFormat::RGBA8888;
    unsigned char* pixels = bitmap.getBytes();
    ssize_t length = bitmap.getSize();
    const PixelFormat target = getDefaultAlphaPixelFormat();
    if (target != PixelFormat::AUTO && target != PixelFormat::RGBA8888) {
        format =
            convertDataToFormat(bitmap.getBytes(), bitmap.getSize(), PixelFormat::RGBA8888, target, &pixels, &length);
    }
    const bool ok = initWithData(pixels, length, format, width, height, Size(float(width), float(height)));
    // Only a converted buffer is freed here; the original bytes belong to `bitmap`.
    if (pixels != bitmap.getBytes()) std::free(pixels);
    // Has to follow initWithData, which resets the flag to false.
    _hasPremultipliedAlpha = premultiplied;
    return ok;
}

// Packs the loose arguments into a definition with white fill and neither stroke nor shadow, then
// takes the same path as the other overload.
bool Texture2D::initWithString(const char* text, const std::string& fontName, float fontSize, const Size& dimensions,
                               TextHAlignment hAlignment, TextVAlignment vAlignment, bool enableWrap, int overflow) {
    FontDefinition definition;
    definition._fontName = fontName;
    definition._fontSize = truncateToInt32(fontSize);
    definition._dimensions = dimensions;
    definition._alignment = hAlignment;
    definition._vertAlignment = vAlignment;
    definition._fontFillColor = Color3B::WHITE;
    definition._enableWrap = enableWrap;
    definition._overflow = overflow;
    definition._shadow._shadowEnabled = false;
    definition._stroke._strokeEnabled = false;
    return initWithString(text, definition);
}

// Replaces a rectangle of level 0. The data must already be in the texture's own pixel format, as
// nothing is converted, and further mipmap levels keep their old content. The rectangle is not
// checked here, and true means only that the call was issued, not that GL accepted it.
bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height) {
    if (_name == 0) return false;
    const PixelFormatInfo* info = findPixelFormatInfo(_pixelFormat);
    if (!info || info->compressed) return false;
    GL::bindTexture2D(_name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, info->format, info->type, data);
    return true;
}

void Texture2D::releaseGLTexture() {
    if (_name != 0) GL::deleteTexture(_name);
    // Zero keeps the destructor from deleting the name again and makes drawQuad and updateWithData
    // do nothing. Size and format members keep their values.
    _name = 0;
}

Size Texture2D::getContentSize() const {
    const float scale = contentScaleFactor();
    return Size(_contentSize.width / scale, _contentSize.height / scale);
}

std::string Texture2D::getDescription() const {
    // snprintf cuts the text to this buffer and always terminates it.
    char text[160];
    std::snprintf(text, sizeof text, "<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>",
                  _name, long(_pixelsWide), long(_pixelsHigh), double(_maxS), double(_maxT));
    return text;
}

void Texture2D::setGLProgram(GLProgram* program) {
    // Null is allowed and leaves the texture without a program, in which case drawQuad draws
    // nothing.
    if (program == _shaderProgram) return;
    if (program) program->retain();
    if (_shaderProgram) _shaderProgram->release();
    _shaderProgram = program;
}

void Texture2D::drawAtPoint(const Vec2& point) {
    const GLfloat width = GLfloat(_pixelsWide) * _maxS, height = GLfloat(_pixelsHigh) * _maxT;
    // Corners in triangle strip order: the two at the lower y first, then the two at the higher y.
    // drawQuad pairs its texture coordinates with exactly this order.
    const GLfloat vertices[8] = {point.x, point.y,          point.x + width, point.y,
                                 point.x, point.y + height, point.x + width, point.y + height};
    drawQuad(vertices);
}

void Texture2D::drawInRect(const Rect& rect) {
    const GLfloat vertices[8] = {rect.origin.x, rect.origin.y,  rect.getMaxX(), rect.origin.y,
                                 rect.origin.x, rect.getMaxY(), rect.getMaxX(), rect.getMaxY()};
    drawQuad(vertices);
}

void Texture2D::drawQuad(const GLfloat vertices[8]) {
    if (!_shaderProgram || _name == 0) return;
    // t runs against y: the corners at the lower y get _maxT and those at the higher y get 0. Row
    // 0 of the upload lies at t = 0, so a picture stored top row first has its top at the higher
    // y.
    const GLfloat coordinates[8] = {0, _maxT, _maxS, _maxT, 0, 0, _maxS, 0};
    GL::enableVertexAttribs(1u << GLProgram::VERTEX_ATTRIB_POSITION | 1u << GLProgram::VERTEX_ATTRIB_TEX_COORD);
    _shaderProgram->use();
    _shaderProgram->setUniformsForBuiltins();
    GL::bindTexture2D(_name);
    // Client-side arrays: the default vertex array and no buffer bound.
    GL::bindVAO(0);
    // With a buffer bound, GL would take the two pointers below for offsets into that buffer. The
    // arrays are locals, which is enough because glDrawArrays reads client memory before it
    // returns.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Null for a value without a case, such as AUTO, NONE or BGRA8888, so test the result before
// printing it.
const char* Texture2D::getStringForFormat() const {
    switch (_pixelFormat) {
        case PixelFormat::RGBA8888:
            return "RGBA8888";
        case PixelFormat::RGB888:
            return "RGB888";
        case PixelFormat::RGB565:
            return "RGB565";
        case PixelFormat::A8:
            return "A8";
        case PixelFormat::I8:
            return "I8";
        case PixelFormat::AI88:
            return "AI88";
        case PixelFormat::RGBA4444:
            return "RGBA4444";
        case PixelFormat::RGB5A1:
            return "RGB5A1";
        case PixelFormat::PVRTC4:
            return "PVRTC4";
        case PixelFormat::PVRTC4A:
            return "PVRTC4A";
        case PixelFormat::PVRTC2:
            return "PVRTC2";
        case PixelFormat::PVRTC2A:
            return "PVRTC2A";
        case PixelFormat::ETC:
            return "ETC";
        case PixelFormat::S3TC_DXT1:
            return "S3TC_DXT1";
        case PixelFormat::S3TC_DXT3:
            return "S3TC_DXT3";
        case PixelFormat::S3TC_DXT5:
            return "S3TC_DXT5";
        case PixelFormat::ATC_RGB:
            return "ATC_RGB";
        case PixelFormat::ATC_EXPLICIT_ALPHA:
            return "ATC_EXPLICIT_ALPHA";
        case PixelFormat::ATC_INTERPOLATED_ALPHA:
            return "ATC_INTERPOLATED_ALPHA";
        default:
            return nullptr;
    }
}

int Texture2D::getBitsPerPixelForFormat(PixelFormat format) {
    const PixelFormatInfo* info = findPixelFormatInfo(format);
    return info ? info->bpp : 0;  // also 0 for the formats without a row
}

// Goes straight to GL and leaves _antialiasEnabled alone. The two functions below return early on
// that flag, so they do not notice filters set here.
void Texture2D::setTexParameters(const TexParams& params) {
    GL::bindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(params.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(params.wrapT));
}

void Texture2D::setAliasTexParameters() {
    if (!_antialiasEnabled) return;
    // Recorded even when there is no GL texture yet, because initWithMipmaps chooses its filters
    // from this flag.
    _antialiasEnabled = false;
    if (_name == 0) return;
    GL::bindTexture2D(_name);
    // The minifying filter keeps using the levels if there are any; magnifying never involves
    // them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void Texture2D::setAntiAliasTexParameters() {
    if (_antialiasEnabled) return;
    _antialiasEnabled = true;
    if (_name == 0) return;
    GL::bindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _hasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void Texture2D::generateMipmap() {
    GL::bindTexture2D(_name);
    glGenerateMipmap(GL_TEXTURE_2D);
    // The current filter stays as it is. The flag makes the next switch between the alias and
    // antialias settings choose a filter that uses the levels.
    _hasMipmaps = true;
}

void Texture2D::setAlphaTexture(Texture2D* alphaTexture) {
    // Null is ignored, so a texture once set can be replaced but not removed through this call.
    if (!alphaTexture) return;
    // Retained before the old one is released, so passing the same texture again cannot destroy
    // it.
    alphaTexture->retain();
    if (_alphaTexture) _alphaTexture->release();
    _alphaTexture = alphaTexture;
    _hasPremultipliedAlpha = true;
}

GLuint Texture2D::getAlphaTextureName() const { return _alphaTexture ? _alphaTexture->getName() : 0; }

// Without a frame the insets become the default of the whole texture, which
// getSpriteFrameCapInsets returns for frames that have no entry. The storage is created on first
// use and deleted by the destructor.
void Texture2D::addSpriteFrameCapInsets(SpriteFrame* spriteFrame, const Rect& capInsets) {
    if (!_ninePatchInfo) _ninePatchInfo = new NinePatchInfo;
    if (spriteFrame) {
        _ninePatchInfo->capInsetMap[spriteFrame] = capInsets;
    } else {
        _ninePatchInfo->capInsetSize = capInsets;
    }
}

Rect Texture2D::getSpriteFrameCapInsets(SpriteFrame* spriteFrame) const {
    if (!_ninePatchInfo) return Rect();
    if (spriteFrame) {
        auto it = _ninePatchInfo->capInsetMap.find(spriteFrame);
        if (it != _ninePatchInfo->capInsetMap.end()) return it->second;
    }
    return _ninePatchInfo->capInsetSize;
}

void Texture2D::removeSpriteFrameCapInsets(SpriteFrame* spriteFrame) {
    // Erasing a frame without an entry does nothing, and the texture's default insets remain.
    if (_ninePatchInfo) _ninePatchInfo->capInsetMap.erase(spriteFrame);
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) { g_defaultAlphaPixelFormat = format; }

PixelFormat Texture2D::getDefaultAlphaPixelFormat() { return g_defaultAlphaPixelFormat; }

void Texture2D::setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied) {
    // The setting belongs to Image as a whole, not to a texture.
    Image::setPVRImagesHavePremultipliedAlpha(haveAlphaPremultiplied);
}

}  // namespace stage2d
