#include "scene/node/Node.h"

#include "core/base/Scheduler.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEngineProtocol.h"
#include "foundation/script/ScriptEvent.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "scene/director/ActionRunner.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Camera.h"
#include "scene/node/Component.h"
#include "scene/node/ComponentContainer.h"
#include "scene/node/Scene.h"
#include "scene/node/internal/NodeHolders.h"

#include <algorithm>
#include <cmath>
#include <memory>
// GCC 12 at -O1 (the sanitizer build) warns that std::regex's own std::function
// state "may be used uninitialized", inside libstdc++; the warning is about the
// library's code, not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <utility>
#include <vector>

namespace stage2d {

namespace {

// The rotation matrix of this quaternion is the identity with no -0 in it
// (every part a +0 but w, which is 1), and no rotation skew applies.
bool isUnrotated(const Quaternion& q, float rotationZX, float rotationZY) {
    return rotationZX == rotationZY && q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && !std::signbit(q.x) &&
           !std::signbit(q.y) && !std::signbit(q.z);
}

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kFloatEpsilon = 1.1920929e-7f;
// The number of repeats that means "for ever" to the scheduler.
constexpr unsigned int kRepeatForever = 4294967294u;

// Process-wide: the order of arrival handed out last, and the running nodes.
uint32_t g_globalOrderOfArrival = 0;
int g_attachedNodeCount = 0;
// The clean-up round under way (Node::CleanupRound) and how many clean-up
// walks and removals are open in it.
uint32_t g_cleanupRound = 0;
int g_openCleanups = 0;

// A node without an action runner ignores action calls; say so once per process.
void logMissingActionRunnerOnce() {
    static bool logged = false;
    if (!logged) {
        logged = true;
        log("Node: no action runner is installed; action calls do nothing");
    }
}

Node::ActionTargetGoneHook g_actionTargetGone = nullptr;

AffineTransform affineOf(const Mat4& m) {
    return AffineTransformMake(m.m[0], m.m[1], m.m[4], m.m[5], m.m[12], m.m[13]);
}

}  // namespace

// --- creation and identity -------------------------------------------------------

Node::Node() {
    _director = Director::getInstance();
    _scheduler = _director->getScheduler();
    if (_scheduler) _scheduler->retain();
    _actionManager = _director->getActionManager();
    if (_actionManager) _actionManager->retain();
    _eventDispatcher = _director->getEventDispatcher();
    if (_eventDispatcher) _eventDispatcher->retain();
    _scriptType = static_cast<int>(ScriptEngineManager::currentScriptType());
}

void Node::setActionTargetGoneHook(ActionTargetGoneHook hook) { g_actionTargetGone = hook; }

Director* Node::director() const {
    return Director::hasInstance() && Director::getInstance() == _director ? _director : nullptr;
}

void Node::tellActionsTheNodeIsGone() {
    if (!_pointedAtByActions) return;
    _pointedAtByActions = false;
    if (g_actionTargetGone) g_actionTargetGone(this);
}

void Node::lastReferenceGone() { tellActionsTheNodeIsGone(); }

Node::~Node() {
    // A node deleted without its last release (never reference counted) is
    // forgotten here.
    tellActionsTheNodeIsGone();
    if (_updateScriptHandler != 0) {
        if (auto* engine = ScriptEngineManager::installedScriptEngine()) {
            engine->removeScriptHandler(_updateScriptHandler);
        }
    }
    // Cleared before the release: the object may hold this node in turn.
    if (Ref* userObject = std::exchange(_userObject, nullptr)) userObject->release();
    if (GLProgramState* state = std::exchange(_glProgramState, nullptr)) state->release();
    for (Node* child : _children) {
        child->_parent = nullptr;
    }
    removeAllComponents();
    delete _componentContainer;
    _componentContainer = nullptr;
    if (_actionManager) {
        _actionManager->removeAllActionsFromTarget(this);
        _actionManager->release();
    }
    if (_scheduler) {
        _scheduler->unscheduleAllForTarget(this);
        _scheduler->release();
    }
    if (_eventDispatcher) {
        _eventDispatcher->removeEventListenersForTarget(this, false);
        _eventDispatcher->release();
    }
    delete[] _additionalTransform;
}

Node* Node::create() {
    auto* node = new (std::nothrow) Node();
    return autoreleasedOrNull(node, node && node->init());
}

void* Node::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocateNodeBlock(size);
    } catch (...) {
        return nullptr;
    }
}

int Node::getAttachedNodeCount() { return g_attachedNodeCount; }

std::string Node::getDescription() const { return "<Node | Tag = " + std::to_string(_tag); }

void Node::setName(const std::string& name) {
    _name = name;
    _nameHash = std::hash<std::string>{}(name);
}

void Node::setUserObject(Ref* userObject) {
    if (userObject) userObject->retain();
    // Stored before the old object goes: it may hold the last reference on
    // this node, which must then be left alone.
    Ref* old = std::exchange(_userObject, userObject);
    if (old) old->release();
}

Scene* Node::getScene() const {
    if (!_parent) return nullptr;
    const Node* root = _parent;
    while (root->_parent) root = root->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

// --- transform properties ------------------------------------------------------

void Node::markTransform() const { _transformDirty = _inverseDirty = _transformUpdated = true; }

uint8_t Node::scaleChannel(uint8_t value, uint8_t by) {
    return static_cast<uint8_t>(truncateToInt32(value * by / 255.0));
}

bool Node::nearlyEqual(const Vec2& a, const Vec2& b) {
    return std::fabs(a.x - b.x) < kFloatEpsilon && std::fabs(a.y - b.y) < kFloatEpsilon;
}

void Node::setLocalZOrder(int z) {
    if (getLocalZOrder() == z) return;
    _setLocalZOrder(z);
    if (_parent) _parent->reorderChild(this, z);
    if (_eventDispatcher) _eventDispatcher->setDirtyForNode(this);
}

void Node::_setLocalZOrder(int z) {
    _localZOrder = z;
    _sortKey = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(z)) << 32) |
                                    (static_cast<uint64_t>(_sortKey) & 0xffffffffu));
}

void Node::updateOrderOfArrival() {
    ++g_globalOrderOfArrival;
    _sortKey = static_cast<int64_t>((static_cast<uint64_t>(_sortKey) & 0xffffffff00000000u) | g_globalOrderOfArrival);
}

void Node::setGlobalZOrder(float globalZOrder) {
    if (_globalZOrder == globalZOrder) return;
    _globalZOrder = globalZOrder;
    if (_eventDispatcher) _eventDispatcher->setDirtyForNode(this);
}

void Node::setScaleX(float scaleX) {
    if (_scaleX == scaleX) return;
    _scaleX = scaleX;
    markTransform();
}

