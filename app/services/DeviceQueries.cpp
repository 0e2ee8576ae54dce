/*
 * Answers the script module's platform questions from the environment, the desktop entry folders,
 * the game service and the machine itself. The player's identity comes from the game service while
 * the local player is authenticated; otherwise the machine's serial number and host name stand in.
 * The store links are assembled from the constants below.
 */
#include "app/services/DeviceQueries.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "app/services/GameKitWrapper.h"
#include "app/services/PowerSupply.h"
#include "platform/desktop/UrlOpener.h"

namespace stage2d {
namespace {

// Store settings: the application's and the maker's identifiers in the store.
constexpr const char* kStoreHost = "itunes.apple.com";
constexpr const char* kAppStoreId = "1190450125";
constexpr const char* kArtistPath = "stage2d";
constexpr const char* kArtistId = "1190450124";

// Lists the user's data folder first, then the system ones, which is the order isAppInstalled
// searches. Relative paths are skipped, and an unset or empty XDG_DATA_DIRS falls back to the two
// standard folders.
std::vector<std::filesystem::path> dataFolders() {
    std::vector<std::filesystem::path> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home != nullptr && *home == '/') {
        folders.emplace_back(home);
    } else if (const char* user = std::getenv("HOME"); user != nullptr && *user == '/') {
        folders.emplace_back(std::filesystem::path(user) / ".local/share");
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share");
    for (std::string folder; std::getline(list, folder, ':');) {
        // Empty and relative entries drop out: "/opt/share::data" yields only "/opt/share".
        if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
    }
    return folders;
}

}  // namespace

std::string appStoreLink() { return std::string("macappstore://") + kStoreHost + "/app/id" + kAppStoreId + "?mt=12"; }

std::string artistPageLink() {
    return std::string("macappstore://") + kStoreHost + "/artist/" + kArtistPath + "/id" + kArtistId;
}

bool openUrl(const std::string& url) { return !url.empty() && openURLWithDesktop(url); }

bool isAppInstalled(const std::string& identifier) {
    // The identifier becomes a file name, so these checks keep the lookup directly inside each
    // "applications" folder.
    if (identifier.empty() || identifier.front() == '.' || identifier.find('/') != std::string::npos) return false;
    for (const std::filesystem::path& folder : dataFolders()) {
        std::error_code error;
        // With the error code, a folder that is missing or can't be read counts as no match
        // instead of throwing, and the search moves on.
        if (std::filesystem::is_regular_file(folder / "applications" / (identifier + ".desktop"), error)) return true;
    }
    return false;
}

std::string getPlayerId() {
    GameKitWrapper* wrapper = GameKitWrapper::sharedWrapper();
    if (wrapper->isLocalPlayerAuthed()) {
        const std::string id = wrapper->backend().playerId();
        // An authenticated player without an identifier gives the text "null"; the serial number
        // is not used in that case.
        return id.empty() ? "null" : id;
    }
    std::string serial = machineSerialNumber().value_or("");
    // The unsigned char parameter matters: toupper is undefined for negative values other than
    // EOF.
    std::transform(serial.begin(), serial.end(), serial.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return serial;
}

std::string getPlayerName() {
    GameKitWrapper* wrapper = GameKitWrapper::sharedWrapper();
    if (wrapper->isLocalPlayerAuthed()) {
        const std::string alias = wrapper->backend().playerAlias();
        return alias.empty() ? "null" : alias;
    }
    char host[HOST_NAME_MAX + 1] = {};
    // One byte less than the array is offered, so the zeroed last byte still ends a name that
    // fills the rest.
    if (gethostname(host, sizeof host - 1) != 0) return "";
    return host;
}

}  // namespace stage2d
