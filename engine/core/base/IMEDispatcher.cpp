/*
 * Keeps the registered delegates and at most one attached among them. Typed text, deletions and
 * control keys go to the attached delegate, while keyboard notifications walk the whole list. An
 * attachment changes only after the can hooks agree, and the did hooks run once the attached
 * pointer has been updated. This state lives in _impl, which is freed at exit, so the operations
 * test it before use.
 */
#include "core/base/IMEDispatcher.h"

#include <algorithm>
#include <cstdlib>
#include <list>
#include <vector>

namespace stage2d {

struct IMEDispatcher::Impl {
    // Most recently registered first; never holds a delegate twice.
    std::list<IMEDelegate*> delegates;
    // Always a member of the list, or null.
    IMEDelegate* attached = nullptr;

    bool isRegistered(const IMEDelegate* delegate) const {
        return std::find(delegates.begin(), delegates.end(), delegate) != delegates.end();
    }
};

namespace {
// Gives getContentText a lasting string to refer to when there is no attached delegate to ask.
const std::string& emptyText() {
    static const std::string empty;
    return empty;
}
}  // namespace

IMEDispatcher::IMEDispatcher() : _impl(std::make_unique<Impl>()) {}

bool IMEDispatcher::attachedDelegateTakesTypingKeys() const {
    return _impl && _impl->attached != nullptr && _impl->attached->takesTypingKeys();
}

// Defined here because deleting the unique_ptr's Impl needs the complete type, which the header
// only declares.
IMEDispatcher::~IMEDispatcher() = default;

IMEDispatcher* IMEDispatcher::sharedDispatcher() {
    // The dispatcher object itself is never freed, so delegates that die
    // during process exit still find it; its record goes at exit, after which
    // every operation does nothing.
    static IMEDispatcher* instance = [] {
        auto* dispatcher = new IMEDispatcher();
        std::atexit(&IMEDispatcher::destroyImpl);
        return dispatcher;
    }();
    return instance;
}

void IMEDispatcher::destroyImpl() { sharedDispatcher()->_impl.reset(); }

void IMEDispatcher::addDelegate(IMEDelegate* delegate) {
    // The duplicate check matters because removeDelegate erases a single entry: a second one would
    // outlive its delegate.
    if (!_impl || !delegate || _impl->isRegistered(delegate)) return;
    _impl->delegates.push_front(delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate) {
    if (!_impl || !delegate) return;
    auto it = std::find(_impl->delegates.begin(), _impl->delegates.end(), delegate);
    if (it == _impl->delegates.end()) return;
    // Keeps the attached pointer within the list. No hook is called: from the base destructor, a
    // virtual call no longer reaches a derived override.
    if (_impl->attached == delegate) _impl->attached = nullptr;
    _impl->delegates.erase(it);
}

bool IMEDispatcher::attachDelegateWithIME(IMEDelegate* delegate) {
    if (!_impl || !delegate || !_impl->isRegistered(delegate)) return false;

    if (IMEDelegate* old = _impl->attached) {
        // Attaching the current holder again succeeds without running its hooks.
        if (old == delegate) return true;
        // The holder is asked first; the newcomer only once it has agreed.
        if (!old->canDetachWithIME()) return false;
        // A refusal here leaves the old delegate attached, even though it had agreed to let go.
        if (!delegate->canAttachWithIME()) return false;
        // Cleared before the hook, so the old delegate sees nobody attached, and a detach request
        // from inside it returns false instead of recursing.
        _impl->attached = nullptr;
        old->didDetachWithIME();
        _impl->attached = delegate;
        delegate->didAttachWithIME();
        return true;
    }

    if (!delegate->canAttachWithIME()) return false;
    // Set before the hook, so that didAttachWithIME already runs as the attached delegate.
    _impl->attached = delegate;
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegateWithIME(IMEDelegate* delegate) {
    // Only the current holder can be detached; a request for another delegate fails without asking
    // either one.
    if (!_impl || !delegate || _impl->attached != delegate) return false;
    if (!delegate->canDetachWithIME()) return false;
    _impl->attached = nullptr;
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, std::size_t len) {
    if (!_impl || !text || len == 0 || !_impl->attached) return;
    _impl->attached->insertText(text, len);
}

void IMEDispatcher::dispatchDeleteBackward() {
    if (!_impl || !_impl->attached) return;
    _impl->attached->deleteBackward();
}

void IMEDispatcher::dispatchControlKey(EventKeyboard::KeyCode keyCode) {
    if (!_impl || !_impl->attached) return;
    _impl->attached->controlKey(keyCode);
}

const std::string& IMEDispatcher::getContentText() {
    if (!_impl || !_impl->attached) return emptyText();
    return _impl->attached->getContentText();
}

template <typename Notify>
void IMEDispatcher::notifyAll(Notify notify) {
    if (!_impl) return;
    // A delegate may destroy another one from its notification: walk a copy
    // and skip whoever is no longer registered.
    std::vector<IMEDelegate*> snapshot(_impl->delegates.begin(), _impl->delegates.end());
    // With A, B and C registered in that order, the walk goes C, B, A. If C's notification
    // destroys B, B is skipped and A is still notified.
    for (IMEDelegate* delegate : snapshot) {
        if (!_impl || !_impl->isRegistered(delegate)) continue;
        notify(delegate);
    }
}

// The same info object is passed by reference down the list, so a change made by one delegate is
// seen by those after it.
void IMEDispatcher::dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info) {
    notifyAll([&info](IMEDelegate* delegate) { delegate->keyboardWillShow(info); });
}

void IMEDispatcher::dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info) {
    notifyAll([&info](IMEDelegate* delegate) { delegate->keyboardDidShow(info); });
}

void IMEDispatcher::dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info) {
    notifyAll([&info](IMEDelegate* delegate) { delegate->keyboardWillHide(info); });
}

void IMEDispatcher::dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info) {
    notifyAll([&info](IMEDelegate* delegate) { delegate->keyboardDidHide(info); });
}

}  // namespace stage2d
