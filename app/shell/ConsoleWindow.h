#pragma once

#include <memory>
#include <string>

#include "app/shell/ConsoleLog.h"

namespace stage2d {

// The console window: the program's output as a read-only text in a
// monospaced face, a "Follow output" check box (on: the view scrolls to the
// newest output), a "Keep on top" check box (on: the window floats above
// others) and a "Clear" button. It shows what its ConsoleLog holds. Main
// thread only; made through open(), which answers null without the toolkit.
class ConsoleWindow {
public:
    static std::unique_ptr<ConsoleWindow> open();
    ~ConsoleWindow();
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    // Appends one piece of output; a byte that is not part of a UTF-8
    // character (NUL included) shows as U+FFFD.
    void trace(const std::string& bytes);
    // The "Clear" button.
    void clear();
    void setFollowOutput(bool follow);
    void setKeepOnTop(bool onTop);

    // The text the view holds, and the model behind it.
    std::string shownText() const;
    const ConsoleLog& log() const { return _log; }

    struct Widgets;

private:
    ConsoleWindow() = default;
    void changeScroll();

    ConsoleLog _log;
    std::unique_ptr<Widgets> _widgets;
};

}  // namespace stage2d
