#include "effects/tilemaps/TileLayerView.h"

#include <algorithm>
#include <cmath>

#include "scene/director/Director.h"
#include "scene/node/Camera.h"

namespace stage2d {

Rect worldRectSeenBy(const Camera* camera) {
    if (camera != nullptr && camera->getType() == Camera::Type::ORTHOGRAPHIC) {
        // A flat camera need not be centred on its position (the 2D
        // projection's looks from the corner): what it sees is its clip
        // square taken back to the world.
        const Mat4 clipToWorld = camera->getViewProjectionMatrix().getInversed();
        Vec3 low(-1, -1, 0);
        Vec3 high(1, 1, 0);
        clipToWorld.transformPoint(&low);
        clipToWorld.transformPoint(&high);
        return Rect(std::min(low.x, high.x), std::min(low.y, high.y), std::fabs(high.x - low.x),
                    std::fabs(high.y - low.y));
    }
    Vec2 cameraPosition;
    if (camera != nullptr) cameraPosition = Vec2(camera->getPositionX(), camera->getPositionY());
    const Size visible = Director::getInstance()->getVisibleSize();
    return Rect(cameraPosition.x - visible.width * 0.5f, cameraPosition.y - visible.height * 0.5f, visible.width,
                visible.height);
}

}  // namespace stage2d