void Node::setScaleY(float scaleY) {
    if (_scaleY == scaleY) return;
    _scaleY = scaleY;
    markTransform();
}

void Node::setScaleZ(float scaleZ) {
    if (_scaleZ == scaleZ) return;
    _scaleZ = scaleZ;
    markTransform();
}

void Node::setScale(float scale) {
    if (_scaleX == scale && _scaleY == scale && _scaleZ == scale) return;
    _scaleX = _scaleY = _scaleZ = scale;
    markTransform();
}

void Node::setScale(float scaleX, float scaleY) {
    if (_scaleX == scaleX && _scaleY == scaleY) return;
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransform();
}

void Node::setPosition(const Vec2& position) { setPosition(position.x, position.y); }

void Node::setPosition(float x, float y) {
    if (_position.x == x && _position.y == y) return;
    _position.x = x;
    _position.y = y;
    markTransform();
    _usingNormalizedPosition = false;
}

void Node::getPosition(float* x, float* y) const {
    *x = _position.x;
    *y = _position.y;
}

void Node::setPositionX(float x) { setPosition(x, _position.y); }
void Node::setPositionY(float y) { setPosition(_position.x, y); }

void Node::setPositionNormalized(const Vec2& position) {
    if (nearlyEqual(_normalizedPosition, position)) return;
    _normalizedPosition = position;
    _usingNormalizedPosition = true;
    _normalizedPositionDirty = true;
    markTransform();
}

void Node::setPosition3D(const Vec3& position) {
    setPositionZ(position.z);
    setPosition(position.x, position.y);
}

void Node::setPositionZ(float positionZ) {
    if (_positionZ == positionZ) return;
    _positionZ = positionZ;
    markTransform();
}

void Node::setSkewX(float skewX) {
    if (_skewX == skewX) return;
    _skewX = skewX;
    markTransform();
}

void Node::setSkewY(float skewY) {
    if (_skewY == skewY) return;
    _skewY = skewY;
    markTransform();
}

