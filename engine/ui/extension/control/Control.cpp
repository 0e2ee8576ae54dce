/*
 * Turns touches and state changes into calls on registered targets. A registration names a target,
 * a handler and a mask of events; the mask is split into single bits, and each bit keys its own
 * list of records. A send walks the same bits, invokes the records found there with the control as
 * sender, and then, for a Lua control, raises a script event. The base registers the touch
 * listener but claims no touch, so a subclass has to override the handlers and do the sending
 * itself, with the touch tests here to help it.
 */
#include "ui/extension/control/Control.h"

#include "core/base/EventListenerTouch.h"
#include "core/base/Touch.h"
#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEngineProtocol.h"
#include "foundation/script/ScriptEvent.h"
#include "scene/director/EventDispatcher.h"

#include <new>

namespace stage2d::extension {

namespace {

constexpr int kLastEventBit = 8;
// With the last bit at 8 this is (1 << 9) - 1 = 511, bits 0 to 8 all set. A mask that shares no
// bit with it runs no record and raises no script event.
constexpr int kEventBits = (1 << (kLastEventBit + 1)) - 1;

}  // namespace

Control* Control::create() {
    auto* control = new (std::nothrow) Control();
    if (control == nullptr) return nullptr;
    if (!control->init()) {
        delete control;
        return nullptr;
    }
    control->autorelease();
    return control;
}

Control::Control() { _actionsByEvent.max_load_factor(1.0f); }

Control::~Control() = default;

bool Control::init() {
    if (!Layer::init()) return false;
    _state = State::NORMAL;
    // These setters are virtual and end in needsLayout, so a subclass's overrides run here before
    // its own set-up has begun and must cope with that.
    setEnabled(true);
    setSelected(false);
    setHighlighted(false);
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->touchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    listener->touchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    listener->touchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    listener->touchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    if (_eventDispatcher != nullptr) _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

// The state is overwritten either way, so a HIGHLIGHTED state does not outlast this call, while
// the highlighted flag stays as it was.
void Control::setEnabled(bool enabled) {
    _enabled = enabled;
    _state = enabled ? State::NORMAL : State::DISABLED;
    needsLayout();
}

void Control::setSelected(bool selected) {
    _selected = selected;
    needsLayout();
}

void Control::setHighlighted(bool highlighted) {
    _highlighted = highlighted;
    needsLayout();
}

bool Control::hasVisibleParents() const {
    for (const Node* parent = getParent(); parent != nullptr; parent = parent->getParent()) {
        if (!parent->isVisible()) return false;
    }
    return true;
}

void Control::setOpacityModifyRGB(bool modify) {
    _isOpacityModifyRGB = modify;
    for (Node* child : _children) child->setOpacityModifyRGB(modify);
}

Vec2 Control::getTouchLocation(Touch* touch) {
    if (touch == nullptr) return Vec2::ZERO;
    return convertToNodeSpace(touch->getLocation());
}

bool Control::isTouchableAnywhere() const {
    // The matrix is a local copy, so inverting it leaves the node alone; what counts is the answer
    // whether an inverse exists.
    Mat4 nodeToWorld = getNodeToWorldTransform();
    return nodeToWorld.inverse();
}

bool Control::isTouchInside(Touch* touch) {
    Node* parent = getParent();
    if (touch == nullptr || parent == nullptr || !isTouchableAnywhere()) return false;
    // The bounding box is expressed in the parent's space, so the touch is converted to that space
    // and not to the control's own.
    const Vec2 location = parent->convertToNodeSpace(touch->getLocation());
    return getBoundingBox().containsPoint(location);
}

bool Control::onTouchBegan(Touch*, Event*) { return false; }
void Control::onTouchMoved(Touch*, Event*) {}
void Control::onTouchEnded(Touch*, Event*) {}
void Control::onTouchCancelled(Touch*, Event*) {}

// An unordered_map does not move its elements, so the returned reference stays valid when lists
// for other events are created later.
Vector<Invocation*>& Control::dispatchListForControlEvent(int controlEvent) { return _actionsByEvent[controlEvent]; }

void Control::sendActionsForControlEvents(EventType events) {
    // A record may remove this control from its parent: keep it alive.
    retain();
    const int mask = static_cast<int>(events);
    for (int bit = 0; bit <= kLastEventBit; ++bit) {
        const int event = 1 << bit;
        if ((mask & event) == 0) continue;
        // A copy that holds its own references: records added or removed by a
        // record do not disturb the walk, and a removed record lives until it ran.
        const Vector<Invocation*> records = dispatchListForControlEvent(event);
        for (Invocation* record : records) record->invoke(this);
    }
    // One script event per send: the engine calls the function registered for
    // each set bit, so every function runs once however many bits are set.
    if ((mask & kEventBits) != 0 && _scriptType == static_cast<int>(ScriptType::LUA)) {
        if (ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine()) {
            int sent = mask;
            ScriptObjectEventData data(this, &sent);
            ScriptEvent event(ScriptEventKind::CONTROL, &data);
            engine->sendEvent(&event);
        }
    }
    // This may free the control if a record dropped the last other reference, so no member is
    // touched after it.
    release();
}

void Control::addTargetAction(Ref* target, Handler action, EventType events) {
    const int mask = static_cast<int>(events);
    for (int bit = 0; bit <= kLastEventBit; ++bit) {
        const int event = 1 << bit;
        if ((mask & event) == 0) continue;
        // A mask of 5 makes two records, one in the list of event 1 and one in that of event 4,
        // each created with its single bit.
        Invocation* record = Invocation::create(target, action, event);
        if (record != nullptr) dispatchListForControlEvent(event).pushBack(record);
    }
}

void Control::removeTargetAction(Ref* target, Handler action, EventType events) {
    const int mask = static_cast<int>(events);
    for (int bit = 0; bit <= kLastEventBit; ++bit) {
        const int event = 1 << bit;
        if ((mask & event) == 0) continue;
        Vector<Invocation*>& records = dispatchListForControlEvent(event);
        if (target == nullptr && action == nullptr) {
            records.clear();
            continue;
        }
        // Matches are gathered first, because erasing inside the loop over the list would
        // invalidate its iterators. A pair that was added twice matches twice, and both records
        // go.
        std::vector<Invocation*> matching;
        for (Invocation* record : records) {
            const bool sameTarget = target == nullptr || record->getTarget() == target;
            const bool sameAction = action == nullptr || record->getAction() == action;
            if (sameTarget && sameAction) matching.push_back(record);
        }
        for (Invocation* record : matching) records.eraseObject(record);
    }
}

}  // namespace stage2d::extension
