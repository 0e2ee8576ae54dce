#pragma once

#include <string>

#include "app/shell/PlayerProtocol.h"
#include "foundation/base/Types.h"
#include "foundation/math/Rect.h"

namespace stage2d::ui {
class CCUITextInput;
}

namespace stage2d::player {

// One text field placed over the game window for text entry.
class PlayerEditBoxServiceProtocol : public PlayerServiceProtocol {
public:
    virtual void showSingleLineEditBox(const Rect& rect) = 0;
    virtual void showMultiLineEditBox(const Rect& rect) = 0;
    virtual void hide() = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setFont(const std::string& name, int size) = 0;
    virtual void setFontColor(const Color3B& color) = 0;
    // Does nothing (kept for the interface's order).
    virtual void unused() {}
};

// The desktop's edit box service on the engine-drawn text fields of the UI
// edit box: a single-line field (one line, cut at its end) and a multi-line
// one (wrapped), shown in the text input window at a rectangle in window
// units; one of them at a time has the keyboard. Ending the editing
// (Return, a click elsewhere) hides the field. The text, font and colour
// set here apply to both. Main thread only.
class PlayerEditBoxServiceLinux : public PlayerEditBoxServiceProtocol {
public:
    PlayerEditBoxServiceLinux();
    ~PlayerEditBoxServiceLinux() override;

    void showSingleLineEditBox(const Rect& rect) override;
    void showMultiLineEditBox(const Rect& rect) override;
    void hide() override;
    void setText(const std::string& text) override;
    // An empty name keeps the font.
    void setFont(const std::string& name, int size) override;
    void setFontColor(const Color3B& color) override;

    // The field shown last (the single-line one before any show), for tests.
    ui::CCUITextInput* field() const { return _shown; }

    class Delegate;

private:
    void show(ui::CCUITextInput* field, const Rect& rect);

    ui::CCUITextInput* _singleLine;
    ui::CCUITextInput* _multiLine;
    ui::CCUITextInput* _shown;
    Delegate* _delegate;
};

}  // namespace stage2d::player
