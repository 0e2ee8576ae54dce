/*
 * Turns a node's world transform and a projection into the matrices, screen conversions and GL
 * state that one render pass needs. View, view projection and frustum are cached: a projection
 * change marks the last two stale, and getViewMatrix does so when it finds that the node has
 * moved. The camera enters and leaves its scene's list through setScene, and changes of depth or
 * frame buffer tell that scene to sort again. A pass is bracketed by apply and restore, which save
 * the frame buffer and the GL viewport in the camera itself, so the two calls have to come in
 * pairs.
 */
#include "scene/node/Camera.h"

#include "foundation/base/NumberConversions.h"
#include "foundation/math/AABB.h"
#include "foundation/math/Vec4.h"
#include "renderer/core/Renderer.h"
#include "scene/director/Director.h"
#include "scene/node/CameraBackgroundBrush.h"
#include "scene/node/Scene.h"

#include <algorithm>
#include <cstring>

namespace stage2d {

const Camera* Camera::s_visitingCamera = nullptr;

void Camera::setVisitingCamera(const Camera* camera) {
    s_visitingCamera = camera;
    // Done even when the same camera is set again, since each call starts a new pass.
    Renderer::forgetCullProjection();
}
experimental::Viewport Camera::s_defaultViewport;

namespace {

// The eye distance of the director's 3D projection for a window height.
float eyeDistanceFor(float windowHeight) { return windowHeight / 1.1566f; }

}  // namespace

Camera::Camera() {
    // Every camera starts with a brush that resets depth to the far end and leaves colour alone,
    // so a later camera draws over what earlier ones left. The factory's result is autoreleased,
    // hence the retain.
    _clearBrush = CameraBackgroundBrush::createDepthBrush(1.0f);
    if (_clearBrush) _clearBrush->retain();
}

Camera::~Camera() {
    // A camera a script listed by hand (setScene) may go while its scene
    // still lists it: the scene would render it freed.
    setScene(nullptr);
    if (_fbo) _fbo->release();
    if (_appliedFbo) _appliedFbo->release();
    if (_clearBrush) _clearBrush->release();
}

Camera* Camera::create() {
    auto* camera = new (std::nothrow) Camera();
    if (!camera) return nullptr;
    camera->initDefault();
    camera->autorelease();
    // Replaces the member's initial -1, which cameras from the other two factories keep.
    camera->setDepth(0);
    return camera;
}

Camera* Camera::createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane) {
    auto* camera = new (std::nothrow) Camera();
    if (!camera) return nullptr;
    camera->initPerspective(fieldOfView, aspectRatio, nearPlane, farPlane);
    camera->autorelease();
    return camera;
}

Camera* Camera::createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane) {
    auto* camera = new (std::nothrow) Camera();
    if (!camera) return nullptr;
    camera->initOrthographic(zoomX, zoomY, nearPlane, farPlane);
    camera->autorelease();
    return camera;
}

Camera* Camera::getDefaultCamera() {
    Scene* scene = Director::getInstance()->getRunningScene();
    return scene ? scene->getDefaultCamera() : nullptr;
}

bool Camera::initDefault() {
    const Size size = Director::getInstance()->getWinSize();
    switch (Director::getInstance()->getProjection()) {
        case Director::Projection::_2D:
            // One unit is one window point, with the origin at the bottom left; position and
            // rotation are reset so that a camera moved earlier fits this again.
            initOrthographic(size.width, size.height, -1024.0f, 1024.0f);
            setPosition3D(Vec3(0.0f, 0.0f, 0.0f));
            setRotation3D(Vec3(0.0f, 0.0f, 0.0f));
            break;
        case Director::Projection::_3D: {
            const float zeye = eyeDistanceFor(size.height);
            // The far plane lies half a window height behind z = 0: for a height of 640 that is
            // about 553 + 320 = 873.
            initPerspective(60.0f, size.width / size.height, 10.0f, zeye + size.height / 2.0f);
            const Vec3 eye(size.width / 2.0f, size.height / 2.0f, zeye);
            const Vec3 center(size.width / 2.0f, size.height / 2.0f, 0.0f);
            // The position has to be set before lookAt, which measures the direction from it.
            setPosition3D(eye);
            lookAt(center, Vec3(0.0f, 1.0f, 0.0f));
            break;
        }
        default:
            break;
    }
    return true;
}

