/*
 * Holds the installed converter as a borrowed pointer, so it must be replaced or reset to null
 * before that converter is destroyed.
 */
#include "core/base/GLPointConverter.h"

namespace stage2d {

namespace {
const GLPointConverter* g_converter = nullptr;
}  // namespace

void setGLPointConverter(const GLPointConverter* converter) { g_converter = converter; }

const GLPointConverter* getGLPointConverter() { return g_converter; }

Vec2 convertPointToGL(const Vec2& point) { return g_converter ? g_converter->convertToGL(point) : point; }

}  // namespace stage2d
