#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <epoxy/gl.h>

#include "foundation/base/Types.h"
#include "renderer/commands/CustomCommand.h"
#include "scene/node/Node.h"

namespace stage2d {

class GLProgram;

// Vector drawing that accumulates until clear. Three buffers of vertices live
// on the node: filled, anti-aliased triangles (dots, segments, polygons), points
// and hairlines. Each frame the node draws every non-empty buffer with one GL
// call; a buffer goes to the GPU again only after it changed.
//
// Colours are stored as bytes (a channel of 0.5 becomes 127). Shapes that
// cannot be drawn (no points, no segments) add nothing. Main thread only.
class DrawNode : public Node {
public:
    static constexpr float kDefaultLineWidth = 2.0f;

    // Null when the init fails.
    static DrawNode* create(float defaultLineWidth = kDefaultLineWidth);

    // The capacity that holds count + more vertices: the current capacity when
    // it does, else grown by at least the current capacity. Nothing when the
    // bytes of that capacity would not fit in a size_t.
    static std::optional<std::size_t> grownCapacity(std::size_t capacity, std::size_t count, std::size_t more);

    bool init() override;

    // Points (the point buffer).
    void drawPoint(const Vec2& position, float pointSize, const Color4F& color);
    void drawPoints(const Vec2* positions, unsigned int count, const Color4F& color);
    void drawPoints(const Vec2* positions, unsigned int count, float pointSize, const Color4F& color);

    // Hairlines of the current line width (the line buffer).
    void drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, const Color4F& color);
    void drawPoly(const Vec2* points, unsigned int count, bool closePolygon, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                    float scaleX, float scaleY, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                    const Color4F& color);
    void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments,
                        const Color4F& color);
    // The older name of drawQuadBezier.
    void drawQuadraticBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments,
                             const Color4F& color) {
        drawQuadBezier(origin, control, destination, segments, color);
    }
    void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                         unsigned int segments, const Color4F& color);
    // Control points are looked up clamped to the list (the ends repeat).
    void drawCardinalSpline(const std::vector<Vec2>& points, float tension, unsigned int segments,
                            const Color4F& color);
    void drawCatmullRom(const std::vector<Vec2>& points, unsigned int segments, const Color4F& color);

    // Filled shapes (the triangle buffer).
    void drawDot(const Vec2& position, float radius, const Color4F& color);
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    // A fan from the first vertex; a border as wide as twice borderWidth is
    // centred on the outline when borderWidth > 0 and the border is not
    // transparent.
    void drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawSolidPoly(const Vec2* points, unsigned int count, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                         float scaleY, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, const Color4F& color);
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color);

    // Empties the three buffers (their memory stays) and resets the line width
    // to the one given to create.
    void clear();

    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setLineWidth(float lineWidth) { _lineWidth = lineWidth; }
    float getLineWidth() const { return _lineWidth; }

    // What each buffer holds, for callers that inspect the drawing.
    const V2F_C4B_T2F* getTriangleVertices() const { return _buffer; }
    std::size_t getTriangleVertexCount() const { return _bufferCount; }
    const V2F_C4B_T2F* getPointVertices() const { return _bufferGLPoint; }
    std::size_t getPointVertexCount() const { return _bufferCountGLPoint; }
    const V2F_C4B_T2F* getLineVertices() const { return _bufferGLLine; }
    std::size_t getLineVertexCount() const { return _bufferCountGLLine; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    virtual void onDraw(const Mat4& transform, uint32_t flags);
    virtual void onDrawGLLine(const Mat4& transform, uint32_t flags);
    virtual void onDrawGLPoint(const Mat4& transform, uint32_t flags);

    explicit DrawNode(float lineWidth = kDefaultLineWidth);

protected:
    ~DrawNode() override;

private:
    struct Buffer {
        V2F_C4B_T2F*& data;
        std::size_t& capacity;
        std::size_t& count;
        bool& dirty;
    };
    Buffer triangles() { return {_buffer, _bufferCapacity, _bufferCount, _dirty}; }
    Buffer points() { return {_bufferGLPoint, _bufferCapacityGLPoint, _bufferCountGLPoint, _dirtyGLPoint}; }
    Buffer lines() { return {_bufferGLLine, _bufferCapacityGLLine, _bufferCountGLLine, _dirtyGLLine}; }

    // Room for `more` vertices after the count; false (logged) when the
    // buffer cannot grow, and then nothing may be appended.
    static bool ensureCapacity(Buffer buffer, std::size_t more);
    // Appends the vertices and marks the buffer dirty; nothing when there is no room.
    static void append(Buffer buffer, const V2F_C4B_T2F* vertices, std::size_t count);
    void drawBuffer(GLProgram* program, GLuint& vbo, const V2F_C4B_T2F* data, std::size_t capacity, std::size_t count,
                    bool& dirty, GLenum mode);

    GLuint _vbo = 0;
    GLuint _vboGLPoint = 0;
    GLuint _vboGLLine = 0;

    std::size_t _bufferCapacity = 0;
    std::size_t _bufferCount = 0;
    V2F_C4B_T2F* _buffer = nullptr;
    std::size_t _bufferCapacityGLPoint = 0;
    std::size_t _bufferCountGLPoint = 0;
    V2F_C4B_T2F* _bufferGLPoint = nullptr;
    std::size_t _bufferCapacityGLLine = 0;
    std::size_t _bufferCountGLLine = 0;
    V2F_C4B_T2F* _bufferGLLine = nullptr;

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    CustomCommand _customCommand;
    CustomCommand _customCommandGLPoint;
    CustomCommand _customCommandGLLine;
    Renderer* _renderer = nullptr;

    bool _dirty = false;
    bool _dirtyGLPoint = false;
    bool _dirtyGLLine = false;

    float _lineWidth;
    float _defaultLineWidth;
};

}  // namespace stage2d
