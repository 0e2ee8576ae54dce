#pragma once

#include <functional>
#include <string>

namespace stage2d {

// Shows an alert with one "OK" button: the message as its main text, the
// title as its secondary text; a null argument gives no text for that part.
// Returns at once; the alert closes itself when "OK" is pressed.
// Where it goes: the installed presenter; else a zenity warning when zenity
// is on PATH and a display is set; else two lines on standard error.
void MessageBox(const char* msg, const char* title);

// Replaces where alerts go (tests record them); an empty function restores
// the desktop's own. Main thread only.
using MessageBoxPresenter = std::function<void(const std::string& message, const std::string& title)>;
void setMessageBoxPresenter(MessageBoxPresenter presenter);

// The text and a line feed on standard output, unformatted.
void writeLogLine(const char* text);

}  // namespace stage2d
