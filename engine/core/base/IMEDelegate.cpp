/*
 * Ties registration to the delegate's lifetime and forwards attach and detach requests to the
 * shared dispatcher, which calls back into the delegate's hooks.
 */
#include "core/base/IMEDelegate.h"

#include "core/base/IMEDispatcher.h"

namespace stage2d {

IMEDelegate::IMEDelegate() { IMEDispatcher::sharedDispatcher()->addDelegate(this); }

IMEDelegate::~IMEDelegate() { IMEDispatcher::sharedDispatcher()->removeDelegate(this); }

bool IMEDelegate::attachWithIME() { return IMEDispatcher::sharedDispatcher()->attachDelegateWithIME(this); }

bool IMEDelegate::detachWithIME() { return IMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this); }

const std::string& IMEDelegate::getContentText() {
    // Static, so the returned reference stays valid after the call.
    static const std::string empty;
    return empty;
}

}  // namespace stage2d
