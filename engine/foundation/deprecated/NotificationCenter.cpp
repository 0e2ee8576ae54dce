/*
 * Keeps registrations in one array, in the order they were added, and searches it from the front
 * for each operation. Member-function observers and script observers share that array and are told
 * apart by the handler id, where 0 means a member function. Posting copies the array, then calls
 * the matching member-function observers; script observers are only looked up by name here. The
 * shared instance is made on first use and dropped by destroyInstance.
 */
#include "foundation/deprecated/NotificationCenter.h"

#include <new>
#include <vector>

#include "foundation/deprecated/Array.h"

namespace stage2d {

namespace {

__NotificationCenter* s_sharedNotificationCenter = nullptr;

}  // namespace

// The handler starts at 0, which marks a member-function observer; registerScriptObserver sets the
// id afterwards.
NotificationObserver::NotificationObserver(Ref* target, SEL_CallFuncO selector, const std::string& name, Ref* sender)
    : _target(target), _selector(selector), _name(name), _sender(sender), _handler(0) {}

NotificationObserver::~NotificationObserver() = default;

// The selector is typed as a member of Ref, so one taken from a derived class was cast on the way
// in, and the target must really be of that class.
void NotificationObserver::performSelector(Ref* sender) {
    // A script observer has no selector: it is never called this way.
    if (!_target || !_selector) return;
    (_target->*_selector)(sender ? sender : _sender);
}

// The retain pairs with the release in the destructor. The array may be null here, which
// getInstance checks.
__NotificationCenter::__NotificationCenter() : _observers(__Array::createWithCapacity(3)), _scriptHandler(0) {
    if (_observers) _observers->retain();
}

__NotificationCenter::~__NotificationCenter() {
    if (_observers) _observers->release();
}

__NotificationCenter* __NotificationCenter::getInstance() {
    if (!s_sharedNotificationCenter) {
        auto* centre = new (std::nothrow) __NotificationCenter();
        // The other methods use the array without a test, so a centre without one is never handed
        // out. Null is stored instead, and the next call tries again.
        if (centre && !centre->_observers) {
            centre->release();
            centre = nullptr;
        }
        s_sharedNotificationCenter = centre;
    }
    return s_sharedNotificationCenter;
}

void __NotificationCenter::destroyInstance() {
    // A release rather than a delete, so a caller that retained the centre keeps it alive. A later
    // getInstance starts with no observers.
    if (s_sharedNotificationCenter) s_sharedNotificationCenter->release();
    s_sharedNotificationCenter = nullptr;
}

// The selector is not compared: a second one for the same target, name and sender is ignored, and
// the first stays.
bool __NotificationCenter::observerExisted(Ref* target, const std::string& name, Ref* sender) {
    for (Ref* object : *_observers) {
        auto* observer = static_cast<NotificationObserver*>(object);
        if (observer && observer->getName() == name && observer->getTarget() == target &&
            observer->getSender() == sender)
            return true;
    }
    return false;
}

// The target is a bare pointer, so it must be unregistered before it is destroyed, or a later post
// would call into freed memory.
void __NotificationCenter::addObserver(Ref* target, SEL_CallFuncO selector, const std::string& name, Ref* sender) {
    if (observerExisted(target, name, sender)) return;
    auto* observer = new (std::nothrow) NotificationObserver(target, selector, name, sender);
    if (!observer) return;
    observer->autorelease();
    _observers->addObject(observer);
}

void __NotificationCenter::removeObserver(Ref* target, const std::string& name) {
    for (Ref* object : *_observers) {
        auto* observer = static_cast<NotificationObserver*>(object);
        if (observer && observer->getName() == name && observer->getTarget() == target) {
            _observers->removeObject(observer);
            // Leaving at once matters, as the array has just changed under the loop. A target
            // registered for two senders needs two calls.
            return;
        }
    }
}

int __NotificationCenter::removeAllObservers(Ref* target) {
    // Matches are gathered first because removing during the walk would shift the elements still
    // to be visited.
    std::vector<Ref*> matching;
    for (Ref* object : *_observers) {
        auto* observer = static_cast<NotificationObserver*>(object);
        if (observer && observer->getTarget() == target) matching.push_back(observer);
    }
    for (Ref* observer : matching) _observers->removeObject(observer);
    return static_cast<int>(matching.size());
}

void __NotificationCenter::registerScriptObserver(Ref* target, int handler, const std::string& name) {
    // Script observers have a null sender, so an existing registration of this target and name
    // with no sender, of either kind, blocks the new one.
    if (observerExisted(target, name, nullptr)) return;
    auto* observer = new (std::nothrow) NotificationObserver(target, nullptr, name, nullptr);
    if (!observer) return;
    observer->setHandler(handler);
    observer->autorelease();
    _observers->addObject(observer);
}

void __NotificationCenter::unregisterScriptObserver(Ref* target, const std::string& name) {
    // Takes out every match of target and name, where removeObserver stops at the first.
    std::vector<Ref*> matching;
    for (Ref* object : *_observers) {
        auto* observer = static_cast<NotificationObserver*>(object);
        if (observer && observer->getName() == name && observer->getTarget() == target) matching.push_back(observer);
    }
    for (Ref* observer : matching) _observers->removeObject(observer);
}

void __NotificationCenter::postNotification(const std::string& name, Ref* sender) {
    // The snapshot holds a reference to every observer until the walk ends, so
    // an observer removed meanwhile is still called and then freed; observers
    // added meanwhile wait for the next post.
    std::vector<NotificationObserver*> snapshot;
    snapshot.reserve(static_cast<size_t>(_observers->count()));
    for (Ref* object : *_observers) {
        if (!object) break;
        auto* observer = static_cast<NotificationObserver*>(object);
        observer->retain();
        snapshot.push_back(observer);
    }
    for (NotificationObserver* observer : snapshot) {
        // An observer bound to sender A runs for a post from A or from nobody, but not from B; one
        // without a sender runs for all of them.
        if (observer->getName() == name && observer->getHandler() == 0 &&
            (observer->getSender() == sender || observer->getSender() == nullptr || sender == nullptr)) {
            observer->performSelector(sender);
        }
    }
    // Released only after the last call, and the loops past the snapshot no longer touch the
    // array, so callbacks are free to change it.
    for (NotificationObserver* observer : snapshot) observer->release();
}

int __NotificationCenter::getObserverHandlerByName(const std::string& name) {
    if (name.empty()) return 0;
    for (Ref* object : *_observers) {
        auto* observer = static_cast<NotificationObserver*>(object);
        if (observer && observer->getName() == name) return observer->getHandler();
    }
    return 0;
}

}  // namespace stage2d