void Node::setAnchorPoint(const Vec2& point) {
    if (nearlyEqual(_anchorPoint, point)) return;
    _anchorPoint = point;
    _anchorPointInPoints.set(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    markTransform();
}

void Node::setContentSize(const Size& size) {
    if (nearlyEqual(Vec2(_contentSize.width, _contentSize.height), Vec2(size.width, size.height))) return;
    _contentSize = size;
    _anchorPointInPoints.set(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    markTransform();
    _contentSizeDirty = true;
}

void Node::setVisible(bool visible) {
    if (visible == _visible) return;
    _visible = visible;
    if (_visible) markTransform();
}

void Node::rebuildRotationQuat() {
    float halfRadx = _rotationX * kDegreesToRadians * 0.5f;
    float halfRady = _rotationY * kDegreesToRadians * 0.5f;
    float halfRadz = _rotationZ_X == _rotationZ_Y ? -_rotationZ_X * kDegreesToRadians * 0.5f : 0.0f;
    float coshalfRadx = std::cos(halfRadx), sinhalfRadx = std::sin(halfRadx);
    float coshalfRady = std::cos(halfRady), sinhalfRady = std::sin(halfRady);
    float coshalfRadz = std::cos(halfRadz), sinhalfRadz = std::sin(halfRadz);
    _rotationQuat.x = sinhalfRadx * coshalfRady * coshalfRadz - coshalfRadx * sinhalfRady * sinhalfRadz;
    _rotationQuat.y = coshalfRadx * sinhalfRady * coshalfRadz + sinhalfRadx * coshalfRady * sinhalfRadz;
    _rotationQuat.z = coshalfRadx * coshalfRady * sinhalfRadz - sinhalfRadx * sinhalfRady * coshalfRadz;
    _rotationQuat.w = coshalfRadx * coshalfRady * coshalfRadz + sinhalfRadx * sinhalfRady * sinhalfRadz;
}

void Node::setRotation(float rotation) {
    if (_rotationZ_X == rotation) return;
    _rotationZ_X = _rotationZ_Y = rotation;
    markTransform();
    rebuildRotationQuat();
}

void Node::setRotation3D(const Vec3& rotation) {
    if (_rotationX == rotation.x && _rotationY == rotation.y && _rotationZ_X == rotation.z) return;
    markTransform();
    _rotationX = rotation.x;
    _rotationY = rotation.y;
    _rotationZ_Y = _rotationZ_X = rotation.z;
    rebuildRotationQuat();
}

void Node::setRotationQuat(const Quaternion& quat) {
    _rotationQuat = quat;
    float x = quat.x, y = quat.y, z = quat.z, w = quat.w;
    _rotationX = std::atan2(2.f * (w * x + y * z), 1.f - 2.f * (x * x + y * y)) * kRadiansToDegrees;
    float sy = std::clamp(2.f * (w * y - z * x), -1.0f, 1.0f);
    _rotationY = std::asin(sy) * kRadiansToDegrees;
    _rotationZ_X = -std::atan2(2.f * (w * z + x * y), 1.f - 2.f * (y * y + z * z)) * kRadiansToDegrees;
    _rotationZ_Y = _rotationZ_X;
    markTransform();
}

void Node::setRotationSkewX(float rotationX) {
    if (_rotationZ_X == rotationX) return;
    _rotationZ_X = rotationX;
    markTransform();
    rebuildRotationQuat();
}

void Node::setRotationSkewY(float rotationY) {
    if (_rotationZ_Y == rotationY) return;
    _rotationZ_Y = rotationY;
    markTransform();
    rebuildRotationQuat();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == _ignoreAnchorPointForPosition) return;
    _ignoreAnchorPointForPosition = ignore;
    markTransform();
}

// --- transforms --------------------------------------------------------------------

const Mat4& Node::getNodeToParentTransform() const {
    const bool wasDirty = _transformDirty;
    if (_transformDirty) {
        float x = _position.x, y = _position.y, z = _positionZ;
        if (_ignoreAnchorPointForPosition) {
            x += _anchorPointInPoints.x;
            y += _anchorPointInPoints.y;
        }
        const bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;

        if (isUnrotated(_rotationQuat, _rotationZ_X, _rotationZ_Y) && std::isfinite(x) && std::isfinite(y) &&
            std::isfinite(z)) {
            // What translation x identity gives, without the product: the
            // rotation block stays the identity's and each offset gains + 0 (a
            // -0 becomes +0, as the product's sums make it).
            Mat4::createTranslation(x + 0.0f, y + 0.0f, z + 0.0f, &_transform);
        } else {
            Mat4::createRotation(_rotationQuat, &_transform);
            if (_rotationZ_X != _rotationZ_Y) {
                // The two Z angles rotate the X and Y axes separately (rotation skew).
                float radiansX = -_rotationZ_X * kDegreesToRadians;
                float radiansY = -_rotationZ_Y * kDegreesToRadians;
                float cx = std::cos(radiansX), sx = std::sin(radiansX);
                float cy = std::cos(radiansY), sy = std::sin(radiansY);
                float* m = _transform.m;
                float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5], m8 = m[8], m9 = m[9];
                m[0] = cy * m0 - sx * m1, m[4] = cy * m4 - sx * m5, m[8] = cy * m8 - sx * m9;
                m[1] = sy * m0 + cx * m1, m[5] = sy * m4 + cx * m5, m[9] = sy * m8 + cx * m9;
            }
            Mat4 translation;
            Mat4::createTranslation(x, y, z, &translation);
            Mat4::multiply(translation, _transform, &_transform);
        }

        float* m = _transform.m;
        if (_scaleX != 1.f) m[0] *= _scaleX, m[1] *= _scaleX, m[2] *= _scaleX;
        if (_scaleY != 1.f) m[4] *= _scaleY, m[5] *= _scaleY, m[6] *= _scaleY;
        if (_scaleZ != 1.f) m[8] *= _scaleZ, m[9] *= _scaleZ, m[10] *= _scaleZ;

        if (needsSkew) {
            Mat4 skew(1, std::tan(_skewX * kDegreesToRadians), 0, 0, std::tan(_skewY * kDegreesToRadians), 1, 0, 0, 0,
                      0, 1, 0, 0, 0, 0, 1);
            _transform = _transform * skew;
        }
        if (!_anchorPointInPoints.isZero()) {
            float ax = _anchorPointInPoints.x, ay = _anchorPointInPoints.y;
            m[12] += -m[4] * ay - m[0] * ax;
            m[13] += -m[5] * ay - m[1] * ax;
            m[14] += -m[6] * ay - m[2] * ax;
        }
    }
    // A clean matrix under a moving parent is the common case: it reads and
    // writes nothing beyond the node's first line and the matrix.
    if ((wasDirty || _transformUpdated) && _additionalTransform) {
        if (wasDirty) _additionalTransform[1] = _transform;
        if (_transformUpdated) _transform = _additionalTransform[1] * _additionalTransform[0];
    }
    if (wasDirty) _transformDirty = false;
    return _transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const { return affineOf(getNodeToParentTransform()); }

Mat4 Node::getNodeToParentTransform(Node* ancestor) const {
    Mat4 t(getNodeToParentTransform());
    for (const Node* p = _parent; p != nullptr && p != ancestor; p = p->_parent) {
        t = p->getNodeToParentTransform() * t;
    }
    return t;
}

AffineTransform Node::getNodeToParentAffineTransform(Node* ancestor) const {
    AffineTransform t = getNodeToParentAffineTransform();
    for (const Node* p = _parent; p != nullptr && p != ancestor; p = p->_parent) {
        t = AffineTransformConcat(t, p->getNodeToParentAffineTransform());
    }
    return t;
}

void Node::setNodeToParentTransform(const Mat4& transform) {
    _transform = transform;
    _transformDirty = false;
    _inverseDirty = _transformUpdated = true;
    if (_additionalTransform) _additionalTransform[1] = transform;
}

void Node::setAdditionalTransform(const Mat4* additionalTransform) {
    if (additionalTransform == nullptr) {
        if (_additionalTransform) {
            _transform = _additionalTransform[1];
            delete[] _additionalTransform;
            _additionalTransform = nullptr;
        }
    } else {
        if (!_additionalTransform) {
            _additionalTransform = new Mat4[2];
            _additionalTransform[1] = _transform;
        }
        _additionalTransform[0] = *additionalTransform;
    }
    _inverseDirty = _transformUpdated = true;
}

void Node::setAdditionalTransform(const AffineTransform& t) {
    Mat4 m;
    CGAffineToGL(t, m.m);
    setAdditionalTransform(&m);
}

const Mat4& Node::getParentToNodeTransform() const {
    if (_inverseDirty) {
        _inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return _inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const { return affineOf(getParentToNodeTransform()); }

Mat4 Node::getNodeToWorldTransform() const { return getNodeToParentTransform(nullptr); }

AffineTransform Node::getNodeToWorldAffineTransform() const { return getNodeToParentAffineTransform(nullptr); }

Mat4 Node::getWorldToNodeTransform() const { return getNodeToWorldTransform().getInversed(); }

AffineTransform Node::getWorldToNodeAffineTransform() const {
    return AffineTransformInvert(getNodeToWorldAffineTransform());
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    Vec3 p(worldPoint.x, worldPoint.y, 0.0f);
    getWorldToNodeTransform().transformPoint(&p);
    return Vec2(p.x, p.y);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    Vec3 p(nodePoint.x, nodePoint.y, 0.0f);
    getNodeToWorldTransform().transformPoint(&p);
    return Vec2(p.x, p.y);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Vec2 Node::convertToWindowSpace(const Vec2& nodePoint) const {
    Director* d = director();
    return d ? d->convertToUI(convertToWorldSpace(nodePoint)) : Vec2::ZERO;
}

// A missing touch has no location: it maps to the origin rather than failing.
Vec2 Node::convertTouchToNodeSpace(Touch* touch) const {
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2::ZERO;
}

Vec2 Node::convertTouchToNodeSpaceAR(Touch* touch) const {
    if (!touch) return Vec2::ZERO;
    return convertTouchToNodeSpace(touch) - _anchorPointInPoints;
}

Rect Node::getBoundingBox() const {
    Rect rect(0, 0, _contentSize.width, _contentSize.height);
    return RectApplyAffineTransform(rect, getNodeToParentAffineTransform());
}

void Node::updateTransform() {
    for (Node* child : _children) child->updateTransform();
}

// --- child list ----------------------------------------------------------------------

void Node::addChild(Node* child, int localZOrder, int tag) { addChildHelper(child, localZOrder, tag, "", true); }

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

void Node::addChild(Node* child, int localZOrder) { addChild(child, localZOrder, child->_name); }

void Node::addChild(Node* child) { addChild(child, child->_localZOrder, child->_name); }

bool Node::closesCycle(const Node* child, const char* operation) const {
    for (const Node* node = this; node != nullptr; node = node->_parent) {
        if (node == child) {
            log("%s: a node cannot be added to itself or to one of its descendants", operation);
            return true;
        }
    }
    if (node_holders::empty()) return false;
    // Up through holders too: the child may hold this node through a chain of
    // stencils and parents, and would then own itself.
    if (node_holders::reachesUp(this, child)) {
        log("%s: a node cannot be added to a node it holds through a stencil or another hold", operation);
        return true;
    }
    return false;
}

void Node::noteHolding(const Node* held) const { node_holders::add(held, this); }

void Node::forgetHolding(const Node* held) const { node_holders::remove(held, this); }

bool Node::refusesChild(const Node* child, const char* operation) const {
    // A node whose last reference went is being destroyed (or waits for the
    // queued commands to be): script code its destruction runs (a component's
    // removal, say) must not give it a child, whose parent link would outlive
    // it, nor hand it on as a child.
    if (getReferenceCount() == 0 || child->getReferenceCount() == 0) {
        log("%s: the node is going; it neither takes nor becomes a child", operation);
        return true;
    }
    if (child->_detaching) {
        // Taken out by a removal of every child that is still walking its old
        // parent's list: that list is cleared when the walk ends (or was by a
        // nested removal), and an entry added meanwhile could go with it,
        // leaving the child linked to a node that no longer holds it.
        log("%s: the node is being removed from its parent; it may be added once that ends", operation);
        return true;
    }
    if (const Director* d = child->director();
        d && (child == d->getRunningScene() || child == d->getNextScene() || d->keepsScene(child))) {
        // The director enters, exits and cleans it up as a root: as a child
        // it would run twice, or be cleaned up while the director runs it.
        log("%s: the scene is the director's (running or on its stack); it cannot become a child", operation);
        return true;
    }
    if (child->_parent != nullptr) {
        // In two lists, a node would be entered, cleaned up and freed twice,
        // and the cycle test, which walks up one parent link, could miss a loop.
        log("%s: the node already has a parent; remove it from there first", operation);
        return true;
    }
    if (closesCycle(child, operation)) return true;
    if (child->_heldAsStencil) {
        // Its clipping node enters and exits it: as a child as well it would
        // be entered twice, and left out of the running tree it stands in
        // when either holder leaves.
        log("%s: the node is a clipping node's stencil; set another stencil there first", operation);
        return true;
    }
    return false;
}

void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag) {
    if (refusesChild(child, "Node::addChild")) return;
    // The child too: its enter handler may remove it, or this node.
    auto keep = ScopedRetain::ifReferenced(this);
    auto keepChild = ScopedRetain::ifReferenced(child);
    if (_children.empty()) _children.reserve(4);
    insertChild(child, localZOrder);
    if (setTag) {
        child->setTag(tag);
    } else {
        // Copy first: `name` may be the child's own name.
        const std::string newName = name;
        child->setName(newName);
    }
    child->linkParent(this);
    child->updateOrderOfArrival();
    // Entered at once under a node that runs or enters. A child added during
    // its parent's onEnter hears of the finished transition only from the
    // parent's own later event.
    settleRunning(child);
    if (_cascadeColorEnabled) updateCascadeColor();
    if (_cascadeOpacityEnabled) updateCascadeOpacity();
}

void Node::insertChild(Node* child, int z) {
    _transformUpdated = true;
    _reorderChildDirty = true;
    _children.pushBack(child);
    child->_setLocalZOrder(z);
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : _children) {
        if (child && child->_tag == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    const size_t hash = std::hash<std::string>{}(name);
    for (Node* child : _children) {
        if (child->_nameHash == hash && child->_name == name) return child;
    }
    return nullptr;
}

void Node::enumerateChildren(const std::string& name, std::function<bool(Node*)> callback) const {
    // Each segment is compiled as a regular expression, and the compiler
    // recurses per character: a name far beyond any real path would overflow
    // the stack, so it matches nothing.
    if (name.length() > kMaxEnumerateNameLength) {
        log("Node::enumerateChildren: a name of %zu characters is longer than the %zu allowed; nothing matches",
            name.length(), kMaxEnumerateNameLength);
        return;
    }
    const size_t length = name.length();
    size_t subStart = 0;
    size_t subLength = length;
    bool searchRecursively = false;
    bool searchFromParent = false;
    if (length > 2 && name[0] == '/' && name[1] == '/') {
        searchRecursively = true;
        subStart = 2;
        subLength -= 2;
    }
    if (length > 3 && name.compare(length - 3, 3, "/..") == 0) {
        searchFromParent = true;
        subLength -= 3;
    }
    std::string pattern = name.substr(subStart, subLength);
    if (searchFromParent) pattern.insert(0, "[[:alnum:]]+/");

    if (searchRecursively) {
        enumerateRecursive(this, pattern, callback);
    } else {
        enumerateSegment(pattern, callback);
    }
}

bool Node::enumerateRecursive(const Node* node, const std::string& pattern,
                              const std::function<bool(Node*)>& callback) const {
    if (node->enumerateSegment(pattern, callback)) return true;
    // Copy: a callback below may change this node's children (or let go of
    // them); the walk goes down into the ones listed when it got here.
    const Vector<Node*> children = node->_children;
    for (Node* child : children) {
        if (enumerateRecursive(child, pattern, callback)) return true;
    }
    return false;
}

bool Node::enumerateSegment(const std::string& pattern, const std::function<bool(Node*)>& callback) const {
    const size_t slash = pattern.find('/');
    const bool hasRest = slash != std::string::npos;
    const std::string segment = hasRest ? pattern.substr(0, slash) : pattern;
    const std::string rest = hasRest ? pattern.substr(slash + 1) : std::string();

    // An invalid segment matches nothing; the first failure is logged, the
    // error never reaches the caller.
    std::regex expression;
    try {
        expression.assign(segment);
    } catch (const std::regex_error& error) {
        log("Node::enumerateChildren: '%s' is not a valid expression (%s)", segment.c_str(), error.what());
        return false;
    }
    // Copy: a callback may change this node's children.
    const Vector<Node*> children = _children;
    for (Node* child : children) {
        bool matched = false;
        try {
            matched = std::regex_match(child->_name, expression);
        } catch (const std::regex_error& error) {
            log("Node::enumerateChildren: matching '%s' failed (%s)", segment.c_str(), error.what());
            return false;
        }
        if (!matched) continue;
        if (hasRest) {
            if (child->enumerateSegment(rest, callback)) return true;
        } else if (callback(child)) {
            return true;
        }
    }
    return false;
}

void Node::setParent(Node* parent) {
    if (parent == _parent) {
        markTransform();
        return;
    }
    // A link to a node that does not hold this one would outlive that node,
    // and so would one to a holder letting go: a node being destroyed, or a
    // list a removal is clearing. Dropping the link of a node still listed
    // would let it join a second list.
    const bool keptByParent =
        parent != nullptr && parent->getReferenceCount() != 0 && !_detaching && parent->holdsChild(this);
    if (parent != nullptr ? !keptByParent : _parent->holdsChild(this)) {
        log("Node::setParent: a node's parent is the node that holds it; use addChild and removeChild");
        return;
    }
    linkParent(parent);
}

void Node::linkParent(Node* parent) {
    _parent = parent;
    // Joined again: a later removal cleans it up again.
    if (parent) _cleanupRound = 0;
    markTransform();
}

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (_children.empty()) return;
    auto keep = ScopedRetain::ifReferenced(this);
    const ptrdiff_t index = _children.getIndex(child);
    if (index != -1) detachFrom(_children, child, index, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::sendLeavingEvents(Node* child, bool cleanup) {
    // The child's own state, not this node's: while this node's exit walks
    // its children it no longer runs, and a child that a sibling's handler
    // takes out before the walk reaches it would otherwise leave still
    // running, never hearing its exit.
    // A child still entering is left to its enter's caller, which settles it
    // out of the tree once its handlers have run.
    if (child->_running) leaveChild(child);
    if (cleanup && child->_cleanupRound != g_cleanupRound) child->cleanup();
}

void Node::unlinkChild(Node* child, bool cleanup) {
    sendLeavingEvents(child, cleanup);
    child->linkParent(nullptr);
}

void Node::detachFrom(Vector<Node*>& list, Node* child, ptrdiff_t index, bool cleanup) {
    // Asked again from the child's own exit or clean-up handler: the removal
    // under way finishes the job.
    if (child->_detaching) return;
    const CleanupRound round;
    child->_detaching = true;
    ScopedRetain keep(child);
    unlinkChild(child, cleanup);
    // The handlers may have added or removed siblings (or this child): the
    // index found before the events may be stale.
    if (static_cast<size_t>(index) >= list.size() || list.at(static_cast<size_t>(index)) != child) {
        index = list.getIndex(child);
    }
    child->_detaching = false;
    if (index == -1) return;
    list.erase(static_cast<size_t>(index));
    childLeft(child, list);
}

void Node::detachAllFrom(Vector<Node*>& list, bool cleanup) {
    if (list.empty()) return;
    auto keep = ScopedRetain::ifReferenced(this);
    const CleanupRound round;
    // Exactly the children listed now go, wherever a handler sorts them: one
    // that a handler adds meanwhile stays, with every record a subclass keeps
    // of it (a handler that adds a child on every exit would otherwise keep
    // the walk going for ever). `listed` holds them until the end.
    const Vector<Node*> listed = list;
    std::vector<Node*> taken;
    taken.reserve(listed.size());
    size_t expectedAt = 0;
    for (Node* child : listed) {
        // Out already: a handler's removal did the whole job.
        if (!stillListed(list, child, expectedAt)) continue;
        if (child->_detaching) continue;  // an enclosing removal owns it
        child->_detaching = true;
        taken.push_back(child);
        // A child keeps its link and its place while the others leave: the
        // later children's handlers then see a tree whose links and lists
        // agree, and the cycle test, which walks up the links, sees through it.
        sendLeavingEvents(child, cleanup);
    }
    // The taken children in the order they stand now: a handler may have
    // moved them (a reorder moves a batch child's quads along).
    std::vector<Node*> leaving;
    leaving.reserve(taken.size());
    if (taken.size() == list.size()) {
        // No handler added a child: the list holds exactly the taken ones.
        leaving.assign(list.begin(), list.end());
        list.clear();
    } else {
        std::vector<Node*> sorted = taken;
        std::sort(sorted.begin(), sorted.end());
        const auto stays = [&sorted](Node* child) { return !std::binary_search(sorted.begin(), sorted.end(), child); };
        const auto firstLeaving = std::stable_partition(list.begin(), list.end(), stays);
        leaving.assign(firstLeaving, list.end());
        list.erase(firstLeaving, list.end());
    }
    for (Node* child : taken) {
        if (child->_parent == this) child->linkParent(nullptr);
        child->_detaching = false;
    }
    // Last first: records kept in list order (an atlas's quads) give back
    // their ends, and nothing behind them moves.
    for (auto child = leaving.rbegin(); child != leaving.rend(); ++child) childLeft(*child, list);
}

bool Node::stillListed(const Vector<Node*>& list, const Node* node, size_t& expectedAt) {
    if (expectedAt < list.size() && list.at(expectedAt) == node) {
        ++expectedAt;
        return true;
    }
    const ptrdiff_t at = list.getIndex(const_cast<Node*>(node));
    if (at == -1) return false;
    expectedAt = static_cast<size_t>(at) + 1;
    return true;
}

void Node::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Node::removeAllChildrenWithCleanup(bool cleanup) { detachAllFrom(_children, cleanup); }

void Node::reorderChild(Node* child, int localZOrder) {
    _reorderChildDirty = true;
    child->updateOrderOfArrival();
    child->_setLocalZOrder(localZOrder);
}

void Node::sortAllChildren() {
    if (!_reorderChildDirty) return;
    std::sort(_children.begin(), _children.end(),
              [](const Node* a, const Node* b) { return a->_sortKey < b->_sortKey; });
    _reorderChildDirty = false;
    if (_eventDispatcher) _eventDispatcher->setDirtyForNode(this);
}

// --- visit and draw ------------------------------------------------------------------

void Node::draw(Renderer*, const Mat4&, uint32_t) {}

void Node::draw() {
    if (Director* d = director()) draw(d->getRenderer(), _modelViewTransform, FLAGS_TRANSFORM_DIRTY);
}

void Node::visit() {
    // Visited by hand (a script, a transition's capture), nothing the walk
    // reaches is deleted before it ends, whatever handlers inside it let go.
    if (Director* d = director()) {
        const Ref::DeletionDelay delay;
        visit(d->getRenderer(), d->getMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW), FLAGS_TRANSFORM_DIRTY);
    }
}

bool Node::isVisitableByVisitingCamera() const {
    const Camera* camera = Camera::getVisitingCamera();
    return camera == nullptr || (static_cast<unsigned short>(camera->getCameraFlag()) & _cameraMask) != 0;
}

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags) {
    if (_usingNormalizedPosition && _parent && ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || _normalizedPositionDirty)) {
        const Size& parentSize = _parent->_contentSize;
        _position.x = _normalizedPosition.x * parentSize.width;
        _position.y = _normalizedPosition.y * parentSize.height;
        markTransform();
        _normalizedPositionDirty = false;
    }
    if (!isVisitableByVisitingCamera()) return parentFlags;

    uint32_t flags = parentFlags;
    flags |= _transformUpdated ? FLAGS_TRANSFORM_DIRTY : 0;
    flags |= _contentSizeDirty ? FLAGS_CONTENT_SIZE_DIRTY : 0;
    // Straight into the node's matrix (the product reads both before it writes).
    if (flags & FLAGS_DIRTY_MASK) Mat4::multiply(parentTransform, getNodeToParentTransform(), &_modelViewTransform);
    // Stored only when set: a still tree's walk then writes to no node.
    if (_transformUpdated) _transformUpdated = false;
    if (_contentSizeDirty) _contentSizeDirty = false;
    return flags;
}

void Node::prefetchChildren(const Node* node, bool rebuild) {
    for (const Node* child : node->_children) {
        __builtin_prefetch(child);
        __builtin_prefetch(&child->_modelViewTransform);
        if (rebuild) __builtin_prefetch(&child->_transform);
    }
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    Director* d = director();
    if (!_visible || d == nullptr) return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);

    d->pushModelView(_modelViewTransform);

    const bool visibleByCamera = isVisitableByVisitingCamera();
    if (!_children.empty()) {
        sortAllChildren();
        // Nodes live wherever they were allocated: the walk asks for the lines
        // it reads ahead of time so the memory waits overlap instead of adding
        // up. All children's lines now; and while one child's subtree is
        // walked, the next child's children and the child list of the one
        // after it. The list is read afresh at every step: a child's visit may
        // change it.
        const bool rebuild = (flags & FLAGS_DIRTY_MASK) != 0;
        prefetchChildren(this, rebuild);
        auto visitChild = [&](size_t at) {
            const size_t count = _children.size();
            if (at + 1 < count) prefetchChildren(_children.at(at + 1), rebuild);
            if (at + 2 < count) {
                const Node* later = _children.at(at + 2);
                __builtin_prefetch(std::to_address(later->_children.begin()));
                // A node whose own matrix is to be rebuilt reads its properties.
                if (later->_transformDirty) {
                    __builtin_prefetch(&later->_position);
                    __builtin_prefetch(&later->_rotationQuat);
                }
            }
            // A slot a handler emptied during the walk is passed over, as below.
            if (Node* child = _children.at(at)) child->visit(renderer, _modelViewTransform, flags);
        };
        size_t i = 0;
        const size_t negativeBound = _children.size();
        for (; i < negativeBound && i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (child && child->_localZOrder < 0) {
                visitChild(i);
            } else {
                break;
            }
        }
        if (visibleByCamera) draw(renderer, _modelViewTransform, flags);
        for (; i < _children.size(); ++i) visitChild(i);
    } else if (visibleByCamera) {
        draw(renderer, _modelViewTransform, flags);
    }
    d->popModelView();
}

// --- life cycle ----------------------------------------------------------------------

void Node::sendScriptEvent(int action) {
    if (_scriptType == static_cast<int>(ScriptType::LUA)) {
        ScriptEngineManager::sendNodeEventToLua(this, action);
    }
}

// Each life-cycle event holds the node for its whole length: its handlers may
// remove it (and its parent may have been its last owner).

// The callers hold the node for these (a walk's list, a child operation's hold).

Node::CleanupRound::CleanupRound() {
    if (g_openCleanups++ == 0) {
        // 0 is the mark of a node no round has cleaned.
        if (++g_cleanupRound == 0) ++g_cleanupRound;
    }
}

Node::CleanupRound::~CleanupRound() { --g_openCleanups; }

bool Node::enterHeld(Node* node) {
    if (node->_running || node->_detaching || node->_inLifeCycleCall) return false;
    const bool wasInCall = std::exchange(node->_inLifeCycleCall, true);
    node->onEnter();
    node->_inLifeCycleCall = wasInCall;
    return true;
}

bool Node::exitHeld(Node* node) {
    if (!node->_running || node->_detaching) return false;
    const bool wasInCall = std::exchange(node->_inLifeCycleCall, true);
    node->onExit();
    node->_inLifeCycleCall = wasInCall;
    return true;
}

void Node::startExitOf(Node* node) {
    if (node->_running && !node->_detaching) node->onExitTransitionDidStart();
}

void Node::finishTransitionOf(Node* node) {
    if (awaitsFinishedTransition(node) && !node->_detaching) node->onEnterTransitionDidFinish();
}

void Node::cleanHeld(Node* node) {
    // A node being removed is cleaned by its removal when that asks for it.
    if (!node->_detaching && node->_cleanupRound != g_cleanupRound) node->cleanup();
}

void Node::enterChild(Node* child) {
    if (enterHeld(child)) settleRunning(child);
}

void Node::exitChild(Node* child) {
    if (exitHeld(child)) settleRunning(child);
}

void Node::leaveChild(Node* child) {
    const bool wasInCall = std::exchange(child->_inLifeCycleCall, true);
    // Its own handler of the exit transition may be what removes it: the
    // exit follows, the transition is not told again.
    child->onExitTransitionDidStart();
    // A handler may have made it leave already.
    if (child->_running) child->onExit();
    child->_inLifeCycleCall = wasInCall;
    settleRunning(child);
}

namespace {
// Handlers that move a node back on every exit and out on every enter would
// keep the settling going for ever; it stops after this many calls.
constexpr int kMaxSettlingCalls = 16;
}  // namespace

void Node::settleRunning(Node* node) {
    for (int call = 0; call < kMaxSettlingCalls; ++call) {
        if (node->_inLifeCycleCall) return;
        const bool stands = node->standsInRunningTree();
        if (stands == node->_running) {
            // Moved while entering under a parent whose transition has
            // finished: the parent's event went by before it arrived.
            if (stands && node->_parent->_isTransitionFinished && !node->_isTransitionFinished) {
                node->onEnterTransitionDidFinish();
            }
            return;
        }
        const bool wasInCall = std::exchange(node->_inLifeCycleCall, true);
        if (stands) {
            node->onEnter();
        } else {
            node->onExitTransitionDidStart();
            if (node->_running) node->onExit();
        }
        node->_inLifeCycleCall = wasInCall;
    }
    log("Node: handlers keep moving a node into and out of the running tree; it is left as it stands");
}

void Node::onEnter() {
    ScopedRetain keep(this);
    const bool enteredAsRoot = _parent == nullptr;
    const bool wasInCall = std::exchange(_inLifeCycleCall, true);
    if (!_running) ++g_attachedNodeCount;
    _exitStarted = false;
    ++_joins;
    if (_onEnterCallback) _onEnterCallback();
    if (_componentContainer && !_componentContainer->isEmpty()) _componentContainer->onEnter();
    _isTransitionFinished = false;
    // This node runs only after its children; a child a handler adds
    // meanwhile is entered by addChild at once, as under a running node.
    // Once a handler took this node out of the running tree, the children
    // the walk has not reached stay out (the caller then makes it leave).
    const bool wasEntering = std::exchange(_entering, true);
    forEachListed(_children, [this, enteredAsRoot](Node* child) {
        if (!child->_running && keepsEntering(enteredAsRoot)) enterChild(child);
    });
    _entering = wasEntering;
    resume();
    _running = true;
    sendScriptEvent(kNodeOnEnter);
    _inLifeCycleCall = wasInCall;
}

void Node::onEnterTransitionDidFinish() {
    ScopedRetain keep(this);
    const bool wasRunning = _running;
    const uint8_t joins = _joins;
    if (_onEnterTransitionDidFinishCallback) _onEnterTransitionDidFinishCallback();
    _isTransitionFinished = true;
    forEachListed(_children, [](Node* child) { finishTransitionOf(child); });
    // A handler made this node leave meanwhile (it heard exit), or leave and
    // join again (its new join told it already): the event is past.
    if ((wasRunning && !_running) || _joins != joins) return;
    sendScriptEvent(kNodeOnEnterTransitionDidFinish);
}

void Node::onExitTransitionDidStart() {
    // Once per join: a walk or removal that reaches the node again before its
    // exit (its own handler moving it, or its parent) has nothing to tell.
    if (_exitStarted) return;
    _exitStarted = true;
    ScopedRetain keep(this);
    if (_onExitTransitionDidStartCallback) _onExitTransitionDidStartCallback();
    // A child that never joined (the enter walk stopped before it) has no
    // transition to start.
    forEachListed(_children, [](Node* child) { startExitOf(child); });
    sendScriptEvent(kNodeOnExitTransitionDidStart);
}

bool Node::startExitTransitionFirst() {
    if (!_running || _exitStarted) return true;
    onExitTransitionDidStart();
    return _running;
}

void Node::onExit() {
    ScopedRetain keep(this);
    if (!startExitTransitionFirst()) return;
    const bool wasInCall = std::exchange(_inLifeCycleCall, true);
    if (_running) --g_attachedNodeCount;
    if (_onExitCallback) _onExitCallback();
    if (_componentContainer && !_componentContainer->isEmpty()) _componentContainer->onExit();
    pause();
    _running = false;
    // A child added meanwhile never entered: it has nothing to leave. A
    // handler that puts this node back under a running one meanwhile does
    // not stop the walk: the node enters again once its exit has ended.
    forEachListed(_children, [](Node* child) { exitChild(child); });
    sendScriptEvent(kNodeOnExit);
    _inLifeCycleCall = wasInCall;
}

void Node::cleanup() {
    ScopedRetain keep(this);
    const CleanupRound round;
    cleanupOwnWork();
    forEachListed(_children, [](Node* child) { cleanHeld(child); });
}

void Node::cleanupOwnWork() {
    _cleanupRound = g_cleanupRound;
    sendScriptEvent(kNodeOnCleanup);
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
}

// --- scheduling ------------------------------------------------------------------------

void Node::setScheduler(Scheduler* scheduler) {
    if (scheduler == _scheduler) return;
    // Every scheduling call goes through the scheduler: a node never goes without one.
    if (!scheduler) {
        log("Node::setScheduler: a node needs a scheduler; the current one is kept");
        return;
    }
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    if (scheduler) scheduler->retain();
    if (_scheduler) _scheduler->release();
    _scheduler = scheduler;
}

bool Node::isScheduled(SEL_SCHEDULE selector) { return _scheduler->isScheduled(selector, this); }

bool Node::isScheduled(const std::string& key) { return _scheduler->isScheduled(key, this); }

void Node::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void Node::scheduleUpdateWithPriority(int priority) { _scheduler->scheduleUpdate(this, priority, !_running); }

void Node::scheduleUpdateWithPriorityLua(int handler, int priority) {
    unscheduleUpdate();
    _updateScriptHandler = handler;
    _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::unscheduleUpdate() {
    _scheduler->unscheduleUpdate(this);
    if (_updateScriptHandler != 0) {
        if (auto* engine = ScriptEngineManager::installedScriptEngine()) {
            engine->removeScriptHandler(_updateScriptHandler);
        }
        _updateScriptHandler = 0;
    }
}

void Node::schedule(SEL_SCHEDULE selector) { schedule(selector, 0.0f, kRepeatForever, 0.0f); }

void Node::schedule(SEL_SCHEDULE selector, float interval) { schedule(selector, interval, kRepeatForever, 0.0f); }

void Node::schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay) {
    _scheduler->schedule(selector, this, interval, repeat, delay, !_running);
}

void Node::scheduleOnce(SEL_SCHEDULE selector, float delay) { schedule(selector, 0.0f, 0, delay); }

void Node::schedule(const std::function<void(float)>& callback, const std::string& key) {
    schedule(callback, 0.0f, kRepeatForever, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key) {
    schedule(callback, interval, kRepeatForever, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat, float delay,
                    const std::string& key) {
    _scheduler->schedule(callback, this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key) {
    schedule(callback, 0.0f, 0, delay, key);
}

void Node::unschedule(SEL_SCHEDULE selector) {
    if (selector == nullptr) return;
    _scheduler->unschedule(selector, this);
}

void Node::unschedule(const std::string& key) { _scheduler->unschedule(key, this); }

void Node::unscheduleAllCallbacks() { _scheduler->unscheduleAllForTarget(this); }

void Node::resume() {
    _scheduler->resumeTarget(this);
    if (_actionManager) _actionManager->resumeTarget(this);
    if (_eventDispatcher) _eventDispatcher->resumeEventListenersForTarget(this, false);
}

void Node::pause() {
    _scheduler->pauseTarget(this);
    if (_actionManager) _actionManager->pauseTarget(this);
    if (_eventDispatcher) _eventDispatcher->pauseEventListenersForTarget(this, false);
}

void Node::update(float delta) {
    const bool hasComponents = _componentContainer && !_componentContainer->isEmpty();
    if (_updateScriptHandler == 0 && !hasComponents) return;
    // The scheduler does not hold its targets: a handler may free this node.
    ScopedRetain keep(this);
    if (_updateScriptHandler != 0) {
        if (auto* engine = ScriptEngineManager::installedScriptEngine()) {
            ScheduleEventData data(_updateScriptHandler, delta);
            ScriptEvent event(ScriptEventKind::SCHEDULE, &data);
            engine->sendEvent(&event);
        }
    }
    if (_componentContainer && !_componentContainer->isEmpty()) _componentContainer->visit(delta);
}

// --- actions ---------------------------------------------------------------------------

void Node::setActionManager(ActionRunner* actionManager) {
    if (actionManager == _actionManager) return;
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
    if (actionManager) actionManager->retain();
    if (_actionManager) _actionManager->release();
    _actionManager = actionManager;
}

Action* Node::runAction(Action* action) {
    if (!_actionManager) {
        logMissingActionRunnerOnce();
        return action;
    }
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() {
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    if (_actionManager) _actionManager->removeActionFromTarget(action, this);
}

void Node::stopActionByTag(int tag) {
    if (_actionManager) _actionManager->removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag) {
    if (_actionManager) _actionManager->removeAllActionsByTag(tag, this);
}

void Node::stopActionsByFlags(unsigned int flags) {
    if (flags != 0 && _actionManager) _actionManager->removeActionsByFlags(flags, this);
}

Action* Node::getActionByTag(int tag) { return _actionManager ? _actionManager->getActionByTag(tag, this) : nullptr; }

ssize_t Node::getNumberOfRunningActions() const {
    return _actionManager ? _actionManager->getNumberOfRunningActionsInTarget(this) : 0;
}

ssize_t Node::getNumberOfRunningActionsByTag(int tag) const {
    return _actionManager ? _actionManager->getNumberOfRunningActionsInTargetByTag(this, tag) : 0;
}

// --- event listeners -------------------------------------------------------------------

void Node::setEventDispatcher(EventDispatcher* dispatcher) {
    if (dispatcher == _eventDispatcher) return;
    if (_eventDispatcher) _eventDispatcher->removeEventListenersForTarget(this, false);
    if (dispatcher) dispatcher->retain();
    if (_eventDispatcher) _eventDispatcher->release();
    _eventDispatcher = dispatcher;
}

// --- components ------------------------------------------------------------------------

bool Node::addComponent(Component* component) {
    if (!component) return false;
    if (!_componentContainer) _componentContainer = new ComponentContainer(this);
    scheduleUpdate();
    return _componentContainer->add(component);
}

bool Node::removeComponent(const std::string& name) {
    return _componentContainer ? _componentContainer->remove(name) : false;
}

bool Node::removeComponent(Component* component) {
    return _componentContainer ? _componentContainer->remove(component) : false;
}

void Node::removeAllComponents() {
    if (_componentContainer) _componentContainer->removeAll();
}

Component* Node::getComponent(const std::string& name) {
    return _componentContainer ? _componentContainer->get(name) : nullptr;
}

// --- colour and opacity ----------------------------------------------------------------

void Node::setOpacity(uint8_t opacity) {
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    _displayedOpacity = scaleChannel(_realOpacity, parentOpacity);
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) child->updateDisplayedOpacity(_displayedOpacity);
    }
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (_cascadeOpacityEnabled == enabled) return;
    _cascadeOpacityEnabled = enabled;
    if (enabled) {
        updateCascadeOpacity();
    } else {
        disableCascadeOpacity();
    }
}

void Node::updateCascadeOpacity() {
    uint8_t parentOpacity = 255;
    if (_parent != nullptr && _parent->isCascadeOpacityEnabled()) parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity() {
    _displayedOpacity = _realOpacity;
    for (Node* child : _children) child->updateDisplayedOpacity(255);
}

void Node::setColor(const Color3B& color) {
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor.r = scaleChannel(_realColor.r, parentColor.r);
    _displayedColor.g = scaleChannel(_realColor.g, parentColor.g);
    _displayedColor.b = scaleChannel(_realColor.b, parentColor.b);
    updateColor();
    if (_cascadeColorEnabled) {
        for (Node* child : _children) child->updateDisplayedColor(_displayedColor);
    }
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (_cascadeColorEnabled == enabled) return;
    _cascadeColorEnabled = enabled;
    if (enabled) {
        updateCascadeColor();
    } else {
        disableCascadeColor();
    }
}

void Node::updateCascadeColor() {
    Color3B parentColor(255, 255, 255);
    if (_parent && _parent->isCascadeColorEnabled()) parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor() {
    for (Node* child : _children) child->updateDisplayedColor(Color3B(255, 255, 255));
}

// --- program state ---------------------------------------------------------------------

void Node::setGLProgramState(GLProgramState* glProgramState) {
    if (glProgramState == _glProgramState) return;
    if (_glProgramState) _glProgramState->release();
    _glProgramState = glProgramState;
    if (_glProgramState) {
        _glProgramState->retain();
        _glProgramState->setNodeBinding(this);
    }
}

void Node::setGLProgram(GLProgram* glProgram) {
    if (_glProgramState != nullptr && _glProgramState->getGLProgram() == glProgram) return;
    if (_glProgramState) _glProgramState->release();
    _glProgramState = GLProgramState::getOrCreateWithGLProgram(glProgram);
    if (_glProgramState) {
        _glProgramState->retain();
        _glProgramState->setNodeBinding(this);
    }
}

GLProgram* Node::getGLProgram() const { return _glProgramState ? _glProgramState->getGLProgram() : nullptr; }

// --- camera mask -----------------------------------------------------------------------

void Node::setCameraMask(unsigned short mask, bool applyChildren) {
    _cameraMask = mask;
    if (applyChildren) {
        for (Node* child : _children) child->setCameraMask(mask, applyChildren);
    }
}

// --- hit test ----------------------------------------------------------------------------

bool isScreenPointInRect(const Vec2& pt, const Camera* camera, const Mat4& worldToLocal, const Rect& rect,
                         Vec3* hitPoint) {
    if (camera == nullptr || rect.size.width <= 0 || rect.size.height <= 0) return false;
    // The ray through the point from the near plane to the far plane, in local space.
    Vec3 nearPoint = camera->unprojectGL(Vec3(pt.x, pt.y, -1.0f));
    Vec3 farPoint = camera->unprojectGL(Vec3(pt.x, pt.y, 1.0f));
    worldToLocal.transformPoint(&nearPoint);
    worldToLocal.transformPoint(&farPoint);
    const Vec3 direction = farPoint - nearPoint;

    const Vec3 a(rect.origin.x, rect.origin.y, 0);
    const Vec3 b = Vec3(rect.origin.x + rect.size.width, rect.origin.y, 0) - a;
    const Vec3 d = Vec3(rect.origin.x, rect.origin.y + rect.size.height, 0) - a;
    Vec3 normal;
    Vec3::cross(b, d, &normal);
    const float facing = normal.dot(direction);
    if (facing == 0.0f) return false;  // the ray runs parallel to the rectangle
    const float t = (normal.dot(a) - normal.dot(nearPoint)) / facing;
    const Vec3 hit = nearPoint + direction * t;
    if (hitPoint) *hitPoint = hit;
    return rect.containsPoint(Vec2(hit.x, hit.y));
}

bool isScreenPointInRect(const Vec2& pt, const Camera* camera, const Node& node, const Rect& rect, Vec3* hitPoint) {
    Mat4 worldToNode = node.getNodeToWorldTransform();
    if (!worldToNode.inverse()) return false;
    return isScreenPointInRect(pt, camera, worldToNode, rect, hitPoint);
}

}  // namespace stage2d
