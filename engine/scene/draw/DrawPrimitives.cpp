/*
 * Draws shapes immediately, with one GL call or a few per function and no stored geometry. The
 * public functions build a point list and pass it to drawArrays, which calls prepare to bind the
 * shared program and point GL straight at the caller's memory, then draws and updates the
 * renderer's counters. Colour, point size and program live in one global state, so a setting stays
 * in force for later calls until it is changed. The program is fetched at the first draw that
 * needs it, and again after free.
 */
#include "scene/draw/DrawPrimitives.h"

#include <epoxy/gl.h>

#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLStateCache.h"
#include "scene/director/Director.h"
#include "scene/draw/internal/CurvePoints.h"

namespace stage2d::DrawPrimitives {

namespace {

// A location of -1 is what GL reports for a uniform that was not found. The colour starts as
// opaque white.
struct SharedState {
    bool initialised = false;
    GLProgram* shader = nullptr;
    GLint colorLocation = -1;
    GLint pointSizeLocation = -1;
    Color4F color{1, 1, 1, 1};
    float pointSize = 1.0f;
};

SharedState g_state;

// Uses the program with the director's model-view matrix and the colour, and
// points attribute 0 at the client array of two floats per vertex.
bool prepare(const Vec2* vertices, const Color4F& color) {
    // Costs one flag test once the program is held. If the program could not be fetched, the
    // function returns false and the draw is skipped.
    init();
    if (!g_state.shader) return false;
    g_state.shader->use();
    g_state.shader->setUniformsForBuiltins(
        Director::getInstance()->getMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW));
    // Passing the address of r hands over one vector of four floats, which relies on r, g, b and a
    // lying next to each other in Color4F.
    g_state.shader->setUniformLocationWith4fv(g_state.colorLocation, &color.r, 1);
    GL::enableVertexAttribs(1u << GLProgram::VERTEX_ATTRIB_POSITION);
    // Only with no buffer bound does GL take the pointer below as an address in client memory;
    // otherwise it would be an offset into the bound buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    return true;
}

void drawArrays(GLenum mode, const Vec2* vertices, std::size_t count, const Color4F& color) {
    // The order matters: an empty list returns before any GL state changes, and the uniform below
    // needs the program that prepare puts in use.
    if (!vertices || count == 0 || !prepare(vertices, color)) return;
    if (mode == GL_POINTS) g_state.shader->setUniformLocationWith1f(g_state.pointSizeLocation, g_state.pointSize);
    // GL reads the client array during this call, so the callers may pass local arrays and vectors
    // that end with them.
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(static_cast<ssize_t>(count));
    }
}

}  // namespace

void init() {
    // The flag is set only at the end, so a failed lookup leaves it false and the next draw tries
    // again.
    if (g_state.initialised) return;
    GLProgram* shader = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
    if (!shader) return;
    // Holds a reference so the program outlives its place in the cache; free gives it back.
    shader->retain();
    g_state.shader = shader;
    g_state.colorLocation = shader->getUniformLocation("u_color");
    g_state.pointSizeLocation = shader->getUniformLocation("u_pointSize");
    g_state.initialised = true;
}

void free() {
    // Colour and point size are left as they were, so they still apply if drawing resumes and init
    // fetches the program again.
    if (g_state.shader) g_state.shader->release();
    g_state.shader = nullptr;
    g_state.initialised = false;
}

void setDrawColor4F(float r, float g, float b, float a) { g_state.color = Color4F(r, g, b, a); }

void setDrawColor4B(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    // Maps bytes to the 0 to 1 range: 255 becomes 1 and 51 becomes 0.2.
    g_state.color = Color4F(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

// The scale factor is applied when the size is set, not when points are drawn: 4 at a factor of 2
// is stored as 8 and stays 8 if the factor changes later.
void setPointSize(float pointSize) { g_state.pointSize = pointSize * Director::getInstance()->getContentScaleFactor(); }

void drawPoint(const Vec2& point) { drawArrays(GL_POINTS, &point, 1, g_state.color); }

void drawPoints(const Vec2* points, unsigned int numberOfPoints) {
    drawArrays(GL_POINTS, points, numberOfPoints, g_state.color);
}

void drawLine(const Vec2& origin, const Vec2& destination) {
    const Vec2 vertices[] = {origin, destination};
    drawArrays(GL_LINES, vertices, 2, g_state.color);
}

void drawRect(const Vec2& origin, const Vec2& destination) {
    // Four separate lines, so an outlined rectangle counts as four batches and eight vertices,
    // while the solid one is a single fan.
    drawLine(origin, Vec2(destination.x, origin.y));
    drawLine(Vec2(destination.x, origin.y), destination);
    drawLine(destination, Vec2(origin.x, destination.y));
    drawLine(Vec2(origin.x, destination.y), origin);
}

void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    const Vec2 vertices[] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    drawSolidPoly(vertices, 4, color);
}

void drawPoly(const Vec2* vertices, unsigned int numberOfPoints, bool closePolygon) {
    // The loop mode adds the closing edge itself, so the first point is not to be repeated in the
    // list.
    drawArrays(closePolygon ? GL_LINE_LOOP : GL_LINE_STRIP, vertices, numberOfPoints, g_state.color);
}

void drawSolidPoly(const Vec2* vertices, unsigned int numberOfPoints, const Color4F& color) {
    // The fan starts at the first vertex and fills convex outlines exactly. The colour is the
    // argument, not the shared one.
    drawArrays(GL_TRIANGLE_FAN, vertices, numberOfPoints, color);
}

void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                float scaleX, float scaleY) {
    std::vector<Vec2> points = curves::circle(center, radius, angle, segments, scaleX, scaleY);
    if (points.empty()) return;
    // The strip then ends at the centre, which draws one radius; nothing leads back to the first
    // point.
    if (drawLineToCenter) points.push_back(center);
    drawArrays(GL_LINE_STRIP, points.data(), points.size(), g_state.color);
}

void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter) {
    drawCircle(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f);
}

void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX, float scaleY) {
    const std::vector<Vec2> points = curves::circle(center, radius, angle, segments, scaleX, scaleY);
    // Uses the shared colour, unlike the solid rectangle and polygon. An empty point list is
    // dropped by drawArrays, as it is for the curves below.
    drawArrays(GL_TRIANGLE_FAN, points.data(), points.size(), g_state.color);
}

void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments) {
    drawSolidCircle(center, radius, angle, segments, 1.0f, 1.0f);
}

void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments) {
    const std::vector<Vec2> points = curves::quadBezier(origin, control, destination, segments);
    drawArrays(GL_LINE_STRIP, points.data(), points.size(), g_state.color);
}

void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                     unsigned int segments) {
    const std::vector<Vec2> points = curves::cubicBezier(origin, control1, control2, destination, segments);
    drawArrays(GL_LINE_STRIP, points.data(), points.size(), g_state.color);
}

void drawCardinalSpline(const std::vector<Vec2>& controlPoints, float tension, unsigned int segments) {
    const std::vector<Vec2> points = curves::cardinalSpline(controlPoints, tension, segments);
    drawArrays(GL_LINE_STRIP, points.data(), points.size(), g_state.color);
}

void drawCatmullRom(const std::vector<Vec2>& controlPoints, unsigned int segments) {
    // Tension 0.5 turns the cardinal spline into a Catmull-Rom one.
    drawCardinalSpline(controlPoints, 0.5f, segments);
}

}  // namespace stage2d::DrawPrimitives
