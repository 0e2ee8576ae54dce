#pragma once

#include "foundation/math/Vec2.h"

namespace stage2d {

// Turns view coordinates (window points, origin top left) into GL coordinates.
// The director implements it and installs itself; touches and mouse events
// convert their points through the installed converter, so that reading an
// event never has to create the director.
class GLPointConverter {
public:
    virtual ~GLPointConverter() = default;
    virtual Vec2 convertToGL(const Vec2& point) const = 0;
};

// Not owned; null restores the identity conversion. Main thread only.
void setGLPointConverter(const GLPointConverter* converter);
const GLPointConverter* getGLPointConverter();

// The installed conversion, or the point itself when none is installed.
Vec2 convertPointToGL(const Vec2& point);

}  // namespace stage2d
