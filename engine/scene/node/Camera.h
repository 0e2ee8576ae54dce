#pragma once

#include "foundation/math/Frustum.h"
#include "renderer/gl/FrameBuffer.h"
#include "scene/node/Node.h"

#include <cstdint>

namespace stage2d {

struct AABB;
class CameraBackgroundBrush;
class Scene;

// Which cameras draw a node: a node is drawn by every camera whose flag
// shares a bit with the node's camera mask.
enum class CameraFlag : unsigned short {
    DEFAULT = 1,
    USER1 = 1 << 1,
    USER2 = 1 << 2,
    USER3 = 1 << 3,
    USER4 = 1 << 4,
    USER5 = 1 << 5,
    USER6 = 1 << 6,
    USER7 = 1 << 7,
    USER8 = 1 << 8,
};

// A node that says how its scene is seen: a projection (perspective or
// orthographic) and a view taken from the camera node's own world transform.
// A scene renders once per visible camera, in render order (frame buffer id,
// then depth). While a scene renders, the camera in use is the static visiting
// camera. A camera is in its scene's list from its onEnter to its onExit (or
// a setScene call); the scene never retains it. A camera that goes leaves the
// list, and a scene that goes makes its listed cameras forget it. Main thread
// only.
class Camera : public Node {
public:
    enum class Type : int {
        PERSPECTIVE = 1,
        ORTHOGRAPHIC = 2,
    };

    // Set up for the director's projection and window size, depth 0.
    static Camera* create();
    // Depth -1: these render before a scene's default camera.
    static Camera* createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    static Camera* createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);

    // The default camera of the director's running scene, or null.
    static Camera* getDefaultCamera();
    // The camera of the scene rendering now; null outside a render.
    static const Camera* getVisitingCamera() { return s_visitingCamera; }
    // Also tells the renderer's cull test that a new pass begins.
    static void setVisitingCamera(const Camera* camera);
    // The window's viewport in pixels, kept by the GL view.
    static const experimental::Viewport& getDefaultViewport() { return s_defaultViewport; }
    static void setDefaultViewport(const experimental::Viewport& viewport) { s_defaultViewport = viewport; }

    bool initDefault();
    bool initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    bool initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);

    Type getType() const { return _type; }
    CameraFlag getCameraFlag() const { return static_cast<CameraFlag>(_cameraFlag); }
    void setCameraFlag(CameraFlag flag) { _cameraFlag = static_cast<unsigned short>(flag); }

    virtual void lookAt(const Vec3& target, const Vec3& up = Vec3(0.0f, 1.0f, 0.0f));

    const Mat4& getProjectionMatrix() const { return _projection; }
    const Mat4& getViewMatrix() const;
    const Mat4& getViewProjectionMatrix() const;
    // Multiplies in front of the projection (eye projections of a view).
    void setAdditionalProjection(const Mat4& mat);

    // World point to window point, origin top left.
    Vec2 project(const Vec3& src) const;
    // World point to window point, origin bottom left.
    Vec2 projectGL(const Vec3& src) const;
    // Window point (origin top left) and depth in [-1, 1] to world point.
    Vec3 unproject(const Vec3& src) const;
    void unproject(const Size& viewport, const Vec3* src, Vec3* dst) const;
    // The same with the origin at the bottom left.
    Vec3 unprojectGL(const Vec3& src) const;

    bool isVisibleInFrustum(const AABB* aabb) const;
    float getDepthInView(const Mat4& transform) const;

    void setDepth(int8_t depth);
    int8_t getDepth() const { return _depth; }
    // Lower values render first.
    int getRenderOrder() const;

    float getFarPlane() const { return _farPlane; }
    float getNearPlane() const { return _nearPlane; }
    bool isViewProjectionUpdated() const { return _viewProjectionUpdated; }

    void setScene(Scene* scene);

    // Retains the brush; null means no clearing.
    void setBackgroundBrush(CameraBackgroundBrush* clearBrush);
    CameraBackgroundBrush* getBackgroundBrush() const { return _clearBrush; }
    bool isBrushValid() const;
    void clearBackground();

    void setFrameBufferObject(experimental::FrameBuffer* fbo);
    experimental::FrameBuffer* getFrameBufferObject() const { return _fbo; }
    void setViewport(const experimental::Viewport& viewport) { _viewport = viewport; }
    const experimental::Viewport& getViewport() const { return _viewport; }
    void applyFrameBufferObject();
    void restoreFrameBufferObject();
    void applyViewport();
    void restoreViewport();
    // Whether the view projection changed since the last pass, as the
    // visit's cull tests read it; apply takes it too.
    void takeViewProjectionUpdate();
    // Frame buffer and viewport for this camera's pass, and back.
    void apply();
    void restore();

    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    // Only the constructor, without a projection: scripts' "new" makes cameras this way.
    Camera();

protected:
    ~Camera() override;

private:
    static const Camera* s_visitingCamera;
    static experimental::Viewport s_defaultViewport;

    Scene* _scene = nullptr;
    Mat4 _projection;
    mutable Mat4 _view;
    mutable Mat4 _viewInv;
    mutable Mat4 _viewProjection;
    Type _type = Type::PERSPECTIVE;
    float _fieldOfView = 0.0f;
    float _zoom[2] = {0.0f, 0.0f};
    float _aspectRatio = 0.0f;
    float _nearPlane = 0.0f;
    float _farPlane = 0.0f;
    mutable bool _viewProjectionDirty = true;
    bool _viewProjectionUpdated = false;
    unsigned short _cameraFlag = 1;
    mutable Frustum _frustum;
    mutable bool _frustumDirty = true;
    int8_t _depth = -1;
    CameraBackgroundBrush* _clearBrush = nullptr;
    experimental::Viewport _viewport;
    experimental::FrameBuffer* _fbo = nullptr;
    // The one the pass bound, held until the pass restores the binding.
    experimental::FrameBuffer* _appliedFbo = nullptr;
    GLint _oldViewport[4] = {0, 0, 0, 0};
};

}  // namespace stage2d
