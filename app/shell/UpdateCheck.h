#pragma once

#include <functional>
#include <string>

namespace stage2d {

// Asks the maker's update endpoint which build is the newest and, when the
// running build is older, offers a dialog that leads to the download page.
// The request is one GET of "<base>/autoupdate/<identifier>" on a thread of
// its own, with a time-out; the reply is handled on the main thread (through
// the main-thread queue, which drops it once the director has gone).
struct UpdateCheckSettings {
    // The endpoint's base address; empty: no check is made (nothing is sent).
    std::string baseUrl;
    std::string identifier = "stage2d-player";
    // The running build; compared as an integer.
    std::string buildVersion;
    long timeoutSeconds = 20;
    // Shows the update dialog (title, informative text); true when the
    // default button ("Confirm") was pressed.
    std::function<bool(const std::string& title, const std::string& text)> confirm;
    // Opens the download page.
    std::function<void(const std::string& url)> openPage;
};

// The integer value of a version: of a JSON number its integer part, of a
// text its leading integer (blanks skipped, an optional sign, the digits;
// none: 0), saturated at the 64-bit limits; anything else is 0.
long long versionValue(const std::string& jsonValue);

// Handles a reply body (on the main thread): a body that is no JSON logs
// "failed to get data from url <url>", a JSON value that is not an object
// logs why; a newer "versionCode" than the build shows the dialog titled
// "versionTitle" with "versionLog", and its default button opens
// "urls"."mac" when that is an http or https address.
void handleUpdateReply(const UpdateCheckSettings& settings, const std::string& url, const std::string& body);

// Starts a check; returns at once.
void startUpdateCheck(UpdateCheckSettings settings);

// The settings the player uses: the base address from the environment
// variable STAGE2D_UPDATE_URL (unset: no check), the build of this program,
// the message box service's alert and the desktop's URL opener.
UpdateCheckSettings playerUpdateCheckSettings();

}  // namespace stage2d
