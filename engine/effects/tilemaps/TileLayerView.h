#pragma once
// What a tile layer can see of itself: the world rectangle the camera that is
// visiting shows, for drawing only the cells on screen.

#include "foundation/math/Rect.h"

namespace stage2d {

class Camera;

// The rectangle of the world (at z = 0) that `camera` shows: a flat camera's
// clip square taken back to the world; for a perspective camera (or none),
// the director's visible size around the camera's position.
Rect worldRectSeenBy(const Camera* camera);

}  // namespace stage2d
