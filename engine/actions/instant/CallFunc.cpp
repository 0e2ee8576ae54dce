/*
 * Runs a callback when an instant action is updated: update hands over to the virtual execute,
 * which the derived classes override to call their own member pointer or callable with the
 * arguments they store. The callback target lives in the base class, retained when it is set and
 * released by the base destructor. Clones are built from the stored target and selector, or from
 * the callable when there is no target, so they hold references of their own.
 */
#include "actions/instant/CallFunc.h"

#include <functional>

#include "foundation/base/Log.h"
#include "scene/node/Node.h"

namespace stage2d {

CallFunc::~CallFunc() {
    if (_selectorTarget) _selectorTarget->release();
}

CallFunc* CallFunc::create(const std::function<void()>& func) {
    auto* action = new CallFunc();
    return autoreleasedOrNull(action, action->initWithFunction(func));
}

CallFunc* CallFunc::create(Ref* target, SEL_CallFunc selector) {
    auto* action = new CallFunc();
    const bool ok = action->initWithTarget(target);
    action->_callFunc = selector;
    return autoreleasedOrNull(action, ok);
}

bool CallFunc::initWithFunction(const std::function<void()>& func) {
    _function = func;
    return true;
}

// The callback target is held: this action, or an action this one is inside,
// would hold it through itself, and neither would ever go.
bool CallFunc::refusesCallbackTarget(Ref* target, const char* function) const {
    // The cast gives null both for a null target and for an object that is not an action, so
    // neither is refused here.
    auto* action = dynamic_cast<Action*>(target);
    if (action == nullptr || !action->holds(this)) return false;
    log("%s error: the target holds this action; it would keep itself for ever", function);
    return true;
}

bool CallFunc::initWithTarget(Ref* target) {
    if (refusesCallbackTarget(target, "CallFunc::initWithTarget")) return false;
    // Retained before the old target is released: if the same target is given again and this
    // action holds its last reference, releasing first would destroy it.
    if (target) target->retain();
    if (_selectorTarget) _selectorTarget->release();
    _selectorTarget = target;
    return true;
}

void CallFunc::setTargetCallback(Ref* target) {
    // Setting the current target again changes nothing, and a refused target leaves the old one in
    // place and still held.
    if (target == _selectorTarget || refusesCallbackTarget(target, "CallFunc::setTargetCallback")) return;
    if (target) target->retain();
    if (_selectorTarget) _selectorTarget->release();
    _selectorTarget = target;
}

void CallFunc::execute() {
    if (_callFunc) {
        (_selectorTarget->*_callFunc)();
    } else if (_function) {
        _function();
    }
}

void CallFunc::update(float) { execute(); }

// clone is virtual, so a derived action reversed through this method gives its own kind: a
// CallFuncN yields a CallFuncN that makes the same call.
CallFunc* CallFunc::reverse() const { return clone(); }

// A callback target wins over the function: a function action later given a
// target clones into the target alone.
CallFunc* CallFunc::clone() const {
    auto* copy = new CallFunc();
    if (_selectorTarget) {
        copy->initWithTarget(_selectorTarget);
        copy->_callFunc = _callFunc;
    } else if (_function) {
        copy->initWithFunction(_function);
    }
    // With neither a target nor a function set, the copy stays empty and its execute does nothing.
    return autoreleasedOrNull(copy, true);
}

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& func) {
    auto* action = new CallFuncN();
    return autoreleasedOrNull(action, action->initWithFunction(func));
}

CallFuncN* CallFuncN::create(Ref* target, SEL_CallFuncN selector) {
    auto* action = new CallFuncN();
    return autoreleasedOrNull(action, action->initWithTarget(target, selector));
}

bool CallFuncN::initWithFunction(const std::function<void(Node*)>& func) {
    _functionN = func;
    return true;
}

bool CallFuncN::initWithTarget(Ref* target, SEL_CallFuncN selector) {
    CallFunc::initWithTarget(target);
    _callFuncN = selector;
    return true;
}

void CallFuncN::execute() {
    if (_callFuncN) {
        // _target is read at the moment of the call, so a clone run on another node passes that
        // node and not the one of its original.
        std::invoke(_callFuncN, _selectorTarget, _target);
    } else if (_functionN) {
        _functionN(_target);
    }
}

CallFuncN* CallFuncN::clone() const {
    auto* copy = new CallFuncN();
    if (_selectorTarget) {
        copy->initWithTarget(_selectorTarget, _callFuncN);
    } else if (_functionN) {
        copy->initWithFunction(_functionN);
    }
    return autoreleasedOrNull(copy, true);
}

__CCCallFuncND* __CCCallFuncND::create(Ref* target, SEL_CallFuncND selector, void* d) {
    auto* action = new __CCCallFuncND();
    return autoreleasedOrNull(action, action->initWithTarget(target, selector, d));
}

bool __CCCallFuncND::initWithTarget(Ref* target, SEL_CallFuncND selector, void* d) {
    CallFunc::initWithTarget(target);
    _data = d;
    _callFuncND = selector;
    return true;
}

void __CCCallFuncND::execute() {
    if (_callFuncND) std::invoke(_callFuncND, _selectorTarget, _target, _data);
}

__CCCallFuncND* __CCCallFuncND::clone() const {
    auto* copy = new __CCCallFuncND();
    // The raw data pointer is copied as it is: whatever it points to has to outlive the runs of
    // the clone as well as those of the original.
    if (_selectorTarget) copy->initWithTarget(_selectorTarget, _callFuncND, _data);
    return autoreleasedOrNull(copy, true);
}

__CCCallFuncO::~__CCCallFuncO() {
    if (_object) _object->release();
}

__CCCallFuncO* __CCCallFuncO::create(Ref* target, SEL_CallFuncO selector, Ref* object) {
    auto* action = new __CCCallFuncO();
    return autoreleasedOrNull(action, action->initWithTarget(target, selector, object));
}

bool __CCCallFuncO::initWithTarget(Ref* target, SEL_CallFuncO selector, Ref* object) {
    CallFunc::initWithTarget(target);
    setObject(object);
    _callFuncO = selector;
    return true;
}

void __CCCallFuncO::setObject(Ref* obj) {
    // Without this check, setting the held object again would release it before retaining it,
    // which destroys it when this action has the last reference.
    if (obj == _object) return;
    if (_object) _object->release();
    _object = obj;
    if (_object) _object->retain();
}

void __CCCallFuncO::execute() {
    if (_callFuncO) std::invoke(_callFuncO, _selectorTarget, _object);
}

__CCCallFuncO* __CCCallFuncO::clone() const {
    auto* copy = new __CCCallFuncO();
    // The copy retains the same object, so a change made to that object shows in both actions.
    if (_selectorTarget) copy->initWithTarget(_selectorTarget, _callFuncO, _object);
    return autoreleasedOrNull(copy, true);
}

}  // namespace stage2d