bool Camera::initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane) {
    _fieldOfView = fieldOfView;
    _aspectRatio = aspectRatio;
    _nearPlane = nearPlane;
    _farPlane = farPlane;
    Mat4::createPerspective(_fieldOfView, _aspectRatio, _nearPlane, _farPlane, &_projection);
    // Both caches depend on the projection; without these flags the old matrix and frustum would
    // stay in use until the camera moved.
    _viewProjectionDirty = true;
    _frustumDirty = true;
    _type = Type::PERSPECTIVE;
    return true;
}

bool Camera::initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane) {
    _zoom[0] = zoomX;
    _zoom[1] = zoomY;
    _nearPlane = nearPlane;
    _farPlane = farPlane;
    // The zoom values are the visible width and height: 960 and 640 show x from 0 to 960 and y
    // from 0 to 640, counted from the camera's position.
    Mat4::createOrthographicOffCenter(0, _zoom[0], 0, _zoom[1], _nearPlane, _farPlane, &_projection);
    _viewProjectionDirty = true;
    _frustumDirty = true;
    _type = Type::ORTHOGRAPHIC;
    return true;
}

// Builds three perpendicular axes and stores them as the node's rotation. The z axis points from
// the target back to the camera, because a camera looks along its negative z. Position and target
// are both in the parent's space. The target must differ from the position, and up must not be
// parallel to the line between them, or the cross product gives no x axis. From (480, 320, 553) to
// (480, 320, 0) the axes come out as the plain x, y and z, so no rotation.
void Camera::lookAt(const Vec3& target, const Vec3& up) {
    Vec3 upv = up;
    upv.normalize();
    Vec3 zaxis;
    Vec3::subtract(getPosition3D(), target, &zaxis);
    zaxis.normalize();
    Vec3 xaxis;
    Vec3::cross(upv, zaxis, &xaxis);
    xaxis.normalize();
    Vec3 yaxis;
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    Mat4 rotation;
    rotation.m[0] = xaxis.x, rotation.m[1] = xaxis.y, rotation.m[2] = xaxis.z, rotation.m[3] = 0;
    rotation.m[4] = yaxis.x, rotation.m[5] = yaxis.y, rotation.m[6] = yaxis.z, rotation.m[7] = 0;
    rotation.m[8] = zaxis.x, rotation.m[9] = zaxis.y, rotation.m[10] = zaxis.z, rotation.m[11] = 0;
    Quaternion quaternion;
    Quaternion::createFromRotationMatrix(rotation, &quaternion);
    quaternion.normalize();
    setRotationQuat(quaternion);
}

const Mat4& Camera::getViewMatrix() const {
    Mat4 viewInv(getNodeToWorldTransform());
    // Moves are noticed here by comparing the world transform with the one last inverted, not when
    // the position is set. An unmoved camera skips the inversion.
    if (std::memcmp(viewInv.m, _viewInv.m, sizeof(viewInv.m)) != 0) {
        _viewProjectionDirty = true;
        _frustumDirty = true;
        _viewInv = viewInv;
        _view = viewInv.getInversed();
    }
    return _view;
}

const Mat4& Camera::getViewProjectionMatrix() const {
    // Called for its effect: it raises the dirty flag tested next if the camera has moved.
    getViewMatrix();
    if (_viewProjectionDirty) {
        _viewProjectionDirty = false;
        Mat4::multiply(_projection, _view, &_viewProjection);
    }
    return _viewProjection;
}

void Camera::setAdditionalProjection(const Mat4& mat) {
    // Works on the current projection, so calls add up until initPerspective or initOrthographic
    // builds a fresh one.
    _projection = mat * _projection;
    _viewProjectionDirty = true;
    _frustumDirty = true;
    getViewProjectionMatrix();
}

