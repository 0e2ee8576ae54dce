/*
 * Keeps two text fields alive for the service's whole life and shows one at a time. Both public
 * show calls go through show(), which retires the other field, places the requested one and gives
 * it the keyboard. Text, font and colour are written to both fields, so either can be shown next
 * without setting them again. One shared delegate hides whichever field stops editing.
 */
#include "app/shell/PlayerEditBoxService.h"

#include "ui/editbox/DesktopTextFields.h"

namespace stage2d::player {

// The end of editing, in either field, hides it.
class PlayerEditBoxServiceLinux::Delegate : public ui::CCUITextInputDelegate {
public:
    void textInputDidBeginEditing(ui::CCUITextInput*) override {}
    void textInputDidChange(ui::CCUITextInput*) override {}
    void textInputDidEndEditing(ui::CCUITextInput* input, ui::TextMovement) override { input->setHidden(true); }
};

PlayerEditBoxServiceLinux::PlayerEditBoxServiceLinux()
    : _singleLine(ui::CCUISingleLineTextField::createWithFrame(Rect(0, 0, 100, 20))),
      _multiLine(ui::CCUIMultilineTextField::createWithFrame(Rect(0, 0, 100, 20))),
      _shown(_singleLine),
      _delegate(new Delegate()) {
    for (ui::CCUITextInput* field : {_singleLine, _multiLine}) {
        // Matches the release() in the destructor, so the raw member pointers stay valid in
        // between.
        field->retain();
        field->setHidden(true);
        field->ccui_setTextColor(Color4B::WHITE);
        field->ccui_setFont(ui::TextInputFont{"", 10});
        field->ccui_setDelegate(_delegate);
    }
}

PlayerEditBoxServiceLinux::~PlayerEditBoxServiceLinux() {
    for (ui::CCUITextInput* field : {_singleLine, _multiLine}) {
        // Detached first, so giving up the keyboard here does not call back into the delegate, and
        // neither field still points at it when it is deleted below.
        field->ccui_setDelegate(nullptr);
        field->resignFirstResponder();
        field->removeFromWindow();
        field->release();
    }
    delete _delegate;
}

void PlayerEditBoxServiceLinux::show(ui::CCUITextInput* field, const Rect& rect) {
    ui::CCUITextInput* other = field == _singleLine ? _multiLine : _singleLine;
    // The other field gives up the keyboard before the new one asks for it.
    if (other->isEditing()) other->resignFirstResponder();
    other->setHidden(true);
    _shown = field;
    field->setFrame(rect);
    field->addToWindow();
    field->setHidden(false);
    // The keyboard is requested only if addToWindow() really placed the field.
    if (field->isInWindow()) field->becomeFirstResponder();
}

void PlayerEditBoxServiceLinux::showSingleLineEditBox(const Rect& rect) { show(_singleLine, rect); }

void PlayerEditBoxServiceLinux::showMultiLineEditBox(const Rect& rect) { show(_multiLine, rect); }

void PlayerEditBoxServiceLinux::hide() {
    for (ui::CCUITextInput* field : {_singleLine, _multiLine}) {
        field->setHidden(true);
        if (field->isInWindow()) field->resignFirstResponder();
    }
}

void PlayerEditBoxServiceLinux::setText(const std::string& text) {
    _singleLine->ccui_setText(text);
    _multiLine->ccui_setText(text);
}

void PlayerEditBoxServiceLinux::setFont(const std::string& name, int size) {
    if (name.empty()) return;
    const ui::TextInputFont font{name, static_cast<float>(size)};
    _singleLine->ccui_setFont(font);
    _multiLine->ccui_setFont(font);
}

void PlayerEditBoxServiceLinux::setFontColor(const Color3B& color) {
    // The incoming colour carries no alpha; 255 makes the text fully opaque.
    const Color4B rgba(color.r, color.g, color.b, 255);
    _singleLine->ccui_setTextColor(rgba);
    _multiLine->ccui_setTextColor(rgba);
}

}  // namespace stage2d::player
