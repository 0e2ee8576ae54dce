#pragma once

#include "actions/instant/ActionInstant.h"

#include <functional>

namespace stage2d {

using SEL_CallFunc = void (Ref::*)();
using SEL_CallFuncN = void (Ref::*)(Node*);
using SEL_CallFuncND = void (Ref::*)(Node*, void*);
using SEL_CallFuncO = void (Ref::*)(Ref*);

// Calls back into the program at a point of an action chain. Two forms: any
// callable (function callback), or the older callback target plus one of its
// methods (member callback), which wins when both are set. The callback runs
// on the main thread inside the manager's pass, so it may add, remove or stop
// actions, including the one running it.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& func);
    static CallFunc* create(Ref* target, SEL_CallFunc selector);

    bool initWithFunction(const std::function<void()>& func);
    bool initWithTarget(Ref* target);

    // Runs the callback; nothing when none is set.
    virtual void execute();

    Ref* getTargetCallback() const { return _selectorTarget; }
    void setTargetCallback(Ref* target);

    void update(float time) override;
    CallFunc* reverse() const override;
    CallFunc* clone() const override;

    CallFunc() = default;

protected:
    bool refusesCallbackTarget(Ref* target, const char* function) const;
    ~CallFunc() override;

    Ref* _selectorTarget = nullptr;
    SEL_CallFunc _callFunc = nullptr;
    std::function<void()> _function;
};

// The callable receives the node the action runs on.
class CallFuncN : public CallFunc {
public:
    static CallFuncN* create(const std::function<void(Node*)>& func);
    static CallFuncN* create(Ref* target, SEL_CallFuncN selector);

    bool initWithFunction(const std::function<void(Node*)>& func);
    bool initWithTarget(Ref* target, SEL_CallFuncN selector);

    void execute() override;
    CallFuncN* clone() const override;

    CallFuncN() = default;

protected:
    SEL_CallFuncN _callFuncN = nullptr;
    std::function<void(Node*)> _functionN;
};

// Member callback with the node and an untyped data pointer (not owned).
class __CCCallFuncND : public CallFunc {
public:
    static __CCCallFuncND* create(Ref* target, SEL_CallFuncND selector, void* d);
    bool initWithTarget(Ref* target, SEL_CallFuncND selector, void* d);

    void execute() override;
    __CCCallFuncND* clone() const override;

    __CCCallFuncND() = default;

protected:
    SEL_CallFuncND _callFuncND = nullptr;
    void* _data = nullptr;
};

// Member callback with a retained object.
class __CCCallFuncO : public CallFunc {
public:
    static __CCCallFuncO* create(Ref* target, SEL_CallFuncO selector, Ref* object);
    bool initWithTarget(Ref* target, SEL_CallFuncO selector, Ref* object);

    Ref* getObject() const { return _object; }
    void setObject(Ref* obj);

    void execute() override;
    __CCCallFuncO* clone() const override;

    __CCCallFuncO() = default;

protected:
    ~__CCCallFuncO() override;

    Ref* _object = nullptr;
    SEL_CallFuncO _callFuncO = nullptr;
};

}  // namespace stage2d
