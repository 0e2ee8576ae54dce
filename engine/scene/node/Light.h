#pragma once

#include "scene/node/Node.h"

namespace stage2d {

enum class LightType : int {
    DIRECTIONAL = 0,
    POINT = 1,
    SPOT = 2,
    AMBIENT = 3,
};

// A light source for lit 3D drawing: the node colour is its colour, the node
// position its position and the node rotation its direction. A light is in its
// scene's light list from its onEnter to its onExit (the scene does not retain
// it). Main thread only.
class BaseLight : public Node {
public:
    virtual LightType getLightType() const = 0;

    float getIntensity() const { return _intensity; }
    void setIntensity(float intensity) { _intensity = intensity; }
    // Matched by lit drawing code against the lights it accepts.
    int getLightFlag() const { return _lightFlag; }
    void setLightFlag(int flag) { _lightFlag = flag; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }

    void onEnter() override;
    void onExit() override;

protected:
    BaseLight() = default;
    ~BaseLight() override = default;

    // Turns the node's -Z axis to the direction (which need not be unit length).
    void setRotationFromDirection(const Vec3& direction);
    // The node's -Z axis in its parent's space, or in the world.
    Vec3 directionIn(const Mat4& transform) const;

    float _intensity = 1.0f;
    int _lightFlag = 1;
    bool _enabled = true;
};

class DirectionLight : public BaseLight {
public:
    // Only the constructor: no direction, colour or range set.
    DirectionLight() = default;
    static DirectionLight* create(const Vec3& direction, const Color3B& color);

    LightType getLightType() const override { return LightType::DIRECTIONAL; }
    void setDirection(const Vec3& direction) { setRotationFromDirection(direction); }
    Vec3 getDirection() const { return directionIn(getNodeToParentTransform()); }
    Vec3 getDirectionInWorld() const { return directionIn(getNodeToWorldTransform()); }
};

class PointLight : public BaseLight {
public:
    // Only the constructor: no direction, colour or range set.
    PointLight() = default;
    static PointLight* create(const Vec3& position, const Color3B& color, float range);

    LightType getLightType() const override { return LightType::POINT; }
    float getRange() const { return _range; }
    void setRange(float range) { _range = range; }

protected:
    float _range = 0.0f;
};

class SpotLight : public BaseLight {
public:
    // Only the constructor: no direction, colour or range set.
    SpotLight() = default;
    // Angles in radians.
    static SpotLight* create(const Vec3& direction, const Vec3& position, const Color3B& color, float innerAngle,
                             float outerAngle, float range);

    LightType getLightType() const override { return LightType::SPOT; }
    void setDirection(const Vec3& direction) { setRotationFromDirection(direction); }
    Vec3 getDirection() const { return directionIn(getNodeToParentTransform()); }
    Vec3 getDirectionInWorld() const { return directionIn(getNodeToWorldTransform()); }
    void setRange(float range) { _range = range; }
    float getRange() const { return _range; }
    void setInnerAngle(float angle);
    float getInnerAngle() const { return _innerAngle; }
    float getCosInnerAngle() const { return _cosInnerAngle; }
    void setOuterAngle(float angle);
    float getOuterAngle() const { return _outerAngle; }
    float getCosOuterAngle() const { return _cosOuterAngle; }

protected:
    float _range = 0.0f;
    float _innerAngle = 0.0f;
    float _cosInnerAngle = 1.0f;
    float _outerAngle = 0.0f;
    float _cosOuterAngle = 1.0f;
};

class AmbientLight : public BaseLight {
public:
    // Only the constructor: no direction, colour or range set.
    AmbientLight() = default;
    static AmbientLight* create(const Color3B& color);

    LightType getLightType() const override { return LightType::AMBIENT; }
};

}  // namespace stage2d
