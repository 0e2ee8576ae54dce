#pragma once

#include <string>

#include "foundation/base/Ref.h"

namespace stage2d {

class __Array;

// A member function of a Ref-derived class taking the sender.
typedef void (Ref::*SEL_CallFuncO)(Ref*);

// One registration with the notification centre: a target and member function
// (or a script handler id) for a notification name, optionally only for one
// sender. Neither the target nor the sender is retained.
class NotificationObserver : public Ref {
public:
    NotificationObserver(Ref* target, SEL_CallFuncO selector, const std::string& name, Ref* sender);
    ~NotificationObserver() override;

    // Calls the selector on the target with the sender, or with the observer's
    // own sender when none is given; nothing without a target or a selector.
    void performSelector(Ref* sender);

    Ref* getTarget() const { return _target; }
    SEL_CallFuncO getSelector() const { return _selector; }
    const std::string& getName() const { return _name; }
    Ref* getSender() const { return _sender; }
    int getHandler() const { return _handler; }
    void setHandler(int handler) { _handler = handler; }

private:
    Ref* _target;
    SEL_CallFuncO _selector;
    std::string _name;
    Ref* _sender;
    int _handler;
};

// The deprecated broadcast centre. Posting calls the member-function observers
// of a name; script observers are found by the script engine through
// getObserverHandlerByName and called by it.
class __NotificationCenter : public Ref {
public:
    static __NotificationCenter* getInstance();
    static void destroyInstance();

    ~__NotificationCenter() override;

    // Nothing when the same target, name and sender are registered already.
    void addObserver(Ref* target, SEL_CallFuncO selector, const std::string& name, Ref* sender);
    // Removes the first observer of that target and name, whatever its sender.
    void removeObserver(Ref* target, const std::string& name);
    // Removes every observer of the target; the number removed.
    int removeAllObservers(Ref* target);

    void registerScriptObserver(Ref* target, int handler, const std::string& name);
    void unregisterScriptObserver(Ref* target, const std::string& name);

    // Observers run on a snapshot of the list: they may add and remove
    // observers (themselves included) while the notification runs.
    void postNotification(const std::string& name, Ref* sender = nullptr);

    int getScriptHandler() const { return _scriptHandler; }
    // The handler of the first observer of that name (0 for a member-function
    // observer, an empty name or no match).
    int getObserverHandlerByName(const std::string& name);

private:
    __NotificationCenter();

    bool observerExisted(Ref* target, const std::string& name, Ref* sender);

    __Array* _observers;
    int _scriptHandler;
};

}  // namespace stage2d
