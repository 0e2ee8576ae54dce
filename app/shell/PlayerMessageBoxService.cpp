/*
 * Asks the user through the GTK alert, or shows the platform's one-button box when GTK is not
 * available, and turns the outcome into a result code. The button list supplies both the titles
 * and the codes in one order, so the index that the alert returns picks the answer directly.
 */
#include "app/shell/PlayerMessageBoxService.h"

#include "app/shell/GtkDialogs.h"
#include "app/shell/GtkRuntime.h"
#include "platform/desktop/MessageBox.h"

namespace stage2d::player {

// The order carries meaning: the last entry also answers for a dismissed alert, so that is Cancel
// for sets 1 and 3 and No for set 2.
std::vector<MessageBoxButton> messageBoxButtons(int buttonsType) {
    using P = PlayerMessageBoxServiceProtocol;
    switch (buttonsType) {
        case P::BUTTONS_OK_CANCEL:
            return {{"OK", P::BUTTON_OK}, {"Cancel", P::BUTTON_CANCEL}};
        case P::BUTTONS_YES_NO:
            return {{"Yes", P::BUTTON_YES}, {"No", P::BUTTON_NO}};
        case P::BUTTONS_YES_NO_CANCEL:
            return {{"Yes", P::BUTTON_YES}, {"No", P::BUTTON_NO}, {"Cancel", P::BUTTON_CANCEL}};
        default:
            // BUTTONS_OK, and any set the alert does not know.
            return {{"OK", P::BUTTON_OK}};
    }
}

int PlayerMessageBoxServiceLinux::showMessageBox(const std::string& title, const std::string& message,
                                                 int buttonsType) {
    const std::vector<MessageBoxButton> buttons = messageBoxButtons(buttonsType);
    if (!gtk::available()) {
        MessageBox(title.c_str(), message.c_str());
        return buttons.back().result;
    }
    std::vector<std::string> titles;
    for (const MessageBoxButton& button : buttons) titles.push_back(button.title);
    // For "Yes", "No", "Cancel", index 1 is "No" and the result is BUTTON_NO, 3; index and code
    // are different numbers.
    const int pressed = gtk::runAlert(title, message, titles);
    // Closed without a button (Escape, the window's close): the last button's answer.
    return pressed < 0 ? buttons.back().result : buttons[static_cast<std::size_t>(pressed)].result;
}

bool PlayerMessageBoxServiceLinux::showAlert(const std::string& title, const std::string& message,
                                             const std::string& confirm, const std::string& cancel) {
    if (!gtk::available()) {
        MessageBox(title.c_str(), message.c_str());
        return false;
    }
    // Index 0 is `confirm`; the cancel button and a negative index for a closed alert both give
    // false.
    return gtk::runAlert(title, message, {confirm, cancel}) == 0;
}

}  // namespace stage2d::player
