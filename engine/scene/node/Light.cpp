/*
 * Lists lights with their scene from enter to exit, and turns direction vectors into node
 * rotations and back. Each factory fills in a new light and returns it autoreleased, or null when
 * allocation fails. A direction is stored only as the node's rotation, so reading it back goes
 * through a transform matrix.
 */
#include "scene/node/Light.h"

#include "scene/node/Scene.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace stage2d {

namespace {

constexpr float kRadiansToDegrees = 57.29578f;

template <typename T>
T* finish(T* light) {
    if (light) light->autorelease();
    return light;
}

}  // namespace

void BaseLight::onEnter() {
    // Null without a parent or under a root that is not a Scene; the light is then not listed.
    if (Scene* scene = getScene()) {
        auto& lights = scene->_lights;
        if (std::find(lights.begin(), lights.end(), this) == lights.end()) lights.push_back(this);
    }
    Node::onEnter();
}

void BaseLight::onExit() {
    // Removal from a parent sends this event before clearing the parent link, so getScene() still
    // finds the list.
    if (Scene* scene = getScene()) {
        auto& lights = scene->_lights;
        auto it = std::find(lights.begin(), lights.end(), this);
        if (it != lights.end()) lights.erase(it);
    }
    Node::onExit();
}

// Two angles are enough to aim an axis, so roll is set to 0. For (0, -1, -1) the horizontal length
// is 1, giving X = -45 and Y = 0 degrees, which tips -Z downwards.
void BaseLight::setRotationFromDirection(const Vec3& direction) {
    const float projectionLength = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    const float rotationX = -std::atan2(-direction.y, projectionLength);
    const float rotationY = std::atan2(-direction.x, -direction.z);
    setRotation3D(Vec3(rotationX * kRadiansToDegrees, rotationY * kRadiansToDegrees, 0.0f));
}

// Elements 8 to 10 are where the matrix sends the Z axis. The result is not normalised: scale in
// the transform stays in its length.
Vec3 BaseLight::directionIn(const Mat4& transform) const {
    return Vec3(-transform.m[8], -transform.m[9], -transform.m[10]);
}

DirectionLight* DirectionLight::create(const Vec3& direction, const Color3B& color) {
    auto* light = new (std::nothrow) DirectionLight();
    if (!light) return nullptr;
    light->setRotationFromDirection(direction);
    light->setColor(color);
    return finish(light);
}

PointLight* PointLight::create(const Vec3& position, const Color3B& color, float range) {
    auto* light = new (std::nothrow) PointLight();
    if (!light) return nullptr;
    light->setPosition3D(position);
    light->setColor(color);
    light->_range = range;
    return finish(light);
}

SpotLight* SpotLight::create(const Vec3& direction, const Vec3& position, const Color3B& color, float innerAngle,
                             float outerAngle, float range) {
    auto* light = new (std::nothrow) SpotLight();
    if (!light) return nullptr;
    light->setRotationFromDirection(direction);
    light->setPosition3D(position);
    light->setColor(color);
    // Goes through the setter so that the stored cosine matches the angle: pi / 3 stores about
    // 0.5.
    light->setInnerAngle(innerAngle);
    light->setOuterAngle(outerAngle);
    light->_range = range;
    return finish(light);
}

void SpotLight::setInnerAngle(float angle) {
    _innerAngle = angle;
    _cosInnerAngle = std::cos(angle);
}

void SpotLight::setOuterAngle(float angle) {
    _outerAngle = angle;
    _cosOuterAngle = std::cos(angle);
}

AmbientLight* AmbientLight::create(const Color3B& color) {
    auto* light = new (std::nothrow) AmbientLight();
    if (!light) return nullptr;
    light->setColor(color);
    return finish(light);
}

}  // namespace stage2d
