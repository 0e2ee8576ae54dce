/*
 * Declares free functions for drawing points, lines, rectangles, polygons, circles and curves,
 * with no drawing object to pass in. Colour and point size have calls of their own, since only
 * drawSolidRect and drawSolidPoly take a colour as an argument. Outlines and polygons come as a
 * pointer and a count, the two spline calls take a vector.
 */
#pragma once
// The older free drawing calls, forwarding to the immediate drawing functions.
// Kept for old code; nothing in the engine calls them. Main thread only.

#include <vector>

#include "foundation/base/Types.h"
#include "foundation/math/Vec2.h"

namespace stage2d::deprecated {

void drawInit();
void drawFree();
void drawPoint(const Vec2& point);
// The pointer carries no length, so numberOfPoints must not exceed the elements behind it.
void drawPoints(const Vec2* points, unsigned int numberOfPoints);
void drawLine(const Vec2& origin, const Vec2& destination);
void drawRect(Vec2 origin, Vec2 destination);
void drawSolidRect(Vec2 origin, Vec2 destination, Color4F color);
void drawPoly(const Vec2* vertices, unsigned int numberOfPoints, bool closePolygon);
void drawSolidPoly(const Vec2* vertices, unsigned int numberOfPoints, Color4F color);
void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                float scaleX, float scaleY);
// There are no default arguments: a caller gives both scales or neither, never scaleX alone.
void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter);
void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX, float scaleY);
void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments);
void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments);
void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                     unsigned int segments);
void drawCatmullRom(const std::vector<Vec2>& points, unsigned int segments);
void drawCardinalSpline(const std::vector<Vec2>& points, float tension, unsigned int segments);
// The components are bytes, so a larger integer wraps on conversion: 256 arrives as 0.
void drawColor4B(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
void drawColor4F(float r, float g, float b, float a);
void pointSize(float size);

}  // namespace stage2d::deprecated