Vec2 Camera::project(const Vec3& src) const {
    const Size viewport = Director::getInstance()->getWinSize();
    Vec4 clip;
    getViewProjectionMatrix().transformVector(Vec4(src.x, src.y, src.z, 1.0f), &clip);
    const float ndcX = clip.x / clip.w;
    const float ndcY = clip.y / clip.w;
    // In a 960 by 640 window, a point at (0, 0.5) in clip space after the division lands at (480,
    // 160); projectGL gives (480, 480) for it.
    return Vec2((ndcX + 1.0f) * 0.5f * viewport.width, (1.0f - (ndcY + 1.0f) * 0.5f) * viewport.height);
}

Vec2 Camera::projectGL(const Vec3& src) const {
    const Size viewport = Director::getInstance()->getWinSize();
    Vec4 clip;
    getViewProjectionMatrix().transformVector(Vec4(src.x, src.y, src.z, 1.0f), &clip);
    const float ndcX = clip.x / clip.w;
    const float ndcY = clip.y / clip.w;
    return Vec2((ndcX + 1.0f) * 0.5f * viewport.width, (ndcY + 1.0f) * 0.5f * viewport.height);
}

void Camera::unproject(const Size& viewport, const Vec3* src, Vec3* dst) const {
    // Runs project backwards: (480, 160) in a 960 by 640 window becomes (0.5, 0.75), then (0,
    // 0.5). The z value takes the same step, so 0 becomes -1 and 1 becomes 1.
    Vec4 screen(src->x / viewport.width, (viewport.height - src->y) / viewport.height, src->z, 1.0f);
    screen.x = screen.x * 2.0f - 1.0f;
    screen.y = screen.y * 2.0f - 1.0f;
    screen.z = screen.z * 2.0f - 1.0f;
    getViewProjectionMatrix().getInversed().transformVector(screen, &screen);
    if (screen.w != 0.0f) {
        screen.x /= screen.w;
        screen.y /= screen.w;
        screen.z /= screen.w;
    }
    dst->set(screen.x, screen.y, screen.z);
}

Vec3 Camera::unproject(const Vec3& src) const {
    Vec3 dst;
    unproject(Director::getInstance()->getWinSize(), &src, &dst);
    return dst;
}

Vec3 Camera::unprojectGL(const Vec3& src) const {
    const Size viewport = Director::getInstance()->getWinSize();
    // The GL point's y counts from the bottom: flip it and share the rest.
    const Vec3 flipped(src.x, viewport.height - src.y, src.z);
    Vec3 dst;
    unproject(viewport, &flipped, &dst);
    return dst;
}

bool Camera::isVisibleInFrustum(const AABB* aabb) const {
    if (_frustumDirty) {
        _frustum.initFrustum(this);
        _frustumDirty = false;
    }
    return !_frustum.isOutOfFrustum(*aabb);
}

float Camera::getDepthInView(const Mat4& transform) const {
    // Only the z row of the view matrix is needed, applied to the transform's translation. The
    // sign is turned so that depth grows away from the camera: an unrotated camera at z = 553
    // gives 553 for a node at z = 0.
    const Mat4 camWorldMat = getNodeToWorldTransform();
    const Mat4& viewMat = camWorldMat.getInversed();
    return -(viewMat.m[2] * transform.m[12] + viewMat.m[6] * transform.m[13] + viewMat.m[10] * transform.m[14] +
             viewMat.m[14]);
}

void Camera::setDepth(int8_t depth) {
    if (_depth == depth) return;
    _depth = depth;
    if (_scene) _scene->setCameraOrderDirty();
}

int Camera::getRenderOrder() const {
    // The frame buffer id fills the bits above the depth, with 127 standing in when there is none.
    // Depth runs from -128 to 127 and the bands are 256 apart, so depth orders cameras within one
    // target. Frame buffer 3 at depth -1 gives 767, the window at depth 0 gives 32512.
    int result = _fbo ? static_cast<int>(static_cast<uint8_t>(_fbo->getFID())) << 8 : 127 << 8;
    return result + _depth;
}

