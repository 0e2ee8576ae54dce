#pragma once

#include <string>
#include <unordered_map>

#include <sys/types.h>

#include "foundation/base/FontDefinition.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "renderer/gl/GLTexture.h"
#include "renderer/image/Image.h"
#include "renderer/texture/PixelFormat.h"

namespace stage2d {

class GLProgram;
class SpriteFrame;

// One GL 2D texture and what the engine knows about it: pixel format, size,
// premultiplied alpha, mipmaps, filtering, an optional companion alpha
// texture (ETC1 pictures carry no alpha) and nine-patch cap insets. Made from
// an Image or from raw pixels; owns the pixel-format conversions.
//
// Main thread only: every init, parameter change and release calls GL.
class Texture2D : public GLTexture {
public:
    using PixelFormat = stage2d::PixelFormat;

    struct TexParams {
        GLuint minFilter;
        GLuint magFilter;
        GLuint wrapS;
        GLuint wrapT;
    };

    Texture2D();
    ~Texture2D() override;

    // Uploads `count` levels, the first of pixelsWide x pixelsHigh. Every
    // uncompressed level must hold all its pixels; a short one is refused
    // before GL reads past it.
    bool initWithMipmaps(const MipmapLevel* mipmaps, int count, PixelFormat format, int pixelsWide, int pixelsHigh);
    // One level; the content size is not used.
    bool initWithData(const void* data, ssize_t dataLen, PixelFormat format, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    // In the default alpha pixel format.
    bool initWithImage(Image* image);
    // NONE or AUTO keep the image's own format; images with several levels or
    // compressed data are always uploaded in their own format. A picture
    // that textureSizeRefusal refuses (wider than the GPU takes, or a grey
    // picture of 16,384^2 turned into RGBA8888, a gigabyte and as much again
    // in the driver) is refused with a log line; decoders apply the same rule
    // before decoding.
    bool initWithImage(Image* image, PixelFormat format);
    // The text drawn by the device's text renderer, at the content scale
    // factor, in the default alpha pixel format. False for a null or empty
    // text, an unknown vertical alignment or nothing drawn.
    bool initWithString(const char* text, const FontDefinition& textDefinition);
    // The content size initWithString would give the texture (in points),
    // measured without drawing: also for a text too large to become a
    // texture. Zero where initWithString would fail for want of a text.
    static Size getStringSize(const char* text, const FontDefinition& textDefinition);
    bool initWithString(const char* text, const std::string& fontName, float fontSize,
                        const Size& dimensions = Size(0, 0), TextHAlignment hAlignment = TextHAlignment::CENTER,
                        TextVAlignment vAlignment = TextVAlignment::TOP, bool enableWrap = true, int overflow = 0);
    // Replaces a rectangle of level 0 in the texture's own format.
    bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);
    void releaseGLTexture();

    PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    GLuint getName() const override { return _name; }
    float getMaxS() const { return _maxS; }
    void setMaxS(float maxS) { _maxS = maxS; }
    float getMaxT() const { return _maxT; }
    void setMaxT(float maxT) { _maxT = maxT; }
    const Size& getContentSizeInPixels() const { return _contentSize; }
    // In points: the size in pixels over the content scale factor.
    Size getContentSize() const;
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    bool hasMipmaps() const { return _hasMipmaps; }
    const std::string& getPath() const { return _filePath; }
    virtual std::string getDescription() const;

    // The program drawAtPoint and drawInRect use; an upload sets the built-in
    // position-texture program. Retained.
    GLProgram* getGLProgram() const { return _shaderProgram; }
    void setGLProgram(GLProgram* program);

    // Draws the texture without the renderer (scripts, debugging): at a point,
    // at its size in pixels times (maxS, maxT), or stretched over a rectangle.
    void drawAtPoint(const Vec2& point);
    void drawInRect(const Rect& rect);

    // The format's name; null for NONE, AUTO and BGRA8888.
    const char* getStringForFormat() const;
    static int getBitsPerPixelForFormat(PixelFormat format);
    int getBitsPerPixelForFormat() const { return getBitsPerPixelForFormat(_pixelFormat); }

    void setTexParameters(const TexParams& params);
    void setAliasTexParameters();
    void setAntiAliasTexParameters();
    void generateMipmap();

    // Ignored for null; retains the texture and marks this one premultiplied.
    void setAlphaTexture(Texture2D* alphaTexture);
    Texture2D* getAlphaTexture() const { return _alphaTexture; }
    GLuint getAlphaTextureName() const override;

    // A null frame sets the texture's own insets.
    void addSpriteFrameCapInsets(SpriteFrame* spriteFrame, const Rect& capInsets);
    bool hasNinePatchInfo() const { return _ninePatchInfo != nullptr; }
    // The frame's insets, or the texture's own for a null or unknown frame
    // (zero without nine-patch information).
    Rect getSpriteFrameCapInsets(SpriteFrame* spriteFrame) const;
    void removeSpriteFrameCapInsets(SpriteFrame* spriteFrame);

    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();
    static const PixelFormatInfoMap& getPixelFormatInfoMap() { return pixelFormatInfoMap(); }
    static void setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);

    // Converts `dataLen` bytes of `from` pixels to `to`. Unsupported pairs
    // (and `to` equal to `from` or AUTO) hand back the input itself and
    // return `from`; otherwise *outData is a new malloc'ed buffer the caller
    // frees, and the result is `to`.
    static PixelFormat convertDataToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat from, PixelFormat to,
                                           unsigned char** outData, ssize_t* outDataLen);
    // The format convertDataToFormat gives for this pair.
    static PixelFormat convertedFormat(PixelFormat from, PixelFormat to);

    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

protected:
    struct NinePatchInfo {
        Rect capInsetSize;
        std::unordered_map<SpriteFrame*, Rect> capInsetMap;
    };

    PixelFormat _pixelFormat = PixelFormat::AUTO;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    GLuint _name = 0;
    float _maxS = 0;
    float _maxT = 0;
    Size _contentSize;
    bool _hasPremultipliedAlpha = false;
    bool _hasMipmaps = false;
    bool _antialiasEnabled = true;
    NinePatchInfo* _ninePatchInfo = nullptr;
    std::string _filePath;
    Texture2D* _alphaTexture = nullptr;
    GLProgram* _shaderProgram = nullptr;

private:
    void drawQuad(const GLfloat vertices[8]);
};

}  // namespace stage2d
