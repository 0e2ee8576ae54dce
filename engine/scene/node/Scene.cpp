#include "scene/node/Scene.h"

#include "core/base/EventListenerCustom.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/ScopedRetain.h"
#include "renderer/core/DeferredFrameStart.h"
#include "renderer/core/Renderer.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Camera.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace stage2d {

Scene::Scene() {
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _cameraOrderDirty = true;
    _defaultCamera = Camera::create();
    // Held by the scene as well as by its child list: scripts remove every
    // child of a scene, and the camera is still asked for later.
    if (_defaultCamera) {
        _defaultCamera->retain();
        addChild(_defaultCamera);
    }
    // Through the node's own (retained) dispatcher, which outlives a director
    // released before the scene.
    if (EventDispatcher* dispatcher = _eventDispatcher) {
        _event = dispatcher->addCustomEventListener("director_projection_changed",
                                                    [this](EventCustom* event) { onProjectionChanged(event); });
        if (_event) {
            _event->retain();
            _eventHolder = dispatcher;
            _eventHolder->retain();
        }
    }
    Camera::setVisitingCamera(nullptr);
}

Scene::~Scene() {
    // Cameras a script keeps past the scene (listed by setScene, never
    // children) must not reach back into it.
    const std::vector<Camera*> listed = std::move(_cameras);
    _cameras.clear();
    for (Camera* camera : listed) camera->setScene(nullptr);
    if (_event) {
        if (_eventHolder) _eventHolder->removeEventListener(_event);
        _event->release();
    }
    if (_eventHolder) _eventHolder->release();
    if (_defaultCamera) _defaultCamera->release();
}

Scene* Scene::create() {
    auto* scene = new (std::nothrow) Scene();
    return autoreleasedOrNull(scene, scene && scene->init());
}

Scene* Scene::createWithSize(const Size& size) {
    auto* scene = new (std::nothrow) Scene();
    return autoreleasedOrNull(scene, scene && scene->initWithSize(size));
}

bool Scene::init() {
    if (Director* d = director()) setContentSize(d->getWinSize());
    return true;
}

bool Scene::initWithSize(const Size& size) {
    setContentSize(size);
    return true;
}

std::string Scene::getDescription() const { return "<Scene | tag = " + std::to_string(_tag) + ">"; }

const std::vector<Camera*>& Scene::getCameras() {
    if (_cameraOrderDirty) {
        std::stable_sort(_cameras.begin(), _cameras.end(),
                         [](const Camera* a, const Camera* b) { return a->getRenderOrder() < b->getRenderOrder(); });
        _cameraOrderDirty = false;
    }
    return _cameras;
}

void Scene::removeAllChildren() {
    auto keep = ScopedRetain::ifReferenced(this);
    Node::removeAllChildren();
    // Back as a child, unless something else adopted it meanwhile.
    if (_defaultCamera && _defaultCamera->getParent() == nullptr) addChild(_defaultCamera);
}

void Scene::onProjectionChanged(EventCustom*) {
    if (_defaultCamera) _defaultCamera->initDefault();
}

void Scene::render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection) {
    render(renderer, &eyeTransform, eyeProjection, 1);
}

void Scene::render(Renderer* renderer, const Mat4* eyeTransforms, const Mat4* eyeProjections,
                   unsigned int multiViewCount) {
    Director* d = director();
    if (d == nullptr) return;
    // The scene's own matrix is folded in by its visit (it is the root's
    // node-to-parent matrix); handing it in as the parent matrix as well would
    // apply it twice, so the tree is visited from the identity.
    const Mat4 rootParent;
    // Script handlers run inside the visit (a list view's scroll event during
    // its layout) and may take nodes out of the tree, cameras and the path
    // down to the node being visited included: nothing is deleted before the
    // walk and the render are over, and the cameras are walked from a copy,
    // each still in the scene when its turn comes.
    const Ref::DeletionDelay delay;
    const std::vector<Camera*> cameras = getCameras();
    for (Camera* camera : cameras) {
        if (!camera->isVisible() || std::find(_cameras.begin(), _cameras.end(), camera) == _cameras.end()) continue;
        Camera::setVisitingCamera(camera);
        for (unsigned int i = 0; i < multiViewCount; ++i) {
            if (eyeProjections) {
                camera->setAdditionalProjection(eyeProjections[i] * camera->getProjectionMatrix().getInversed());
            }
            if (eyeTransforms) camera->setAdditionalTransform(eyeTransforms[i].getInversed());
            d->pushProjectionMatrix(i);
            d->loadProjectionMatrix(camera->getViewProjectionMatrix(), i);
        }
        if (DeferredFrameStart::owed()) {
            // The director put off the frame's start until this visit is
            // over; the camera's own start goes after it.
            // Held by the work: a script of the visit may take the camera out.
            camera->retain();
            const std::shared_ptr<Camera> held(camera, [](Camera* c) { c->release(); });
            camera->takeViewProjectionUpdate();
            DeferredFrameStart::defer([held] {
                held->applyFrameBufferObject();
                held->applyViewport();
                held->clearBackground();
            });
            visit(renderer, rootParent, 0);
            DeferredFrameStart::settle();
        } else {
            camera->apply();
            camera->clearBackground();
            visit(renderer, rootParent, 0);
        }
        if (renderer) renderer->render();
        camera->restore();
        for (unsigned int i = 0; i < multiViewCount; ++i) d->popProjectionMatrix(i);
    }
    Camera::setVisitingCamera(nullptr);
}

}  // namespace stage2d
