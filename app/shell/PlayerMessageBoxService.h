#pragma once

#include <string>
#include <vector>

#include "app/shell/PlayerProtocol.h"

namespace stage2d::player {

// A modal alert with one of four fixed button sets; the answer is the
// result code of the pressed button.
class PlayerMessageBoxServiceProtocol : public PlayerServiceProtocol {
public:
    static constexpr int BUTTONS_OK = 0;
    static constexpr int BUTTONS_OK_CANCEL = 1;
    static constexpr int BUTTONS_YES_NO = 2;
    static constexpr int BUTTONS_YES_NO_CANCEL = 3;

    static constexpr int BUTTON_OK = 0;
    static constexpr int BUTTON_CANCEL = 1;
    static constexpr int BUTTON_YES = 2;
    static constexpr int BUTTON_NO = 3;

    virtual int showMessageBox(const std::string& title, const std::string& message, int buttonsType = BUTTONS_OK) = 0;
};

struct MessageBoxButton {
    std::string title;
    int result = 0;
};

// The buttons of a set, left to right, the first the default: 0 "OK";
// 1 "OK", "Cancel"; 2 "Yes", "No"; 3 "Yes", "No", "Cancel". Any other set
// has the one button "OK" answering BUTTON_OK.
std::vector<MessageBoxButton> messageBoxButtons(int buttonsType);

// The desktop's message box: the toolkit's alert. Without the toolkit (no
// display) the message goes the platform's one-button way (a zenity
// warning, or standard error) and the answer is that of the set's last
// button, as if the alert had been dismissed. Main thread only.
class PlayerMessageBoxServiceLinux : public PlayerMessageBoxServiceProtocol {
public:
    int showMessageBox(const std::string& title, const std::string& message, int buttonsType = BUTTONS_OK) override;

    // A two-button alert with texts of the caller's choosing (the rating
    // prompt's); true when the default button (`confirm`) was pressed.
    bool showAlert(const std::string& title, const std::string& message, const std::string& confirm,
                   const std::string& cancel);
};

}  // namespace stage2d::player
