#pragma once
// Modal dialogs of the desktop toolkit: an alert with buttons of our
// choosing and the file chooser. Each runs its own loop until answered and
// then makes the game window's GL context current again (the toolkit may
// have changed the current context). Main thread only; callers check
// gtk::available() first.

#include <string>
#include <vector>

namespace stage2d::gtk {

// A warning alert: `title` as its main text, `message` (shown literally) as
// its secondary text, `buttons` left to right, the first the default. The
// index of the pressed button, or -1 when the alert was closed otherwise.
int runAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons);

enum class ChooserMode { OpenFile, OpenMultiple, OpenDirectory, Save };

struct ChooserRequest {
    ChooserMode mode = ChooserMode::OpenFile;
    std::string title;
    std::string folder;        // the starting folder; empty: the toolkit's own
    std::string proposedName;  // Save only
    // Allowed extensions (without "*."); empty: every file.
    std::vector<std::string> extensions;
};

// Whether the chooser's filter for `extensions` lets a file of that name through.
bool filterAllows(const std::vector<std::string>& extensions, const std::string& fileName);

// The chosen paths (one, or several for OpenMultiple); empty when cancelled.
std::vector<std::string> runChooser(const ChooserRequest& request);

}  // namespace stage2d::gtk
