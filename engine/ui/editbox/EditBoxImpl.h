/*
 * Sets the contract between an edit box and the platform code behind it. The box creates one
 * implementation, owns it, and forwards its properties, node changes and keyboard requests to it;
 * the implementation keeps plain pointers back to the box and to the application's delegate.
 * Editing news is meant for that delegate, whose only mandatory callback is the one for return.
 * Values are read back through the getters, so an implementation has to remember what it was
 * given.
 */
#pragma once

#include "foundation/base/FontDefinition.h"
#include "foundation/base/Types.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"

#include <cstdint>
#include <string>

namespace stage2d {
// Used here only by pointer, so a declaration is enough and the header stays light.
class Renderer;
}

namespace stage2d::ui {

class EditBox;

// How editing ended.
enum class EditBoxEndAction : int32_t { UNKNOWN = 0, TAB_TO_NEXT = 1, TAB_TO_PREVIOUS = 2, RETURN = 3 };

// Told about an edit box's editing; implemented by the application, never
// owned by the box.
class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    // Empty bodies let a delegate override just the events it cares about; editBoxReturn alone has
    // none and must be written.
    virtual void editBoxEditingDidBegin(EditBox*) {}
    virtual void editBoxEditingDidEnd(EditBox*) {}
    virtual void editBoxTextChanged(EditBox*, const std::string&) {}
    virtual void editBoxReturn(EditBox* editBox) = 0;
    virtual void editBoxEditingDidEndWithAction(EditBox*, EditBoxEndAction) {}
};

// One per edit box, made by the platform's factory (createNativeEditBox): it
// keeps the box's properties and drives the platform's text control.
class EditBoxImpl {
public:
    // The values count on from 0, so SINGLE_LINE is 6; a mode inserted in the middle would
    // renumber those after it.
    enum class InputMode : int32_t {
        ANY = 0,
        EMAIL_ADDRESS,
        NUMERIC,
        PHONE_NUMBER,
        URL,
        DECIMAL,
        SINGLE_LINE,
    };
    // These are consecutive numbers and not bits, so one applies at a time. Combining SENSITIVE
    // (1) with INITIAL_CAPS_WORD (2) would give 3, which is INITIAL_CAPS_SENTENCE.
    enum class InputFlag : int32_t {
        PASSWORD = 0,
        SENSITIVE,
        INITIAL_CAPS_WORD,
        INITIAL_CAPS_SENTENCE,
        INITIAL_CAPS_ALL_CHARACTERS,
        LOWERCASE_ALL_CHARACTERS,
    };
    enum class KeyboardReturnType : int32_t { DEFAULT = 0, DONE, SEND, SEARCH, GO, NEXT };

    explicit EditBoxImpl(EditBox* editBox) : _editBox(editBox) {}
    // The box deletes its implementation through a pointer to this base, so the destructor must be
    // virtual for the derived one to run.
    virtual ~EditBoxImpl() = default;

    virtual bool initWithSize(const Size& size) = 0;
    // Takes name and size together. The box changes one by reading the other back, so fontName may
    // be the very pointer that getFontName returned.
    virtual void setFont(const char* fontName, int fontSize) = 0;
    virtual void setFontColor(const Color4B& color) = 0;
    virtual void setPlaceholderFont(const char* fontName, int fontSize) = 0;
    virtual void setPlaceholderFontColor(const Color4B& color) = 0;
    virtual void setInputMode(InputMode inputMode) = 0;
    virtual void setInputFlag(InputFlag inputFlag) = 0;
    virtual void setMaxLength(int maxLength) = 0;
    virtual int getMaxLength() = 0;
    virtual void setTextHorizontalAlignment(TextHAlignment alignment) = 0;
    virtual void setReturnType(KeyboardReturnType returnType) = 0;
    virtual bool isEditing() = 0;
    virtual void setText(const char* text) = 0;
    virtual const char* getText() = 0;
    virtual void setPlaceHolder(const char* text) = 0;
    virtual const char* getPlaceHolder() const = 0;
    virtual const char* getFontName() const = 0;
    virtual int getFontSize() const = 0;
    virtual const Color4B& getFontColor() const = 0;
    virtual const char* getPlaceholderFontName() const = 0;
    virtual int getPlaceholderFontSize() const = 0;
    virtual const Color4B& getPlaceholderFontColor() const = 0;
    virtual InputMode getInputMode() const = 0;
    virtual InputFlag getInputFlag() const = 0;
    virtual KeyboardReturnType getReturnType() const = 0;
    virtual TextHAlignment getTextHorizontalAlignment() const = 0;
    // The distance is signed: the box passes a positive one when the keyboard covers it and the
    // negated one when the keyboard hides.
    virtual void doAnimationWhenKeyboardMove(float duration, float distance) = 0;
    virtual void openKeyboard() = 0;
    virtual void closeKeyboard() = 0;
    virtual void setPosition(const Vec2& pos) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setContentSize(const Size& size) = 0;
    virtual void setAnchorPoint(const Vec2& anchorPoint) = 0;
    // Called from the box's timer while it is in the scene, not once per frame.
    virtual void updatePosition(float dt) = 0;
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) = 0;
    virtual void onEnter() = 0;

    // Not owned: whoever destroys the delegate must first set another or null through the box,
    // which keeps its own copy of the pointer.
    void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }
    EditBoxDelegate* getDelegate() const { return _delegate; }
    EditBox* getEditBox() const { return _editBox; }

protected:
    EditBoxDelegate* _delegate = nullptr;
    // The owning box, which outlives this object because its destructor resets the implementation
    // first.
    EditBox* _editBox = nullptr;
};

// The platform's implementation for `editBox` (the desktop's own text fields).
EditBoxImpl* createNativeEditBox(EditBox* editBox);

}  // namespace stage2d::ui
