#pragma once
// Immediate drawing: each function makes its GL calls at once, with the
// director's current model-view matrix, one shared program (a position and a
// colour uniform) and one shared colour. Meant for the callback of a custom
// render command. Shapes that cannot be drawn (no points, no segments) draw
// nothing. Main thread only.

#include <vector>

#include "foundation/base/Types.h"
#include "foundation/math/Vec2.h"

namespace stage2d::DrawPrimitives {

// Takes the program; every drawing function does this first.
void init();
// Lets the program go; the next drawing function takes it again.
void free();

void setDrawColor4F(float r, float g, float b, float a);
void setDrawColor4B(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
// In points: the size in pixels is this times the content scale factor.
void setPointSize(float pointSize);

void drawPoint(const Vec2& point);
void drawPoints(const Vec2* points, unsigned int numberOfPoints);
void drawLine(const Vec2& origin, const Vec2& destination);
void drawRect(const Vec2& origin, const Vec2& destination);
void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
void drawPoly(const Vec2* vertices, unsigned int numberOfPoints, bool closePolygon);
void drawSolidPoly(const Vec2* vertices, unsigned int numberOfPoints, const Color4F& color);
void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                float scaleX, float scaleY);
void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter);
void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX, float scaleY);
void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments);
void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments);
void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                     unsigned int segments);
void drawCardinalSpline(const std::vector<Vec2>& controlPoints, float tension, unsigned int segments);
void drawCatmullRom(const std::vector<Vec2>& controlPoints, unsigned int segments);

}  // namespace stage2d::DrawPrimitives
