/*
 * Offers drawing as free functions by passing each call on to DrawPrimitives with the same
 * arguments in the same order. No state, check or conversion is added here, so whatever
 * DrawPrimitives requires of its callers holds for the callers of these functions too. Calls made
 * here and calls made straight to DrawPrimitives share whatever state it holds.
 */
#include "scene/deprecated/DrawingWrappers.h"

#include "scene/draw/DrawPrimitives.h"

namespace stage2d::deprecated {

void drawInit() { DrawPrimitives::init(); }
void drawFree() { DrawPrimitives::free(); }
void drawPoint(const Vec2& point) { DrawPrimitives::drawPoint(point); }
// The pointer and the count go on as they are, so points must hold at least numberOfPoints
// elements.
void drawPoints(const Vec2* points, unsigned int numberOfPoints) { DrawPrimitives::drawPoints(points, numberOfPoints); }
void drawLine(const Vec2& origin, const Vec2& destination) { DrawPrimitives::drawLine(origin, destination); }
void drawRect(Vec2 origin, Vec2 destination) { DrawPrimitives::drawRect(origin, destination); }
// The colour comes with the call, as it does for drawSolidPoly; drawSolidCircle has no colour
// argument.
void drawSolidRect(Vec2 origin, Vec2 destination, Color4F color) {
    DrawPrimitives::drawSolidRect(origin, destination, color);
}
void drawPoly(const Vec2* vertices, unsigned int numberOfPoints, bool closePolygon) {
    DrawPrimitives::drawPoly(vertices, numberOfPoints, closePolygon);
}
void drawSolidPoly(const Vec2* vertices, unsigned int numberOfPoints, Color4F color) {
    DrawPrimitives::drawSolidPoly(vertices, numberOfPoints, color);
}
void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                float scaleX, float scaleY) {
    DrawPrimitives::drawCircle(center, radius, angle, segments, drawLineToCenter, scaleX, scaleY);
}
// This calls the DrawPrimitives overload without scales instead of passing scales of its own, so
// the default is decided there and not here.
void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter) {
    DrawPrimitives::drawCircle(center, radius, angle, segments, drawLineToCenter);
}
void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX, float scaleY) {
    DrawPrimitives::drawSolidCircle(center, radius, angle, segments, scaleX, scaleY);
}
void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments) {
    DrawPrimitives::drawSolidCircle(center, radius, angle, segments);
}
void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments) {
    DrawPrimitives::drawQuadBezier(origin, control, destination, segments);
}
void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                     unsigned int segments) {
    DrawPrimitives::drawCubicBezier(origin, control1, control2, destination, segments);
}
// The vector goes on by reference; no copy is made here.
void drawCatmullRom(const std::vector<Vec2>& points, unsigned int segments) {
    DrawPrimitives::drawCatmullRom(points, segments);
}
void drawCardinalSpline(const std::vector<Vec2>& points, float tension, unsigned int segments) {
    DrawPrimitives::drawCardinalSpline(points, tension, segments);
}
// Despite its name this draws nothing itself: it forwards to a setter, as drawColor4F and
// pointSize do.
void drawColor4B(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    DrawPrimitives::setDrawColor4B(r, g, b, a);
}
void drawColor4F(float r, float g, float b, float a) { DrawPrimitives::setDrawColor4F(r, g, b, a); }
void pointSize(float size) { DrawPrimitives::setPointSize(size); }

}  // namespace stage2d::deprecated
