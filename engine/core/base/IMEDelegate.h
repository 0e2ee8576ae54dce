#pragma once

#include "core/base/EventKeyboard.h"
#include "foundation/math/Rect.h"

#include <cstddef>
#include <string>

namespace stage2d {

// Where an on-screen keyboard is before and after a change, and how long its
// animation takes.
struct IMEKeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

// Something that can take typed text. Every delegate is registered with the
// input-method dispatcher from construction to destruction; at most one is
// attached at a time and receives the text. Both sides of an attachment
// change must agree: by default a delegate refuses to attach and to detach.
class IMEDelegate {
public:
    virtual ~IMEDelegate();

    // Asks the dispatcher to attach / detach this delegate.
    virtual bool attachWithIME();
    virtual bool detachWithIME();

protected:
    friend class IMEDispatcher;

    IMEDelegate();

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}

    // UTF-8 bytes and their count.
    virtual void insertText(const char* text, std::size_t len) {}
    virtual void deleteBackward() {}
    virtual void controlKey(EventKeyboard::KeyCode keyCode) {}
    virtual const std::string& getContentText();
    // A delegate that stands for a text control of the platform takes the keys
    // of typing while it is attached: they reach it alone, as keys typed into
    // such a control reach nothing else, and raise no keyboard event.
    virtual bool takesTypingKeys() const { return false; }

    virtual void keyboardWillShow(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidShow(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardWillHide(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidHide(IMEKeyboardNotificationInfo& info) {}
};

}  // namespace stage2d
