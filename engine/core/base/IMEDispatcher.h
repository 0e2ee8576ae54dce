#pragma once

#include "core/base/IMEDelegate.h"

#include <memory>
#include <string>

namespace stage2d {

// Routes the window's text input to the attached input-method delegate and
// keyboard notifications to every registered one. Main thread only.
class IMEDispatcher {
public:
    // The one dispatcher, made on first use.
    static IMEDispatcher* sharedDispatcher();

    // The attached delegate receives these; without one they are dropped.
    // An insert of a null text or of zero bytes is dropped as well.
    void dispatchInsertText(const char* text, std::size_t len);
    void dispatchDeleteBackward();
    void dispatchControlKey(EventKeyboard::KeyCode keyCode);
    // The attached delegate's text, or an empty one.
    const std::string& getContentText();
    // Whether a delegate is attached that takes the keys of typing (see
    // IMEDelegate::takesTypingKeys).
    bool attachedDelegateTakesTypingKeys() const;

    // Every registered delegate, most recently registered first.
    void dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info);

    // Registration, done by the delegate's constructor and destructor.
    void addDelegate(IMEDelegate* delegate);
    // Clears the attachment without telling the delegate, which is going away.
    void removeDelegate(IMEDelegate* delegate);

    // The attached delegate must agree to let go before the new one is asked
    // to attach. True when the delegate ends up attached.
    bool attachDelegateWithIME(IMEDelegate* delegate);
    bool detachDelegateWithIME(IMEDelegate* delegate);

    IMEDispatcher(const IMEDispatcher&) = delete;
    IMEDispatcher& operator=(const IMEDispatcher&) = delete;

private:
    IMEDispatcher();
    ~IMEDispatcher();

    struct Impl;
    template <typename Notify>
    void notifyAll(Notify notify);

    static void destroyImpl();

    std::unique_ptr<Impl> _impl;
};

}  // namespace stage2d
