#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/Protocols.h"
#include "foundation/base/Types.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/TrianglesCommand.h"
#include "scene/node/Node.h"

namespace stage2d {

class Texture2D;

// A fading ribbon behind a moving point. The node stays at its parent's
// origin: the position setters move the ribbon's head. Every frame the points
// age, faded ones drop, and the head is appended when it has moved far enough;
// the strip is two vertices a point, textured along its length. All storage is
// sized once from the fade time and the frame rate. Main thread only.
class MotionStreak : public Node, public TextureProtocol {
public:
    // The most points a ribbon keeps, whatever the fade time.
    static constexpr uint32_t kMaxPoints = 65536;

    // Null when the fade time is not a positive number. A file that does not
    // load leaves the streak without a texture: it then draws in plain colour.
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path);
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);

    MotionStreak() = default;
    ~MotionStreak() override;

    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path);
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);

    // Recolours the existing ribbon at once (setColor colours new points only).
    void tintWithColor(const Color3B& color);
    void reset() { _pointCount = 0; }

    bool isFastMode() const { return _fastMode; }
    void setFastMode(bool fastMode) { _fastMode = fastMode; }
    float getStroke() const { return _stroke; }
    void setStroke(float stroke) { _stroke = stroke; }
    bool isStartingPositionInitialized() const { return _startingPositionInitialized; }
    void setStartingPositionInitialized(bool initialized) { _startingPositionInitialized = initialized; }
    uint32_t getMaxPoints() const { return _maxPoints; }
    uint32_t getPointCount() const { return _pointCount; }
    // The squared minimum distance between appended points.
    float getMinSegmentSquared() const { return _minSeg; }
    const Vec2* getPoints() const { return _pointVertexes.data(); }
    const uint8_t* getStripColors() const { return _colorPointer.data(); }

    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // The head, not the node's own position.
    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    const Vec2& getPosition() const override { return _positionR; }
    void getPosition(float* x, float* y) const override;
    void setPositionX(float x) override;
    float getPositionX() const override { return _positionR.x; }
    void setPositionY(float y) override;
    float getPositionY() const override { return _positionR.y; }
    Vec3 getPosition3D() const override;

    void update(float delta) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // Alpha comes from the points' ages alone.
    uint8_t getOpacity() const override { return 0; }
    void setOpacity(uint8_t) override {}
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() const override { return false; }

private:
    void drawStrip(Renderer* renderer, const Mat4& transform);
    // True when the strip can go to the renderer as indexed triangles, so that
    // neighbouring streaks of one texture and blend share one draw call: the
    // streak still has the program it was made with, and the strip fits the
    // renderer's buffers in one command.
    bool drawsAsTriangles() const;
    void queueTriangles(Renderer* renderer, const Mat4& transform, uint32_t flags);

    bool _fastMode = false;
    bool _startingPositionInitialized = false;
    Texture2D* _texture = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    Vec2 _positionR;
    float _stroke = 0;
    float _fadeDelta = 0;
    float _minSeg = 0;
    uint32_t _maxPoints = 0;
    uint32_t _pointCount = 0;
    uint32_t _previousPointCount = 0;
    std::vector<Vec2> _pointVertexes;
    std::vector<float> _pointState;
    std::vector<Vec2> _vertices;
    std::vector<uint8_t> _colorPointer;
    std::vector<Tex2F> _texCoords;
    CustomCommand _customCommand;
    // The program state init gave the streak; another one (a script's shader)
    // draws through the custom command as before.
    GLProgramState* _initialProgramState = nullptr;
    std::vector<V3F_C4B_T2F> _triangleVertices;
    std::vector<unsigned short> _triangleIndices;
    TrianglesCommand _trianglesCommand;
};

}  // namespace stage2d
