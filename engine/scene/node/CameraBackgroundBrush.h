#pragma once

#include "foundation/base/Ref.h"
#include "foundation/base/Types.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <string>

namespace stage2d {

class Camera;
class GLProgramState;
class TextureCube;

// What a camera clears behind its scene before the scene is visited. A brush
// draws with GL directly at that moment, not through render commands. The base
// brush clears nothing. Main thread only, with the GL context current.
class CameraBackgroundBrush : public Ref {
public:
    enum class BrushType : int {
        NONE = 0,
        DEPTH = 1,
        COLOR = 2,
        SKYBOX = 3,
    };

    static CameraBackgroundBrush* createNoneBrush();
    static class CameraBackgroundDepthBrush* createDepthBrush(float depth = 0.0f);
    static class CameraBackgroundColorBrush* createColorBrush(const Color4F& color, float depth);
    // Null when the six faces (+X, -X, +Y, -Y, +Z, -Z) do not make a cube texture.
    static CameraBackgroundBrush* createSkyboxBrush(const std::string& positiveX, const std::string& negativeX,
                                                    const std::string& positiveY, const std::string& negativeY,
                                                    const std::string& positiveZ, const std::string& negativeZ);

    virtual BrushType getBrushType() const { return BrushType::NONE; }
    virtual void drawBackground(Camera* camera) {}
    virtual bool isValid() { return true; }
    virtual bool init() { return true; }

    GLProgramState* getGLProgramState() const { return _glProgramState; }

    // Only the constructor, without init: scripts' "new" makes brushes this way.
    CameraBackgroundBrush() = default;

protected:
    ~CameraBackgroundBrush() override;

    GLProgramState* _glProgramState = nullptr;
};

// Resets every depth value in the viewport to a chosen depth with a
// full-screen quad; the colour buffer is left alone.
class CameraBackgroundDepthBrush : public CameraBackgroundBrush {
public:
    static CameraBackgroundDepthBrush* create(float depth);
    CameraBackgroundDepthBrush() = default;

    BrushType getBrushType() const override { return BrushType::DEPTH; }
    void drawBackground(Camera* camera) override;
    bool init() override;

    void setDepth(float depth) { _depth = depth; }
    float getDepth() const { return _depth; }

protected:
    // One corner of the clip-space quad: position, colour, texture coordinates.
    struct QuadVertex {
        float x, y, z;
        uint8_t r, g, b, a;
        float u, v;
    };
    static_assert(sizeof(QuadVertex) == 24, "the quad's attributes use a stride of 24 bytes");

    // Whether the quad would write only the depth that the frame's clear
    // left all over the frame buffer: a depth-only quad on the far plane
    // before anything else was drawn.
    bool rewritesClearedDepth() const;

    float _depth = 0.0f;
    // Whether the colour buffer is written too.
    bool _clearColor = false;
    // Top left, bottom left, top right, bottom right.
    QuadVertex _quad[4] = {};
};

// A depth brush that also paints its colour over the viewport.
class CameraBackgroundColorBrush : public CameraBackgroundDepthBrush {
public:
    static CameraBackgroundColorBrush* create(const Color4F& color, float depth);
    CameraBackgroundColorBrush() = default;

    BrushType getBrushType() const override { return BrushType::COLOR; }
    bool init() override;

    void setColor(const Color4F& color);

protected:
    Color4F _color;
};

// Draws a cube-map texture around the camera: the camera's rotation picks the
// part of the cube that shows; the brush writes every pixel of the viewport.
class CameraBackgroundSkyBoxBrush : public CameraBackgroundBrush {
public:
    // Null when the six faces do not make a cube texture.
    static CameraBackgroundSkyBoxBrush* create(const std::string& positiveX, const std::string& negativeX,
                                               const std::string& positiveY, const std::string& negativeY,
                                               const std::string& positiveZ, const std::string& negativeZ);
    // A brush without a texture.
    static CameraBackgroundSkyBoxBrush* create();

    CameraBackgroundSkyBoxBrush() = default;

    BrushType getBrushType() const override { return BrushType::SKYBOX; }
    void drawBackground(Camera* camera) override;
    bool init() override;
    virtual void setTextureValid(bool valid) { _textureValid = valid; }

    // Retained; the shader's environment sampler reads it.
    void setTexture(TextureCube* texture);
    TextureCube* getTexture() const { return _texture; }
    bool isActived() const { return _actived; }
    void setActived(bool actived) { _actived = actived; }
    bool isValid() override { return _actived; }

protected:
    ~CameraBackgroundSkyBoxBrush() override;

    void initBuffer();

    GLuint _vao = 0;
    GLuint _vertexBuffer = 0;
    GLuint _indexBuffer = 0;
    TextureCube* _texture = nullptr;
    bool _actived = true;
    bool _textureValid = true;
};

}  // namespace stage2d
