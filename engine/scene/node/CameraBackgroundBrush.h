#pragma once

#include "foundation/base/Ref.h"
#include "foundation/base/Types.h"

#include <cstdint>

namespace stage2d {

class Camera;
class GLProgramState;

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

    virtual BrushType getBrushType() const { return BrushType::NONE; }
    virtual void drawBackground(Camera* camera) {}
    virtual bool isValid() { return true; }
    virtual bool init() { return true; }

    GLProgramState* getGLProgramState() const { return _glProgramState; }

protected:
    CameraBackgroundBrush() = default;
    ~CameraBackgroundBrush() override;

    GLProgramState* _glProgramState = nullptr;
};

// Resets every depth value in the viewport to a chosen depth with a
// full-screen quad; the colour buffer is left alone.
class CameraBackgroundDepthBrush : public CameraBackgroundBrush {
public:
    static CameraBackgroundDepthBrush* create(float depth);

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

    BrushType getBrushType() const override { return BrushType::COLOR; }
    bool init() override;

    void setColor(const Color4F& color);

protected:
    Color4F _color;
};

}  // namespace stage2d
