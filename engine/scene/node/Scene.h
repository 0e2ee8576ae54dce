#pragma once

#include "scene/node/Node.h"

#include <string>
#include <vector>

namespace stage2d {

class BaseLight;
class Camera;
class EventCustom;
class EventListenerCustom;

// The root of a tree the director runs. It owns a default camera (also its
// child, held by the scene even when removed from the tree), lists the cameras and lights that are in it (not retained:
// they join in their onEnter and leave in their onExit) and renders itself once per visible camera in camera order:
// load the camera's view-projection, clear its background, visit the tree, draw the queued commands. Main thread only.
class Scene : public Node {
public:
    static Scene* create();
    static Scene* createWithSize(const Size& size);

    std::string getDescription() const override;

    Camera* getDefaultCamera() const { return _defaultCamera; }
    // Sorted by render order; equal orders keep the order they joined in.
    const std::vector<Camera*>& getCameras();
    void setCameraOrderDirty() { _cameraOrderDirty = true; }
    const std::vector<BaseLight*>& getLights() const { return _lights; }

    // Keeps the default camera: it is added back after the others leave (also
    // when an earlier removal took it out of the tree).
    void removeAllChildren() override;

    void render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection = nullptr);
    void render(Renderer* renderer, const Mat4* eyeTransforms, const Mat4* eyeProjections, unsigned int multiViewCount);

    // The default camera follows the director's new projection and window size.
    void onProjectionChanged(EventCustom* event);

    bool init() override;
    bool initWithSize(const Size& size);

    // Whether this scene is a transition between two others: the director
    // then leaves the outgoing scene to it (no exit or cleanup at the switch)
    // and enters nothing when the transition hands its incoming scene over.
    virtual bool isTransition() const { return false; }
    // A transition's incoming scene (the one it leads to) and outgoing scene
    // (the one it leads out); null for any other scene. The director hands a
    // transition the running scene only when it is its outgoing one and not a
    // transition itself, and gives a covered transition's place on the stack
    // to its incoming one.
    virtual Scene* transitionInScene() const { return nullptr; }
    virtual Scene* transitionOutScene() const { return nullptr; }
    // Whether this transition leads `scene` out now: it took the scene over
    // running, and makes it exit and cleans it up itself (until its own
    // clean-up), so the director leaves that scene alone meanwhile.
    virtual bool isLeadingOut(const Scene* scene) const {
        (void)scene;
        return false;
    }
    // Whether this transition has run and ended: it never runs again.
    virtual bool hasTransitionEnded() const { return false; }

    // Only the constructor, without init: scripts' "new" makes scenes this way.
    Scene();

protected:
    ~Scene() override;

private:
    friend class Camera;
    friend class BaseLight;

    std::vector<Camera*> _cameras;
    Camera* _defaultCamera = nullptr;
    bool _cameraOrderDirty = true;
    EventListenerCustom* _event = nullptr;
    // The dispatcher `_event` is registered with, held: a script may give the
    // scene another dispatcher (or none) meanwhile.
    EventDispatcher* _eventHolder = nullptr;
    std::vector<BaseLight*> _lights;
};

}  // namespace stage2d