void Camera::setScene(Scene* scene) {
    if (_scene == scene) return;
    // The old list is left before the new one is joined, so the camera is never in two. Removal
    // keeps the others in order and needs no new sort.
    if (_scene) {
        auto& cameras = _scene->_cameras;
        auto it = std::find(cameras.begin(), cameras.end(), this);
        if (it != cameras.end()) cameras.erase(it);
        _scene = nullptr;
    }
    if (scene) {
        _scene = scene;
        auto& cameras = _scene->_cameras;
        if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) {
            cameras.push_back(this);
            _scene->setCameraOrderDirty();
        }
    }
}

void Camera::onEnter() {
    // A scene chosen earlier through setScene is kept; otherwise the camera joins the one it sits
    // in.
    if (_scene == nullptr) {
        if (Scene* scene = getScene()) setScene(scene);
    }
    Node::onEnter();
}

void Camera::onExit() {
    setScene(nullptr);
    Node::onExit();
}

void Camera::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    _viewProjectionUpdated = _transformUpdated;
    Node::visit(renderer, parentTransform, parentFlags);
}

void Camera::setBackgroundBrush(CameraBackgroundBrush* clearBrush) {
    // Retaining first lets the brush already held be set again without being freed.
    if (clearBrush) clearBrush->retain();
    if (_clearBrush) _clearBrush->release();
    _clearBrush = clearBrush;
}

bool Camera::isBrushValid() const { return _clearBrush != nullptr && _clearBrush->isValid(); }

void Camera::clearBackground() {
    if (_clearBrush) _clearBrush->drawBackground(this);
}

void Camera::setFrameBufferObject(experimental::FrameBuffer* fbo) {
    if (fbo) fbo->retain();
    if (_fbo) _fbo->release();
    _fbo = fbo;
    // The frame buffer's id is part of getRenderOrder, so the scene's order may now be stale.
    if (_scene) _scene->setCameraOrderDirty();
}

void Camera::applyFrameBufferObject() {
    // The pass ends on the binding this one replaced, even when a script of
    // the pass gives the camera another frame buffer or takes it away.
    if (_fbo) _fbo->retain();
    if (_appliedFbo) _appliedFbo->release();
    _appliedFbo = _fbo;
    if (_fbo) _fbo->applyFBO();
}

void Camera::restoreFrameBufferObject() {
    experimental::FrameBuffer* applied = _appliedFbo;
    // Cleared before use, so a second restore does nothing and leaves the binding alone.
    _appliedFbo = nullptr;
    if (!applied) return;
    applied->restoreFBO();
    applied->release();
}

void Camera::applyViewport() {
    // There is one slot for the old viewport, so this camera's restoreViewport has to run before
    // its next applyViewport.
    glGetIntegerv(GL_VIEWPORT, _oldViewport);
    if (_fbo == nullptr) {
        glViewport(truncateToInt32(s_defaultViewport._left), truncateToInt32(s_defaultViewport._bottom),
                   truncateToInt32(s_defaultViewport._width), truncateToInt32(s_defaultViewport._height));
    } else {
        // With a frame buffer the viewport holds fractions of its size: a width of 0.5 on a 512
        // wide buffer gives 256 pixels. Without one, the window's default viewport is used in
        // pixels.
        const float width = static_cast<float>(_fbo->getWidth());
        const float height = static_cast<float>(_fbo->getHeight());
        glViewport(truncateToInt32(_viewport._left * width), truncateToInt32(_viewport._bottom * height),
                   truncateToInt32(_viewport._width * width), truncateToInt32(_viewport._height * height));
    }
}

void Camera::restoreViewport() { glViewport(_oldViewport[0], _oldViewport[1], _oldViewport[2], _oldViewport[3]); }

void Camera::takeViewProjectionUpdate() { _viewProjectionUpdated = _transformUpdated; }

void Camera::apply() {
    takeViewProjectionUpdate();
    applyFrameBufferObject();
    applyViewport();
}

void Camera::restore() {
    restoreFrameBufferObject();
    restoreViewport();
}

}  // namespace stage2d
